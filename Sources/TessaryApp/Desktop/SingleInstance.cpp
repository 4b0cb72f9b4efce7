/*
 * Decides whether this process serves later launches or passes its URLs to one that already does.
 * claim() takes the folder's lock, tries forward(), and calls listen() only if that fails, so the
 * lock covers the whole decision. On the serving side, onNewConnection() checks the peer's uid,
 * gathers one line, decodes it, replies and then emits activationRequested(). Serving needs a
 * running event loop, while forward() works without one through blocking waits. When a step fails
 * with a message to give, it is kept in m_error for lastError().
 */
#include "Desktop/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {
namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int replyTimeoutMs = 5000;
constexpr int lockTimeoutMs = 5000;
// A launch hands over a few URLs; anything longer is not one of ours.
constexpr qsizetype maximumMessageBytes = 1 << 20;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

// Holds an exclusive flock on a file of the socket folder for its lifetime.
class FolderLock {
public:
    explicit FolderLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        // Polls because a blocking flock has no time limit. With 20 ms sleeps, waited runs from 0
        // to 5000, which is 251 attempts in about five seconds. A busy lock or an interrupted call
        // is retried; another error ends the wait with m_locked still false.
        for (int waited = 0; waited <= lockTimeoutMs; waited += 20) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            QThread::msleep(20);
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent) : QObject(parent), m_directory(std::move(directory)) {
    // A failed lookup leaves the directory empty and its reason in m_error. claim() then returns
    // failed without touching the disk.
    if (m_directory.isEmpty()) m_directory = socketDirectory(&m_error).value_or(QString());
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isPrivateDirectory(const QString& path) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a private folder is refused too. The mask 077
    // covers the group and other bits: mode 0700 passes, while 0750 leaves 050 and fails.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> SingleInstance::socketDirectory(QString* whyNot) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString path = QFile::decodeName(runtime);
        if (QDir::isAbsolutePath(path) && isPrivateDirectory(path)) return path;
    }
    // No usable runtime folder: one of our own, which must not be somebody else's in disguise.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("tessary-%1").arg(::geteuid()));
    // EEXIST is expected from the second launch on. It proves nothing about the owner or mode of
    // what is there, so the check below has to follow in both cases.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        if (whyNot) *whyNot = QStringLiteral("cannot create %1: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    if (!isPrivateDirectory(own)) {
        if (whyNot) *whyNot = QStringLiteral("%1 is not a private folder of this user").arg(own);
        return std::nullopt;
    }
    return own;
}

QString SingleInstance::socketPath() const {
    return m_directory.isEmpty() ? QString() : QDir(m_directory).filePath(QStringLiteral("tessary-instance"));
}

QByteArray SingleInstance::encode(const QList<QUrl>& urls) {
    QJsonArray list;
    for (const QUrl& url : urls) list.append(url.toString(QUrl::FullyEncoded));
    // JSON escapes line feeds inside strings and the compact form adds none, so the final one
    // marks the end of the message for the reader.
    return QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QList<QUrl>> SingleInstance::decode(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<QUrl> urls;
    for (const QJsonValue& value : document.array()) {
        // One bad entry rejects the whole message instead of opening part of it. An empty array is
        // valid and gives an empty list.
        if (!value.isString()) return std::nullopt;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
        urls.append(url);
    }
    return urls;
}

std::optional<unsigned> SingleInstance::peerUid(const QLocalSocket& socket) {
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, so the peer cannot state a uid of its own choosing.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return unsigned(credentials.uid);
}

SingleInstance::Role SingleInstance::claim(const QList<QUrl>& urls) {
    if (m_directory.isEmpty()) return Role::failed;
    // Held until claim() returns. A second launch started meanwhile waits here and then finds the
    // first one's socket already listening, so its forward() can connect.
    FolderLock lock(QDir(m_directory).filePath(QStringLiteral("tessary-instance.lock")));
    if (!lock.locked()) {
        m_error = QStringLiteral("cannot lock the instance folder %1").arg(m_directory);
        return Role::failed;
    }
    if (forward(urls)) return Role::forwarded;
    return listen() ? Role::primary : Role::failed;
}

bool SingleInstance::forward(const QList<QUrl>& urls) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    // The folder is private, but a server of another user would not be the instance we mean.
    if (peerUid(socket) != unsigned(::geteuid())) return false;
    socket.write(encode(urls));
    // Up to here a false return lets claim() go on to listen(). Once the bytes are written the
    // launch counts as forwarded, whether or not a reply comes.
    if (!socket.waitForBytesWritten(replyTimeoutMs)) return false;
    // A running instance that is busy may answer late; the URLs are in its queue already, and
    // taking over its socket would leave two instances.
    QByteArray reply;
    while (reply.size() < acknowledgement.size() && socket.waitForReadyRead(replyTimeoutMs)) reply += socket.readAll();
    return true;
}

bool SingleInstance::listen() {
    // Reached only when nobody answers: the file left is that of an instance that has ended.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // An unknown uid is an empty optional, which equals no number, so such a peer is refused
        // as well.
        if (peerUid(*socket) != unsigned(::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A message can arrive in several pieces, each with its own readyRead. The shared buffer
        // keeps them together between calls and lives as long as the lambda.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guarded(socket);
        const auto take = [this, guarded, buffer] {
            if (!guarded) return;
            *buffer += guarded->readAll();
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                // Without a line feed the buffer would grow for as long as the peer sends; past 1
                // << 20 = 1048576 bytes the connection is dropped.
                if (buffer->size() > maximumMessageBytes) guarded->abort();
                return;
            }
            const std::optional<QList<QUrl>> urls = decode(buffer->left(end));
            buffer->clear();
            if (!urls) {
                guarded->abort();
                return;
            }
            // Replies before emitting, so slow work in a connected slot does not keep the other
            // launch waiting.
            guarded->write(acknowledgement);
            guarded->flush();
            guarded->disconnectFromServer();
            emit activationRequested(*urls);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        // Bytes that came in before the connect above may already have had their readyRead, so
        // they are taken here.
        if (socket->bytesAvailable() > 0) take();
    }
}

} // namespace tessary
