#include "Services/ApplicationStartup.h"

#include "Services/AppDelegate.h"
#include "ViewModels/MailViewModel.h"

#include <QPointer>

namespace tessary {

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel) {
    QPointer<MailViewModel> model(&viewModel);
    QPointer<AppDelegate> shell(&delegate);
    delegate.onWillTerminate = [model] {
        if (model) model->flushPendingRemoteMutationSynchronously();
    };
    co_await viewModel.bootstrap();
    if (shell) shell->flushPendingURLs();
}

} // namespace tessary
