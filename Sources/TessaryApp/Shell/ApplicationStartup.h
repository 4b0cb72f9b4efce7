// The start-up task of the application, run once the main window's content is up: wires the
// delegate's URL and quit hooks to the view model, boots it, then hands over the URLs that
// arrived before the hooks existed, and starts the update checks (the service quits through the
// delegate); with TESSARY_SNAPSHOT_DIR set it then runs the screenshot tour over `window` and quits
// with the tour's status.
#pragma once

#include <QCoroTask>

class QWidget;

namespace tessary {

class AppDelegate;
class AppUpdateService;
class MailViewModel;

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel, QWidget& window,
                             AppUpdateService* updates = nullptr);

} // namespace tessary
