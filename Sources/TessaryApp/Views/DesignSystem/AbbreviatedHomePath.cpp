// Home-folder abbreviation on whole path components only.
#include "Views/DesignSystem/AbbreviatedHomePath.h"

#include <QDir>

namespace tessary {

QString abbreviatedHomePath(const QString& path, const QString& homeFolder) {
    QString home = homeFolder;
    // Stops at one character, so "/" survives to the test below; with home "/", abbreviating would
    // otherwise turn the root itself into "~".
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Equality was handled above, so a path with this prefix is longer than home and the at()
    // index is in range.
    if (path.startsWith(home) && path.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString abbreviatedHomePath(const QString& path) {
    return abbreviatedHomePath(path, QDir::homePath());
}

QString abbreviatedHomePath(const QUrl& url) {
    return abbreviatedHomePath(url.path());
}

} // namespace tessary
