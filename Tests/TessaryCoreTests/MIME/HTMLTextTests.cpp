// HTML to text, entity decoding and the preview maker.
#include "MIME/HTMLText.h"

#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace tessary;

namespace {

struct TextCase {
    const char* situation;
    std::string input;
    std::string expected;
};

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(MIMEParserHTML, EntityDecoding) {
    // In the second row "&AMP;", the typed space and "&Nbsp;" give "&" and two spaces. In the
    // third "&amp;lt;" passes through "&lt;" on its way to "<". References that name no character
    // are left exactly as typed; 55296 is the decimal form of xD800.
    const TextCase cases[] = {
        {"no ampersand", "plain < text", "plain < text"},
        {"named entities in any case", "&AMP; &Nbsp;&LT;b&gt; &quot;q&quot; &apos;&#39;", "&  <b> \"q\" ''"},
        {"escaped entity decodes all the way", "a &amp;lt; b", "a < b"},
        {"typographic entities", "&mdash;&ndash;&hellip;&ldquo;&rdquo;&lsquo;&rsquo;&copy;", "—–…“”‘’©"},
        {"zero-width named entities vanish", "a&zwnj;b&zwj;c&shy;d", "abcd"},
        {"zero-width space in decimal and hexadecimal vanishes", "x&#8203;y&#x200B;z&#x200b;", "xyz"},
        {"no-break spaces become spaces", "a&#160;b&#x202F;c&#8199;d", "a b c d"},
        {"byte-order mark and soft hyphen vanish", "&#65279;a&#173;b&#847;", "ab"},
        {"decimal and hexadecimal characters", "&#65;&#x42;&#x1F600;&#20013;", "AB😀中"},
        {"lone surrogate stays as typed", "&#xD800;&#55296;", "&#xD800;&#55296;"},
        {"beyond Unicode stays", "&#1114112;", "&#1114112;"},
        {"upper-case X is not hexadecimal", "&#X41;", "&#X41;"},
        {"NUL is dropped", "a&#0;b", "ab"},
        {"unknown named entity stays", "&bogus; &", "&bogus; &"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::decodeHTMLEntities(c.input), c.expected);
    }
}

TEST(MIMEParserHTML, StripHTML) {
    // A removed block or comment leaves one space, a line-breaking tag one newline and other tags
    // nothing. In the second row the head, with its title inside, and the style give the two
    // leading spaces, and the comment and the script one each. In the nested row the hidden block
    // ends after "b", so "c" and "d" remain.
    const TextCase cases[] = {
        {"Outlook conditional block removed", "<!--[if mso]><table><tr><td>MSO only</td></tr></table><![endif]-->Hello",
         " Hello"},
        {"comments and non-content elements", "<head><title>T</title></head><style>p{}</style>A<!-- c -->B<SCRIPT>x()</script>",
         "  A B "},
        {"hidden preheader", "<div style=\"display: none; max-height:0\">preheader</div>Body", " Body"},
        {"visibility hidden span", "<span style='color:red;visibility:hidden'>x</span>y", " y"},
        {"max-height zero with px", "<td style=\"max-height:0px; overflow:hidden\">x</td>y", " y"},
        {"line-breaking tags", "a<br>b<br/>c<p class=x>d</p><li>e", "a\nb\nc\nd\ne"},
        {"hidden block nesting the same element ends at the first inner close",
         "<div style=\"display:none\">a<div>b</div>c</div>d", " cd"},
        {"entities after tags", "<b>Fish &amp; Chips</b>", "Fish & Chips"},
        {"white space is not normalised", "a  \n\n b", "a  \n\n b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::stripHTML(c.input), c.expected);
    }
}

TEST(MIMEParserHTML, Snippets) {
    std::string link35 = "https://" + std::string(35, 'a');
    std::string link36 = "https://" + std::string(36, 'a');
    const TextCase cases[] = {
        {"plain text entity decoded", "Tom &amp; Jerry", "Tom & Jerry"},
        {"hidden preheader left out", "<div style=\"display:none\">Preheader</div><p>Visible text</p>", "Visible text"},
        {"line breaks and tabs collapse", "  one\r\n\ttwo   three \n", "one two three"},
        {"invisible characters removed", "a\u200B\u200Cb\u00AD\u034Fc\uFEFF\u2060d", "abcd"},
        {"35-character link stays", "see " + link35 + " now", "see " + link35 + " now"},
        {"36-character link removed with its brackets", "see <" + link36 + "> now", "see now"},
        {"conditional remnant in plain text", "[if mso]>Outlook only<![endif] Hi", "Hi"},
        {"comment marks HTML", "<!-- x -->Hi &lt;there&gt;", "Hi <there>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::makeSnippet(c.input, 180), c.expected);
    }
}

TEST(MIMEParserHTML, SnippetCutsAtGraphemes) {
    // Exactly 180 characters pass untouched; the ellipsis appears from 181 on and is not counted
    // in the 180.
    EXPECT_EQ(MIMEParser::makeSnippet(std::string(180, 'x'), 180), std::string(180, 'x'));
    EXPECT_EQ(MIMEParser::makeSnippet(std::string(200, 'x'), 180), std::string(180, 'x') + "…");

    // 200 user-perceived characters of two code points each: the cut keeps whole characters.
    std::string combining = repeated("e\u0301", 200);
    std::string cut = MIMEParser::makeSnippet(combining, 180);
    EXPECT_EQ(cut, repeated("e\u0301", 180) + "…");
    EXPECT_EQ(text::graphemeCount(cut), 181u);

    // A space at the cut point stays before the ellipsis.
    std::string spaced = std::string(179, 'x') + " yyyy";
    // The 179 letters and the space fill the 180 characters. White space was trimmed before the
    // cut, so the space now at the end is not removed.
    EXPECT_EQ(MIMEParser::makeSnippet(spaced, 180), std::string(179, 'x') + " …");
}

TEST(MIMEParserHTML, HugeNewsletterFinishes) {
    // Thousands of unterminated comments and hidden blocks make the lazy patterns rescan to the
    // end of the text from each of them; the time budget must end such a pass.
    std::string hostile = repeated("<!--[if x]><div style=\"display:none\"><!-- <p>text ", 40000);
    // The 50-byte piece repeated 40,000 times gives 2 MB without a single "-->", "</div>" or
    // "<![endif]". Where a pass ends depends on time, so the test asks only for some text and a
    // bounded preview, not for an exact result.
    std::string stripped = MIMEParser::stripHTML(hostile);
    EXPECT_FALSE(stripped.empty());
    EXPECT_LE(text::graphemeCount(MIMEParser::makeSnippet(hostile, 180)), 181u);
}

TEST(MIMEParserHTML, LongTextPreviewMatchesTheWholeTextCleaning) {
    // Long texts are previewed from a prefix. Appending markers of a conditional-comment remnant
    // that cannot match forces the cleaning of the whole text; both must give the same preview.
    // Visible tokens, and tokens that cleaning removes or shrinks; mostly-removed texts put the
    // 180th visible character near the end of a prefix.
    const char* visible[] = {"word", "中文", "e\u0301", "&amp;", "&amp;lt;", "😀", "&#x1F600;", "https://short.example/x"};
    const char* removed[] = {"&#8203;", "&#160;", "&nbsp;", "\u200B", "\u00AD", " ", "  ", "\n", "\t", "\r\n",
                             "(https://example.com/abcdefghijklmnopqrstuvwxyz0123456789)",
                             "<https://example.com/abcdefghijklmnopqrstuvwxyz0123456789>"};
    std::mt19937 random(42);
    for (int sample = 0; sample < 300; ++sample) {
        std::string text;
        std::size_t length = 1500 + random() % 40000;
        // Between 0.2 and 30.1 percent of the tokens are visible, so some texts reach 180
        // characters early and others late or not at all.
        unsigned visiblePerMille = 2 + random() % 300;
        while (text.size() < length) {
            if (random() % 1000 < visiblePerMille)
                text += visible[random() % (sizeof visible / sizeof *visible)];
            else
                text += removed[random() % (sizeof removed / sizeof *removed)];
        }
        SCOPED_TRACE(text.substr(0, 200));
        std::string preview = MIMEParser::makeSnippet(text, 180);
        // "[endif]" stands before "[if ", so both markers are found but the pattern, which needs
        // them the other way round, has nothing to remove.
        std::string whole = MIMEParser::makeSnippet(text + " [endif] [if ", 180);
        // A preview that ends in an ellipsis was already full, so the appended markers cannot
        // change it. Without one the whole text fitted, the markers show after it, and the preview
        // must be the beginning of the longer result.
        if (text::endsWith(preview, "…"))
            EXPECT_EQ(preview, whole);
        else // short enough to show the markers too
            EXPECT_EQ(whole.rfind(preview, 0), 0u) << preview << "\n" << whole;
    }
}
