// Latest reply versus quoted history: header cuts, ">" cuts, line ends, source choice, HTML
// markers and the language test.
#include "Content/QuotedReplySplitter.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Tests how a mail is divided into the newest reply and the quoted history below it. A table feeds
// plain text to the splitter and gives both halves, with an absent history meaning no cut. Further
// tests cover which part of a message supplies that text, the markers that reveal history in HTML,
// and a check for mostly Chinese text.
struct SplitCase {
    const char* name;
    const char* text;
    std::string latest;
    std::optional<std::string> history;
};

class PlainTextSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PlainTextSplits, Splits) {
    const SplitCase& c = GetParam();
    const auto result = QuotedReplySplitter::splitPlainText(c.text);
    EXPECT_EQ(result, (SplitReplyContent{c.latest, c.history}));
    // The query has to agree with the stored history in each row, for texts that were cut and for
    // those that were not.
    EXPECT_EQ(result.hasQuotedHistory(), c.history.has_value());
}

// A cut needs content above it: a header on the first line or quotes at the top do not split by
// themselves. If two quote lines follow such a header, the cut falls below it and the header
// remains as the reply. One quote line is not enough, two in a row are. The earliest cut wins, so
// quote lines above an Original Message line take that line into the history. Both halves come
// back with LF line ends and without blank lines at their edges, as the CRLF row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextSplits,
    ::testing::Values(
        SplitCase{"header_on_first_line_without_quotes_is_no_split",
                  "On Mon, 1 Dec 2026, Ann <ann@x.example> wrote:\nplain line\nanother", 
                  "On Mon, 1 Dec 2026, Ann <ann@x.example> wrote:\nplain line\nanother", std::nullopt},
        SplitCase{"header_on_first_line_then_two_quote_lines",
                  "On Mon, 1 Dec 2026, Ann <ann@x.example> wrote:\n> one\n> two",
                  "On Mon, 1 Dec 2026, Ann <ann@x.example> wrote:", "> one\n> two"},
        SplitCase{"one_word_reply_above_english_header",
                  "Thanks!\nOn Tue, Dec 1, 2026 at 9:00 AM Bob <bob@x.example> wrote:\n> earlier\n> text",
                  "Thanks!", "On Tue, Dec 1, 2026 at 9:00 AM Bob <bob@x.example> wrote:\n> earlier\n> text"},
        SplitCase{"chinese_header_with_ascii_colon", "好的\n\n在 2026年12月1日 上午9:00，李雷 写道:\n原文",
                  "好的", "在 2026年12月1日 上午9:00，李雷 写道:\n原文"},
        SplitCase{"single_quote_line_does_not_split", "intro\n> only one\noutro", "intro\n> only one\noutro", std::nullopt},
        SplitCase{"two_quote_lines_after_content", "reply\n  \n> a\n>b\ntail", "reply", "> a\n>b\ntail"},
        SplitCase{"quotes_at_top_do_not_split", "> a\n> b\nmy answer", "> a\n> b\nmy answer", std::nullopt},
        SplitCase{"earlier_quote_lines_beat_later_original_message",
                  "top\n> q1\n> q2\nmiddle\n----- Original Message -----\nFrom: x",
                  "top", "> q1\n> q2\nmiddle\n----- Original Message -----\nFrom: x"},
        SplitCase{"original_message_line", "see below\n-----原始邮件-----\n发件人: 张三\n", "see below",
                  "-----原始邮件-----\n发件人: 张三"},
        SplitCase{"outlook_underscore_rule", "ok\n________________________________\nFrom: x", "ok",
                  "________________________________\nFrom: x"},
        SplitCase{"from_and_sent_header_block", "Noted.\nFrom: Carol <c@x.example>\nSent: Friday\nSubject: hi",
                  "Noted.", "From: Carol <c@x.example>\nSent: Friday\nSubject: hi"},
        SplitCase{"crlf_splits_like_lf_and_returns_lf", "reply\r\n> a\r\n> b\r\n", "reply", "> a\n> b"},
        SplitCase{"last_line_alone_never_starts_cut", "reply\n> last", "reply\n> last", std::nullopt},
        SplitCase{"blank_text", " \n\t", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuotedReplySplitter, SourceIsTextThenHTMLThenSnippet) {
    MailMessage message;
    message.snippet = "snippet only";
    message.htmlBody = "<p>html reply</p><blockquote>old</blockquote>";
    message.textBody = "  \n";
    // The text body is present but blank, so the HTML is used. The check fixes just the start of
    // the reply and leaves open how the rest of the HTML turns into text.
    EXPECT_EQ(QuotedReplySplitter::latestReplyPlainText(message).latestReply.find("html reply"), 0u);

    message.textBody = "text reply\n> x\n> y";
    EXPECT_EQ(QuotedReplySplitter::latestReplyPlainText(message), (SplitReplyContent{"text reply", "> x\n> y"}));

    // A missing text body and a blank HTML body are both passed over, which leaves the snippet; it
    // contains nothing to cut.
    message.textBody.reset();
    message.htmlBody = " ";
    EXPECT_EQ(QuotedReplySplitter::latestReplyPlainText(message), (SplitReplyContent{"snippet only", std::nullopt}));
}

// Tags match in any case, and class values match with either quote style and with further classes
// beside them. The word "quote" in running text is no marker, and neither is an empty div with the
// id appendonsend.
TEST(QuotedReplySplitter, HTMLHistoryMarkers) {
    EXPECT_TRUE(QuotedReplySplitter::hasHTMLQuotedHistory("<BLOCKQUOTE type=cite>"));
    EXPECT_TRUE(QuotedReplySplitter::hasHTMLQuotedHistory("<div class=\"gmail_quote gmail_quote_container\">"));
    EXPECT_TRUE(QuotedReplySplitter::hasHTMLQuotedHistory("<div class='tessary-quoted-body' style=\"\">"));
    EXPECT_TRUE(QuotedReplySplitter::hasHTMLQuotedHistory("<div id=\"divRplyFwdMsg\">"));
    EXPECT_FALSE(QuotedReplySplitter::hasHTMLQuotedHistory("<div id='appendonsend'></div>"));
    EXPECT_FALSE(QuotedReplySplitter::hasHTMLQuotedHistory("<p>quote of the day</p>"));
}

// The share of Chinese characters decides, and the limit lies between these rows: one of four
// letters (25%) is too little, two of six (33%) is enough. Digits and spaces do not count as
// Chinese, and text without letters gives false. In the last row 㐀 comes from a CJK extension
// block; it passes as one of three because the emoji is left out, whereas one of four would fail
// like the first row.
TEST(QuotedReplySplitter, PredominantlyChinese) {
    EXPECT_FALSE(QuotedReplySplitter::isPredominantlyChinese("中abc"));
    EXPECT_TRUE(QuotedReplySplitter::isPredominantlyChinese("中文abcd"));
    EXPECT_FALSE(QuotedReplySplitter::isPredominantlyChinese("2026 12 01"));
    EXPECT_FALSE(QuotedReplySplitter::isPredominantlyChinese(""));
    EXPECT_TRUE(QuotedReplySplitter::isPredominantlyChinese("㐀 😀 ok"));
}

} // namespace
} // namespace tessary
