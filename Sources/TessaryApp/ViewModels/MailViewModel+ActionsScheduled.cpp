// Scheduled sends, snooze reminders and the undo of removals.
#include "ViewModels/MailViewModel.h"

namespace tessary {

void MailViewModel::startScheduledSendDispatcher() {}
QString MailViewModel::signature(const Uuid&) const { return {}; }

} // namespace tessary
