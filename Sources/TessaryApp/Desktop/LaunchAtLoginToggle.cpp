#include "Desktop/LaunchAtLoginToggle.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Localization/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"

namespace tessary {

QString launchAtLoginTitle() {
    return L10n::shared().pick(QStringLiteral("开机自动启动"), QStringLiteral("Launch at Login"),
                               QStringLiteral("ログイン時に自動起動"));
}

void toggleLaunchAtLogin(MailViewModel& viewModel, LaunchAtLoginService& service) {
    setLaunchAtLogin(viewModel, service, !service.isEnabled());
}

void setLaunchAtLogin(MailViewModel& viewModel, LaunchAtLoginService& service, bool enabled) {
    const L10n& l10n = L10n::shared();
    const LaunchAtLoginResult result = service.setEnabled(enabled);
    if (!result.succeeded()) {
        viewModel.presentation().showBanner(l10n.pick(QStringLiteral("设置开机启动失败："),
                                                      QStringLiteral("Failed to update Launch at Login: "),
                                                      QStringLiteral("自動起動の設定に失敗：")) +
                                                result.errorDescription,
                                            true);
        return;
    }
    if (*result.isEnabled)
        viewModel.presentation().showBanner(
            l10n.pick(QStringLiteral("已开启开机自动启动"), QStringLiteral("Launch at Login enabled"),
                      QStringLiteral("ログイン時の自動起動を有効にしました")));
    else
        viewModel.presentation().showBanner(
            l10n.pick(QStringLiteral("已关闭开机自动启动"), QStringLiteral("Launch at Login disabled"),
                      QStringLiteral("ログイン時の自動起動を無効にしました")));
}

} // namespace tessary
