// Loading the message list and the state derived from it.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::reloadMessages() { co_return; }
void MailViewModel::rebuildMessageDerivedCaches() {}
QCoro::Task<> MailViewModel::jumpToMessage(std::string) { co_return; }

} // namespace tessary
