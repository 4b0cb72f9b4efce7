// HTML to text, entity decoding and previews: a fixed sequence of passes, each a byte scanner that
// finds exactly what its regular expression (kept as the oracle in the tests) would match.
#include "MIME/HTMLText.h"

#include "Platform/Html.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace tessary::MIMEParser {

namespace {

constexpr std::size_t npos = std::string_view::npos;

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

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

unsigned char byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// True when any of the ASCII needles occurs, ignoring ASCII letter case.
bool containsAnyCaseInsensitive(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
        return text::asciiCaseInsensitiveFind(text, needle) != std::string_view::npos;
    });
}

// The code point at `i` and the byte after it, decoded as the regex engine reads UTF-8.
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t& next) {
    next = i;
    if (byteAt(text, i) < 0x80) {
        ++next;
        return static_cast<char32_t>(byteAt(text, i));
    }
    return text::nextCodePoint(text, next);
}

// The regex engine's \s: Unicode White_Space.
bool isPatternSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// What "." stops at without the dot-all flag.
bool isLineTerminator(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Skips \s*.
std::size_t skipPatternSpaces(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        std::size_t next = 0;
        if (!isPatternSpace(codePointAt(text, i, next)))
            break;
        i = next;
    }
    return i;
}

// Matches a lower-case ASCII word at `at` as the engine's case-insensitive literal does: letters in
// either case, and through case folding "ſ" (U+017F) for "s" and the ligatures "ﬅ" and "ﬆ"
// (U+FB05, U+FB06) for "st". No other character folds into our words. Returns the end or npos.
std::size_t matchWord(std::string_view text, std::size_t at, std::string_view word) {
    std::size_t i = at;
    for (std::size_t w = 0; w < word.size();) {
        if (i >= text.size())
            return npos;
        unsigned char c = byteAt(text, i);
        if (c < 0x80) {
            if (asciiLower(static_cast<char>(c)) != word[w])
                return npos;
            ++i;
            ++w;
        } else if (word[w] == 's' && c == 0xC5 && i + 1 < text.size() && byteAt(text, i + 1) == 0xBF) {
            i += 2;
            ++w;
        } else if (word.substr(w, 2) == "st" && c == 0xEF && i + 2 < text.size() && byteAt(text, i + 1) == 0xAC &&
                   (byteAt(text, i + 2) == 0x85 || byteAt(text, i + 2) == 0x86)) {
            i += 3;
            w += 2;
        } else {
            return npos;
        }
    }
    return i;
}

// A single-letter alternative is matched by simple case folding, which for these letters is ASCII.
std::size_t matchName(std::string_view text, std::size_t at, std::string_view name) {
    if (name.size() == 1)
        return at < text.size() && asciiLower(text[at]) == name[0] ? at + 1 : npos;
    return matchWord(text, at, name);
}

// First ASCII-case-insensitive occurrence of a needle that starts with a non-letter.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t hit = text.find(needle[0], from); hit != npos; hit = text.find(needle[0], hit + 1)) {
        if (text.size() - hit < needle.size())
            return npos;
        if (text::asciiCaseInsensitiveEquals(text.substr(hit, needle.size()), needle))
            return hit;
    }
    return npos;
}

// The first position at or after `from` that a search finds, remembered so a pass that asks again
// with a later start does not search the same stretch twice. Starts only move forward.
template <typename Search> class ForwardSearch {
public:
    explicit ForwardSearch(Search search) : m_search(search) {}
    std::size_t operator()(std::size_t from) {
        if (!m_searched || from < m_from || (m_found != npos && from > m_found)) {
            m_found = m_search(from);
            m_from = from;
            m_searched = true;
        }
        return m_found;
    }

private:
    Search m_search;
    bool m_searched = false;
    std::size_t m_from = 0;
    std::size_t m_found = npos;
};

