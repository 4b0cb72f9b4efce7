// The HTML-to-text scanners against their oracle: the same rules written as the ICU regular
// expressions they stand for, compared on many generated inputs.
#include "MIME/HTMLText.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <random>

using namespace tessary;

namespace {

namespace oracle {

struct NamedEntity {
    std::string_view entity;
    std::string_view replacement;
};

// The order of the table is part of the rules, since the entries are applied one after the other
// to the whole text. "&amp;" comes before "&lt;", so "&amp;lt;" turns into "&lt;" and then into
// "<"; it comes after "&nbsp;", so "&amp;nbsp;" stops at "&nbsp;".
constexpr std::array namedEntities{
    NamedEntity{"&nbsp;", " "},       NamedEntity{"&zwnj;", ""},        NamedEntity{"&zwj;", ""},
    NamedEntity{"&shy;", ""},         NamedEntity{"&amp;", "&"},        NamedEntity{"&lt;", "<"},
    NamedEntity{"&gt;", ">"},         NamedEntity{"&quot;", "\""},      NamedEntity{"&apos;", "'"},
    NamedEntity{"&#39;", "'"},        NamedEntity{"&mdash;", "\u2014"}, NamedEntity{"&ndash;", "\u2013"},
    NamedEntity{"&hellip;", "\u2026"}, NamedEntity{"&ldquo;", "\u201C"}, NamedEntity{"&rdquo;", "\u201D"},
    NamedEntity{"&lsquo;", "\u2018"}, NamedEntity{"&rsquo;", "\u2019"}, NamedEntity{"&copy;", "\u00A9"},
};

// The search continues behind each match in the original text, so a replacement is not searched
// again: "&amp;amp;" gives "&amp;", not "&".
std::string replaceNoCase(std::string text, std::string_view needle, std::string_view replacement) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text::asciiCaseInsensitiveFind(text, needle); at != std::string::npos;
         at = text::asciiCaseInsensitiveFind(text, needle, copied)) {
        out.append(text, copied, at - copied).append(replacement);
        copied = at + needle.size();
    }
    return out.append(text, copied, std::string::npos);
}

bool containsNoCase(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (std::string_view needle : needles)
        if (text::asciiCaseInsensitiveFind(text, needle) != std::string_view::npos)
            return true;
    return false;
}

// Gives a value only when every character was a digit of the base. The pattern's \d also admits
// digits of other scripts, which from_chars rejects, so "&#١٢;" yields nothing here and stays as
// typed.
std::optional<std::uint32_t> number(const std::string& digits, int base) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string decodeHTMLEntities(std::string_view input) {
    if (input.find('&') == std::string_view::npos)
        return std::string(input);
    std::string text(input);
    for (const NamedEntity& entry : namedEntities)
        text = replaceNoCase(std::move(text), entry.entity, entry.replacement);
    // Runs on the result of the named entities, so "&amp;#65;" ends as "A". At most six
    // hexadecimal or seven decimal digits match: "&#0000065;" is "A", while "&#00000065;" stays.
    static const Regex numericEntity(R"(&#(?:x([0-9a-fA-F]{1,6})|(\d{1,7}));)");
    return numericEntity.replaceAll(text, [](const RegexMatch& match) -> std::string {
        auto value = match[1].matched ? number(match.group(1), 16) : number(match.group(2), 10);
        // Surrogates and values past 0x10FFFF are no characters and stay as typed; 1114112 is
        // 0x110000, the first one too large.
        if (!value || (*value >= 0xD800 && *value <= 0xDFFF) || *value > 0x10FFFF)
            return match.group(0);
        if (*value == 160 || *value == 8199 || *value == 8239)
            return " ";
        // NUL, and the same invisible characters that makeSnippet removes when they stand in the
        // text unescaped: 173 is U+00AD, 847 is U+034F and 65279 is U+FEFF.
        if (*value == 0 || *value == 173 || *value == 847 || (*value >= 8203 && *value <= 8207) ||
            (*value >= 8288 && *value <= 8292) || *value == 65279)
            return "";
        std::string character;
        text::appendUtf8(character, static_cast<char32_t>(*value));
        return character;
    });
}

