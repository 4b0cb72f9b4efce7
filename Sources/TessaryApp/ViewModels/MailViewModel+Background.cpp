// The background loops: automatic sync, IDLE watchers and the wake-from-sleep sync.
#include "ViewModels/MailViewModel.h"

namespace tessary {

void MailViewModel::restartAutoSyncScheduler() {}
void MailViewModel::restartIMAPIdleWatchers() {}
void MailViewModel::stopBackgroundSyncTasks() {}
void MailViewModel::installWakeObserver() {}

} // namespace tessary