// The output of a pass: unchanged stretches of the input and the replacements between them,
// written into the caller's buffer. Returns whether anything was replaced.
class Rewrite {
public:
    Rewrite(std::string_view input, std::string& out) : m_input(input), m_out(out) { m_out.clear(); }
    void replace(std::size_t begin, std::size_t end, std::string_view replacement) {
        if (!m_changed)
            m_out.reserve(m_input.size());
        m_out.append(m_input.substr(m_copied, begin - m_copied));
        m_out.append(replacement);
        m_copied = end;
        m_changed = true;
    }
    bool finish() {
        if (m_changed)
            m_out.append(m_input.substr(m_copied));
        return m_changed;
    }

private:
    std::string_view m_input;
    std::string& m_out;
    std::size_t m_copied = 0;
    bool m_changed = false;
};

// Passes run one after another; each writes into the buffer that the text before it is not in,
// so a long text lives in at most two buffers besides the input.
class PassChain {
public:
    explicit PassChain(std::string_view input) : m_text(input) {}
    std::string_view text() const { return m_text; }
    template <typename Pass> void run(Pass pass) {
        if (pass(m_text, m_spare)) {
            m_current.swap(m_spare);
            m_text = m_current;
        }
    }
    std::string take() {
        if (m_text.data() == m_current.data() && m_text.size() == m_current.size())
            return std::move(m_current);
        return std::string(m_text);
    }

private:
    std::string_view m_text;
    std::string m_current;
    std::string m_spare;
};

// "</" + name + ">" in the letter case folding allows, as the back-reference `</\1>` finds it.
std::size_t findClosingTag(std::string_view text, std::string_view name, std::size_t from, std::size_t& end) {
    for (std::size_t hit = text.find("</", from); hit != npos; hit = text.find("</", hit + 1)) {
        std::size_t after = matchWord(text, hit + 2, name);
        if (after != npos && after < text.size() && text[after] == '>') {
            end = after + 1;
            return hit;
        }
    }
    return npos;
}

// One remembered closing-tag search per element name.
class ClosingTags {
public:
    explicit ClosingTags(std::string_view text) : m_text(text) {}
    // The end of the first closing tag at or after `from`, or npos.
    std::size_t endOfFirst(std::size_t nameIndex, std::string_view name, std::size_t from) {
        Entry& entry = m_entries.at(nameIndex);
        if (!entry.searched || from < entry.from || (entry.found != npos && from > entry.found)) {
            entry.found = findClosingTag(m_text, name, from, entry.end);
            entry.from = from;
            entry.searched = true;
        }
        return entry.found == npos ? npos : entry.end;
    }

private:
    struct Entry {
        bool searched = false;
        std::size_t from = 0;
        std::size_t found = npos;
        std::size_t end = 0;
    };
    std::string_view m_text;
    std::array<Entry, 8> m_entries{};
};

// (?is)<!--\[if[^\]]*\]>.*?<!\[endif\]-->
bool removeConditionalComments(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    ForwardSearch bracket([&](std::size_t from) { return text.find(']', from); });
    ForwardSearch terminator([&](std::size_t from) { return findNoCase(text, "<![endif]-->", from); });
    for (std::size_t start = text.find("<!--[", 0); start != npos; start = text.find("<!--[", start + 1)) {
        std::size_t afterIf = start + 7;
        if (afterIf > text.size() || asciiLower(text[start + 5]) != 'i' || asciiLower(text[start + 6]) != 'f')
            continue;
        std::size_t close = bracket(afterIf);
        if (close == npos)
            break; // no later start finds a "]" either
        if (close + 1 >= text.size() || text[close + 1] != '>')
            continue;
        std::size_t end = terminator(close + 2);
        if (end == npos)
            break; // later starts need one even further on
        out.replace(start, end + 12, " ");
        start = end + 11;
    }
    return out.finish();
}

// (?is)<!--.*?-->
bool removeComments(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    for (std::size_t start = text.find("<!--"); start != npos; start = text.find("<!--", start)) {
        std::size_t end = text.find("-->", start + 4);
        if (end == npos)
            break;
        out.replace(start, end + 3, " ");
        start = end + 3;
    }
    return out.finish();
}

