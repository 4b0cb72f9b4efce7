// The web engine comes with the mail web view's module, which the program loads for the first
// HTML mail it shows: the program does not link the engine, and a start on a fresh profile (the
// welcome page) never maps it.
#include "ProgramUnderTest.h"
#include "QtTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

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

} // namespace
} // namespace tessary
