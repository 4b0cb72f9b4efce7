/*
 * Sets two menu actions from the update service's state, so that at most one of them is visible,
 * and runs a manual check whose status message ends up in a banner.
 */
#include "Views/MainWindow/UpdateRows.h"

#include "ViewModels/AppUpdateService.h"
#include "ViewModels/AppUpdateTexts.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QAction>
#include <QPointer>

namespace tessary {

void refreshUpdateRows(const AppUpdateService* service, QAction& restart, QAction& check, const QColor& iconColor) {
    const bool enabled = service && service->isEnabled();
    // The release itself is required as well, because the restart title below reads its version.
    const bool ready = enabled && service->isReadyToRestart() && service->availableUpdate();
    restart.setVisible(ready);
    check.setVisible(enabled && !ready);
    if (ready) {
        restart.setText(actionText(updatetexts::restartToUpdate(QString::fromStdString(service->availableUpdate()->version))));
        restart.setIcon(SystemSymbol::icon("sparkles", iconColor));
    }
    check.setText(actionText(updatetexts::checkForUpdatesRow()));
}

QCoro::Task<> checkForUpdatesAndReport(AppUpdateService& service, PresentationArea& presentation) {
    // Either object may be destroyed while the coroutine is suspended, so both are checked through
    // QPointer after the await.
    QPointer<AppUpdateService> update(&service);
    QPointer<PresentationArea> banner(&presentation);
    co_await service.checkForUpdates(true);
    if (update && banner && update->statusMessage())
        banner->showBanner(*update->statusMessage());
}

} // namespace tessary
