// Unsubscribe link detection over a message's HTML anchors, then its plain-text lines. Only
// http(s) links with a host and mailto links are offered; script, data and relative links never.
#include "Content/UnsubscribeDetector.h"

#include "Platform/Html.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tessary {
namespace {

// Looked for in lower-cased link text and text lines.
constexpr std::array<std::string_view, 11> textWords{
    "退订", "取消订阅", "不再接收", "停止接收", "退订此邮件", "取消关注",
    "unsubscribe", "opt-out", "opt out", "manage preferences", "email preferences",
};
// Looked for in the lower-cased absolute URL and text lines.
constexpr std::array<std::string_view, 6> urlWords{
    "unsubscribe", "optout", "opt-out", "unsub", "remove_sub", "cancel_sub",
};

// Built once, on the first call, and shared afterwards. Group 1 holds a double-quoted href, group
// 2 a single-quoted one, and group 3 the markup between the tags. Group 3 is lazy, so it stops at
// the nearest closing tag instead of swallowing the anchors that follow. An empty or unquoted href
// does not match.
const Regex& anchorRegex() {
    static const Regex regex("<a\\b[^>]*\\bhref\\s*=\\s*(?:\"([^\"]+)\"|'([^']+)')[^>]*>([\\s\\S]*?)</a>",
                             htmlPatternOptions());
    return regex;
}
// Carries the HTML time limit because it runs on the inner markup of anchors, which comes from the
// message.
const Regex& tagStripRegex() {
    static const Regex regex("<[^>]+>", RegexOptions{.timeLimit = htmlPatternTimeLimit});
    return regex;
}
// Case-sensitive on purpose: only lower-case schemes count in plain text.
const Regex& urlInLineRegex() {
    // The match runs up to whitespace, an angle bracket or a double quote, so an address wrapped
    // in angle brackets ends before the closing one.
    static const Regex regex("https?://[^\\s<>\"]+");
    return regex;
}

// The gate for both the anchor and the text search. The scheme is lower-cased first, so "HTTPS"
// and "MailTo" pass too; a link without a scheme is relative and gives nullopt.
std::optional<Url> safeUnsubscribeURL(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->scheme)
        return std::nullopt;
    const std::string scheme = text::asciiLowercased(*url->scheme);
    if (scheme == "http" || scheme == "https") {
        const auto host = url->host();
        if (!host || host->empty())
            return std::nullopt;
        return url;
    }
    // Accepted without the host check, since a mailto link has an address but no host.
    if (scheme == "mailto")
        return url;
    return std::nullopt;
}

// Entity-escaped query separators ("&amp;") as plain "&".
std::string unescapingAmpersands(std::string_view text) { return text::replacingAll(text, "&amp;", "&"); }

// Splits at LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::vector<std::string_view> splitAtNewlines(std::string_view text) {
    // The pieces are views into `text`, so they must not outlive it.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const auto byte = static_cast<unsigned char>(text[i]);
        // These four bytes are LF, VT, FF and CR. CRLF counts as two separators: "a\r\nb" gives
        // "a", "" and "b", and the empty line can hold no search word.
        if (byte >= 0x0A && byte <= 0x0D)
            length = 1;
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            length = 2;
        else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            length = 3;
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    // The rest after the last separator is added even when empty, so an empty text yields one
    // empty line.
    lines.push_back(text.substr(start));
    return lines;
}

// Link text outranks the URL. An anchor whose text matches returns at once, while one that matches
// only by URL is kept until all later anchors have been tried.
std::optional<UnsubscribeTarget> fromAnchors(std::string_view html) {
    std::optional<UnsubscribeTarget> fallback;
    for (const RegexMatch& anchor : anchorRegex().allMatches(html)) {
        std::string href;
        if (anchor[1].matched)
            href = anchor[1].text;
        else if (anchor[2].matched)
            href = anchor[2].text;
        else
            continue;
        // Unescaping comes before parsing; otherwise "?a=1&amp;b=2" would yield a parameter named
        // "amp;b".
        const auto url = safeUnsubscribeURL(text::trimmed(unescapingAmpersands(href)));
        if (!url)
            continue;

        std::string linkText = anchor.group(3);
        // Tags become spaces so that words on either side of one do not run together: "a<br>b"
        // turns into "a b". If the pattern is not valid, the raw markup is searched instead.
        if (tagStripRegex().isValid())
            linkText = text::trimmed(tagStripRegex().replaceAll(linkText, " "));
        linkText = text::lowercased(linkText);

        if (text::containsAny(linkText, textWords))
            return UnsubscribeTarget(*url);
        // Only the first such anchor is kept; later ones do not replace it.
        if (!fallback && text::containsAny(text::lowercased(url->absoluteString()), urlWords))
            fallback = UnsubscribeTarget(*url);
    }
    return fallback;
}

// Words are looked for in a lower-cased copy, but the URL is taken from the original line, because
// paths and tokens can be case-sensitive.
std::optional<UnsubscribeTarget> fromTextLines(std::string_view textBody) {
    for (std::string_view line : splitAtNewlines(textBody)) {
        const std::string lowered = text::lowercased(line);
        if (!text::containsAny(lowered, textWords) && !text::containsAny(lowered, urlWords))
            continue;
        const auto match = urlInLineRegex().firstMatch(line);
        if (!match)
            continue;
        if (const auto url = safeUnsubscribeURL((*match)[0].text))
            return UnsubscribeTarget(*url);
    }
    return std::nullopt;
}

} // namespace

// `url` is set in the initializer list, so the body can use it as the display text when there is
// no host.
UnsubscribeTarget::UnsubscribeTarget(const Url& parsed) : url(parsed.absoluteString()) {
    isMailto = parsed.scheme && text::asciiLowercased(*parsed.scheme) == "mailto";
    const auto host = parsed.host();
    hostDisplay = host && !host->empty() ? *host : url;
}

std::ostream& operator<<(std::ostream& out, const UnsubscribeTarget& target) {
    return out << "UnsubscribeTarget{" << target.url << (target.isMailto ? ", mailto" : "") << ", host: " << target.hostDisplay << "}";
}

// The text body is tried whenever the HTML gives no target, not only when the HTML is missing or
// empty.
std::optional<UnsubscribeTarget> UnsubscribeDetector::extractTarget(const std::optional<std::string>& htmlBody,
                                                                     const std::optional<std::string>& textBody) {
    if (htmlBody && !htmlBody->empty()) {
        if (auto target = fromAnchors(*htmlBody))
            return target;
    }
    if (textBody && !textBody->empty())
        return fromTextLines(*textBody);
    return std::nullopt;
}

} // namespace tessary
