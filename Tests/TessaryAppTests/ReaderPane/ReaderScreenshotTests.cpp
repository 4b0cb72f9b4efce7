// Screenshots of the reader in three themes with an HTML, a plain-text and a Chinese message.
#include "ReaderPaneTestSupport.h"

#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/Reader/ReaderBodyArea.h"

#include <QApplication>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Saves nine pictures, three messages in each of three themes, for a person to look at. The only
// thing asserted is that an HTML page has loaded before its picture is taken.
TEST_F(ReaderPaneTest, ScreenshotsInThreeThemes) {
    MailMessage html = message(1, "Spring sale: 30% off everything this weekend");
    html.htmlBody = R"(<table width="100%" bgcolor="#f2f4f7" cellpadding="16"><tr><td>
<table width="520" bgcolor="#ffffff" cellpadding="20" style="margin:auto"><tr><td>
<h1 style="color:#0b5cad">Spring sale</h1><p>Every order ships free until Sunday. Your tracking number
is 1Z999AA10123456784.</p><img src="https://pixel.tracker.example/open.gif" width="1" height="1">
<p><a href="https://news.example/unsubscribe?u=1">Unsubscribe</a></p></td></tr></table></td></tr></table>)";
    html.to = {address("Bob", "bob@example.com"), address("Carol", "carol@example.com")};
    html.colorLabel = MailLabelColor::blue;
    html.attachments = {MailAttachment{.id = "a1", .messageId = html.id, .filename = "catalogue.pdf",
                                       .mimeType = "application/pdf", .size = 182000}};
    // The flag is set separately from the attachment list, so a message built by hand needs both.
    html.hasAttachments = true;

    MailMessage plain = message(2, "Re: Project timeline");
    plain.textBody = "Hi Alice,\n\nThe new dates work for us. Let's meet on Thursday at 10:00 to go through "
                     "the milestones.\n\nBest,\nBob\n\nOn Mon, Alice Example wrote:\n> Could we move the review?\n>\n"
                     "> Thanks";
    plain.privateNote = "Bring the printed plan";
    // 1,900,000,000 seconds falls in March 2030.
    plain.snoozeUntil = Date::fromSecondsSince1970(1'900'000'000);
    plain.readReceiptTo = "alice@example.com";

    MailMessage cjk = message(3, "关于下周产品发布会的安排");
    cjk.from = address("王小明", "xiaoming@example.cn");
    cjk.to = {address("李华", "lihua@example.cn")};
    cjk.textBody = "各位好：\n\n下周三下午两点在三楼会议室召开产品发布会，请提前十分钟到场。会议资料已上传共享盘。"
                   "\n\n您的验证码是 482913，十分钟内有效。\n\n谢谢！\n王小明";
    ReaderPaneView& pane = open({html, plain, cjk}, {1100, 820});

    struct Theme {
        const char* name;
        VisualVibe vibe;
        bool dark;
    };
    // A theme has two independent parts, the visual vibe set through the preferences and the light
    // or dark palette set on the application, so each entry names both.
    const Theme themes[] = {
        {"aurora-light", VisualVibe::aurora, false},
        {"warmPaper-light", VisualVibe::warmPaper, false},
        {"oceanMidnight-dark", VisualVibe::oceanMidnight, true},
    };
    // The palette belongs to the whole application and is put back after the last picture, so that
    // later tests do not inherit the dark one.
    const QPalette original = QApplication::palette();
    for (const Theme& theme : themes) {
        model->preferences().setVisualVibe(theme.vibe);
        QApplication::setPalette(theme.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        // The pairs hold pointers to the messages above, and the short name becomes the end of the
        // file name, as in "aurora-light-html".
        for (const auto& [name, shown] : {std::pair{"html", &html}, std::pair{"plain", &plain}, std::pair{"cjk", &cjk}}) {
            select(pane, shown->id);
            // Only the HTML form has a web view to wait for; asking for one on the two text
            // messages would dereference null.
            if (pane.body()->form() == ReaderBodyArea::Form::html) {
                ASSERT_TRUE(waitUntil([&] { return pane.body()->webView()->pageLoads() > 0; }, std::chrono::milliseconds(20000)));
            }
            // Gives the new theme and message time to be painted, since no signal is awaited for
            // that.
            spinFor(700ms);
            saveScreenshot(*pane.window(), QStringLiteral("%1-%2").arg(QLatin1String(theme.name), QLatin1String(name)));
        }
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
