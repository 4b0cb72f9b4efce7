// Markdown detection, inline formatting and block rendering of composed mail.
#include "Content/MarkdownEmailRenderer.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

namespace md = MarkdownEmailRenderer;

// Pins the HTML made from Markdown in composed mail, from detecting markers through inline
// formatting to whole blocks. The expected markup is assembled from shared fragments and compared
// character by character, so a change to one inline style in the renderer needs the same change
// here. Block tests put their expected lines into the common outer element; inline tests compare
// bare fragments without it.
const std::string wrapperOpen =
    "<div style=\"font-family:-apple-system,BlinkMacSystemFont,'PingFang SC','Helvetica Neue',sans-serif;font-size:14.5px;line-height:1.68;color:#1d1d1f;\">\n";
// The opening tags carry no line end. The tests add it where the renderer puts one: after the list
// tag, but not between an item's tag and its text.
const std::string ulOpen = "<ul style=\"margin:6px 0 12px;padding-left:20px;\">";
const std::string liOpen = "<li style=\"margin-bottom:4px;\">";
const std::string pOpen = "<p style=\"margin:0 0 8px;\">";
// Stands for an empty input line.
const std::string spacer = "<div style=\"height:10px;\"></div>";
const std::string quoteOpen =
    "<blockquote style=\"margin:10px 0;padding:8px 14px;border-left:3px solid #d1d1d6;color:#636366;background:rgba(0,0,0,0.02);\">";
const std::string h2Open = "<h2 style=\"font-size:16.5px;font-weight:700;margin:16px 0 8px;\">";
const std::string aStyle = "color:#007aff;text-decoration:none;";

// Blocks are separated by line breaks, and the break before the closing tag is added here, so the
// body passed in must not end with one.
std::string wrapped(const std::string& body) { return wrapperOpen + body + "\n</div>"; }

struct DetectionCase {
    const char* name;
    const char* text;
    bool expected;
};

class MarkdownDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(MarkdownDetection, FindsMarkers) {
    EXPECT_EQ(md::containsMarkdownFormatting(GetParam().text), GetParam().expected) << GetParam().text;
}