// (?is)<(head|title|script|style|noscript|xml)[^>]*>.*?</\1>
bool removeNonContentElements(std::string_view text, std::string& result) {
    static constexpr std::array<std::string_view, 6> names{"head", "title", "script", "style", "noscript", "xml"};
    Rewrite out(text, result);
    ClosingTags closing(text);
    ForwardSearch nextGreater([&](std::size_t from) { return text.find('>', from); });
    for (std::size_t start = text.find('<'); start != npos; start = text.find('<', start + 1)) {
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::size_t afterName = matchWord(text, start + 1, names[n]);
            if (afterName == npos)
                continue;
            std::size_t tagEnd = nextGreater(afterName);
            if (tagEnd == npos)
                return out.finish(); // no later start finds a ">" either
            std::size_t end = closing.endOfFirst(n, names[n], tagEnd + 1);
            if (end != npos) {
                out.replace(start, end, " ");
                start = end - 1;
            }
            break; // the names exclude each other
        }
    }
    return out.finish();
}

// display\s*:\s*none | max-height\s*:\s*0(?:px)?\s*; | visibility\s*:\s*hidden, starting at `at`.
bool hiddenDeclarationAt(std::string_view text, std::size_t at) {
    auto property = [&](std::string_view name, auto value) {
        std::size_t i = matchWord(text, at, name);
        if (i == npos)
            return false;
        i = skipPatternSpaces(text, i);
        if (i >= text.size() || text[i] != ':')
            return false;
        return value(skipPatternSpaces(text, i + 1));
    };
    auto word = [&](std::string_view expected) {
        return [&text, expected](std::size_t i) { return matchWord(text, i, expected) != npos; };
    };
    auto zeroHeight = [&](std::size_t i) {
        if (i >= text.size() || text[i] != '0')
            return false;
        ++i;
        auto semicolonAt = [&](std::size_t j) {
            j = skipPatternSpaces(text, j);
            return j < text.size() && text[j] == ';';
        };
        std::size_t afterUnit = matchWord(text, i, "px");
        return (afterUnit != npos && semicolonAt(afterUnit)) || semicolonAt(i);
    };
    return property("display", word("none")) || property("max-height", zeroHeight) ||
           property("visibility", word("hidden"));
}

bool quotedRunHidesBlock(std::string_view text, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        char c = asciiLower(text[i]);
        if ((c == 'd' || c == 'm' || c == 'v') && hiddenDeclarationAt(text, i))
            return true;
    }
    return false;
}

