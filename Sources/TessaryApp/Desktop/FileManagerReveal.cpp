// org.freedesktop.FileManager1.ShowItems takes file URIs and a startup id; the file manager is
// usually started by bus activation, so only a failed call (no service, no activation) falls back.
#include "Desktop/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace tessary {

void FileManagerReveal::reveal(const QString& path) const {
    const QFileInfo item(path);
    const QUrl folder = QUrl::fromLocalFile(item.isDir() ? item.absoluteFilePath() : item.absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const std::function<bool(const QUrl&)> open = openFolder ? openFolder : [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [open, folder](QDBusPendingCallWatcher* done) {
        if (done->isError()) open(folder);
        done->deleteLater();
    });
}

const FileManagerReveal& FileManagerReveal::desktop() {
    static const FileManagerReveal shared{};
    return shared;
}

} // namespace tessary
