// The page the mail web view builds around a body: font size, paper choice, rewritten
// protocol-relative addresses, removed refresh and base tags, the policy that goes with remote content.
#include "Views/DesignSystem/HTMLMailWebView.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Cuts out what lies between the page's own body tags, so a test can compare the mail's markup
// exactly without the head the builder adds. The 7 skips the six characters of the opening tag and
// the newline after it, which the page must therefore keep. The closing tag is searched from the
// end, so one inside the mail itself does not shorten the result.
QString bodyOf(const QString& page) {
    const qsizetype start = page.indexOf(QLatin1String("<body>\n")) + 7;
    return page.mid(start, page.lastIndexOf(QLatin1String("</body>")) - start);
}

// A scale of 1.2 gives 14.5 × 1.2 = 17.4. Without limits, 0.5 would give 7.25 and 2.0 would give
// 29, but the page stops at 12.3 and 19.6, each shown with one decimal.
TEST(MailPageAssembly, FontSizeFollowsTheScaleWithinItsLimits) {
    const struct {
        double scale;
        const char* declaration;
    } cases[] = {{1.0, "font-size: 14.5px;"},
                 {0.5, "font-size: 12.3px;"},
                 {2.0, "font-size: 19.6px;"},
                 {1.2, "font-size: 17.4px;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto page =
            HTMLMailWebView::buildPage({.htmlContent = QStringLiteral("<p>x</p>"), .fontScale = c.scale});
        EXPECT_TRUE(page.html.contains(QLatin1String(c.declaration)));
    }
}

// Each row pairs a body with exactly what must remain of it. The comparison is for equality, so a
// leftover piece of a removed tag fails as surely as a tag that stays.
TEST(MailPageAssembly, RefreshAndBaseTagsGoAndTheRestStays) {
    const struct {
        const char* name;
        const char* body;
        const char* kept;
    } cases[] = {
        {"double quotes", R"(<p>a</p><meta http-equiv="refresh" content="0; url=https://x.test/">)",
         "<p>a</p>"},
        {"single quotes", R"(<p>a</p><meta content='5' http-equiv='Refresh'>)", "<p>a</p>"},
        {"unquoted, capitals", R"(<P>a</P><META HTTP-EQUIV=REFRESH CONTENT=0>)", "<P>a</P>"},
        {"across lines", "<p>a</p><meta\nhttp-equiv=\"refresh\"\ncontent=\"1\">", "<p>a</p>"},
        {"base", R"(<base href="https://x.test/"><p>a</p><BASE target=_blank>)", "<p>a</p>"},
        {"quoted > before http-equiv", R"(<p>a</p><meta content="0;url=https://x.test/>" http-equiv="refresh">)",
         "<p>a</p>"},
        {"character reference", R"(<p>a</p><meta http-equiv="&#114;efresh" content="0;url=https://x.test/">)",
         "<p>a</p>"},
        {"upper-case reference", R"(<P>a</P><META HTTP-EQUIV='&#X52;EFRESH' CONTENT=0>)", "<P>a</P>"},
        {"base with a quoted >", R"(<base title=">" href="https://x.test/"><p>a</p>)", "<p>a</p>"},
        {"other meta stays", R"(<meta name="viewport" content="width=device-width"><p>a</p>)",
         R"(<meta name="viewport" content="width=device-width"><p>a</p>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = HTMLMailWebView::buildPage({.htmlContent = QString::fromUtf8(c.body)});
        // Only the body is compared, because the head has meta tags of its own.
        EXPECT_EQ(bodyOf(page.html).toStdString(), c.kept);
    }
}

TEST(MailPageAssembly, ProtocolRelativeAddressesBecomeHTTPSInAnyLetterCase) {
    // The second literal needs its own delimiter: the style attribute contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const auto page = HTMLMailWebView::buildPage(
        {.htmlContent = QStringLiteral(
             R"(<IMG SRC="//a.test/1.png"><img src='//a.test/2.png'><A HREF="//a.test/3">3</A>)"
             R"html(<div style="background:URL(//a.test/4.png)"></div>)html")});
    const QString body = bodyOf(page.html);
    // Besides gaining the scheme, the attribute names and "url" come out in lower case, while the
    // kind of quote around each address is kept.
    for (const char* expected : {R"(src="https://a.test/1.png")", R"(src='https://a.test/2.png')",
                                 R"(href="https://a.test/3")", "url(https://a.test/4.png)"})
        EXPECT_TRUE(body.contains(QLatin1String(expected))) << expected << " in " << body.toStdString();
    // Catches a double-quoted address that was passed over, even if the expected ones are present
    // as well.
    EXPECT_FALSE(body.contains(QLatin1String("\"//")));
}

// Paper is chosen from the content when the host gives no value, and an explicit true or false
// overrides that choice in either direction.
TEST(MailPageAssembly, StyledTableMailGoesOnPaperUnlessTheHostSaysOtherwise) {
    const QString styled = QStringLiteral(R"(<table bgcolor="#eeeeee"><tr><td>sale</td></tr></table>)");
    const QString plain = QStringLiteral("<p>hello</p>");
    // An empty `force` leaves the decision to the builder. The table without colours shows that a
    // table alone is not enough for paper; the styled one differs by its bgcolor attribute.
    const struct {
        const char* name;
        QString html;
        std::optional<bool> force;
        bool paper;
        bool darkAppearance;
        const char* colorScheme;
    } cases[] = {
        {"styled table", styled, std::nullopt, true, false, R"(<meta name="color-scheme" content="light">)"},
        {"styled table, paper forced off", styled, false, false, true,
         R"(<meta name="color-scheme" content="light dark">)"},
        {"table without colours", QStringLiteral("<table><tr><td>x</td></tr></table>"), std::nullopt, false,
         true, R"(<meta name="color-scheme" content="light dark">)"},
        {"plain", plain, std::nullopt, false, true, R"(<meta name="color-scheme" content="light dark">)"},
        {"plain, paper forced", plain, true, true, false, R"(<meta name="color-scheme" content="light">)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row asks for the dark scheme, so a light result can only come from the paper
        // decision and not from the appearance passed in.
        const auto page = HTMLMailWebView::buildPage(
            {.htmlContent = c.html, .forceLightPaper = c.force, .colorScheme = ColorScheme::dark});
        EXPECT_EQ(page.paperMode, c.paper);
        EXPECT_EQ(page.darkAppearance, c.darkAppearance);
        EXPECT_TRUE(page.html.contains(QLatin1String(c.colorScheme)));
        // Compares presence with the expected mode, so the row fails both when the paper shadow is
        // missing and when it appears without paper.
        EXPECT_EQ(page.html.contains(QLatin1String("inset 0 0 0 100vmax #ffffff")), c.paper);
        // The document's own background stays clear in every mode (the paper is a shadow).
        EXPECT_FALSE(page.html.contains(QLatin1String("background: #ffffff")));
        // The light text colour belongs to the dark page only; on white paper it would be close to
        // unreadable.
        EXPECT_EQ(page.html.contains(QLatin1String("color: #ececf1")), !c.paper);
    }
}

TEST(MailPageAssembly, PolicyAndQuoteHidingFollowTheInputs) {
    // Only the body is given, so this page shows the defaults: remote content blocked and quoted
    // history visible.
    const auto blocked = HTMLMailWebView::buildPage({.htmlContent = QStringLiteral("<p>x</p>")});
    // The match includes the quotes around the attribute value, so the policy must be exactly this
    // text, with no further source added at the end.
    EXPECT_TRUE(blocked.html.contains(QLatin1String(
        R"(content="default-src 'none'; img-src data: blob: cid:; style-src 'unsafe-inline';")")));
    EXPECT_TRUE(blocked.html.contains(QLatin1String(R"(<meta name="referrer" content="no-referrer">)")));
    // Holds only as long as no other rule of the page uses this declaration; adding one to the
    // style sheet would fail here although quotes stay visible.
    EXPECT_FALSE(blocked.html.contains(QLatin1String("display: none")));

    // Both switches are turned on in one page. The star opens images and styles to remote hosts,
    // yet data:, blob: and cid: stay listed because a star in a content policy does not cover such
    // schemes.
    const auto allowed = HTMLMailWebView::buildPage({.htmlContent = QStringLiteral("<p>x</p>"),
                                                     .allowRemoteImages = true,
                                                     .collapseQuotedHistory = true});
    EXPECT_TRUE(
        allowed.html.contains(QLatin1String("img-src * data: blob: cid:; style-src * 'unsafe-inline';")));
    EXPECT_TRUE(allowed.html.contains(
        QLatin1String("blockquote[type=\"cite\"], blockquote { display: none !important; }")));
}

} // namespace
} // namespace tessary
