// One running instance per user. The first launch listens on a local socket in a folder only the
// user can enter; a later launch hands its URLs over that socket (the running instance shows its
// window and opens them in order) and ends. Connections from other users' processes are refused.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tessary {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `directory` holds the socket and its lock file; empty means socketDirectory().
    explicit SingleInstance(QString directory = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR when it is set, absolute, a real folder of this user with mode 0700; else a
    // folder "tessary-<uid>" of our own in the temporary folder, created 0700 and checked the same
    // way. Nothing when no such folder can be had (another user's or a too open folder in its place).
    static std::optional<QString> socketDirectory(QString* whyNot = nullptr);
    // Whether `path` is a folder (not a link) owned by this user that nobody else may enter.
    static bool isPrivateDirectory(const QString& path);

    enum class Role { primary, forwarded, failed };
    // Either hands `urls` to the instance already running (forwarded), or becomes the instance
    // later launches reach (primary). Serialised through a lock file, so two launches at the same
    // moment cannot both become primary.
    Role claim(const QList<QUrl>& urls);

    QString socketPath() const;
    QString lastError() const { return m_error; }

    // The message a launch sends: a JSON array of URL strings, one line. Exposed for tests.
    static QByteArray encode(const QList<QUrl>& urls);
    static std::optional<QList<QUrl>> decode(const QByteArray& line);
    // The uid of the process at the other end of a connected local socket; none when unknown.
    static std::optional<unsigned> peerUid(const QLocalSocket& socket);

signals:
    // A later launch asked to be shown, with the URLs it was given (possibly none), in order.
    void activationRequested(const QList<QUrl>& urls);

private:
    bool forward(const QList<QUrl>& urls);
    bool listen();
    void onNewConnection();

    QString m_directory;
    QString m_error;
    QLocalServer* m_server = nullptr;
};

} // namespace tessary
