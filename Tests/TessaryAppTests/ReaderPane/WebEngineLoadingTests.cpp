// The reader makes its mail web view, and with it loads the web engine, for the first HTML mail it
// shows: the suite (like the program) does not link the engine, and a plain-text message leaves it
// unloaded.
#include "ReaderPaneTestSupport.h"

#include "../MailBodyCovers/ScreenPixels.h"

#include "Views/DesignSystem/MailWebView.h"
#include "Views/Reader/ReaderBodyArea.h"

#include <QFile>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

bool engineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

TEST_F(ReaderPaneTest, TheWebEngineLoadsWithTheFirstHTMLMailShown) {
    ASSERT_FALSE(engineMapped());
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

} // namespace
} // namespace tessary::testing
