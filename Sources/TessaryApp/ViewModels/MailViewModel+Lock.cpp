// The privacy lock: locking at once, unlocking and switching the lock preference, both after the
// owner has authenticated.
#include "ViewModels/MailViewModel.h"

#include "ViewModels/PreferencesArea.h"

#include <QPointer>

namespace tessary {

// Drives the locked flag, the lock error text and the lock preference. Locking takes effect at
// once, while unlocking and changing the preference wait for the privacy lock service and change
// nothing unless it reports success.
void MailViewModel::lockAppNow() {
    // A pending delayed mark-as-read must not fire while the mail is hidden.
    cancelTask(m_delayedMarkReadTask);
    setLockErrorMessage(std::nullopt);
    setIsLocked(true);
}

// An outcome with neither success nor failure text leaves the app locked and shows no error.
QCoro::Task<> MailViewModel::unlockAppWithBiometrics() {
    QPointer<MailViewModel> self(this);
    setLockErrorMessage(std::nullopt);
    // The prompt's reason stays in Chinese whatever the language.
    const QString reason = QStringLiteral("解锁 Tessary 以查看您的邮件");
    const PrivacyLockService::Outcome outcome = co_await m_desktop.privacyLock->authenticate(reason);
    if (!self) co_return;
    if (outcome.success) {
        setIsLocked(false);
        setLockErrorMessage(std::nullopt);
    } else if (outcome.failure) {
        setLockErrorMessage(outcome.failure);
    }
}

QCoro::Task<> MailViewModel::toggleAppLockEnabled() {
    QPointer<MailViewModel> self(this);
    // Read once before the await, so the prompt and the resulting change refer to the same state.
    const bool wasEnabled = m_preferences->isAppLockEnabled();
    const QString reason = wasEnabled ? QStringLiteral("关闭 Tessary 隐私锁（需要验证身份）")
                                      : QStringLiteral("开启 Tessary 隐私锁（需要验证身份）");
    const PrivacyLockService::Outcome outcome = co_await m_desktop.privacyLock->authenticate(reason);
    if (!self) co_return;
    if (outcome.success) {
        m_preferences->setIsAppLockEnabled(!wasEnabled);
        if (wasEnabled) {
            // Switching the lock off also unlocks; switching it on does not lock.
            setIsLocked(false);
            showBanner(QStringLiteral("已关闭应用隐私锁"));
        } else {
            showBanner(QStringLiteral("已开启系统密码应用隐私锁（Ctrl+Meta+L 立即锁定）"));
        }
    } else if (outcome.failure) {
        showBanner(QStringLiteral("身份验证未通过：") + *outcome.failure, true);
    }
}

} // namespace tessary
