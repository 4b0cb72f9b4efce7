// The privacy lock: locking at once, unlocking and switching the lock preference, both after the
// owner has authenticated.
#include "ViewModels/LockArea.h"

#include "Localization/L10n.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>
#include <QSettings>

namespace tessary {

namespace {

// Written as the lock comes on and goes off, and on disk at once: a program that ends by a
// signal or a crash still finds its lock at the next start.
const QString lockInForceKey = QStringLiteral("tessary.privacyLockInForce");

void storeInForce(bool locked) {
    QSettings settings;
    if (settings.value(lockInForceKey, false).toBool() == locked) return;
    settings.setValue(lockInForceKey, locked);
    settings.sync();
}

} // namespace

LockArea::LockArea(AreaContext& context, PreferencesArea& preferences)
    : m_context(context), m_preferences(preferences) {}

bool LockArea::wasInForceAtExit() { return QSettings().value(lockInForceKey, false).toBool(); }

void LockArea::setIsLocked(bool locked) {
    if (m_isLocked == locked) return;
    m_isLocked = locked;
    storeInForce(locked);
    emit changed();
    m_context.followLock(locked);
}

void LockArea::lockNow() {
    m_context.cancelDelayedMarkRead();
    setLockErrorMessage(std::nullopt);
    setIsLocked(true);
}

QCoro::Task<> LockArea::unlock() {
    QPointer<LockArea> self(this);
    setLockErrorMessage(std::nullopt);
    const QString reason = L10n::shared().t(QStringLiteral("解锁 Tessary 以查看您的邮件"));
    const PrivacyLockService::Outcome outcome = co_await m_context.desktop().privacyLock->authenticate(reason);
    if (!self) co_return;
    if (outcome.success) {
        setIsLocked(false);
        setLockErrorMessage(std::nullopt);
    } else if (outcome.failure) {
        setLockErrorMessage(outcome.failure);
    }
}

QCoro::Task<> LockArea::toggleEnabled() {
    QPointer<LockArea> self(this);
    PreferencesArea& preferences = m_preferences;
    const bool wasEnabled = preferences.isAppLockEnabled();
    const QString reason = L10n::shared().t(wasEnabled ? QStringLiteral("关闭 Tessary 隐私锁（需要验证身份）")
                                                       : QStringLiteral("开启 Tessary 隐私锁（需要验证身份）"));
    const PrivacyLockService::Outcome outcome = co_await m_context.desktop().privacyLock->authenticate(reason);
    if (!self) co_return;
    if (outcome.success) {
        preferences.setIsAppLockEnabled(!wasEnabled);
        if (wasEnabled) {
            setIsLocked(false);
            m_context.showBanner(QStringLiteral("已关闭应用隐私锁"));
        } else {
            m_context.showBanner(QStringLiteral("已开启系统密码应用隐私锁（Ctrl+Meta+L 立即锁定）"));
        }
    } else if (outcome.failure) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("身份验证未通过：%1"), *outcome.failure), true);
    }
}

} // namespace tessary
