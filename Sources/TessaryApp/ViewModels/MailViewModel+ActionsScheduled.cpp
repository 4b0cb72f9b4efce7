// Scheduled sends, snooze reminders and the undo of removals.
#include "ViewModels/MailViewModel.h"

namespace tessary {

void MailViewModel::startScheduledSendDispatcher() {}
QCoro::Task<> MailViewModel::undoLastDelete() { co_return; }
QString MailViewModel::signature(const Uuid&) const { return {}; }

} // namespace tessary
