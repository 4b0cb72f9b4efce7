// An entry of the desktop's autostart folder: a desktop entry file that the session starts at login.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessary {

class XdgAutostartEntry {
public:
    // `fileName` is the entry's file name in the autostart folder ("….desktop").
    explicit XdgAutostartEntry(QString fileName);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or relative.
    static QString autostartDirectory();
    QString filePath() const;
    // Whether the session will start it: the file exists and the desktop's own settings have not
    // switched it off there ("Hidden=true", "X-GNOME-Autostart-enabled=false").
    bool isActive() const;

    // Writes the entry atomically, creating the folder (mode 0700) if needed; throws
    // std::system_error on a file-system failure. The arguments must be representable (execValue).
    // `icon` is an icon theme name; empty: no Icon key.
    void write(const QString& name, const QStringList& arguments, const QString& icon = {}) const;
    // Removing a missing entry succeeds; other failures throw std::system_error.
    void remove() const;

    // The value of the Exec key: each argument quoted where it holds a reserved character, with
    // "%" doubled and the file format's own escapes applied. Nothing when an argument holds a
    // control character the format cannot carry (other than tab, line feed and carriage return).
    static std::optional<QString> execValue(const QStringList& arguments);
    // The whole file.
    static std::optional<QString> contents(const QString& name, const QStringList& arguments,
                                           const QString& icon = {});

private:
    QString m_fileName;
};

} // namespace tessary
