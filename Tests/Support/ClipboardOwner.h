// The display's clipboard held by another process (xclip), as another program holds it: what a
// paste in the application reads comes over the display, not from the application's own copy.
#pragma once

#include "QtTestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

namespace tessary::testing {

// Puts `bytes` on the display's clipboard from another process, as another program would.
class ClipboardOwner {
public:
    ClipboardOwner(const QString& mimeType, const QByteArray& bytes) {
        m_file.setFileName(m_folder.filePath(QStringLiteral("clip")));
        m_file.open(QIODevice::WriteOnly);
        m_file.write(bytes);
        m_file.close();
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                 QStringLiteral("-t"), mimeType, QStringLiteral("-i"),
                                                 m_file.fileName()});
        started = m_xclip.waitForStarted();
        offered = waitUntil([&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(mimeType);
        });
    }
    ~ClipboardOwner() {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool started = false;
    bool offered = false;

private:
    QTemporaryDir m_folder;
    QFile m_file;
    QProcess m_xclip;
};

} // namespace tessary::testing
