// Markdown subset to inline-styled HTML: headings 1-3, bullet lists, quotes, rules, spacers,
// paragraphs, and inline links, code, bold and italic. Blocks never nest.
#include "Content/MarkdownEmailRenderer.h"

#include "Platform/Html.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <array>
#include <charconv>
#include <vector>

namespace tessary::MarkdownEmailRenderer {
namespace {

// One fixed style per element; mail readers ignore style sheets, so every tag carries its own.
namespace style {
// Converts Markdown text to HTML one line at a time. renderHTML picks a block type from the start
// of each trimmed line, lets formatInline turn the content into escaped HTML with inline tags, and
// collects the blocks in order before wrapping them in one div. Only two things carry over from
// line to line: whether a list is open, and the quote lines not yet written.
// containsMarkdownFormatting is a separate test with its own patterns, so a new marker needs a
// change there as well as in the renderer.
constexpr std::string_view wrapper = "font-family:-apple-system,BlinkMacSystemFont,'PingFang SC','Helvetica Neue',sans-serif;font-size:14.5px;line-height:1.68;color:#1d1d1f;";
constexpr std::string_view h1 = "font-size:18.5px;font-weight:700;margin:18px 0 8px;";
constexpr std::string_view h2 = "font-size:16.5px;font-weight:700;margin:16px 0 8px;";
constexpr std::string_view h3 = "font-size:15px;font-weight:600;margin:14px 0 6px;";
constexpr std::string_view ul = "margin:6px 0 12px;padding-left:20px;";
constexpr std::string_view li = "margin-bottom:4px;";
constexpr std::string_view blockquote = "margin:10px 0;padding:8px 14px;border-left:3px solid #d1d1d6;color:#636366;background:rgba(0,0,0,0.02);";
constexpr std::string_view hr = "border:none;border-top:1px solid #e5e5ea;margin:14px 0;";
constexpr std::string_view p = "margin:0 0 8px;";
constexpr std::string_view spacer = "height:10px;";
// The link and code styles are already in the string when later inline passes run, so they must
// contain no asterisk or backtick.
constexpr std::string_view a = "color:#007aff;text-decoration:none;";
constexpr std::string_view code = "font-family:ui-monospace,Menlo,monospace;font-size:12.5px;background:rgba(0,0,0,0.06);padding:1px 5px;border-radius:4px;";
} // namespace style

// The style value goes in as it stands between double quotes, which is why the font names above
// use single quotes.
std::string openTag(std::string_view tag, std::string_view styleValue) {
    std::string out = "<";
    out += tag;
    out += " style=\"";
    out += styleValue;
    out += "\">";
    return out;
}

const Regex& linkRegex() {
    // Only http and https targets match; a link with another scheme stays as typed. The target
    // ends at the first closing parenthesis or white space.
    static const Regex regex("\\[([^\\]]+)\\]\\((https?://[^)\\s]+)\\)");
    return regex;
}
const Regex& inlineCodeRegex() {
    static const Regex regex("`([^`]+)`");
    return regex;
}
const Regex& boldRegex() {
    static const Regex regex("\\*\\*([^*]+)\\*\\*");
    return regex;
}
const Regex& italicRegex() {
    // The lookarounds demand a lone asterisk on each outer side, so half of a leftover "**" does
    // not start or end italics.
    static const Regex regex("(?<!\\*)\\*([^*]+)\\*(?!\\*)");
    return regex;
}

// Detection patterns, tried in this order.
const std::array<Regex, 7>& detectionRegexes() {
    // The inline patterns exclude line breaks because rendering works line by line: two asterisks
    // on different lines are no pair. In the last three, (?m) lets ^ match at each line start
    // instead of only at the start of the text.
    static const std::array<Regex, 7> regexes{
        Regex("\\*\\*[^*\\n]+\\*\\*"),
        Regex("(?<!\\*)\\*[^*\\n]+\\*(?!\\*)"),
        Regex("`[^`\\n]+`"),
        Regex("\\[[^\\]]+\\]\\(https?://[^)]+\\)"),
        Regex("(?m)^\\s*[-*•]\\s+\\S"),
        Regex("(?m)^\\s*>\\s+\\S"),
        Regex("(?m)^#{1,3}\\s+\\S"),
    };
    return regexes;
}

} // namespace

bool containsMarkdownFormatting(std::string_view text) {
    for (const Regex& regex : detectionRegexes()) {
        if (regex.matches(text))
            return true;
    }
    return false;
}

std::string formatInline(std::string_view line) {
    // Escaping has to come first; run later, it would turn the tags added below into visible text.
    // The link targets set aside are therefore already escaped.
    std::string html = htmlEscaped(line);

    // Link targets are set aside while the later steps run, so that asterisks or backticks in a
    // URL never put markup inside its href. Escaped text holds no "<", so "<#n>" cannot clash.
    std::vector<std::string> hrefs;
    html = linkRegex().replaceAll(html, [&hrefs](const RegexMatch& match) {
        std::string placeholder = "<#" + std::to_string(hrefs.size()) + ">";
        hrefs.push_back(match.group(2));
        return "<a href=\"" + placeholder + "\" style=\"" + std::string(style::a) + "\">" + match.group(1) + "</a>";
    });
    html = inlineCodeRegex().replaceAll(html, [](const RegexMatch& match) {
        return openTag("code", style::code) + match.group(1) + "</code>";
    });
    // Bold runs before italic so that both can apply: "***x***" first becomes a strong element
    // between two single asterisks, which the italic pass then turns into em.
    html = boldRegex().replaceAll(html, [](const RegexMatch& match) {
        return "<strong>" + match.group(1) + "</strong>";
    });
    html = italicRegex().replaceAll(html, [](const RegexMatch& match) {
        return "<em>" + match.group(1) + "</em>";
    });
    if (hrefs.empty())
        return html;

    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    // Copies the text between placeholders and puts the stored target in place of each one. The
    // closing bracket is there to be found, since the passes above drop only asterisks and
    // backticks, and a placeholder contains neither.
    for (auto at = html.find("<#"); at != std::string::npos; at = html.find("<#", copied)) {
        const auto close = html.find('>', at);
        std::size_t index = 0;
        std::from_chars(html.data() + at + 2, html.data() + close, index);
        out.append(html, copied, at - copied);
        if (index < hrefs.size())
            out += hrefs[index];
        copied = close + 1;
    }
    out.append(html, copied, std::string::npos);
    return out;
}

std::string renderHTML(std::string_view text) {
    const std::string normalised = text::replacingAll(text, "\r\n", "\n");
    // The pieces are views into normalised, which must stay alive and unchanged until the loop
    // ends.
    const std::vector<std::string_view> lines = text::split(normalised, '\n');
    std::vector<std::string> output;
    std::vector<std::string> quoteLines;
    bool listOpen = false;

    const auto closeList = [&] {
        if (listOpen) {
            output.emplace_back("</ul>");
            listOpen = false;
        }
    };
    const auto flushQuote = [&] {
        if (quoteLines.empty())
            return;
        output.push_back(openTag("blockquote", style::blockquote) + text::joined(quoteLines, "<br>") + "</blockquote>");
        quoteLines.clear();
    };

    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const std::string trimmedLine = text::spaceTrimmed(line);
        const std::string_view t = trimmedLine;

        if (text::startsWith(t, ">")) {
            closeList();
            // Quote lines are only collected here; consecutive ones become a single blockquote
            // with line breaks between them. A bare ">" adds an empty line to it.
            quoteLines.push_back(formatInline(text::spaceTrimmed(t.substr(1))));
            continue;
        }
        // The waiting quote must be written before this line's own block, or it would appear after
        // it.
        flushQuote();

        // Longest heading marker first, so "####" and "#x" stay paragraphs.
        if (text::startsWith(t, "### ")) {
            closeList();
            output.push_back(openTag("h3", style::h3) + formatInline(t.substr(4)) + "</h3>");
        } else if (text::startsWith(t, "## ")) {
            closeList();
            output.push_back(openTag("h2", style::h2) + formatInline(t.substr(3)) + "</h2>");
        } else if (text::startsWith(t, "# ")) {
            closeList();
            output.push_back(openTag("h1", style::h1) + formatInline(t.substr(2)) + "</h1>");
        } else if (text::startsWith(t, "- ") || text::startsWith(t, "* ")) {
            if (!listOpen)
                output.push_back(openTag("ul", style::ul));
            output.push_back(openTag("li", style::li) + formatInline(t.substr(2)) + "</li>");
            listOpen = true;
            // Any other kind of line closes an open list through closeList, but nothing follows
            // the last line, so an item there closes the list itself. For "- a" and "- b" the
            // output is the ul opening, two items and the ul end.
            if (index + 1 == lines.size()) {
                output.emplace_back("</ul>");
                listOpen = false;
            }
        } else if (t == "--" || t == "---") {
            closeList();
            output.push_back(openTag("hr", style::hr));
        } else if (!t.empty()) {
            closeList();
            // Paragraphs use the untrimmed line, so leading spaces stay in the HTML source.
            output.push_back(openTag("p", style::p) + formatInline(line) + "</p>");
        } else {
            closeList();
            output.push_back(openTag("div", style::spacer) + "</div>");
        }
    }
    // Covers a text whose last line is a quote, as no later line is there to flush it.
    flushQuote();

    std::string html = openTag("div", style::wrapper);
    html += '\n';
    html += text::joined(output, "\n");
    html += "\n</div>";
    return html;
}

} // namespace tessary::MarkdownEmailRenderer
