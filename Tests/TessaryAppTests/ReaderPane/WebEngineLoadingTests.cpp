// The reader makes its mail web view, and with it loads the web engine, for the first HTML mail it
// shows: the suite (like the program) does not link the engine, and a plain-text message leaves it
// unloaded.
#include "ReaderPaneTestSupport.h"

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

} // namespace
} // namespace tessary::testing