// (?is)<(div|span|p|td)[^>]*style\s*=\s*["'][^"']*(?:hidden declaration)[^"']*["'][^>]*>.*?</\1>
// The regex takes the last "style" in the tag first and backs off to earlier ones, whose quoted
// value may end the tag earlier; so candidates are tried from the last to the first. What follows
// one "style" does not depend on the tag it is in, so it is worked out once per occurrence.
bool removeHiddenBlocks(std::string_view text, std::string& result) {
    static constexpr std::array<std::string_view, 4> names{"div", "span", "p", "td"};
    std::vector<std::size_t> styles; // every "style" in the text, in order
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = byteAt(text, i);
        bool mayStart = c == 0xC5 || c == 0xEF || ((c == 's' || c == 'S') && i + 1 < text.size() && asciiLower(text[i + 1]) == 't');
        if (mayStart && matchWord(text, i, "style") != npos)
            styles.push_back(i);
    }
    constexpr std::size_t unknown = npos - 1;
    std::vector<std::size_t> tagEnds(styles.size(), unknown); // the ">" that ends a hiding tag, or npos
    auto tagEndAfterStyle = [&](std::size_t index) {
        if (tagEnds[index] != unknown)
            return tagEnds[index];
        std::size_t& result = tagEnds[index];
        result = npos;
        std::size_t i = skipPatternSpaces(text, matchWord(text, styles[index], "style"));
        if (i >= text.size() || text[i] != '=')
            return result;
        i = skipPatternSpaces(text, i + 1);
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return result;
        std::size_t quoteEnd = text.find_first_of("\"'", i + 1);
        if (quoteEnd != npos && quotedRunHidesBlock(text, i + 1, quoteEnd))
            result = text.find('>', quoteEnd + 1);
        return result;
    };

    Rewrite out(text, result);
    ClosingTags closing(text);
    ForwardSearch nextGreater([&](std::size_t from) { return text.find('>', from); });
    for (std::size_t start = text.find('<'); start != npos; start = text.find('<', start + 1)) {
        std::size_t n = 0;
        std::size_t afterName = npos;
        for (; n < names.size() && afterName == npos; ++n)
            afterName = matchName(text, start + 1, names[n]);
        if (afterName == npos)
            continue;
        --n;
        std::size_t firstGreater = std::min(nextGreater(afterName), text.size());
        auto first = std::lower_bound(styles.begin(), styles.end(), afterName);
        auto last = std::lower_bound(first, styles.end(), firstGreater);
        std::size_t end = npos;
        for (auto it = last; it != first && end == npos;) {
            --it;
            std::size_t tagEnd = tagEndAfterStyle(static_cast<std::size_t>(it - styles.begin()));
            if (tagEnd != npos)
                end = closing.endOfFirst(n, names[n], tagEnd + 1);
        }
        if (end != npos) {
            out.replace(start, end, " ");
            start = end - 1;
        }
    }
    return out.finish();
}

// (?i)<(br|p|div|li|tr)[^>]*>  ->  line feed
bool breakLinesAtBlockTags(std::string_view text, std::string& result) {
    static constexpr std::array<std::string_view, 5> names{"br", "p", "div", "li", "tr"};
    Rewrite out(text, result);
    for (std::size_t start = text.find('<'); start != npos; start = text.find('<', start + 1)) {
        bool named = std::any_of(names.begin(), names.end(),
                                 [&](std::string_view name) { return matchName(text, start + 1, name) != npos; });
        if (!named)
            continue;
        std::size_t end = text.find('>', start + 1);
        if (end == npos)
            break;
        out.replace(start, end + 1, "\n");
        start = end;
    }
    return out.finish();
}

// <[^>]+>  ->  nothing
bool removeTags(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    for (std::size_t start = text.find('<'); start != npos; start = text.find('<', start + 1)) {
        if (start + 1 < text.size() && text[start + 1] == '>')
            continue;
        std::size_t end = text.find('>', start + 1);
        if (end == npos)
            break;
        out.replace(start, end + 1, "");
        start = end;
    }
    return out.finish();
}

// &#(?:x([0-9a-fA-F]{1,6})|(\d{1,7}));  An entity with non-ASCII digits (which \d also takes)
// is not a number and stays as typed, the same as not matching it.
bool decodeNumericEntities(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    for (std::size_t start = text.find("&#"); start != npos; start = text.find("&#", start + 1)) {
        std::size_t i = start + 2;
        bool hex = i < text.size() && text[i] == 'x';
        std::size_t digitsBegin = hex ? i + 1 : i;
        std::size_t maxDigits = hex ? 6 : 7;
        std::size_t digitsEnd = digitsBegin;
        while (digitsEnd < text.size() && digitsEnd - digitsBegin < maxDigits &&
               (hex ? text::hexDigitValue(text[digitsEnd]) >= 0 : text::isAsciiDigit(text[digitsEnd])))
            ++digitsEnd;
        if (digitsEnd == digitsBegin || digitsEnd >= text.size() || text[digitsEnd] != ';')
            continue;
        std::uint32_t value = 0;
        std::from_chars(text.data() + digitsBegin, text.data() + digitsEnd, value, hex ? 16 : 10);
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            continue;
        std::string character;
        if (isSpaceCodePoint(value))
            character = " ";
        else if (!isRemovedCodePoint(value) && value != 0) // U+0000 never reaches stored text
            text::appendUtf8(character, static_cast<char32_t>(value));
        out.replace(start, digitsEnd + 1, character);
        start = digitsEnd;
    }
    return out.finish();
}

} // namespace

