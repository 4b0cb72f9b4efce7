// A path as the user reads it: the home folder written as "~".
#pragma once

#include <QString>
#include <QUrl>

namespace tessary {

// "~" for the home folder itself and "~/..." for what lies inside it; any other path unchanged
// ("/home/anna/x" stays as it is when the home folder is "/home/ann").
QString abbreviatedHomePath(const QString& path, const QString& homeFolder);
// With the current user's home folder.
QString abbreviatedHomePath(const QString& path);
QString abbreviatedHomePath(const QUrl& url);

} // namespace tessary
