// The reader makes its mail web view, and with it loads the web engine, for the first HTML mail it
// shows: the suite (like the program) does not link the engine, and a plain-text message leaves it
// unloaded. The engine it starts composes in software and its renderers compile no scripts, with
// its settings given back to the environment they came from.
#include "ReaderPaneTestSupport.h"

#include "../MailBodyCovers/ScreenPixels.h"

#include "Views/DesignSystem/MailWebView.h"
#include "Views/Reader/ReaderBodyArea.h"

#include <QDir>
#include <QFile>
#include <QMultiMap>

#include <string>
#include <vector>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

QByteArray mappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

bool engineMapped() {
    return mappedFiles().contains("libQt6WebEngineCore");
}

// The engine's helper processes started from this one, by their type. A helper may have its
// arguments rewritten as one title, so they are read as words.
int childProcessesOfType(const QByteArray& type) {
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self.toLatin1() &&
            (cmdline.readAll().replace('\0', ' ') + ' ').contains(" --type=" + type + ' '))
            ++count;
    }
    return count;
}

// The engine's processes below this one (its renderers are children of its helper), by pid.
QList<int> descendantProcesses() {
    QMultiMap<int, int> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        bool isProcess = false;
        const int pid = name.toInt(&isProcess);
        if (!isProcess || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children.insert(rest[1].toInt(), pid);
    }
    QList<int> tree{int(QCoreApplication::applicationPid())};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.values(tree[i]);
    tree.removeFirst();
    return tree;
}

bool isOfType(int pid, const QByteArray& type) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) &&
           (cmdline.readAll().replace('\0', ' ') + ' ').contains(" --type=" + type + ' ');
}

// Mappings that may run code and are backed by no file: what a script compiler writes its code into.
std::vector<std::string> anonymousExecutableMappings(int pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    std::vector<std::string> found;
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 5 && fields[1].contains('x'))
            found.push_back(line.toStdString());
    }
    return found;
}

TEST_F(ReaderPaneTest, TheWebEngineLoadsWithTheFirstHTMLMailShown) {
    // The engine loads once per process: what loads it first is seen in a process of its own, as
    // `make test` runs each test.
    if (engineMapped()) GTEST_SKIP() << "an earlier test of this process has loaded the web engine";
    MailMessage plain = message(2, "Plain words");
    MailMessage html = message(1, "Styled");
    html.htmlBody = "<p>Hello <b>there</b></p>";
    ReaderPaneView& pane = open({plain, html});
    select(pane, plain.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::plainText);
    spinFor(500ms);
    EXPECT_EQ(pane.body()->webView(), nullptr);
    EXPECT_FALSE(MailWebView::isModuleLoaded());
    EXPECT_FALSE(engineMapped());

    select(pane, html.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    EXPECT_TRUE(MailWebView::isModuleLoaded());
    EXPECT_TRUE(engineMapped());
    // The body renders through the module's view.
    ASSERT_NE(pane.body()->webView(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return pane.body()->webView()->pageLoads() > 0; }, 20000ms));
}

// The first message shown is an HTML one: the view is made in a page already on screen, and its
// first page still reaches the display.
TEST_F(ReaderPaneTest, TheFirstHTMLMailShownReachesTheDisplay) {
    MailMessage html = message(1, "Styled");
    html.htmlBody = "<p>Hello</p><div style=\"background:#ff00ff;height:120px\">band</div>";
    ReaderPaneView& pane = open({html});
    select(pane, html.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    MailWebView* view = pane.body()->webView();
    ASSERT_NE(view, nullptr);
    const auto viewArea = [&] { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
    QImage shot;
    const bool shown = waitUntil([&] { return markerPixels(shot = grabDisplay(), viewArea()) > 0; }, 15000ms);
    keepArtifact(shot, QStringLiteral("reader-first-html-mail"));
    EXPECT_TRUE(shown) << "the first HTML mail's page never reached the display";
}

TEST_F(ReaderPaneTest, TheEngineComposesInSoftwareAndGivesTheEnvironmentBackAsItWas) {
    // A user's own engine flag, which stays; the platform's GL choice is left unset.
    const QByteArray userFlags = "--disable-features=Translate";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", userFlags);
    qunsetenv("QT_XCB_GL_INTEGRATION");
    MailMessage html = message(1, "Styled");
    html.htmlBody = "<p>Hello <b>there</b></p>";
    ReaderPaneView& pane = open({html});
    select(pane, html.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    ASSERT_NE(pane.body()->webView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane.body()->webView()->pageLoads() > 0; }, 20000ms));
    spinFor(1000ms);

    const QByteArray mapped = mappedFiles();
    ASSERT_TRUE(mapped.contains("libQt6WebEngineCore"));
    for (const char* driver : {"_dri.so", "libGLX_", "libEGL_", "libLLVM"})
        EXPECT_FALSE(mapped.contains(driver)) << driver;
    EXPECT_EQ(childProcessesOfType("zygote"), 1);
    // What this process starts from now on gets the environment it had.
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString(), userFlags.toStdString());
}


// A mail page runs no script of its own and the view's scripts run interpreted: the renderer that
// shows the mail keeps no compiled code, while the body still goes in and is shown.
TEST_F(ReaderPaneTest, TheRendererShowsTheMailWithoutCompilingScripts) {
    MailMessage html = message(1, "Styled");
    html.htmlBody = "<p>Hello</p><div style=\"background:#ff00ff;height:120px\">band</div>";
    ReaderPaneView& pane = open({html});
    select(pane, html.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    MailWebView* view = pane.body()->webView();
    ASSERT_NE(view, nullptr);
    const auto viewArea = [&] { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return markerPixels(shot = grabDisplay(), viewArea()) > 0; }, 15000ms))
        << "the mail's page never reached the display";

    QList<int> renderers;
    for (int pid : descendantProcesses())
        if (isOfType(pid, "renderer"))
            renderers << pid;
    ASSERT_FALSE(renderers.isEmpty());
    for (int renderer : renderers)
        EXPECT_EQ(anonymousExecutableMappings(renderer), std::vector<std::string>()) << "renderer " << renderer;
}

} // namespace
} // namespace tessary::testing
