// The start-up task of the application, run once the main window's content is up: wires the
// delegate's URL and quit hooks to the view model, boots it, then hands over the URLs that
// arrived before the hooks existed.
#pragma once

#include <QCoroTask>

namespace tessary {

class AppDelegate;
class MailViewModel;

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel);

} // namespace tessary
