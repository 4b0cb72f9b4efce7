// Unsubscribe link detection: link-text precedence, URL-word fallback, unsafe links, text lines.
#include "Content/UnsubscribeDetector.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Checks which link the detector offers as the unsubscribe target of a mail with an HTML body, a
// text body or both. This helper reduces the target to its URL, with nullopt for no target, and
// most tests compare that result. The HTML cases run from a table; other tests look at the mailto
// flag and the displayed host, at the line-by-line search of the text, and at the step from HTML
// to text when the HTML gives nothing. The last two tests use very large bodies.
std::optional<std::string> detectedURL(const std::optional<std::string>& html, const std::optional<std::string>& text = std::nullopt) {
    const auto target = UnsubscribeDetector::extractTarget(html, text);
    if (!target)
        return std::nullopt;
    return target->url;
}

// One HTML body and the URL it must give, where nullopt means that no link qualifies. The name
// ends up in the generated test name, so it must be unique and made of letters, digits and
// underscores.
struct HTMLCase {
    const char* name;
    const char* html;
    std::optional<std::string> expected;
};

class UnsubscribeAnchors : public ::testing::TestWithParam<HTMLCase> {};

TEST_P(UnsubscribeAnchors, PicksTheRightLink) { EXPECT_EQ(detectedURL(GetParam().html), GetParam().expected); }

// A match in the link text beats a match in the URL, even when the URL match comes first. In the
// second row a.example has the word only in its address and b.example has matching text, so
// b.example wins. Among URL matches the first one is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsubscribeAnchors,
    ::testing::Values(
        HTMLCase{"javascript_link_skipped_for_later_chinese_text",
                 "<a href=\"javascript:unsubscribe()\">Unsubscribe</a> <a href='https://news.example/u?id=1'>退订</a>",
                 "https://news.example/u?id=1"},
        HTMLCase{"link_text_beats_earlier_url_fallback",
                 "<a href=\"https://a.example/unsubscribe?x\"><img src=\"x.png\"></a>"
                 "<A HREF=\"https://b.example/prefs\"><b>Manage Preferences</b></A>",
                 "https://b.example/prefs"},
        HTMLCase{"first_url_fallback_wins",
                 "<a href=\"https://a.example/unsub/1\">here</a> <a href=\"https://b.example/unsub/2\">there</a>",
                 "https://a.example/unsub/1"},
        HTMLCase{"entity_ampersands_become_plain",
                 "<a href=\"https://news.example/opt?list=7&amp;user=9\">opt out</a>",
                 "https://news.example/opt?list=7&user=9"},
        HTMLCase{"relative_link_is_ignored", "<a href=\"/unsubscribe\">Unsubscribe</a>", std::nullopt},
        HTMLCase{"https_without_host_is_ignored", "<a href=\"https:///unsubscribe\">Unsubscribe</a>", std::nullopt},
        HTMLCase{"data_link_is_ignored", "<a href=\"data:text/html,unsubscribe\">Unsubscribe</a>", std::nullopt},
        HTMLCase{"unquoted_href_is_not_recognised", "<a href=https://x.example/unsubscribe>Unsubscribe</a>", std::nullopt},
        HTMLCase{"plain_links_without_words", "<a href=\"https://shop.example/sale\">Sale</a>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnsubscribeDetector, MailtoTargetShowsWholeText) {
    const auto target = UnsubscribeDetector::extractTarget(
        "<a href=\"mailto:leave@list.example?subject=unsubscribe\">取消订阅</a>", std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isMailto);
    EXPECT_EQ(target->url, "mailto:leave@list.example?subject=unsubscribe");
    // A mailto link has no web host to show, so the display text is the complete link.
    EXPECT_EQ(target->hostDisplay, "mailto:leave@list.example?subject=unsubscribe");
}

TEST(UnsubscribeDetector, WebTargetShowsHost) {
    const auto target = UnsubscribeDetector::extractTarget("<a href=\"HTTPS://News.Example:8443/u\">unsubscribe</a>", std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->isMailto);
    // The displayed host keeps the case used in the link and leaves out the port 8443.
    EXPECT_EQ(target->hostDisplay, "News.Example");
}

TEST(UnsubscribeDetector, TextPhaseSearchesOnlyLinesThatMentionIt) {
    // The comma after t=1 stays in the URL, because the link in a text line runs on to the next
    // space.
    EXPECT_EQ(detectedURL(std::nullopt, "Hi\r\nTo unsubscribe visit https://news.example/u?t=1, thanks\r\n"),
              "https://news.example/u?t=1,");
    // The line with the word has no link and the line with the link has no such word, so neither
    // gives a target.
    EXPECT_EQ(detectedURL(std::nullopt, "To unsubscribe, go to:\nhttps://news.example/u"), std::nullopt);
    // In text the scheme must be in lower case, unlike the HTTPS link in the HTML test above.
    EXPECT_EQ(detectedURL(std::nullopt, "Unsubscribe: HTTP://NEWS.EXAMPLE/U"), std::nullopt);
    EXPECT_EQ(detectedURL(std::nullopt, "unsubscribe at https:///nohost then"), std::nullopt);
    EXPECT_EQ(detectedURL(std::nullopt, "退订请访问\u2028https://news.example/unsub"), "https://news.example/unsub");
}

TEST(UnsubscribeDetector, HTMLWithoutCandidatesFallsThroughToText) {
    // The HTML body is present but has no anchor, which must not stop the text from being
    // searched.
    EXPECT_EQ(detectedURL("<p>no links</p>", "opt-out: https://news.example/o"), "https://news.example/o");
}

TEST(UnsubscribeDetector, NothingWhenBodiesAreAbsentOrEmpty) {
    EXPECT_EQ(detectedURL(std::nullopt, std::nullopt), std::nullopt);
    // Empty bodies give the same result as absent ones.
    EXPECT_EQ(detectedURL(std::string(), std::string()), std::nullopt);
}

} // namespace
} // namespace tessary

namespace tessary {
namespace {

TEST(UnsubscribeDetector, LargeNewsletterFindsLinkAtTheEnd) {
    std::string html;
    // None of the product links has an unsubscribe word in its text or URL, so the search has to
    // get past all 12000 before it reaches the real link.
    for (int i = 0; i < 12000; ++i)
        html += "<tr><td><a href=\"https://shop.example/p/" + std::to_string(i) + "\">Product <b>" + std::to_string(i) +
                "</b></a></td></tr>\n";
    // Keeps the test meaningful: a shorter row template would shrink the input without any other
    // check noticing. The rows come to roughly 960,000 bytes.
    ASSERT_GT(html.size(), 900000u);
    html += "<a href=\"https://news.example/u\">Unsubscribe</a>";
    EXPECT_EQ(detectedURL(html), "https://news.example/u");
}

TEST(UnsubscribeDetector, UnclosedAnchorsEndTheSearchInsteadOfStalling) {
    std::string html;
    // The URLs contain "unsub", so any anchor accepted here would show up as an x.example result
    // instead of the link from the text.
    for (int i = 0; i < 50000; ++i)
        html += "<a href=\"https://x.example/unsub/" + std::to_string(i) + "\">x ";
    // Every anchor scans to the end for its "</a>"; the engine's work limit ends the scan and the
    // HTML phase finds nothing, so the text body is used.
    EXPECT_EQ(detectedURL(html, "unsubscribe: https://news.example/t"), "https://news.example/t");
}

} // namespace
} // namespace tessary
