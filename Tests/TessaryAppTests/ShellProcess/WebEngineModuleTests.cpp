// The web engine comes with the mail web view's module, which the program loads for the first
// HTML mail it shows: the program does not link the engine, and a start on a fresh profile (the
// welcome page) never maps it. Once it runs, it composes in software and keeps no more helper
// processes than its renderers need.
#include "ProgramUnderTest.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <unistd.h>

namespace tessary {
namespace {

using testing::program;
using testing::programEnvironment;
using testing::spinFor;
using testing::waitUntil;

constexpr const char* engineLibrary = "libQt6WebEngineCore";
constexpr const char* moduleLibrary = "libTessaryMailWebView";

// The files mapped into a running process.
QByteArray mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The command lines of the processes below `pid`, each as its arguments joined by spaces.
QStringList commandsBelow(qint64 pid) {
    QMultiHash<qint64, qint64> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const qint64 process = name.toLongLong(&isProcess);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!isProcess || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children.insert(rest[1].toLongLong(), process);
    }
    QStringList commands;
    QList<qint64> pending = children.values(pid);
    while (!pending.isEmpty()) {
        const qint64 process = pending.takeLast();
        pending += children.values(process);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (cmdline.open(QIODevice::ReadOnly))
            commands << QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
    }
    return commands;
}

qsizetype countContaining(const QStringList& commands, const QString& part) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const QString& command) { return command.contains(part); });
}

// Whether the display shows a main window of the program.
bool programWindowIsViewable() {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(10000);
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"Tessary\": .* (\\d+)x(\\d+)\\+"));
    for (const QString& text : QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || match.captured(2).toInt() < 1000)
            continue;
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), match.captured(1)});
        info.waitForFinished(10000);
        if (info.readAllStandardOutput().contains("Map State: IsViewable"))
            return true;
    }
    return false;
}

TEST(WebEngineModule, TheProgramDoesNotLinkTheWebEngine) {
    ASSERT_TRUE(QFile::exists(program));
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray linked = ldd.readAllStandardOutput();
    ASSERT_TRUE(linked.contains("libQt6Widgets")) << linked.constData();
    EXPECT_FALSE(linked.contains("WebEngine")) << linked.constData();
    EXPECT_FALSE(linked.contains(moduleLibrary)) << linked.constData();
}

TEST(WebEngineModule, TheWelcomePageNeverLoadsItAndTheFirstHTMLMailDoes) {
    // The module is found beside the program, as in an install, not through the suites' variable.
    QProcessEnvironment environment = programEnvironment();
    environment.remove(QStringLiteral("TESSARY_MAIL_WEB_VIEW_MODULE"));
    QProcess primary;
    primary.setProcessChannelMode(QProcess::ForwardedChannels);
    primary.setProcessEnvironment(environment);
    primary.start(program, {});
    ASSERT_TRUE(primary.waitForStarted());
    const qint64 pid = primary.processId();
    const auto stop = qScopeGuard([&] {
        primary.kill();
        primary.waitForFinished(10000);
    });

    ASSERT_TRUE(waitUntil(programWindowIsViewable, std::chrono::seconds(60)));
    // Time for anything the welcome page brings up after its first paint.
    spinFor(std::chrono::milliseconds(2000));
    const QByteArray atWelcome = mappedFiles(pid);
    ASSERT_TRUE(atWelcome.contains("libQt6Widgets"));
    EXPECT_FALSE(atWelcome.contains(engineLibrary));
    EXPECT_FALSE(atWelcome.contains(moduleLibrary));

    // A second launch hands the running program an HTML message file: its preview shows the body.
    QProcess open;
    open.setProcessChannelMode(QProcess::ForwardedChannels);
    open.setProcessEnvironment(environment);
    open.start(program, {QStringLiteral(TESSARY_FIXTURES_DIR "/eml/html-only.eml")});
    ASSERT_TRUE(open.waitForFinished(60000));
    EXPECT_EQ(open.exitCode(), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QByteArray mapped = mappedFiles(pid);
            return mapped.contains(moduleLibrary) && mapped.contains(engineLibrary);
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(primary.state(), QProcess::Running);
}

TEST(WebEngineModule, AShownHTMLMailLoadsNoGLDriverAndTheEngineKeepsOneHelperForItsRenderers) {
    QProcess primary;
    primary.setProcessChannelMode(QProcess::ForwardedChannels);
    primary.setProcessEnvironment(programEnvironment());
    primary.start(program, {});
    ASSERT_TRUE(primary.waitForStarted());
    const qint64 pid = primary.processId();
    const auto stop = qScopeGuard([&] {
        primary.kill();
        primary.waitForFinished(10000);
    });
    ASSERT_TRUE(waitUntil(programWindowIsViewable, std::chrono::seconds(60)));

    QProcess open;
    open.setProcessEnvironment(programEnvironment());
    open.start(program, {QStringLiteral(TESSARY_FIXTURES_DIR "/eml/html-only.eml")});
    ASSERT_TRUE(open.waitForFinished(60000));
    const QString renderer = QStringLiteral("--type=renderer");
    ASSERT_TRUE(waitUntil([&] { return countContaining(commandsBelow(pid), renderer) > 0; },
                          std::chrono::seconds(60)));
    // Time for the page to be composed and for any helper the engine starts after its renderer.
    spinFor(std::chrono::milliseconds(2000));

    // The GL dispatch libraries come with Qt GUI; a driver (Mesa's or a vendor's, and the LLVM a
    // software one brings) is loaded only for a context.
    const QByteArray mapped = mappedFiles(pid);
    ASSERT_TRUE(mapped.contains(engineLibrary));
    for (const char* driver : {"_dri.so", "libGLX_", "libEGL_", "libLLVM"})
        EXPECT_FALSE(mapped.contains(driver)) << driver;
    const QStringList commands = commandsBelow(pid);
    EXPECT_EQ(countContaining(commands, QStringLiteral("--type=zygote")), 1)
        << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(countContaining(commands, QStringLiteral("--type=gpu-process")), 0);
    EXPECT_EQ(primary.state(), QProcess::Running);
}

} // namespace
} // namespace tessary
