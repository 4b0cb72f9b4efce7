// The built program as the user meets it, on a display and a session bus of its own: a hidden
// start shows no window where a tray can bring it back and shows it where none can, a second
// launch brings the running one forward and hands over its URLs in order, closing the window hides
// it or (without a tray) quits, SIGTERM ends it through its quit steps, and --help and --version
// answer on standard output without starting anything.
#include "Desktop/SingleInstance.h"
#include "Models/TessaryVersion.h"

#include "ProgramUnderTest.h"
#include "QtTestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>

namespace tessary {
namespace {

using testing::program;
using testing::programEnvironment;
using testing::spinFor;
using testing::waitUntil;

QString socketPath() { return SingleInstance(SingleInstance::socketDirectory().value_or(QString())).socketPath(); }

// The program's main windows on the display (title "Tessary", full size), viewable or not.
struct WindowState {
    int total = 0;
    int viewable = 0;
    QList<xcb_window_t> ids;
};
WindowState tessaryWindows() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(10000);
    WindowState state;
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Tessary\": .* (\\d+)x(\\d+)\\+"));
    for (const QString& text : QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || match.captured(2).toInt() < 1000) continue;
        ++state.total;
        state.ids.append(xcb_window_t(match.captured(1).toUInt(nullptr, 16)));
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), match.captured(1)});
        info.waitForFinished(10000);
        if (info.readAllStandardOutput().contains("Map State: IsViewable")) ++state.viewable;
    }
    return state;
}

// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
void askToClose(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// The tray's side of the status-notifier protocol on the test's session bus: with it, the
// program finds a tray (as on a desktop with one); without it, none (as on stock GNOME).
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)

public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        m_items << service;
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

// The watcher answers on a thread of its own, so the program's questions are answered while the
// test waits for a launch to end.
class Tray {
public:
    Tray() {
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray"));
        // Registered here, then moved: the calls reach it on its thread.
        m_serving = m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                         QDBusConnection::ExportAllContents) &&
                    m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_thread.start();
        m_watcher.moveToThread(&m_thread);
    }
    ~Tray() {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("tray"));
    }
    bool serving() const { return m_serving; }

private:
    QThread m_thread;
    StatusNotifierWatcher m_watcher;
    QDBusConnection m_bus{QString()};
    bool m_serving = false;
};

class RunningProgram {
public:
    explicit RunningProgram(const QStringList& arguments,
                            const QProcessEnvironment& environment = programEnvironment()) {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }
    ~RunningProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Runs a launch to its end; its exit code, or -1 when it did not end normally.
int runToEnd(const QStringList& arguments, const QString& workingDirectory = {}) {
    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.setProcessEnvironment(programEnvironment());
    if (!workingDirectory.isEmpty()) launch.setWorkingDirectory(workingDirectory);
    launch.start(program, arguments);
    if (!launch.waitForFinished(60000)) {
        launch.kill();
        launch.waitForFinished();
        return -1;
    }
    return launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
}

TEST(ProgramLaunch, HiddenStartThenASecondLaunchShowsTheWindowAndSigtermQuits) {
    ASSERT_TRUE(QFile::exists(program));
    Tray tray;
    ASSERT_TRUE(tray.serving());
    RunningProgram primary({QStringLiteral("--minimized")});
    ASSERT_TRUE(primary.process().waitForStarted());
    ASSERT_TRUE(waitUntil([] { return QFile::exists(socketPath()); }, std::chrono::seconds(60)));
    // Give a window every chance to appear: none may show.
    spinFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(tessaryWindows().viewable, 0);

    EXPECT_EQ(runToEnd({QStringLiteral("mailto:someone@example.org")}), 0);
    EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(primary.process().state(), QProcess::Running);

    ::kill(pid_t(primary.process().processId()), SIGTERM);
    ASSERT_TRUE(primary.process().waitForFinished(30000));
    EXPECT_EQ(primary.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(primary.process().exitCode(), 0);
}

// A start at login on a desktop without a tray: nothing could bring a hidden window back.
TEST(ProgramLaunch, AMinimizedStartWithoutATrayShowsTheWindow) {
    for (const QString& argument : {QStringLiteral("--minimized"), QStringLiteral("--hidden")}) {
        SCOPED_TRACE(argument.toStdString());
        RunningProgram primary({argument});
        ASSERT_TRUE(primary.process().waitForStarted());
        EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(60)));
        // Past the moment a hidden start orders the window out.
        spinFor(std::chrono::milliseconds(1500));
        EXPECT_EQ(tessaryWindows().viewable, 1);
        ::kill(pid_t(primary.process().processId()), SIGTERM);
        ASSERT_TRUE(primary.process().waitForFinished(30000));
        EXPECT_EQ(primary.process().exitCode(), 0);
    }
}

