// Latest reply versus quoted history in plain text, quoted-history markers in HTML, and the
// language test the translate action uses.
#include "Content/QuotedReplySplitter.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "MIME/HTMLText.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace tessary {
namespace {

// Reply and forward headers of the common mail clients; each line starts a quoted part.
const RegexList& plainQuoteHeaderPatterns() {
    // Separates a new reply from the history quoted under it. splitPlainText asks headerCut and
    // quoteLineCut for a byte offset each, cuts at the smaller one and trims both halves;
    // latestReplyPlainText picks which part of a message to feed it. The offsets refer to text
    // with line breaks already turned into "\n", so they must not be applied to the original
    // input. The HTML marker test and the Chinese test are independent of the split.
    static const RegexList patterns = compiledRegexes({
        "(?im)^On\\s+.{6,160}\\s+wrote:\\s*$",
        "(?im)^在\\s*.{4,120}\\s*写道[：:]\\s*$",
        "(?im)^-{2,}\\s*(?:Original Message|原始邮件|Forwarded message|转发的邮件)\\s*-{2,}\\s*$",
        "(?im)^_{8,}\\s*$",
        "(?im)^(?:From|发件人)\\s*[：:]\\s*.+\\r?\\n(?:Sent|Date|发送时间|日期)\\s*[：:]\\s*.+",
    });
    return patterns;
}

// Quoted-history markers of common clients and of our own reply and forward quoting.
constexpr std::array<std::string_view, 10> htmlQuoteMarkers{
    "class=\"gmail_quote",
    "class='gmail_quote",
    "class=\"yahoo_quoted",
    "class='yahoo_quoted",
    "id=\"divrplyfwdmsg\"",
    "id='divrplyfwdmsg'",
    "id=\"appendonsend\"",
    "class=\"tessary-quoted-body",
    "class='tessary-quoted-body",
    "<blockquote",
};

// Offsets below are bytes of the normalised text; they order the same as UTF-16 offsets.
std::optional<std::size_t> headerCut(const std::string& text) {
    // Looks at the first match of each pattern and keeps the smallest offset. A match with nothing
    // but white space before it is passed over, since cutting there would leave no reply; later
    // matches of that pattern are not tried.
    std::optional<std::size_t> cut;
    for (const auto& pattern : plainQuoteHeaderPatterns()) {
        const auto match = pattern->firstMatch(text);
        if (!match)
            continue;
        const std::size_t start = (*match)[0].begin;
        if (start == 0 || text::trimmed(std::string_view(text).substr(0, start)).empty())
            continue;
        if (!cut || start < *cut)
            cut = start;
    }
    return cut;
}

// The first of two consecutive ">" lines that comes after some own text.
std::optional<std::size_t> quoteLineCut(const std::string& text) {
    struct Line {
        std::size_t start;
        std::string trimmed;
    };
    std::vector<Line> lines;
    // The subtraction works only because the pieces are views into text itself. For "Hi", "> a"
    // and "> b" on three lines the starts are 0, 3 and 7, and the cut is 3.
    for (std::string_view line : text::split(text, '\n'))
        lines.push_back({static_cast<std::size_t>(line.data() - text.data()), text::spaceTrimmed(line)});

    bool seenContent = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool quoted = text::startsWith(lines[i].trimmed, ">");
        // A single ">" line does not cut, so a short quote inside the reply stays with it. A blank
        // line between two quoted lines also breaks the pair.
        if (quoted && seenContent && i + 1 < lines.size() && text::startsWith(lines[i + 1].trimmed, ">"))
            return lines[i].start;
        if (!quoted && !lines[i].trimmed.empty())
            seenContent = true;
    }
    return std::nullopt;
}

bool isBlank(std::string_view text) { return text::trimmed(text).empty(); }

} // namespace

bool SplitReplyContent::hasQuotedHistory() const { return quotedHistory && !isBlank(*quotedHistory); }

std::ostream& operator<<(std::ostream& out, const SplitReplyContent& content) {
    out << "SplitReplyContent{latestReply: \"" << content.latestReply << "\", quotedHistory: ";
    if (content.quotedHistory)
        out << '"' << *content.quotedHistory << '"';
    else
        out << "none";
    return out << "}";
}

SplitReplyContent QuotedReplySplitter::splitPlainText(std::string_view input) {
    const std::string text = text::replacingAll(input, "\r\n", "\n");
    const auto header = headerCut(text);
    const auto quote = quoteLineCut(text);

    // Zero can stand for "no cut" because both helpers return an offset only when some text comes
    // before it.
    std::size_t cut = 0;
    // With a header line above the quoted lines, the smaller offset moves the header into the
    // history too.
    if (header && quote)
        cut = std::min(*header, *quote);
    else if (header)
        cut = *header;
    else if (quote)
        cut = *quote;

    if (cut > 0 && cut < text.size()) {
        std::string latest = text::trimmed(std::string_view(text).substr(0, cut));
        std::string history = text::trimmed(std::string_view(text).substr(cut));
        // A split needs text on both sides; otherwise the whole trimmed text is the reply and the
        // history stays absent.
        if (!latest.empty() && !history.empty())
            return SplitReplyContent{std::move(latest), std::move(history)};
    }
    return SplitReplyContent{text::trimmed(text), std::nullopt};
}

SplitReplyContent QuotedReplySplitter::latestReplyPlainText(const MailMessage& message) {
    // A body that is present but blank counts as missing, so the next source gets its turn.
    if (message.textBody && !isBlank(*message.textBody))
        return splitPlainText(*message.textBody);
    if (message.htmlBody && !isBlank(*message.htmlBody))
        return splitPlainText(MIMEParser::stripHTML(*message.htmlBody));
    return splitPlainText(message.snippet);
}

bool QuotedReplySplitter::hasHTMLQuotedHistory(std::string_view html) {
    // The markers are written in lower case and compared with lower-cased HTML, so a new marker
    // must be lower case to match. Class markers leave out the closing quote and thus also match
    // longer class names with the same start.
    const std::string lowered = text::lowercased(html);
    for (std::string_view marker : htmlQuoteMarkers) {
        if (lowered.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

bool QuotedReplySplitter::isPredominantlyChinese(std::string_view text) {
    std::size_t ideographs = 0;
    std::size_t letters = 0;
    const std::u16string units = text::toUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Surrogate pairs lie outside both counted ranges; skip their second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
            ++i;
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))
            ++ideographs;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++letters;
    }
    // Without this check a text with neither ideographs nor letters, such as an empty one, would
    // pass the comparison below as 0 >= 0.
    if (ideographs == 0)
        return false;
    // One ideograph weighs as much as two ASCII letters: 3 ideographs pass beside 6 letters but
    // not beside 7. Digits and punctuation count for neither side.
    return ideographs * 2 >= letters;
}

} // namespace tessary
