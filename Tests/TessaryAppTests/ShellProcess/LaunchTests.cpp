// The built program as the user meets it, on a display of its own: a hidden start shows no
// window, a second launch brings the running one forward and hands over its URLs in order, and
// SIGTERM ends it through its quit steps.
#include "Desktop/SingleInstance.h"

#include "ProgramUnderTest.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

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
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), match.captured(1)});
        info.waitForFinished(10000);
        if (info.readAllStandardOutput().contains("Map State: IsViewable")) ++state.viewable;
    }
    return state;
}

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
