// Showing a file or folder in the desktop's file manager: the FileManager1 service opens a window
// with the item selected; where no file manager answers, the folder is opened through the desktop.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

namespace tessary {

struct FileManagerReveal {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Opens a folder when the file manager cannot show the item (QDesktopServices::openUrl).
    std::function<bool(const QUrl&)> openFolder;

    // Returns at once; the fallback runs when the bus answers with an error.
    void reveal(const QString& path) const;

    // The one the application uses: the session bus and the desktop's default handler.
    static const FileManagerReveal& desktop();
};

} // namespace tessary
