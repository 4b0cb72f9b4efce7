// Meta refresh and base tags removed from received HTML, read as a browser reads a tag.
#include "Content/HTMLNavigationTags.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Feeds HTML fragments to the remover of refresh and base tags and compares the complete output,
// so both a surviving tag and a damaged neighbour fail. One table holds spellings that must go, a
// second holds lookalikes whose expected text repeats the input. A last test nests tags so that
// each removal creates the next one, and checks that the result is stable.
struct Case {
    const char* name;
    std::string html;
    std::string kept;
};

TEST(HTMLNavigationTags, RefreshAndBaseGoInEverySpelling) {
    // Numeric references in the attribute value are decoded before it is compared: &#114; is r,
    // &#X52; is R and &#x000065; is e. Without a semicolon, &#114efresh ends its number at the
    // first non-digit. A > inside quotes does not end the tag. In the joined row, taking out
    // <base> turns "<me" and "ta" into a new refresh tag, so one pass is not enough. In the
    // comment row, the --> inside the value already ends the comment, so the tag after it is live
    // and must go.
    const Case cases[] = {
        {"double quotes", R"(<p>a</p><meta http-equiv="refresh" content="0; url=https://x.test/">)",
         "<p>a</p>"},
        {"single quotes after content", R"(<p>a</p><meta content='5' http-equiv='Refresh'>)", "<p>a</p>"},
        {"unquoted, upper case", R"(<P>a</P><META HTTP-EQUIV=REFRESH CONTENT=0>)", "<P>a</P>"},
        {"across lines", "<p>a</p><meta\nhttp-equiv=\"refresh\"\r\ncontent=\"1\">", "<p>a</p>"},
        {"quoted > before http-equiv",
         R"(<meta content="0;url=https://x.test/>" http-equiv="refresh"><p>a</p>)", "<p>a</p>"},
        {"quoted > in single quotes",
         R"(<meta name='a>b' content='0;url=https://x.test/' http-equiv=refresh><p>a</p>)", "<p>a</p>"},
        {"decimal reference", R"(<meta http-equiv="&#114;efresh" content="0;url=https://x.test/"><p>a</p>)",
         "<p>a</p>"},
        {"hex reference, upper case",
         R"(<META HTTP-EQUIV="&#X52;EFRESH" CONTENT="0;URL=https://x.test/"><p>a</p>)", "<p>a</p>"},
        {"reference without semicolon", R"(<meta http-equiv=&#114efresh content=0><p>a</p>)", "<p>a</p>"},
        {"leading zeros", R"(<meta http-equiv='&#0000000114;&#x000065;fresh' content=0><p>a</p>)",
         "<p>a</p>"},
        {"slash between attributes", R"(<meta/http-equiv="refresh"/content="0;url=https://x.test/"><p>a</p>)",
         "<p>a</p>"},
        {"self-closing", R"(<p>a</p><meta http-equiv="refresh" content="0" />)", "<p>a</p>"},
        {"base", R"(<base href="https://x.test/"><p>a</p><BASE target=_blank>)", "<p>a</p>"},
        {"base with quoted >", R"(<base title=">" href="https://x.test/"><p>a</p>)", "<p>a</p>"},
        {"base without attributes", "<p>a</p><base>", "<p>a</p>"},
        {"unfinished tag at the end", R"(<p>a</p><meta http-equiv="refresh" content="0;url=https://x.test/)",
         "<p>a</p>"},
        {"joined by the removal", R"(<me<base>ta http-equiv=refresh content=0><p>a</p>)", "<p>a</p>"},
        {"inside a comment that ends in a value",
         R"(<!-- <meta name="--> <meta http-equiv=refresh content=0>"> --><p>a</p>)",
         R"(<!-- <meta name="--> "> --><p>a</p>)"},
    };
    for (const Case& c : cases) {
        // All rows share one test, so the trace puts the row's name into a failure message; EXPECT
        // lets the remaining rows still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLNavigationTags::removeRefreshAndBase(c.html), c.kept);
    }
}

TEST(HTMLNavigationTags, EverythingElseStaysAsItWas) {
    // Tag names must match as a whole, or metadata and basefont would be lost with meta and base.
    // The word refresh counts as the value of http-equiv, not in content or in running text, and a
    // reference in text such as &#114; stays undecoded.
    const Case cases[] = {
        {"viewport meta", R"(<meta name="viewport" content="width=device-width"><p>a</p>)",
         R"(<meta name="viewport" content="width=device-width"><p>a</p>)"},
        {"refresh only in content", R"(<meta name="description" content="refresh your wardrobe"><p>a</p>)",
         R"(<meta name="description" content="refresh your wardrobe"><p>a</p>)"},
        {"other http-equiv", R"(<meta http-equiv="content-type" content="text/html; charset=utf-8">)",
         R"(<meta http-equiv="content-type" content="text/html; charset=utf-8">)"},
        {"longer tag names", R"(<metadata http-equiv=refresh><basefont size=3><p>base meta</p>)",
         R"(<metadata http-equiv=refresh><basefont size=3><p>base meta</p>)"},
        {"text", "a < b, <p>refresh</p> &#114;", "a < b, <p>refresh</p> &#114;"},
        {"no tags", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLNavigationTags::removeRefreshAndBase(c.html), c.kept);
    }
}

// What several rounds of removal keep finding is left as text that no browser reads as a tag.
TEST(HTMLNavigationTags, NestedJoinsEndAsText) {
    std::string html = "<p>a</p>";
    std::string nested = "<base>";
    // Every turn splits a meta tag around the previous string; the first gives "<me<base>ta
    // http-equiv=refresh>". Removing the innermost tag completes the one around it, so the
    // finished string hides nine tags, one inside the other.
    for (int depth = 0; depth < 8; ++depth)
        nested = "<me" + nested + "ta http-equiv=refresh>";
    html += nested;
    const std::string kept = HTMLNavigationTags::removeRefreshAndBase(html);
    // A second run must change nothing: output that still held a removable tag would differ here.
    EXPECT_EQ(HTMLNavigationTags::removeRefreshAndBase(kept), kept);
    EXPECT_EQ(kept.find("<base"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("<meta"), std::string::npos) << kept;
    // The paragraph in front must survive, so throwing the whole document away would not pass.
    EXPECT_EQ(kept.substr(0, 8), "<p>a</p>");
}

} // namespace
} // namespace tessary
