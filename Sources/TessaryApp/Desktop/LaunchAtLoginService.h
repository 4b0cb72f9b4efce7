// Starting the program when the user logs in, through an entry in the desktop's autostart folder,
// optionally with the main window hidden.
#pragma once

#include "Desktop/XdgAutostartEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessary {

// Success carries the new state; a failure the text to show.
struct LaunchAtLoginResult {
    std::optional<bool> isEnabled;
    QString errorDescription;

    bool succeeded() const { return isEnabled.has_value(); }
};

class LaunchAtLoginService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool launchMinimized READ launchMinimized WRITE setLaunchMinimized NOTIFY launchMinimizedChanged)

public:
    static constexpr const char* launchMinimizedKey = "tessary.launchAtLogin.minimized";
    static constexpr const char* entryFileName = "com.tessary.autostart.desktop";
    // The icon the entry names: the application's own, from the icon theme.
    static constexpr const char* entryIconName = "com.tessary.Tessary";

    // The instance the application uses, created on first use, running this executable.
    static LaunchAtLoginService& shared();

    // `executablePath` is what the entry runs; empty when it cannot be resolved.
    explicit LaunchAtLoginService(QString executablePath, QObject* parent = nullptr);

    // Mirrors whether the autostart entry exists and is not switched off, as of the last
    // refreshStatus().
    bool isEnabled() const { return m_isEnabled; }
    bool launchMinimized() const { return m_launchMinimized; }
    // Stored on every assignment; an active entry is rewritten to match (a failure is ignored). An
    // entry the desktop switched off stays off.
    void setLaunchMinimized(bool minimized);

    void refreshStatus();
    LaunchAtLoginResult setEnabled(bool enabled);

    // Whether this launch keeps the main window hidden: the entry passes "--minimized", and
    // "--hidden" asks for the same.
    static bool shouldStartHiddenOnBoot(const QStringList& arguments);
    static bool shouldStartHiddenOnBoot();

    XdgAutostartEntry entry() const { return XdgAutostartEntry(QString::fromLatin1(entryFileName)); }

signals:
    void isEnabledChanged(bool isEnabled);
    void launchMinimizedChanged(bool launchMinimized);

private:
    // The failure's text, or nothing when the entry was written.
    std::optional<QString> writeEntry(bool minimized) const;

    QString m_executablePath;
    bool m_isEnabled = false;
    bool m_launchMinimized = true;
};

} // namespace tessary
