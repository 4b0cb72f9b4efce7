// HTML to text, entity decoding and previews with a fixed sequence of regular-expression passes.
#include "MIME/HTMLText.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <charconv>
#include <cstdint>

namespace tessary::MIMEParser {

namespace {

// ICU match-time budget for every pattern here, so a huge or hostile newsletter cannot stall the
// caller. The budget covers one whole pass; where it runs out, that match and every later one
// count as not matching, so the rest of the text goes through that pass unchanged.
constexpr std::int32_t htmlPatternTimeLimit = 2000;

RegexOptions limited() {
    RegexOptions options;
    options.timeLimit = htmlPatternTimeLimit;
    return options;
}

struct NamedEntity {
    std::string_view entity;
    std::string_view replacement;
};

// Replaced in this order: "&amp;" before the others, so an escaped entity ends up decoded too.
constexpr std::array namedEntities{
    NamedEntity{"&nbsp;", " "},       NamedEntity{"&zwnj;", ""},        NamedEntity{"&zwj;", ""},
    NamedEntity{"&shy;", ""},         NamedEntity{"&amp;", "&"},        NamedEntity{"&lt;", "<"},
    NamedEntity{"&gt;", ">"},         NamedEntity{"&quot;", "\""},      NamedEntity{"&apos;", "'"},
    NamedEntity{"&#39;", "'"},        NamedEntity{"&mdash;", "\u2014"}, NamedEntity{"&ndash;", "\u2013"},
    NamedEntity{"&hellip;", "\u2026"}, NamedEntity{"&ldquo;", "\u201C"}, NamedEntity{"&rdquo;", "\u201D"},
    NamedEntity{"&lsquo;", "\u2018"}, NamedEntity{"&rsquo;", "\u2019"}, NamedEntity{"&copy;", "\u00A9"},
};

bool isRemovedCodePoint(std::uint32_t c) {
    return c == 173 || c == 847 || (c >= 8203 && c <= 8207) || (c >= 8288 && c <= 8292) || c == 65279;
}

bool isSpaceCodePoint(std::uint32_t c) { return c == 160 || c == 8199 || c == 8239; }

// Replaces every occurrence of an ASCII needle, ignoring ASCII letter case.
std::string replaceCaseInsensitive(std::string text, std::string_view needle, std::string_view replacement) {
    std::string out;
    std::size_t position = 0;
    std::size_t copied = 0;
    while (position + needle.size() <= text.size()) {
        std::size_t hit = text.find('&', position);
        if (hit == std::string::npos || hit + needle.size() > text.size())
            break;
        if (text::asciiCaseInsensitiveEquals(std::string_view(text).substr(hit, needle.size()), needle)) {
            out.append(text, copied, hit - copied);
            out += replacement;
            position = copied = hit + needle.size();
        } else {
            position = hit + 1;
        }
    }
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// True when any of the ASCII needles occurs, ignoring ASCII letter case.
bool containsAnyCaseInsensitive(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
        return text::asciiCaseInsensitiveFind(text, needle) != std::string_view::npos;
    });
}

std::optional<std::uint32_t> parseNumber(const std::string& digits, int base) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string decodeHTMLEntities(std::string_view input) {
    if (input.find('&') == std::string_view::npos)
        return std::string(input);
    std::string text(input);
    for (const NamedEntity& entry : namedEntities)
        text = replaceCaseInsensitive(std::move(text), entry.entity, entry.replacement);

    static const Regex numericEntity(R"(&#(?:x([0-9a-fA-F]{1,6})|(\d{1,7}));)", limited());
    if (text.find("&#") == std::string::npos)
        return text;
    return numericEntity.replaceAll(text, [](const RegexMatch& match) -> std::string {
        // \d also matches non-ASCII digits; such an entity is not a number and stays as typed.
        auto value = match[1].matched ? parseNumber(match.group(1), 16) : parseNumber(match.group(2), 10);
        if (!value || (*value >= 0xD800 && *value <= 0xDFFF) || *value > 0x10FFFF)
            return match.group(0);
        if (isSpaceCodePoint(*value))
            return " ";
        // U+0000 never reaches stored text.
        if (isRemovedCodePoint(*value) || *value == 0)
            return "";
        std::string character;
        text::appendUtf8(character, static_cast<char32_t>(*value));
        return character;
    });
}

std::string stripHTML(std::string_view html) {
    static const Regex conditionalComment(R"((?is)<!--\[if[^\]]*\]>.*?<!\[endif\]-->)", limited());
    static const Regex comment(R"((?is)<!--.*?-->)", limited());
    static const Regex nonContent(R"((?is)<(head|title|script|style|noscript|xml)[^>]*>.*?</\1>)", limited());
    static const Regex hiddenBlock(
        R"((?is)<(div|span|p|td)[^>]*style\s*=\s*["'][^"']*(?:display\s*:\s*none|max-height\s*:\s*0(?:px)?\s*;|visibility\s*:\s*hidden)[^"']*["'][^>]*>.*?</\1>)",
        limited());
    static const Regex lineBreakingTag(R"((?i)<(br|p|div|li|tr)[^>]*>)", limited());
    static const Regex anyTag(R"(<[^>]+>)", limited());

    // Each pass runs only when the text holds what it needs to match; the result is the same.
    std::string text(html);
    if (text.find("<!--") != std::string::npos) {
        text = conditionalComment.replaceAll(text, " ");
        text = comment.replaceAll(text, " ");
    }
    if (containsAnyCaseInsensitive(text, {"<head", "<title", "<script", "<style", "<noscript", "<xml"}))
        text = nonContent.replaceAll(text, " ");
    if (containsAnyCaseInsensitive(text, {"style"}))
        text = hiddenBlock.replaceAll(text, " ");
    if (text.find('<') != std::string::npos) {
        text = lineBreakingTag.replaceAll(text, "\n");
        text = anyTag.replaceAll(text, "");
    }
    return decodeHTMLEntities(text);
}

namespace {

// Steps 2 to 6 of the preview (remnants, entities, invisible characters, long links, white space).
std::string cleanedPreviewText(std::string text) {
    static const Regex conditionalRemnant(R"((?i)\[if\s+[^\]]*\]>.*?<!\[endif\])", limited());
    static const Regex invisible(R"([\u034F\u00AD\uFEFF\u200B-\u200F\u2060-\u2064]+)", limited());
    static const Regex longLink(R"([\(\[<]*https?://[^\s\)\]>]{36,}[\)\]>]*)", limited());
    static const Regex whitespaceRun(R"(\s+)", limited());

    if (text.find("[if ") != std::string::npos && text.find("[endif]") != std::string::npos)
        text = conditionalRemnant.replaceAll(text, " ");
    if (text.find('&') != std::string::npos)
        text = decodeHTMLEntities(text);
    text = invisible.replaceAll(text, "");
    if (containsAnyCaseInsensitive(text, {"http"}))
        text = longLink.replaceAll(text, " ");
    return text::trimmed(whitespaceRun.replaceAll(text, " "));
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string cutPreview(std::string text, std::size_t maxLength) {
    if (text::graphemeCount(text) > maxLength)
        return text::graphemePrefix(text, maxLength) + "\u2026";
    return text;
}

} // namespace

std::string makeSnippet(std::string_view input, std::size_t maxLength) {
    static const Regex htmlTag(R"((?i)</?(?:div|span|p|br|table|tr|td|style|head|html|body|a|img)\b)", limited());

    std::string text(input);
    if (text.find("<!--") != std::string::npos || text.find("<![") != std::string::npos ||
        (text.find('<') != std::string::npos && htmlTag.matches(text)))
        text = stripHTML(text);

    // A preview needs only the start of a long text. Without remnant markers every cleaning step
    // stays within a run of non-space characters, so cleaning a prefix that ends before an ASCII
    // space gives the same first characters as cleaning the whole text.
    bool hasRemnants = text.find("[if ") != std::string::npos && text.find("[endif]") != std::string::npos;
    if (!hasRemnants) {
        for (std::size_t budget = maxLength * 8 + 256; budget < text.size(); budget *= 4) {
            auto cut = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(budget), text.end(), isAsciiSpace);
            if (cut == text.end())
                break;
            std::string cleaned = cleanedPreviewText(std::string(text.begin(), cut));
            if (text::graphemeCount(cleaned) > maxLength)
                return cutPreview(std::move(cleaned), maxLength);
        }
    }
    return cutPreview(cleanedPreviewText(std::move(text)), maxLength);
}

} // namespace tessary::MIMEParser
