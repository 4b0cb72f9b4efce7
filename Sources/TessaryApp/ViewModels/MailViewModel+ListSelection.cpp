// Selecting a message and loading what the reader shows of it.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::selectMessage(std::string, bool) { co_return; }
QCoro::Task<> MailViewModel::jumpToMessage(std::string) { co_return; }

} // namespace tessary
