// The start-up task of the application, run once the main window's content is up: wires the
// delegate's URL and quit hooks to the view model, boots it, then hands over the URLs that
// arrived before the hooks existed; with TESSARY_SNAPSHOT_DIR set it then runs the screenshot tour
// over `window` and quits with the tour's status.
#pragma once

#include <QCoroTask>

class QWidget;

namespace tessary {

class AppDelegate;
class MailViewModel;

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel, QWidget& window);

} // namespace tessary
