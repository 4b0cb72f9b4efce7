/*
 * Passes a requested autostart state to the service and turns the result into a banner, with the
 * toggle built on the explicit setter.
 */
#include "Desktop/LaunchAtLoginToggle.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Localization/L10n.h"
#include "ViewModels/PresentationArea.h"

namespace tessary {

QString launchAtLoginTitle() {
    return L10n::shared().t(QStringLiteral("开机自动启动"));
}

void toggleLaunchAtLogin(PresentationArea& presentation, LaunchAtLoginService& service) {
    // The flip starts from the service's cached state, as of its last refreshStatus().
    setLaunchAtLogin(presentation, service, !service.isEnabled());
}

void setLaunchAtLogin(PresentationArea& presentation, LaunchAtLoginService& service, bool enabled) {
    const L10n& l10n = L10n::shared();
    const LaunchAtLoginResult result = service.setEnabled(enabled);
    if (!result.succeeded()) {
        presentation.showBanner(
            l10n.t(QStringLiteral("设置开机启动失败：%1"), result.errorDescription), true);
        return;
    }
    // Failures have returned above, so the optional holds a value here.
    if (*result.isEnabled)
        presentation.showBanner(l10n.t(QStringLiteral("已开启开机自动启动")));
    else
        presentation.showBanner(l10n.t(QStringLiteral("已关闭开机自动启动")));
}

} // namespace tessary
