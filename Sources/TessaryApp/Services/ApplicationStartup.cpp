#include "Services/ApplicationStartup.h"

#include "Services/AppDelegate.h"
#include "ViewModels/MailViewModel.h"

#include <QPointer>

namespace tessary {

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel) {
    QPointer<MailViewModel> model(&viewModel);
    QPointer<AppDelegate> shell(&delegate);
    delegate.onOpenURLs = [model](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            if (model) model->handleIncomingURL(url);
    };
    delegate.onWillTerminate = [model] {
        if (!model) return;
        // A message still in its undo window is not sent at quit; it stays as a draft, so the
        // quit loses nothing the user wrote.
        model->keepPendingSendAsDraftSynchronously();
        model->flushPendingRemoteMutationSynchronously();
    };
    co_await viewModel.bootstrap();
    if (shell) shell->flushPendingURLs();
}

} // namespace tessary
