// A tag is read from each "<meta" and "<base" wherever it stands, also inside comments, other
// tags' values or raw text, because a browser may see a tag there that a reader of the whole page
// would not (a comment ends at "-->" inside what looks like a quoted value). Removing text can make
// a new tag out of the pieces around it ("<me<base>ta"), so the removal runs again until nothing is
// left, and what a few rounds leave is made text by escaping its "<".
#include "Content/HTMLNavigationTags.h"

#include "MIME/HTMLText.h"
#include "Platform/Text.h"

#include <optional>
#include <vector>

namespace tessary::HTMLNavigationTags {
namespace {

// A meta or base tag longer than this is taken as a refresh: no real one is, and reading every
// "<meta" nested in a long value to its end would make a crafted page cost quadratic time.
constexpr std::size_t longestTagRead = 4096;
constexpr int removalRounds = 4;

// The HTML tokenizer's white space (a CR reaches it as a line feed).
bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One numeric character reference at text[i] ("&#..."), with or without its ";", as the tokenizer
// reads it; moves `i` past it. Nothing when there are no digits (the text stays as written).
std::optional<char32_t> numericReference(std::string_view text, std::size_t& i) {
    std::size_t j = i + 2;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex)
        ++j;
    const std::size_t digits = j;
    std::uint32_t value = 0;
    for (; j < text.size(); ++j) {
        const int digit =
            hex ? text::hexDigitValue(text[j]) : (text::isAsciiDigit(text[j]) ? text[j] - '0' : -1);
        if (digit < 0)
            break;
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (j == digits)
        return std::nullopt;
    if (j < text.size() && text[j] == ';')
        ++j;
    i = j;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return U'\uFFFD';
    return static_cast<char32_t>(value);
}

// An attribute value with its character references decoded: numeric ones in every form the
// tokenizer takes, named ones ending in ";" through the shared entity table.
std::string decodedValue(std::string_view value) {
    std::string decoded;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '&' && i + 1 < value.size() && value[i + 1] == '#') {
            if (const auto c = numericReference(value, i)) {
                text::appendUtf8(decoded, *c);
                continue;
            }
        } else if (value[i] == '&') {
            std::size_t end = i + 1;
            while (end < value.size() && text::isAsciiAlphanumeric(value[end]))
                ++end;
            if (end < value.size() && value[end] == ';' && end > i + 1) {
                decoded += MIMEParser::decodeHTMLEntities(value.substr(i, end + 1 - i));
                i = end + 1;
                continue;
            }
        }
        decoded += value[i++];
    }
    return decoded;
}

struct Tag {
    std::size_t end = 0; // one past its ">", or where reading stopped
    bool navigates = false;
};

bool holdsRefresh(std::string_view value) {
    return text::asciiCaseInsensitiveFind(value, "refresh") != std::string_view::npos ||
           text::asciiCaseInsensitiveFind(decodedValue(value), "refresh") != std::string_view::npos;
}

// The tag whose name ends at `i` (after "<meta" or "<base"), read by the tokenizer's states from
// "before attribute name" on.
Tag readTag(std::string_view html, std::size_t i, bool isBase) {
    const std::size_t limit = std::min(html.size(), i + longestTagRead);
    Tag tag{.navigates = isBase};
    while (i < limit) {
        const char c = html[i];
        if (isTagSpace(c) || c == '/') {
            ++i;
            continue;
        }
        if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
        // Attribute name: up to white space, "/", ">" or "=" (a leading "=" belongs to it).
        const std::size_t nameStart = i++;
        while (i < limit && !isTagSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            ++i;
        const std::string_view name = html.substr(nameStart, i - nameStart);
        while (i < limit && isTagSpace(html[i]))
            ++i;
        if (i >= limit || html[i] != '=')
            continue;
        ++i;
        while (i < limit && isTagSpace(html[i]))
            ++i;
        if (i >= limit || html[i] == '>')
            continue;
        std::string_view value;
        if (html[i] == '"' || html[i] == '\'') {
            const char quote = html[i++];
            const std::size_t close = html.find(quote, i);
            if (close == std::string_view::npos || close >= limit)
                break;
            value = html.substr(i, close - i);
            i = close + 1;
        } else {
            const std::size_t valueStart = i;
            while (i < limit && !isTagSpace(html[i]) && html[i] != '>')
                ++i;
            value = html.substr(valueStart, i - valueStart);
        }
        if (text::asciiCaseInsensitiveEquals(name, "http-equiv") && holdsRefresh(value))
            tag.navigates = true;
    }
    // No ">" within reach: a tag the browser drops at the end of the text, or one too long to read.
    tag.end = limit;
    tag.navigates = true;
    return tag;
}

// Where a tag named `name` starts at html[i] ("<" and the name in any letter case, then white
// space, "/", ">" or the end), the position after its name.
bool opensTag(std::string_view html, std::size_t i, std::string_view name) {
    if (html.size() - i < name.size() + 1)
        return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (asciiLower(html[i + 1 + k]) != name[k])
            return false;
    }
    const std::size_t after = i + 1 + name.size();
    return after == html.size() || isTagSpace(html[after]) || html[after] == '/' || html[after] == '>';
}

// Each navigating tag replaced: removed, or with its "<" escaped so that it reads as text.
std::string replaced(std::string_view html, bool escape, bool& changed) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
        const bool isBase = opensTag(html, i, "base");
        if (!isBase && !opensTag(html, i, "meta"))
            continue;
        const Tag tag = readTag(html, i + 5, isBase);
        if (!tag.navigates)
            continue;
        changed = true;
        out.append(html.substr(copied, i - copied));
        if (escape) {
            out += "&lt;";
            copied = i + 1;
        } else {
            copied = tag.end;
            i = tag.end - 1;
        }
    }
    if (!changed)
        return std::string(html);
    out.append(html.substr(copied));
    return out;
}

} // namespace

std::string removeRefreshAndBase(std::string_view html) {
    std::string text(html);
    for (int round = 0; round < removalRounds; ++round) {
        bool changed = false;
        text = replaced(text, false, changed);
        if (!changed)
            return text;
    }
    bool changed = false;
    return replaced(text, true, changed);
}

} // namespace tessary::HTMLNavigationTags
