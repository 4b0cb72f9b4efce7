// Reply and forward quoting. Every dynamic value written into HTML is escaped; the markup and
// its class names are fixed.
#include "MIME/QuotedEmailHTMLBuilder.h"

#include "Platform/Html.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "MIME/HTMLText.h"

#include <array>

namespace tessary::QuotedEmailHTMLBuilder {
namespace {

// Builds the quoted part of replies and forwards as HTML or plain text, wraps it with the user's
// text into a complete outgoing document, and copies attachments into the new message.
// buildQuotedBlockHTML nests a header box and the quoted body in a container, and composeFullHTML
// takes such a block as its last argument and places it after the user's part. Both pass HTML
// bodies through extractEmbeddableHTML, so that one document can sit inside another, and put plain
// text escaped into a pre-wrap div. The only shared state is the set of regexes, each built on
// first use.
constexpr std::string_view preWrapDiv =
    "<div style=\"white-space:pre-wrap; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:14px; line-height:1.65;\">";
constexpr std::string_view headerBoxDiv =
    "<div style=\"margin:18px 0 12px 0; padding:10px 14px; background:#f5f6f8; border:1px solid #e5e7eb; border-radius:6px; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:12px; line-height:1.65; color:#4b5563;\">";
constexpr std::string_view headerTitleDiv = "<div style=\"font-weight:600; color:#374151; margin-bottom:4px;\">---------- ";
constexpr std::string_view fromLabel = "<div><strong style=\"color:#666;\">发件人：</strong>";
constexpr std::string_view dateLabel = "<div><strong style=\"color:#666;\">发送时间：</strong>";
constexpr std::string_view toLabel = "<div><strong style=\"color:#666;\">收件人：</strong>";
constexpr std::string_view ccLabel = "<div><strong style=\"color:#666;\">抄送：</strong>";
constexpr std::string_view subjectLabel = "<div><strong style=\"color:#666;\">主题：</strong>";
// This div and the forward one stay open here; buildQuotedBlockHTML closes either with its final
// </div>.
constexpr std::string_view replyContainer = "<div class=\"tessary-quote-container\">";
constexpr std::string_view replyQuote =
    "<blockquote type=\"cite\" class=\"tessary-quoted-body\" style=\"margin:0; padding:0 0 0 12px; border-left:3px solid #d0d7de; background:transparent; color:inherit;\">";
constexpr std::string_view forwardContainer = "<div class=\"tessary-forward-container\">";
constexpr std::string_view forwardQuote = "<div class=\"tessary-quoted-body\" style=\"margin-top:8px;\">";
// Ends with the body and the tessary-reply-body div still open. composeFullHTML closes the div
// right after the user's part, so the quote becomes its sibling, and closes the body at the very
// end.
constexpr std::string_view documentHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n</head>\n"
    "<body style=\"margin:0; padding:0; font-family:-apple-system, BlinkMacSystemFont, 'PingFang SC', sans-serif; font-size:14px; line-height:1.65;\">\n"
    "<div class=\"tessary-reply-body\">";

// The lazy middle stops at the nearest </style>, so two blocks give two matches instead of one
// that swallows the text between them.
const Regex& styleBlockRegex() {
    static const Regex regex("<style\\b[^>]*>[\\s\\S]*?</style>", htmlPatternOptions());
    return regex;
}
const Regex& bodyOpeningRegex() {
    static const Regex regex("<body\\b([^>]*)>", htmlPatternOptions());
    return regex;
}
// Group 1 is the bare value, quoted or not: bgcolor="#fff" and bgcolor=#fff both give #fff.
const Regex& bgcolorRegex() {
    static const Regex regex("bgcolor\\s*=\\s*[\"']?([^\"'\\s>]+)[\"']?", htmlPatternOptions());
    return regex;
}
const Regex& styleAttributeRegex() {
    static const Regex regex("style\\s*=\\s*\"([^\"]*)\"", htmlPatternOptions());
    return regex;
}
// Document scaffolding dropped from a fragment without a body element, in this order.
const std::array<Regex, 4>& scaffoldingRegexes() {
    // The head pattern removes the element with its contents, while the html and body patterns
    // remove only the tags and keep what they enclose. The \b after "head" keeps <header> elements
    // from matching.
    static const std::array<Regex, 4> regexes{
        Regex("<!DOCTYPE[^>]*>", htmlPatternOptions()),
        Regex("<head\\b[^>]*>[\\s\\S]*?</head>", htmlPatternOptions()),
        Regex("</?html\\b[^>]*>", htmlPatternOptions()),
        Regex("</?body\\b[^>]*>", htmlPatternOptions()),
    };
    return regexes;
}

bool isBlank(std::string_view text) { return text::trimmed(text).empty(); }

// The result is raw text. Its angle brackets would read as a tag in HTML, so headerRows escapes
// it, while buildQuotedPlainText uses it as it is.
std::string formatAddress(const EmailAddress& address) {
    if (address.name) {
        const std::string name = text::trimmed(*address.name);
        if (!name.empty())
            return name + " <" + address.address + ">";
    }
    return address.address;
}

// An empty list gives an empty string, which headerRows takes as the signal to leave the row out.
std::string joinedAddresses(const std::vector<EmailAddress>& addresses) {
    std::string out;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0)
            out += "; ";
        out += formatAddress(addresses[i]);
    }
    return out;
}

