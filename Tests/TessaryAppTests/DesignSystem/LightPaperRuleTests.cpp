// The light-paper rule: which bodies are designed for white paper, read from the colours they set.
#include "Views/DesignSystem/LightPaperRule.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Each row is one HTML body with the answer expected for it, and the pairs mark where that answer
// flips. The text grey #999999 (153 per channel) still counts as dark and #aaaaaa (170) does not,
// so the limit lies between them. A background cancels the paper when it sits on the dark text's
// own element or on the page, but not when it belongs to some other element such as a badge.
TEST(LightPaperRule, DarkTextWithoutABackgroundGoesOnPaper) {
    const struct {
        const char* name;
        const char* html;
        // The answer when nothing overrides the rule. Tables go by another test than text: one
        // with bgcolor #eeeeee expects true although no text colour is set, while a bare table
        // expects false.
        bool paper;
    } cases[] = {
        {"style attribute", R"html(<p style="color:#333333">Weekly digest</p>)html", true},
        {"style attribute, spaces and capitals", R"html(<P STYLE="font-size: 14px; COLOR : #222">x</P>)html", true},
        {"important", R"html(<p style="color:#222 !important">x</p>)html", true},
        {"style block", "<style>\np { color: rgb(34, 34, 34); }\n</style><p>x</p>", true},
        {"style block, percentages", "<style>body{color:rgb(20%,20%,20%)}</style><p>x</p>", true},
        {"style block, slash alpha", "<style>p{color:rgba(0 0 0 / 80%)}</style><p>x</p>", true},
        {"font color", R"html(<font color="#000080">navy</font>)html", true},
        {"font color, name unquoted", "<font color=black>x</font>", true},
        {"color attribute without its #", "<font color='333333'>x</font>", true},
        {"short hex", R"html(<span style="color:#000">x</span>)html", true},
        {"just under the threshold", R"html(<span style="color:#999999">x</span>)html", true},
        {"transparent background is none", R"html(<div style="background: transparent; color: #111">x</div>)html", true},

        {"light text stays on the dark page", R"html(<p style="color: #f0f0f0">x</p>)html", false},
        {"just over the threshold", R"html(<span style="color:#aaaaaa">x</span>)html", false},
        {"white font", R"html(<font color="white">x</font>)html", false},
        {"dark text on its own background", R"html(<div style="background-color:#fff;color:#222">x</div>)html", false},
        {"background shorthand on its element", R"html(<p style="background:#f5f5f5 url(x.png); color:#222">x</p>)html", false},
        {"page background attribute", R"html(<body bgcolor="#ffffff"><font color="#333">x</font></body>)html", false},
        {"page background in its style", R"html(<body style="background:#fff"><p style="color:#222">x</p></body>)html", false},
        {"page background in the style block", "<style>body{background-color:#fafafa} p{color:#333}</style><p>x</p>", false},
        {"dark text rule with its own background", "<style>.box{color:#222;background:#eee}</style><p>x</p>", false},
        {"a badge's background is not the page's",
         R"html(<body style="color:#1d1d1f"><p>code <span style="background:rgba(10,132,255,0.10)">1234</span></p>)html"
         R"html(<p style="background:#FFF6E5">note</p></body>)html",
         true},
        {"dark rule inside @media", "<style>@media (min-width: 1px) { p { color: #333; } }</style><p>x</p>", true},
        {"bodytext is no page selector", "<style>.bodytext{background:#fff} p{color:#333}</style><p>x</p>", true},
        {"color only in a link's query", R"html(<a href="https://x.test/?color=black">x</a>)html", false},
        {"color only in the text", "<p>Set color: black in the editor</p>", false},
        {"border colour is no text colour", R"html(<p style="border-color:#000">x</p>)html", false},
        {"background colour alone", R"html(<p style="background-color:#000">x</p>)html", false},
        {"colours that cannot be judged", R"html(<p style="color: currentColor">x</p><p style="color:var(--ink)">y</p>)html", false},
        {"no colour at all", "<p>hello</p>", false},

        {"styled table", R"html(<table bgcolor="#eeeeee"><tr><td>sale</td></tr></table>)html", true},
        {"table with a style sheet", "<style>td{padding:4px}</style><table><tr><td>x</td></tr></table>", true},
        {"table without colours", "<table><tr><td>x</td></tr></table>", false},
    };
    for (const auto& c : cases) {
        // All rows share the same three checks, so the row's name has to be attached to a failure
        // to tell which body caused it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isLightDesignedHTML(QString::fromUtf8(c.html)), c.paper);
        // An empty choice leaves the decision to the HTML, so the result must equal that of the
        // rule itself.
        EXPECT_EQ(lightPaperInEffect(std::nullopt, QString::fromUtf8(c.html)), c.paper);
        // An explicit false wins over the HTML, also in the rows where the rule asks for paper.
        EXPECT_FALSE(lightPaperInEffect(false, QString::fromUtf8(c.html)));
    }
}

// White gives 1, black 0 and full red 0.2126, the weight of red in relative luminance. In
// #ff000080 the last two digits are the alpha and do not change the result. Read in QColor's
// order, alpha first, the same string would be navy and give less than 0.1.
TEST(LightPaperRule, LuminanceOfTheColourForms) {
    const struct {
        const char* value;
        // Empty means that the value names no colour that can be judged, which differs from 0.0,
        // the luminance of black.
        std::optional<double> luminance;
    } cases[] = {
        {"#ffffff", 1.0},  {"#FFF", 1.0},          {"white", 1.0},        {"#000000", 0.0},
        {"black", 0.0},    {"rgb(0,0,0)", 0.0},    {"#ff000080", 0.2126}, {"rgb(100%, 0%, 0%)", 0.2126},
        {"inherit", std::nullopt}, {"transparent", std::nullopt}, {"#12", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<double> luminance = colorLuminance(QString::fromUtf8(c.value));
        // This has to be an ASSERT: it ends the test on a mismatch, so the expected value
        // dereferenced below is known to exist whenever the actual one does.
        ASSERT_EQ(luminance.has_value(), c.luminance.has_value());
        if (luminance) {
            EXPECT_NEAR(*luminance, *c.luminance, 0.001);
        }
    }
}

} // namespace
} // namespace tessary