std::string stripHTML(std::string_view html) {
    static const Regex conditionalComment(R"((?is)<!--\[if[^\]]*\]>.*?<!\[endif\]-->)");
    static const Regex comment(R"((?is)<!--.*?-->)");
    static const Regex nonContent(R"((?is)<(head|title|script|style|noscript|xml)[^>]*>.*?</\1>)");
    // Any one of the three styles hides the block, but a zero max-height counts only with a
    // semicolon after it. The block ends at the first closing tag of the same name, so what
    // follows a nested div inside a hidden div is kept.
    static const Regex hiddenBlock(
        R"((?is)<(div|span|p|td)[^>]*style\s*=\s*["'][^"']*(?:display\s*:\s*none|max-height\s*:\s*0(?:px)?\s*;|visibility\s*:\s*hidden)[^"']*["'][^>]*>.*?</\1>)");
    // No word boundary follows the name, so "<pre>" breaks a line as "<p>" does. Closing tags do
    // not match, since a slash follows their bracket.
    static const Regex lineBreakingTag(R"((?i)<(br|p|div|li|tr)[^>]*>)");
    static const Regex anyTag(R"(<[^>]+>)");

    // The same guards as the scanners have: a pass whose guard fails leaves the text as it is.
    std::string text(html);
    if (text.find("<!--") != std::string::npos) {
        // Conditional blocks go first. In "<!--[if mso]>a<!-- b -->c<![endif]-->" the plain
        // comment pattern would end at the inner "-->" and leave the c behind.
        text = conditionalComment.replaceAll(text, " ");
        text = comment.replaceAll(text, " ");
    }
    if (containsNoCase(text, {"<head", "<title", "<script", "<style", "<noscript", "<xml"}))
        text = nonContent.replaceAll(text, " ");
    if (containsNoCase(text, {"style"}))
        text = hiddenBlock.replaceAll(text, " ");
    // Must precede the removal of all tags, or nothing would be left to turn into line breaks.
    text = lineBreakingTag.replaceAll(text, "\n");
    text = anyTag.replaceAll(text, "");
    // Entities are decoded last, so "&lt;b&gt;" becomes the visible text "<b>" and is not stripped
    // as a tag.
    return decodeHTMLEntities(text);
}

// The whole text cleaned at once (the scanners' version previews long texts from a prefix).
std::string makeSnippet(std::string_view input, std::size_t maxLength) {
    // The word boundary keeps "<pre>" and "<td_" from counting as HTML, and a lone "<b>" is not in
    // the list either.
    static const Regex htmlTag(R"((?i)</?(?:div|span|p|br|table|tr|td|style|head|html|body|a|img)\b)");
    // Without the s flag the dot does not pass a line end, so a remnant stays when a line end lies
    // between its two markers.
    static const Regex conditionalRemnant(R"((?i)\[if\s+[^\]]*\]>.*?<!\[endif\])");
    static const Regex invisible(R"([\u034F\u00AD\uFEFF\u200B-\u200F\u2060-\u2064]+)");
    static const Regex longLink(R"([\(\[<]*https?://[^\s\)\]>]{36,}[\)\]>]*)");
    static const Regex whitespaceRun(R"(\s+)");

    std::string text(input);
    if (text.find("<!--") != std::string::npos || text.find("<![") != std::string::npos || htmlTag.matches(text))
        text = stripHTML(text);
    if (text.find("[if ") != std::string::npos && text.find("[endif]") != std::string::npos)
        text = conditionalRemnant.replaceAll(text, " ");
    // Text that went through stripHTML is decoded a second time here, so in HTML "&amp;nbsp;" does
    // end up as a space.
    text = invisible.replaceAll(decodeHTMLEntities(text), "");
    if (containsNoCase(text, {"http"}))
        text = longLink.replaceAll(text, " ");
    // Removed links and remnants leave spaces behind, so white space is collapsed after them and
    // before anything is counted.
    text = text::trimmed(whitespaceRun.replaceAll(text, " "));
    // Length is counted in graphemes and the ellipsis comes on top, so a cut text shows maxLength
    // + 1 of them.
    if (text::graphemeCount(text) > maxLength)
        return text::graphemePrefix(text, maxLength) + "\u2026";
    return text;
}

} // namespace oracle

const std::string longLink = "https://example.com/" + std::string(40, 'q');
// Both links end in a character outside ASCII to show that the limit of 36 counts characters.
// link35 has 34 + 1 = 35 of them after "://" but 37 bytes, so counting bytes would remove it;
// link36 has 35 + 1 and goes.
const std::string link35 = "http://" + std::string(34, 'a') + "\u4E2D";
const std::string link36 = "https://" + std::string(35, 'b') + "\u4E2D";