namespace {

// Replaces every occurrence of an ASCII needle that starts with "&", ignoring ASCII letter case.
bool replaceEntity(std::string_view text, std::string& result, std::string_view needle, std::string_view replacement) {
    Rewrite out(text, result);
    for (std::size_t hit = text.find('&'); hit != npos && text.size() - hit >= needle.size(); hit = text.find('&', hit + 1)) {
        if (text::asciiCaseInsensitiveEquals(text.substr(hit, needle.size()), needle)) {
            out.replace(hit, hit + needle.size(), replacement);
            hit += needle.size() - 1;
        }
    }
    return out.finish();
}

// The named entities after "&amp;" are replaced by text without "&", digits, letters or ";", so
// none of their passes can make an entity that was not there before it.
constexpr std::size_t firstEntityThatMakesNone = 5;

void decodeEntities(PassChain& chain) {
    if (chain.text().find('&') == npos)
        return;
    auto replace = [&](const NamedEntity& entry) {
        chain.run([&](std::string_view text, std::string& result) {
            return replaceEntity(text, result, entry.entity, entry.replacement);
        });
    };
    for (std::size_t i = 0; i < firstEntityThatMakesNone; ++i)
        replace(namedEntities[i]);
    // The later passes run only for the entities that are in the text at this point.
    std::array<bool, namedEntities.size()> present{};
    std::string_view text = chain.text();
    for (std::size_t hit = text.find('&'); hit != npos && hit + 1 < text.size(); hit = text.find('&', hit + 1)) {
        for (std::size_t i = firstEntityThatMakesNone; i < namedEntities.size(); ++i) {
            std::string_view entity = namedEntities[i].entity;
            if (asciiLower(text[hit + 1]) == entity[1] && text.size() - hit >= entity.size() &&
                text::asciiCaseInsensitiveEquals(text.substr(hit, entity.size()), entity))
                present[i] = true;
        }
    }
    for (std::size_t i = firstEntityThatMakesNone; i < namedEntities.size(); ++i)
        if (present[i])
            replace(namedEntities[i]);
    if (chain.text().find("&#") != npos)
        chain.run(decodeNumericEntities);
}

} // namespace

std::string decodeHTMLEntities(std::string_view input) {
    PassChain chain(input);
    decodeEntities(chain);
    return chain.take();
}

std::string stripHTML(std::string_view html) {
    // Each pass runs only when the text holds what it needs to match; the result is the same.
    PassChain chain(html);
    if (chain.text().find("<!--") != npos) {
        chain.run(removeConditionalComments);
        chain.run(removeComments);
    }
    if (containsAnyCaseInsensitive(chain.text(), {"<head", "<title", "<script", "<style", "<noscript", "<xml"}))
        chain.run(removeNonContentElements);
    if (containsAnyCaseInsensitive(chain.text(), {"style"}))
        chain.run(removeHiddenBlocks);
    if (chain.text().find('<') != npos) {
        chain.run(breakLinesAtBlockTags);
        chain.run(removeTags);
    }
    decodeEntities(chain);
    return chain.take();
}

