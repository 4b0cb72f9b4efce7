// Start-up: the store, the engine, the first load and the background work.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::bootstrap() { co_return; }

} // namespace tessary
