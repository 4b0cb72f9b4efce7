// A desktop whose default application for the types the tests use is a script that records every
// file or URL it is handed: a .desktop entry in the private XDG_DATA_HOME and a mimeapps.list in
// the private XDG_CONFIG_HOME, reached through the real xdg-open and xdg-mime.
#pragma once

#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tessary::testing {

class CapturingDesktop {
public:
    // The types the tests of files use; others name their own (inode/directory, x-scheme-handler/https).
    explicit CapturingDesktop(const QStringList& mimeTypes = {QStringLiteral("text/html"), QStringLiteral("text/plain"),
                                                              QStringLiteral("application/pdf"), QStringLiteral("image/png")}) {
        const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        m_log = data + QStringLiteral("/handed-to-desktop.log");
        QFile::remove(m_log);
        const QString script = data + QStringLiteral("/capture-open.sh");
        write(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '") + m_log + QStringLiteral("'\n"));
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(data + QStringLiteral("/applications"));
        write(data + QStringLiteral("/applications/tessary-capture.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Capture\nExec=") + script +
                  QStringLiteral(" %f\nMimeType=") + mimeTypes.join(u';') + QStringLiteral(";\nNoDisplay=true\n"));
        QString defaults = QStringLiteral("[Default Applications]\n");
        for (const QString& type : mimeTypes) defaults += type + QStringLiteral("=tessary-capture.desktop\n");
        write(config + QStringLiteral("/mimeapps.list"), defaults);
    }

    // Every path or URL handed over so far, one per line, in order.
    QStringList handedOver() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForHandOvers(int count) const {
        return waitUntil([&] { return handedOver().size() >= count; });
    }

private:
    static void write(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    QString m_log;
};

} // namespace tessary::testing
