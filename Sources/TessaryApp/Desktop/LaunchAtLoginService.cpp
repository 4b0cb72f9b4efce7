// Launch at login as an XDG autostart entry that runs this executable, with "--minimized" when a
// start at login should leave the window hidden.
#include "Desktop/LaunchAtLoginService.h"

#include "Localization/L10n.h"

#include <QCoreApplication>
#include <QSettings>

#include <exception>

namespace tessary {

namespace {

QString unresolvedExecutableDescription() {
    return L10n::shared().t(QStringLiteral("无法确定应用程序的可执行文件路径。"));
}

} // namespace

LaunchAtLoginService& LaunchAtLoginService::shared() {
    // Allocated once and not deleted, so it stays valid during static destruction. The
    // QCoreApplication must exist before the first call, since applicationFilePath() depends on
    // it.
    static LaunchAtLoginService* instance = new LaunchAtLoginService(QCoreApplication::applicationFilePath());
    return *instance;
}

LaunchAtLoginService::LaunchAtLoginService(QString executablePath, QObject* parent)
    : QObject(parent), m_executablePath(std::move(executablePath)) {
    // Minimized is the default when the setting has never been stored.
    m_launchMinimized = QSettings().value(QLatin1String(launchMinimizedKey), true).toBool();
    refreshStatus();
}

void LaunchAtLoginService::setLaunchMinimized(bool minimized) {
    QSettings().setValue(QLatin1String(launchMinimizedKey), minimized);
    // Compared before the member is overwritten; the signal goes out only on a real change, after
    // the setting and the entry have been updated.
    const bool changed = minimized != m_launchMinimized;
    m_launchMinimized = minimized;
    if (entry().isActive())
        writeEntry(minimized);
    if (changed)
        emit launchMinimizedChanged(minimized);
}

// Rereads the entry and signals only when its state differs from the cached one.
void LaunchAtLoginService::refreshStatus() {
    const bool enabled = entry().isActive();
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
}

// Reports problems as text instead of throwing: an empty path or arguments that execValue() cannot
// encode stop before anything is written, and an exception from write() becomes its message.
std::optional<QString> LaunchAtLoginService::writeEntry(bool minimized) const {
    QStringList arguments{m_executablePath};
    if (minimized)
        arguments.append(QStringLiteral("--minimized"));
    // A path the entry cannot carry is as good as none.
    if (m_executablePath.isEmpty() || !XdgAutostartEntry::execValue(arguments))
        return unresolvedExecutableDescription();
    try {
        entry().write(QStringLiteral("Tessary"), arguments, QString::fromLatin1(entryIconName));
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return std::nullopt;
}

LaunchAtLoginResult LaunchAtLoginService::setEnabled(bool enabled) {
    if (enabled) {
        const auto failure = writeEntry(m_launchMinimized);
        // Refreshed before the failure is examined, so m_isEnabled matches the entry's actual
        // state on both outcomes.
        refreshStatus();
        if (failure)
            return {.isEnabled = std::nullopt, .errorDescription = *failure};
        return {.isEnabled = true, .errorDescription = {}};
    }
    std::optional<QString> failure;
    try {
        entry().remove();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // Must come before the check below, which reads m_isEnabled as it stands after the removal
    // attempt. If remove() threw but the entry is no longer active, the result is still success
    // with false.
    refreshStatus();
    // A failure that left the program no longer starting at login is no failure to the user.
    if (failure && m_isEnabled)
        return {.isEnabled = std::nullopt, .errorDescription = *failure};
    return {.isEnabled = false, .errorDescription = {}};
}

// Matches whole arguments; "--minimized" is the one writeEntry() puts in the entry.
bool LaunchAtLoginService::shouldStartHiddenOnBoot(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--minimized")) || arguments.contains(QStringLiteral("--hidden"));
}

bool LaunchAtLoginService::shouldStartHiddenOnBoot() {
    return shouldStartHiddenOnBoot(QCoreApplication::arguments());
}

} // namespace tessary
