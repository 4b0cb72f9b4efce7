#include "Shell/ApplicationStartup.h"

#include "Shell/AppDelegate.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/Windows.h"
#include "Views/MainWindow/ScreenshotCapture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace tessary {

QCoro::Task<> runStartupTask(AppDelegate& delegate, MailViewModel& viewModel, QWidget& window,
                             AppUpdateService* updates) {
    QPointer<AppUpdateService> update(updates);
    QPointer<MailViewModel> model(&viewModel);
    QPointer<AppDelegate> shell(&delegate);
    QPointer<QWidget> mainWindow(&window);
    delegate.onOpenURLs = [model](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            if (model) model->windows().handleIncomingURL(url);
    };
    delegate.onWillTerminate = [model] {
        if (!model) return;
        // A message still in its undo window is not sent at quit; it stays as a draft, so the
        // quit loses nothing the user wrote.
        model->sending().keepPendingSendAsDraftSynchronously();
        model->actions().flushPendingRemoteMutationSynchronously();
    };
    co_await viewModel.bootstrap();
    if (shell) shell->flushPendingURLs();
    if (update && shell) {
        // The same quit as the tray's: a send in its undo window is kept as a draft first.
        update->onRequestQuit = [shell] {
            if (shell) shell->quit();
        };
        update->startAutomaticChecks();
    }

    const QString snapshotFolder = qEnvironmentVariable("TESSARY_SNAPSHOT_DIR");
    if (snapshotFolder.isEmpty() || !model || !mainWindow) co_return;
    const int status = co_await runScreenshotCapture(snapshotFolder,
                                                     screenshotCaptureAreasOf(*model),
                                                     *mainWindow);
    if (shell) shell->forceQuit = true;
    QCoreApplication::exit(status);
}

} // namespace tessary