// Pieces that make up the generated inputs: tags and their near misses, comments (closed or
// not), Outlook conditionals, hidden-style blocks, script and style, entities, CJK, white space
// and invisible characters from all of Unicode's kinds, characters that fold into tag names, and
// loose punctuation the patterns care about.
const std::vector<std::string> pieces = {
    "<div>", "</div>", "<DIV class=x>", "<p>", "</p>", "<P >", "<pre>", "</pre>", "<br>", "<br/>", "<BR>", "<li>",
    "<tr>", "</tr>", "<td>", "</td>", "<span>", "</span>", "<ſpan>", "</ſpan>", "<table>", "<a href=\"x\">", "</a>",
    "<img src=cid:x>", "<b>", "</b>", "<>", "<", ">", "</", "<x", "<html>", "<body>", "<tr", "<td_", "<a\u0301",
    "<span\u00e9", "<pé>", "<div style=\"display:none\">", "<span style='visibility: hidden'>",
    "<td style=\"max-height:0px;\">", "<p style=\"max-height: 0 ;\">", "<div style=\"color:red\">", "style=", "STYLE = '",
    "ﬆyle=\"diſplay:none\"", "<div title=\"a\" style=\"display : none\">", "<div style=\"a>b</div>display:none\">", "<div style='display:none' style=\"x>",
    "<p style=\"max-height:0p;\">", "<div style=\u3000=\u00A0'display:\u2028none'>", "\"", "'", "<!--", "-->", "<!-->",
    "<!--[if mso]>", "<!--[IF gte mso 9]>", "<![endif]-->", "<![ENDIF]-->", "<![endif]", "[if ", "[IF\u00A0x]>", "[endif]",
    "]>", "]", "[", "<![", "[if mso]>", "[if mso]>\r&lt;![endif]", "[if mso]>\f&lt;![endif]", "[if mso]>\u0085&lt;![endif]", "&lt;![endif]", "&lt;![ENDIF]", "]&gt;", "<head>", "</head>", "<style>", "</style>", "<STYLE type=x>", "</ﬆyle>", "</ſtyle>",
    "<script>", "</script>", "<ſcript>", "</SCRIPT>", "<title>", "</title>", "<noscript>", "</noscript>", "<xml>",
    "</xml>", "&amp;", "&AMP;", "&amp;lt;", "&nbsp;", "&#39;", "&#x200B;", "&#8203;", "&#160;", "&#x1F600;", "&#xD800;",
    "&#1114112;", "&#00000065;", "&#0000065;", "&#x0000041;", "&#x000041;", "&#X41;", "&#0;", "&#١٢;", "&#12345678;", "&#x1234567;", "&#65;", "&lt;", "&gt;", "&quot;", "&bogus;",
    "&", "&#", "&#x;", "&mdash;", "&amp;#65;", "word", "words", "中文", "報告", "请查收", "e\u0301", "😀", " ", "  ",
    "\n", "\r\n", "\r", "\t", "\v", "\f", "\u00A0", "\u2028", "\u2029", "\u3000", "\u0085", "\u1680", "\u200A", "\u200B",
    "\u200C", "\u00AD", "\uFEFF", "\u034F", "\u2060", "\u2064", "\u2065", longLink, "(" + longLink + ")",
    "<" + longLink + ">", "[[" + longLink + "]]", link35, link36, "((" + link36 + "))>", "http://x.example/y", "https:/", "http", "ſ", "ﬆ", "ﬅ", "_", "0",
    "x", "=", ":", ";", "px", "display", "none", "hidden", "max-height", "visibility", "/", "!", "-", "#",
};

// Each input draws on a small random choice of pieces, so the pieces that make one construct (a
// hidden block with its closing tag, a link and its brackets) meet often enough.
std::string generated(std::mt19937& random, std::size_t count) {
    std::vector<const std::string*> chosen;
    for (std::size_t i = 0, n = 3 + random() % 14; i < n; ++i)
        chosen.push_back(&pieces[random() % pieces.size()]);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += *chosen[random() % chosen.size()];
    return text;
}

} // namespace

TEST(MIMEParserHTMLOracle, ScannersGiveWhatThePatternsGive) {
    // The fixed seed and plain remainders give the same inputs on every run, so a failing sample
    // can be repeated.
    std::mt19937 random(20250617);
    for (int sample = 0; sample < 6000; ++sample) {
        std::string html = generated(random, 1 + random() % (sample % 10 == 0 ? 400 : 40));
        SCOPED_TRACE(html);
        ASSERT_EQ(MIMEParser::stripHTML(html), oracle::stripHTML(html));
        ASSERT_EQ(MIMEParser::decodeHTMLEntities(html), oracle::decodeHTMLEntities(html));
        ASSERT_EQ(MIMEParser::makeSnippet(html, 180), oracle::makeSnippet(html, 180));
        // The shorter limit brings the cut into texts that 180 characters would show whole.
        ASSERT_EQ(MIMEParser::makeSnippet(html, 12), oracle::makeSnippet(html, 12));
    }
}

TEST(MIMEParserHTMLOracle, InvalidUTF8PassesLikeThePatterns) {
    // Stray bytes must neither hide nor invent a tag, a space or an invisible character.
    const std::string stray[] = {"\xC5", "\xEF\xAC", "\xE2\x80", "\xC2", "\xCD", "\x80", "\xFF", "\xF0\x9F"};
    std::mt19937 random(7);
    for (int sample = 0; sample < 1000; ++sample) {
        std::string html;
        // About one draw in three is a stray fragment, so broken sequences land right beside tags,
        // spaces and the characters they could be taken for.
        for (std::size_t i = 0, n = 1 + random() % 30; i < n; ++i)
            html += random() % 3 == 0 ? stray[random() % std::size(stray)] : pieces[random() % pieces.size()];
        SCOPED_TRACE(html);
        ASSERT_EQ(MIMEParser::stripHTML(html), oracle::stripHTML(html));
        ASSERT_EQ(MIMEParser::makeSnippet(html, 180), oracle::makeSnippet(html, 180));
    }
}
