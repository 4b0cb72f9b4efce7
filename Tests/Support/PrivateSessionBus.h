// A session bus of a test's own, so D-Bus services the test plays never meet the user's desktop.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

namespace tessary::testing {

// A session bus of our own: dbus-run-session runs a shell that prints the bus address and its
// own pid, then sleeps; ending that sleep ends the session and its daemon.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        m_process.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo $$; echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec sleep 600")});
        if (!m_process.waitForStarted(5000)) return;
        QByteArray out;
        while (out.count('\n') < 2 && m_process.waitForReadyRead(5000)) out += m_process.readAllStandardOutput();
        const QList<QByteArray> lines = out.split('\n');
        if (lines.size() < 2) return;
        m_shellPid = lines[0].trimmed().toLongLong();
        m_address = QString::fromUtf8(lines[1].trimmed());
    }
    ~PrivateSessionBus() {
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_shellPid > 0) ::kill(pid_t(m_shellPid), SIGTERM);
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(2000);
    }
    const QString& address() const { return m_address; }

    // A connection of this bus: Qt keeps a connection by its name for the whole process and hands
    // out the one it has for a name it knows, so the name is this bus's own and the connection is
    // dropped with the bus (a later bus of the same process gets a connection of its own).
    QDBusConnection connect(const QString& name) const {
        const QString unique = name + QLatin1Char('@') + m_address;
        m_connections << unique;
        return QDBusConnection::connectToBus(m_address, unique);
    }

private:
    QProcess m_process;
    qint64 m_shellPid = 0;
    QString m_address;
    mutable QStringList m_connections;
};

} // namespace tessary::testing