namespace {

// (?i)\[if\s+[^\]]*\]>.*?<!\[endif\]   (without dot-all: within one line)
bool removeConditionalRemnants(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    ForwardSearch bracket([&](std::size_t from) { return text.find(']', from); });
    ForwardSearch terminator([&](std::size_t from) { return findNoCase(text, "<![endif]", from); });
    ForwardSearch lineEnd([&](std::size_t from) {
        for (std::size_t i = from; i < text.size();) {
            std::size_t next = 0;
            if (isLineTerminator(codePointAt(text, i, next)))
                return i;
            i = next;
        }
        return npos;
    });
    for (std::size_t start = text.find('['); start != npos; start = text.find('[', start + 1)) {
        std::size_t afterIf = start + 3;
        if (afterIf >= text.size() || asciiLower(text[start + 1]) != 'i' || asciiLower(text[start + 2]) != 'f')
            continue;
        std::size_t next = 0;
        if (!isPatternSpace(codePointAt(text, afterIf, next)))
            continue;
        std::size_t close = bracket(next);
        if (close == npos)
            break;
        if (close + 1 >= text.size() || text[close + 1] != '>')
            continue;
        std::size_t end = terminator(close + 2);
        if (end == npos)
            break;
        std::size_t lineBreak = lineEnd(close + 2);
        if (lineBreak < end)
            continue;
        out.replace(start, end + 9, " ");
        start = end + 8;
    }
    return out.finish();
}

// [\u034F\u00AD\uFEFF\u200B-\u200F\u2060-\u2064]+  ->  nothing
std::size_t invisibleCharacterLength(std::string_view text, std::size_t i) {
    unsigned char c = byteAt(text, i);
    std::size_t left = text.size() - i;
    if ((c == 0xC2 || c == 0xCD) && left >= 2)
        return (c == 0xC2 ? byteAt(text, i + 1) == 0xAD : byteAt(text, i + 1) == 0x8F) ? 2 : 0;
    if (c == 0xE2 && left >= 3) {
        unsigned char b = byteAt(text, i + 1), d = byteAt(text, i + 2);
        return (b == 0x80 && d >= 0x8B && d <= 0x8F) || (b == 0x81 && d >= 0xA0 && d <= 0xA4) ? 3 : 0;
    }
    if (c == 0xEF && left >= 3)
        return byteAt(text, i + 1) == 0xBB && byteAt(text, i + 2) == 0xBF ? 3 : 0;
    return 0;
}

bool removeInvisibleCharacters(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (byteAt(text, i) < 0xC2)
            continue;
        if (std::size_t length = invisibleCharacterLength(text, i)) {
            out.replace(i, i + length, "");
            i += length - 1;
        }
    }
    return out.finish();
}

// [\(\[<]*https?://[^\s\)\]>]{36,}[\)\]>]*  ->  a space
bool removeLongLinks(std::string_view text, std::string& result) {
    auto isOpening = [](char c) { return c == '(' || c == '[' || c == '<'; };
    auto isClosing = [](char c) { return c == ')' || c == ']' || c == '>'; };
    Rewrite out(text, result);
    std::size_t previousEnd = 0;
    for (std::size_t h = text.find("http"); h != npos; h = text.find("http", h + 1)) {
        std::size_t i = h + 4;
        if (i < text.size() && text[i] == 's')
            ++i;
        if (text.substr(i, 3) != "://")
            continue;
        i += 3;
        std::size_t count = 0;
        while (i < text.size()) {
            std::size_t next = 0;
            char32_t c = codePointAt(text, i, next);
            if (isPatternSpace(c) || (c < 0x80 && isClosing(static_cast<char>(c))))
                break;
            ++count;
            i = next;
        }
        if (count < 36)
            continue;
        while (i < text.size() && isClosing(text[i]))
            ++i;
        std::size_t start = h;
        while (start > previousEnd && isOpening(text[start - 1]))
            --start;
        out.replace(start, i, " ");
        previousEnd = i;
        h = i - 1;
    }
    return out.finish();
}

// \s+  ->  one space
bool collapseWhiteSpace(std::string_view text, std::string& result) {
    Rewrite out(text, result);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = 0;
        if (!isPatternSpace(codePointAt(text, i, next))) {
            i = next;
            continue;
        }
        std::size_t end = next;
        while (end < text.size()) {
            std::size_t after = 0;
            if (!isPatternSpace(codePointAt(text, end, after)))
                break;
            end = after;
        }
        if (end - i != 1 || text[i] != ' ')
            out.replace(i, end, " ");
        i = end;
    }
    return out.finish();
}