std::string_view title(QuoteStyle style) { return style == QuoteStyle::reply ? "原始邮件" : "转发邮件"; }

// Sender, time and subject rows are written even when their values are empty; To and Cc appear
// only when there is something to show. Each row after the first two brings its own leading
// newline, so the result never ends in one.
std::string headerRows(const MailMessage& original, std::string_view formattedDate) {
    std::string rows;
    rows += fromLabel;
    rows += htmlEscaped(formatAddress(original.from));
    rows += "</div>\n";
    rows += dateLabel;
    rows += htmlEscaped(formattedDate);
    rows += "</div>";
    if (const std::string to = joinedAddresses(original.to); !to.empty()) {
        rows += '\n';
        rows += toLabel;
        rows += htmlEscaped(to);
        rows += "</div>";
    }
    if (const std::string cc = joinedAddresses(original.cc); !cc.empty()) {
        rows += '\n';
        rows += ccLabel;
        rows += htmlEscaped(cc);
        rows += "</div>";
    }
    rows += '\n';
    rows += subjectLabel;
    rows += htmlEscaped(original.subject);
    rows += "</div>";
    return rows;
}

// The white-space:pre-wrap style shows line breaks and runs of spaces as typed, so newlines need
// no conversion to <br>.
std::string preWrapped(std::string_view plainText) {
    std::string out(preWrapDiv);
    out += htmlEscaped(plainText);
    out += "</div>";
    return out;
}

// Prefers HTML, then the text body, then the snippet. A blank HTML body counts as absent, but a
// text body that is present and empty is still used, so the snippet does not replace it.
std::string quotedBody(const MailMessage& original) {
    if (original.htmlBody && !isBlank(*original.htmlBody))
        return extractEmbeddableHTML(*original.htmlBody);
    return preWrapped(original.textBody ? *original.textBody : original.snippet);
}

std::string headerBox(const MailMessage& original, QuoteStyle style, std::string_view formattedDate) {
    std::string box(headerBoxDiv);
    box += "\n    ";
    box += headerTitleDiv;
    box += title(style);
    box += " ----------</div>\n    ";
    box += headerRows(original, formattedDate);
    box += "\n</div>";
    return box;
}

// Keeps declarations apart when extractEmbeddableHTML joins them in one attribute: "color:red"
// becomes "color:red;". An empty string would become a lone ";", so the caller filters those out
// first.
std::string withSemicolon(std::string style) {
    if (!text::endsWith(style, ";"))
        style += ';';
    return style;
}

// Reads attachment.data without a check, so the caller must have made sure it is present. The copy
// gets a fresh id and does not share the original's identity.
OutgoingAttachment copied(const MailAttachment& attachment, bool keepContentId) {
    OutgoingAttachment copy;
    copy.id = Uuid::random();
    copy.filename = attachment.filename;
    copy.mimeType = attachment.mimeType;
    copy.data = *attachment.data;
    copy.contentId = keepContentId ? attachment.contentId : std::nullopt;
    copy.isInline = attachment.isInline;
    return copy;
}

} // namespace

std::string buildQuotedBlockHTML(const MailMessage& original, QuoteStyle style, std::string_view formattedDate) {
    std::string block(style == QuoteStyle::reply ? replyContainer : forwardContainer);
    block += "\n    ";
    block += headerBox(original, style, formattedDate);
    block += "\n    ";
    block += style == QuoteStyle::reply ? replyQuote : forwardQuote;
    block += "\n        ";
    block += quotedBody(original);
    block += "\n    ";
    // Must follow the same choice as the opening tag above: the reply quote opens a blockquote,
    // the forward quote a div.
    block += style == QuoteStyle::reply ? "</blockquote>" : "</div>";
    block += "\n</div>";
    return block;
}

std::string buildQuotedPlainText(const MailMessage& original, QuoteStyle style, std::string_view formattedDate) {
    std::string body;
    // The order differs from quotedBody: a text body wins here even if an HTML body exists.
    // Without one, the HTML body or else the snippet is reduced to text.
    if (original.textBody)
        body = *original.textBody;
    else
        body = MIMEParser::stripHTML(original.htmlBody ? *original.htmlBody : original.snippet);

    const std::string sender = formatAddress(original.from);
    std::string out;
    if (style == QuoteStyle::forward) {
        out += "---------- 转发邮件 ----------\n发件人：";
        out += sender;
        out += "\n发送时间：";
        out += formattedDate;
        out += "\n主题：";
        out += original.subject;
        out += "\n\n";
        out += body;
        return out;
    }

    out += "在 ";
    out += formattedDate;
    out += "，";
    out += sender;
    out += " 写道：\n> ";
    // The "> " written above marks the first line, and each newline then starts another marked
    // line: "a\nb" becomes "> a\n> b". A body ending in a newline therefore leaves a last line
    // holding only "> ".
    for (char c : body) {
        out += c;
        if (c == '\n')
            out += "> ";
    }
    return out;
}