// Markers must pair up within one line: bold opened on one line and closed on the next does not
// count, nor does the single asterisk in "5 * 3 = 15". Headings go up to three hashes, so four are
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownDetection,
    ::testing::Values(DetectionCase{"plain_text", "Hello there,\nsee you at 3pm.", false},
                      DetectionCase{"bold", "this is **important**", true},
                      DetectionCase{"italic", "an *aside* here", true},
                      DetectionCase{"inline_code", "run `make test`", true},
                      DetectionCase{"link", "[docs](https://example.com/a)", true},
                      DetectionCase{"dash_list_item", "items:\n- one", true},
                      DetectionCase{"bullet_character_item", "• first point", true},
                      DetectionCase{"quote", "> quoted words", true},
                      DetectionCase{"heading", "## Agenda", true},
                      DetectionCase{"four_hashes_is_no_heading", "#### nope", false},
                      DetectionCase{"bold_across_lines_is_not", "**start\nend**", false},
                      DetectionCase{"lone_asterisk", "5 * 3 = 15", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Escaping has to come before formatting, or the generated <strong> would itself turn into
// &lt;strong&gt;. It must also happen once: the < inside the code span becomes &lt; and not
// &amp;lt;. Single quotes stay as they are.
TEST(MarkdownInline, EscapesFirstThenFormats) {
    EXPECT_EQ(md::formatInline("<b>\"x\" & 'y'</b>"), "&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;");
    EXPECT_EQ(md::formatInline("**bold** and *it*"), "<strong>bold</strong> and <em>it</em>");
    EXPECT_EQ(md::formatInline("`a<b`"),
              "<code style=\"font-family:ui-monospace,Menlo,monospace;font-size:12.5px;background:rgba(0,0,0,0.06);padding:1px 5px;border-radius:4px;\">a&lt;b</code>");
}

// The label is formatted like other text, while the address is just escaped, so its & appears as
// &amp; exactly once.
TEST(MarkdownInline, LinkWithBoldTextAndAmpersandInURL) {
    EXPECT_EQ(md::formatInline("[**Report**](https://example.com/r?a=1&b=2)"),
              "<a href=\"https://example.com/r?a=1&amp;b=2\" style=\"" + aStyle + "\"><strong>Report</strong></a>");
}

TEST(MarkdownInline, URLCharactersNeverBecomeMarkup) {
    // Asterisks and backticks inside an address must not be taken as formatting, or tags would
    // land inside the href value. Using two links in one line also rules out that markers of one
    // address pair up with those of the other.
    EXPECT_EQ(md::formatInline("[a](https://x.example/**b**/`c`) and [d](https://y.example/*e*)"),
              "<a href=\"https://x.example/**b**/`c`\" style=\"" + aStyle + "\">a</a> and <a href=\"https://y.example/*e*\" style=\"" +
                  aStyle + "\">d</a>");
    // Bold still spans a whole link.
    EXPECT_EQ(md::formatInline("**see [docs](https://x.example/d)**"),
              "<strong>see <a href=\"https://x.example/d\" style=\"" + aStyle + "\">docs</a></strong>");
}

TEST(MarkdownInline, DoublePairIsNeverItalic) {
    EXPECT_EQ(md::formatInline("**x**"), "<strong>x</strong>");
    // Bold takes two of the three asterisks on each side, and the remaining single pair then
    // becomes the outer italic.
    EXPECT_EQ(md::formatInline("***x***"), "<em><strong>x</strong></em>");
    EXPECT_EQ(md::formatInline("a *b* c"), "a <em>b</em> c");
}

// The blank line ends the first list before its spacer is written, so "* three" opens a second
// list instead of continuing the first. That one has no line after it and must be closed by the
// end of the input.
TEST(MarkdownRender, ListClosedBeforeSpacerAndAtEnd) {
    EXPECT_EQ(md::renderHTML("- one\n- two\n\n* three"),
              wrapped(ulOpen + "\n" + liOpen + "one</li>\n" + liOpen + "two</li>\n</ul>\n" + spacer + "\n" + ulOpen +
                      "\n" + liOpen + "three</li>\n</ul>"));
}

// Quote lines are collected and written as one block, so the heading has to flush them first or it
// would appear above the quote. The space after > is optional.
TEST(MarkdownRender, ConsecutiveQuotesJoinAndFlushBeforeHeading) {
    EXPECT_EQ(md::renderHTML("> first\n>second\n## Next"),
              wrapped(quoteOpen + "first<br>second</blockquote>\n" + h2Open + "Next</h2>"));
}

// The list must be closed before the quote starts, or the blockquote would end up inside the ul.
// Nothing follows the quote, so the end of the input has to write it.
TEST(MarkdownRender, QuoteClosesOpenListAndFlushesAtEnd) {
    EXPECT_EQ(md::renderHTML("- item\n> said"),
              wrapped(ulOpen + "\n" + liOpen + "item</li>\n</ul>\n" + quoteOpen + "said</blockquote>"));
}

// The carriage return of each CRLF is dropped, while the spaces around "plain <text>" are kept.
// Lines that match no block rule, here four hashes and the bullet character, become paragraphs
// with their marker intact.
TEST(MarkdownRender, BlocksOfEveryKind) {
    EXPECT_EQ(md::renderHTML("# Title\r\n### Small\r\n---\r\n  plain <text>  \r\n#### four\r\n• bullet"),
              wrapped("<h1 style=\"font-size:18.5px;font-weight:700;margin:18px 0 8px;\">Title</h1>\n"
                      "<h3 style=\"font-size:15px;font-weight:600;margin:14px 0 6px;\">Small</h3>\n"
                      "<hr style=\"border:none;border-top:1px solid #e5e5ea;margin:14px 0;\">\n" +
                      pOpen + "  plain &lt;text&gt;  </p>\n" + pOpen + "#### four</p>\n" + pOpen + "• bullet</p>"));
}

// One space belongs to the heading marker; the second is part of the text and stays.
TEST(MarkdownRender, HeadingTextIsNotTrimmedAfterMarker) {
    EXPECT_EQ(md::renderHTML("#  Spaced"),
              wrapped("<h1 style=\"font-size:18.5px;font-weight:700;margin:18px 0 8px;\"> Spaced</h1>"));
}

// The empty string counts as one empty line, so the body is a spacer rather than nothing.
TEST(MarkdownRender, EmptyInputIsOneSpacer) { EXPECT_EQ(md::renderHTML(""), wrapped(spacer)); }

} // namespace
} // namespace tessary