// Steps 2 to 6 of the preview (remnants, entities, invisible characters, long links, white space).
std::string cleanedPreviewText(std::string_view input) {
    PassChain chain(input);
    if (chain.text().find("[if ") != npos && chain.text().find("[endif]") != npos)
        chain.run(removeConditionalRemnants);
    decodeEntities(chain);
    chain.run(removeInvisibleCharacters);
    if (containsAnyCaseInsensitive(chain.text(), {"http"}))
        chain.run(removeLongLinks);
    chain.run(collapseWhiteSpace);
    return text::trimmed(chain.text());
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAsciiWordCharacter(char c) { return text::isAsciiAlphanumeric(c) || c == '_'; }

// (?i)</?(?:div|span|p|br|table|tr|td|style|head|html|body|a|img)\b somewhere in the text. The
// word boundary after a name is decided here when the next character is ASCII; before any other
// the regex itself decides on just that tag start.
bool containsHTMLTag(std::string_view text) {
    static constexpr std::array<std::string_view, 13> names{"div", "span", "p",    "br",   "table", "tr", "td",
                                                            "style", "head", "html", "body", "a",     "img"};
    static const Regex htmlTag(R"((?i)</?(?:div|span|p|br|table|tr|td|style|head|html|body|a|img)\b)",
                               RegexOptions{.timeLimit = htmlPatternTimeLimit});
    for (std::size_t start = text.find('<'); start != npos; start = text.find('<', start + 1)) {
        std::size_t at = start + 1 < text.size() && text[start + 1] == '/' ? start + 2 : start + 1;
        for (std::string_view name : names) {
            std::size_t end = matchName(text, at, name);
            if (end == npos)
                continue;
            if (end == text.size() || (byteAt(text, end) < 0x80 && !isAsciiWordCharacter(text[end])))
                return true;
            if (byteAt(text, end) >= 0x80) {
                std::size_t next = end;
                text::nextCodePoint(text, next);
                if (htmlTag.matches(text.substr(start, next - start)))
                    return true;
            }
        }
    }
    return false;
}

// The first maxLength characters and "…" when the text is longer; nothing when it is not.
std::optional<std::string> cutIfLonger(const std::string& text, std::size_t maxLength) {
    if (text::isValidUtf8(text)) {
        // The prefix is a part of the text itself, shorter exactly when there is more.
        std::string prefix = text::graphemePrefix(text, maxLength);
        if (prefix.size() < text.size())
            return prefix + "\u2026";
        return std::nullopt;
    }
    if (text::graphemeCount(text) > maxLength)
        return text::graphemePrefix(text, maxLength) + "\u2026";
    return std::nullopt;
}

} // namespace

std::string makeSnippet(std::string_view input, std::size_t maxLength) {
    std::string stripped;
    if (input.find("<!--") != npos || input.find("<![") != npos || containsHTMLTag(input)) {
        stripped = stripHTML(input);
        input = stripped;
    }

    // A preview needs only the start of a long text. Without remnant markers every cleaning step
    // stays within a run of non-space characters, so cleaning a prefix that ends before an ASCII
    // space gives the same first characters as cleaning the whole text.
    bool hasRemnants = input.find("[if ") != npos && input.find("[endif]") != npos;
    if (!hasRemnants) {
        for (std::size_t budget = maxLength * 8 + 256; budget < input.size(); budget *= 4) {
            auto cut = std::find_if(input.begin() + static_cast<std::ptrdiff_t>(budget), input.end(), isAsciiSpace);
            if (cut == input.end())
                break;
            std::string cleaned = cleanedPreviewText(input.substr(0, static_cast<std::size_t>(cut - input.begin())));
            if (auto preview = cutIfLonger(cleaned, maxLength))
                return *preview;
        }
    }
    std::string cleaned = cleanedPreviewText(input);
    return cutIfLonger(cleaned, maxLength).value_or(cleaned);
}

} // namespace tessary::MIMEParser
