// One instance per user: the socket folder must be private, a later launch hands its URLs over
// in order, and only the same user's processes are heard.
#include "Desktop/SingleInstance.h"

#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary {
namespace {

using testing::waitUntil;

// Holds one environment variable at a given value for a scope and puts the earlier state back on
// destruction, so the folders of one test do not reach the next one in the same process.
class ScopedEnvironment {
public:
    // Both reads of the old state happen in the initializer list, before the body changes the
    // variable.
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name), m_saved(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        // A null array means "unset"; an array that is empty but not null would set the variable
        // to an empty value.
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // The flag tells a variable that was set but empty from one that was not set; writing back
        // the saved bytes alone would turn the second into the first.
        if (m_had) qputenv(m_name, m_saved);
        else qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the object; the tests pass
    // string literals.
    const char* m_name;
    QByteArray m_saved;
    bool m_had;
};

// The mode is set by a separate chmod because the umask shapes what mkpath creates, while chmod
// applies the bits exactly. The folder goes away with the base, which must outlive its use.
QString privateFolder(const QTemporaryDir& base, const QString& name, mode_t mode) {
    const QString path = base.filePath(name);
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

TEST(SingleInstanceFolder, RuntimeFolderIsUsedOnlyWhenPrivate) {
    QTemporaryDir base;
    struct Case {
        const char* name;
        mode_t mode;
        bool used;
    };
    // Group access alone (0750) is enough to lose the folder; only 0700 is accepted as it stands.
    for (const Case& c : {Case{"private", 0700, true}, Case{"group-readable", 0750, false}, Case{"open", 0777, false}}) {
        const QString runtime = privateFolder(base, QString::fromLatin1(c.name), c.mode);
        // Made anew for each case, so the earlier value is back before the next folder is tried.
        ScopedEnvironment environment("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const std::optional<QString> folder = SingleInstance::socketDirectory();
        ASSERT_TRUE(folder) << c.name;
        // Compares two booleans: for 0750 the returned folder must differ from the runtime one, so
        // false == false passes. A refusal therefore means another folder, not an empty result.
        EXPECT_EQ(*folder == runtime, c.used) << c.name << " gave " << folder->toStdString();
        if (!c.used) {
            EXPECT_TRUE(SingleInstance::isPrivateDirectory(*folder)) << c.name;
        }
    }
}

// Walks one path through three states in order: absent, widened, and replaced by a link. Each step
// builds on what the previous one left on disk.
TEST(SingleInstanceFolder, FallbackFolderOfSomebodyElseIsRefused) {
    QTemporaryDir temp;
    ScopedEnvironment environment("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    // The expected name carries the effective user id, so user 1000 gets tessary-1000 under
    // TMPDIR.
    const QString own = QDir(temp.path()).filePath(QStringLiteral("tessary-%1").arg(::geteuid()));

    // Created on first use, private.
    const std::optional<QString> created = SingleInstance::socketDirectory();
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, own);
    EXPECT_TRUE(SingleInstance::isPrivateDirectory(own));

    // Someone widened it: not used.
    ::chmod(QFile::encodeName(own).constData(), 0777);
    QString why;
    EXPECT_FALSE(SingleInstance::socketDirectory(&why));
    EXPECT_FALSE(why.isEmpty());

    // A link in its place, even to a private folder of ours: not used.
    QDir(own).removeRecursively();
    const QString target = privateFolder(temp, QStringLiteral("target"), 0700);
    // symlink fails when the name already exists, so this also proves that the widened folder is
    // gone.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(own).constData()), 0);
    EXPECT_FALSE(SingleInstance::socketDirectory());
}

TEST(SingleInstanceMessage, KeepsOrderAndRejectsGarbage) {
    // The order is deliberately not alphabetical, so sorting would show; the escaped space, the
    // plain space and the non-ASCII name would show a change in encoding.
    const QList<QUrl> urls{QUrl(QStringLiteral("mailto:b@example.org?subject=Hi%20there")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/a b/\xE4\xBF\xA1.eml")),
                           QUrl(QStringLiteral("mailto:a@example.org"))};
    const QByteArray line = SingleInstance::encode(urls);
    EXPECT_TRUE(line.endsWith('\n'));
    // The newline ends a message, so one inside it would cut the message in two.
    EXPECT_EQ(line.count('\n'), 1);
    // decode takes the line without its terminator, hence the chopped last byte.
    EXPECT_EQ(SingleInstance::decode(line.chopped(1)), urls);
    // An empty list is a valid message and differs from a failed decode, which holds no value at
    // all.
    EXPECT_EQ(SingleInstance::decode("[]"), QList<QUrl>());
    // In turn: not an array, an element that is not a string, not JSON, and a string that is no
    // valid URL. One bad element rejects the message.
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1]"), QByteArray("not json"), QByteArray("[\"a b:\"]")})
        EXPECT_FALSE(SingleInstance::decode(bad)) << bad.constData();
}

TEST(SingleInstanceLaunch, SecondLaunchForwardsItsURLsInOrder) {
    QTemporaryDir base;
    const QString folder = privateFolder(base, QStringLiteral("run"), 0700);
    SingleInstance first(folder);
    // Claimed before the thread starts; otherwise the later launch could become the primary
    // itself.
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QList<QList<QUrl>> received;
    QObject::connect(&first, &SingleInstance::activationRequested, [&](const QList<QUrl>& urls) { received.append(urls); });

    const QList<QUrl> urls{QUrl(QStringLiteral("mailto:one@example.org")), QUrl(QStringLiteral("mailto:two@example.org")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/three.eml"))};
    // The later launch blocks while it hands over, as a process of its own would.
    SingleInstance::Role secondRole = SingleInstance::Role::failed;
    // Claiming on this thread would stop the event loop that has to answer the claim.
    std::thread second([&] {
        SingleInstance later(folder);
        secondRole = later.claim(urls);
    });
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    // The join puts the other thread's write to secondRole before the read below.
    second.join();
    EXPECT_EQ(secondRole, SingleInstance::Role::forwarded);
    // The three URLs must arrive as one activation, not as one each.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(), urls);

    // A bare launch asks only to be shown.
    std::thread bare([&] { SingleInstance(folder).claim({}); });
    // Waits on the number of activations, since the list that arrives is itself empty.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    bare.join();
    EXPECT_TRUE(received.back().isEmpty());
}

TEST(SingleInstanceLaunch, StaleSocketOfAnEndedInstanceIsTakenOver) {
    QTemporaryDir base;
    const QString folder = privateFolder(base, QStringLiteral("run"), 0700);
    {
        SingleInstance ended(folder);
        ASSERT_EQ(ended.claim({}), SingleInstance::Role::primary);
    }
    // A crash leaves the socket file behind.
    QFile leftover(SingleInstance(folder).socketPath());
    // If the ended instance removed its socket, an ordinary file takes the path. Nothing listens
    // behind it, so the claim has to replace it, neither failing nor trying to forward.
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    SingleInstance next(folder);
    EXPECT_EQ(next.claim({}), SingleInstance::Role::primary);
}

// Another user who somehow reaches the socket (here: through folders opened up on purpose) is
// not heard.
TEST(SingleInstanceLaunch, OtherUsersAreNotHeard) {
    // Only root can switch the child to another user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir base;
    // Given straight to the constructor, without asking socketDirectory. The base is opened as
    // well, because QTemporaryDir creates it for its owner only and the child could not pass
    // through.
    const QString folder = privateFolder(base, QStringLiteral("run"), 0777);
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    SingleInstance primary(folder);
    ASSERT_EQ(primary.claim({}), SingleInstance::Role::primary);
    ::chmod(QFile::encodeName(primary.socketPath()).constData(), 0777);
    int heard = 0;
    QObject::connect(&primary, &SingleInstance::activationRequested, [&](const QList<QUrl>&) { ++heard; });

    // Path and message are built before the fork, so the child only reads finished bytes and
    // allocates nothing.
    const QByteArray path = QFile::encodeName(primary.socketPath());
    const QByteArray message = SingleInstance::encode({QUrl(QStringLiteral("mailto:intruder@example.org"))});
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Exit codes tell the outcomes apart: 3 ids not changed, 4 not connected, 1
        // answered, 0 not heard.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        // Plain system calls: nothing of Qt runs in a forked child.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure is zeroed and the copy stops one byte short, so the path stays terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        // A failed connect has its own code, so the test cannot pass without having reached the
        // server.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // The server may drop us before the message is through: that too is not being heard.
        if (::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) != message.size()) ::_exit(0);
        // The server drops us without an answer.
        pollfd wait{fd, POLLIN, 0};
        char reply[8] = {};
        // A closed connection also wakes poll, but read then returns 0, which counts as no answer.
        // Silence ends after 3 seconds with the same result.
        const bool answered = ::poll(&wait, 1, 3000) > 0 && ::read(fd, reply, sizeof reply) > 0 && reply[0] == 'o';
        ::_exit(answered ? 1 : 0);
    }
    int status = 0;
    // Polls with WNOHANG because a blocking wait would stop the event loop through which the
    // primary serves the child.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30)));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Leaves time for an activation still on its way, which would otherwise be missed by the
    // count.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace tessary
