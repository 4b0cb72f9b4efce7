// Desktop entries for the autostart folder, quoted by the Desktop Entry rules for Exec: a program
// path with spaces, quotes or "$" must reach the session's launcher as one unchanged argument.
#include "Desktop/XdgAutostartEntry.h"

#include "Platform/Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace tessary {

namespace {

// Characters that make an argument need double quotes.
constexpr QStringView reservedCharacters = u" \t\n\r\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside double quotes.
constexpr QStringView escapedInQuotes = u"\"`$\\";

// Builds one Exec argument in the quoting layer only; execValue() adds the file format's escapes
// afterwards. For example, /opt/my app/50% becomes "/opt/my app/50%%", with the quotes as part of
// the text.
std::optional<QString> quotedArgument(const QString& argument) {
    for (QChar c : argument) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return std::nullopt;
        if (c.unicode() == 0x7F)
            return std::nullopt;
    }
    // An empty argument needs quotes too, or it would vanish between the joining spaces and shift
    // those after it.
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
            return reservedCharacters.contains(c);
        });
    QString quoted;
    if (needsQuotes)
        quoted.append(u'"');
    for (QChar c : argument) {
        if (needsQuotes && escapedInQuotes.contains(c))
            quoted.append(u'\\');
        // A single % starts a field code in Exec, so it is doubled whether or not the argument is
        // quoted.
        if (c == u'%')
            quoted.append(u'%');
        quoted.append(c);
    }
    if (needsQuotes)
        quoted.append(u'"');
    return quoted;
}

// The escapes of a string value, applied after the quoting: "\\", "\n", "\t", "\r".
QString escapedStringValue(const QString& value) {
    // Works in one pass over the input, so the backslashes it adds are not escaped again.
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped.append(QStringLiteral("\\\\"));
            break;
        case u'\n':
            escaped.append(QStringLiteral("\\n"));
            break;
        case u'\t':
            escaped.append(QStringLiteral("\\t"));
            break;
        case u'\r':
            escaped.append(QStringLiteral("\\r"));
            break;
        default:
            escaped.append(c);
        }
    }
    return escaped;
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString fileName) : m_fileName(std::move(fileName)) {}

QString XdgAutostartEntry::autostartDirectory() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                             ? configured
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostartEntry::filePath() const {
    return autostartDirectory() + u'/' + m_fileName;
}

bool XdgAutostartEntry::isActive() const {
    QFile file(filePath());
    // A missing file, a folder in its place or a file that cannot be opened all count as not
    // active.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches the flag off, so a Hidden key in a later group has
            // no effect on the result.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        // Trimming both sides makes "Hidden = true" count like "Hidden=true". The comparison stays
        // case-sensitive, so "True" does not switch the entry off.
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

std::optional<QString> XdgAutostartEntry::execValue(const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments) {
        auto one = quotedArgument(argument);
        // One argument that cannot be written rejects the whole command, since leaving it out
        // would start the program with different arguments.
        if (!one)
            return std::nullopt;
        quoted.append(*one);
    }
    // The order matters: the launcher undoes the string escapes first and the quoting second. The
    // argument a$b is quoted as "a\$b" and stored as "a\\$b"; a lone backslash ends up as four
    // between the quotes.
    return escapedStringValue(quoted.join(u' '));
}

std::optional<QString> XdgAutostartEntry::contents(const QString& name, const QStringList& arguments,
                                                   const QString& icon) {
    // The result is already escaped, so it goes into the text as it is, unlike the name and icon.
    // Their escaping turns a line feed into \n, which keeps it from starting a key of its own.
    const auto exec = execValue(arguments);
    if (!exec)
        return std::nullopt;
    const QString iconLine = icon.isEmpty() ? QString() : QStringLiteral("Icon=") + escapedStringValue(icon) + u'\n';
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=") +
           escapedStringValue(name) + QStringLiteral("\nExec=") + *exec + u'\n' + iconLine +
           QStringLiteral("Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

void XdgAutostartEntry::write(const QString& name, const QStringList& arguments, const QString& icon) const {
    const auto text = contents(name, arguments, icon);
    // Checked before anything touches the disk, so a refused command leaves an existing entry as
    // it was.
    if (!text)
        throw std::system_error(EINVAL, std::generic_category(), "the command cannot be written as a desktop entry");
    const std::filesystem::path folder = autostartDirectory().toStdString();
    files::createDirectories(folder, 0700);
    files::atomicWrite(folder / m_fileName.toStdString(), text->toStdString(), 0644);
}

void XdgAutostartEntry::remove() const {
    const std::string path = filePath().toStdString();
    // unlink acts on the name itself: if the entry is a symbolic link, the link goes and its
    // target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "cannot remove " + path);
}

} // namespace tessary
