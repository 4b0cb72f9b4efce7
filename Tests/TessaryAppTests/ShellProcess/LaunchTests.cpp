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

// Closes a window as a person does from a task bar or the title bar's button: the window manager
// is asked to close it (_NET_CLOSE_WINDOW, what `wmctrl -c` sends) and asks the program in turn
// (WM_DELETE_WINDOW, with its own timestamp).
void closeThroughTheWindowManager(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_NE(reply, nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = reply->atom;
    std::free(reply);
    event.data.data32[0] = XCB_CURRENT_TIME;
    // The request comes from a pager, that is from the person.
    event.data.data32[1] = 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A round trip before going: the X server drops the requests of a client that disconnects
    // before they are handled, and a send followed at once by a disconnect was lost about one
    // time in three.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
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

// Sends SIGTERM to a program still running. One that has ended has no id, and kill(0) would
// signal the whole process group: the test and the ctest that runs it.
void terminate(QProcess& process) {
    const qint64 id = process.processId();
    ASSERT_GT(id, 0) << "the program has already ended";
    ::kill(pid_t(id), SIGTERM);
}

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

    terminate(primary.process());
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
        terminate(primary.process());
        ASSERT_TRUE(primary.process().waitForFinished(30000));
        EXPECT_EQ(primary.process().exitCode(), 0);
    }
}

// The window closed through the window manager: with a tray the window only hides and the program
// keeps running (a second launch brings the same window back); without one the program quits
// through its quit steps with status 0, since nothing could show the window again.
TEST(ProgramLaunch, ClosingTheWindowHidesItWithATrayAndQuitsWithoutOne) {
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
        closeThroughTheWindowManager(tessaryWindows().ids.value(0));
        if (withTray) {
            EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 0; }, std::chrono::seconds(30)));
            spinFor(std::chrono::milliseconds(1000));
            EXPECT_EQ(primary.process().state(), QProcess::Running);
            EXPECT_EQ(runToEnd({}), 0);
            EXPECT_TRUE(waitUntil([] { return tessaryWindows().viewable == 1; }, std::chrono::seconds(30)));
            terminate(primary.process());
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
    terminate(primary.process());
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