// The window's close button: with a tray the window only hides and the program keeps running (a
// second launch brings the same window back); without one the program quits through its quit
// steps, since nothing could show the window again. Disabled: on this display without a window
// manager the program does not act on the WM_DELETE_WINDOW message sent here, with or without a
// tray, so the test cannot yet tell the two paths apart.
TEST(ProgramLaunch, DISABLED_ClosingTheWindowHidesItWithATrayAndQuitsWithoutOne) {
    for (const bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        std::optional<Tray> tray;
        if (withTray) {
            tray.emplace();
            ASSERT_TRUE(tray->serving());
        }
        RunningProgram primary({});
        ASSERT_TRUE(primary.process().waitForStarted());
        ASSERT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(60)));
        // Past the moment the delegate adopts the window.
        spinFor(std::chrono::milliseconds(1500));
        askToClose(tessaryWindows().ids.value(0));
        if (withTray) {
            EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 0; }, std::chrono::seconds(30)));
            spinFor(std::chrono::milliseconds(1000));
            EXPECT_EQ(primary.process().state(), QProcess::Running);
            EXPECT_EQ(runToEnd({}), 0);
            EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(30)));
            ::kill(pid_t(primary.process().processId()), SIGTERM);
        }
        ASSERT_TRUE(waitUntil([&] { return primary.process().state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        EXPECT_EQ(primary.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(primary.process().exitCode(), 0);
    }
}

// Asked from a terminal with a fresh home and no display: the answer on standard output and status
// 0, with nothing made in the home folder (no settings, no data folder, no store) and no window
// (without a display a window could not even be tried).
TEST(ProgramLaunch, HelpAndVersionAnswerOnStandardOutputWithoutStartingAnything) {
    struct Case {
        QString argument;
        QStringList lines;
    };
    const QString version = QStringLiteral("Tessary ") + QString::fromUtf8(TessaryVersion::current.data(), qsizetype(TessaryVersion::current.size()));
    const Case cases[] = {
        {QStringLiteral("--version"), {version}},
        {QStringLiteral("--help"),
         {QStringLiteral("Usage: Tessary [options] [mailto: link or .eml file…]"), QString(), QStringLiteral("  --help"),
          QStringLiteral("      Show this help and exit"), QStringLiteral("  --version"),
          QStringLiteral("      Show the version and exit"), QStringLiteral("  --minimized, --hidden"),
          QStringLiteral("      Start without showing the main window (needs a tray icon)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QTemporaryDir home;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess launch;
        launch.setProcessEnvironment(programEnvironment(environment));
        launch.start(program, {c.argument});
        ASSERT_TRUE(launch.waitForFinished(60000));
        EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launch.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(launch.readAllStandardOutput()), c.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        EXPECT_EQ(launch.readAllStandardError(), QByteArray());
        QDirIterator made(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        EXPECT_FALSE(made.hasNext()) << "made in the home folder: " << made.next().toStdString();
    }
}

TEST(ProgramLaunch, ALaunchShowsItsWindowAtOnce) {
    RunningProgram primary({});
    ASSERT_TRUE(primary.process().waitForStarted());
    EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(60)));
    // A second bare launch ends and leaves one window.
    EXPECT_EQ(runToEnd({}), 0);
    EXPECT_EQ(tessaryWindows().total, 1);
}

TEST(ProgramLaunch, StartedAsRootItRunsWithoutTheWebEnginesSandbox) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a root start needs this";
    // The web engine ends a root process whose renderers would be sandboxed; the test rig turns
    // the sandbox off for every suite, a user's `make run` as root does not.
    QProcessEnvironment environment = programEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    RunningProgram primary({}, environment);
    ASSERT_TRUE(primary.process().waitForStarted());
    EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(60)));
    spinFor(std::chrono::milliseconds(1500));
    ASSERT_EQ(primary.process().state(), QProcess::Running);
    ::kill(pid_t(primary.process().processId()), SIGTERM);
    ASSERT_TRUE(primary.process().waitForFinished(30000));
    EXPECT_EQ(primary.process().exitCode(), 0);
}

// The running instance here is the test's own, so it can see exactly what a launch of the
// program hands over.
TEST(ProgramLaunch, ForwardsMailtoLinksAndFilesInOrderWithFilesMadeAbsolute) {
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    QList<QList<QUrl>> received;
    QObject::connect(&running, &SingleInstance::activationRequested, [&](const QList<QUrl>& urls) { received.append(urls); });

    QTemporaryDir folder;
    // The launch blocks until we answer, so it runs while the event loop here spins.
    QProcess launch;
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.setProcessEnvironment(programEnvironment());
    launch.setWorkingDirectory(folder.path());
    launch.start(program, {QStringLiteral("mailto:first@example.org"), QStringLiteral("saved mail.eml"),
                           QStringLiteral("--minimized"), QStringLiteral("mailto:third@example.org?subject=Hello")});
    ASSERT_TRUE(waitUntil([&] { return launch.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front(),
              (QList<QUrl>{QUrl(QStringLiteral("mailto:first@example.org")),
                           QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("saved mail.eml"))),
                           QUrl(QStringLiteral("mailto:third@example.org?subject=Hello"))}));
}

} // namespace
} // namespace tessary

#include "LaunchTests.moc"