// User HTML wins over the plain text unless it is absent or blank; with both blank, an empty line
// is left above the quote. quotedBlockHTML is inserted unchanged, so it must already be finished
// HTML.
std::string composeFullHTML(const std::optional<std::string>& userHTML, std::string_view userPlainText,
                            std::string_view quotedBlockHTML) {
    std::string userPart;
    if (userHTML && !isBlank(*userHTML))
        userPart = extractEmbeddableHTML(*userHTML);
    else if (!isBlank(userPlainText))
        userPart = preWrapped(userPlainText);
    else
        userPart = "<div><br></div>";

    std::string document(documentHead);
    document += userPart;
    document += "</div>\n";
    document += quotedBlockHTML;
    document += "\n</body>\n</html>";
    return document;
}

// Works in three steps: collect the style blocks, isolate the body content with the body's own
// styling, then put back the blocks which that content lacks.
std::string extractEmbeddableHTML(std::string_view html) {
    std::vector<std::string> styleBlocks;
    // Collected from the whole input before anything is cut, because taking the body content or
    // removing the head would lose them.
    for (const RegexMatch& match : styleBlockRegex().allMatches(html))
        styleBlocks.push_back(match[0].text);

    std::string inner;
    std::vector<std::string> styleParts;
    // The body element is its first opening tag and the first closing tag after it (what
    // "<body\b([^>]*)>([\s\S]*?)</body>" matches), the closing tag found by a plain search: the lazy
    // pattern tried it at every character, a tenth of a second for a 2 MB body.
    const auto opening = bodyOpeningRegex().firstMatch(html);
    // Starting at the end of the opening tag skips any "</body>" that comes earlier. With no
    // opening tag, or no closing tag after it, the result is npos and the fallback branch runs.
    const std::size_t closing =
        opening ? text::asciiCaseInsensitiveFind(html, "</body>", (*opening)[0].end) : std::string_view::npos;
    if (closing != std::string_view::npos) {
        inner = std::string(html.substr((*opening)[0].end, closing - (*opening)[0].end));
        const std::string attributes = opening->group(1);
        // The bgcolor comes before the style attribute so that a background colour set in the
        // style, being the later declaration, overrides it. For bgcolor="#fff" style="color:red"
        // the div gets "background-color:#fff; color:red;".
        if (const auto bgcolor = bgcolorRegex().firstMatch(attributes))
            styleParts.push_back("background-color:" + bgcolor->group(1) + ";");
        if (const auto style = styleAttributeRegex().firstMatch(attributes)) {
            std::string value = text::trimmed(style->group(1));
            if (!value.empty())
                styleParts.push_back(withSemicolon(std::move(value)));
        }
    } else {
        // Also reached by a body that is opened but never closed; its tag is removed along with
        // its attributes, so no styled div is added.
        inner = std::string(html);
        for (const Regex& regex : scaffoldingRegexes())
            inner = regex.replaceAll(inner, std::string_view());
        inner = text::trimmed(inner);
    }

    std::string content;
    if (!styleParts.empty()) {
        content = "<div style=\"";
        for (std::size_t i = 0; i < styleParts.size(); ++i) {
            if (i > 0)
                content += ' ';
            content += styleParts[i];
        }
        content += "\">";
        content += inner;
        content += "</div>";
    } else {
        content = inner;
    }

    // Blocks from the head are carried over; blocks inside the body are already in it.
    std::string result;
    for (const std::string& block : styleBlocks) {
        // Compares by exact text against the content, so a head block identical to one in the body
        // is written once.
        if (inner.find(block) != std::string::npos)
            continue;
        result += block;
        result += '\n';
    }
    result += content;
    return result;
}

// Message order is kept. Parts with missing or empty data are skipped, which also meets the
// precondition of copied().
std::vector<OutgoingAttachment> extractInlineAttachments(const MailMessage& message) {
    std::vector<OutgoingAttachment> attachments;
    for (const MailAttachment& attachment : message.attachments) {
        if (attachment.isInline && attachment.data && !attachment.data->empty())
            attachments.push_back(copied(attachment, true));
    }
    return attachments;
}

// The counterpart of extractInlineAttachments: each attachment with bytes lands in exactly one of
// the two lists. The Content-ID is dropped here.
std::vector<OutgoingAttachment> extractRegularAttachments(const MailMessage& message) {
    std::vector<OutgoingAttachment> attachments;
    for (const MailAttachment& attachment : message.attachments) {
        if (!attachment.isInline && attachment.data && !attachment.data->empty())
            attachments.push_back(copied(attachment, false));
    }
    return attachments;
}

} // namespace tessary::QuotedEmailHTMLBuilder
