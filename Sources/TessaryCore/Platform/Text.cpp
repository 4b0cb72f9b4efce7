// Unicode text helpers over ICU. Break iterators and collators are not safe to share between
// threads, so each thread keeps its own instance.
#include "Platform/Text.h"

#include "Platform/IcuSupport.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace tessary::text {

using icu_support::toUnicode;
using icu_support::toUtf8;

// Decodes, trims, folds, compares, cuts and splits UTF-8 strings. Work that depends on Unicode
// rules goes through ICU, often on a UTF-16 copy, while the ASCII helpers look at bytes alone.
// Stepping forward or back moves the caller's index over one character or malformed sequence and
// yields U+FFFD for the latter, so loops over bad input still end; the index must have a byte to
// read in that direction. A thread's break iterator remembers its last text, so each use sets the
// text first, and a grapheme visitor must not start another grapheme walk.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    UChar32 c;
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

namespace {

// The index is the end of the character to read and must be above 0; afterwards it is that
// character's start.
char32_t previousCodePoint(std::string_view text, std::size_t& i) {
    UChar32 c;
    int32_t index = static_cast<int32_t>(i);
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool isSpaceOrTab(char32_t c) {
    // Tab is a control character to Unicode, so the category test alone would miss it. The
    // category includes the no-break space but no line breaks.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Moves in from both ends by whole code points, committing an index only after its character
// passed the predicate, so the cut cannot fall inside a character. With the predicates used here
// malformed bytes stop the trimming, as U+FFFD is not a space.
template <typename Predicate> std::string trimmedBy(std::string_view text, Predicate isTrimmed) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isTrimmed(nextCodePoint(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    // Bounded by begin, not 0, so text made up entirely of trimmed characters gives an empty
    // string.
    while (end > begin) {
        std::size_t previous = end;
        if (!isTrimmed(previousCodePoint(text, previous)))
            break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

icu::BreakIterator& graphemeIterator() {
    // If the creation throws, the variable stays uninitialised and the thread's next call tries
    // again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("ICU character break iterator unavailable");
        return made;
    }();
    return *iterator;
}

icu::Collator& rootCollator() {
    // The root locale keeps the sort order independent of the user's language settings.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            throw std::runtime_error("ICU root collator unavailable");
        return made;
    }();
    return *collator;
}

// Case-folded, then composed: "e" + U+0301 and "é" compare equal, and a base letter alone does not
// match inside a letter that carries a combining mark.
icu::UnicodeString foldedComposed(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status) && nfc) {
        // Composing comes after folding because folding can take a letter apart: U+01F0 folds to
        // "j" plus U+030C, which this step joins again.
        icu::UnicodeString composed = nfc->normalize(s, status);
        if (U_SUCCESS(status))
            return composed;
    }
    // Without a normalizer the text is folded but not composed, so matching still works for text
    // already written in the same form.
    return s;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // These line breaks and tabs are control characters in Unicode, which the category switch
    // below would not accept.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

std::string trimmed(std::string_view text) {
    return trimmedBy(text, isWhitespaceOrNewline);
}
std::string fullyTrimmed(std::string_view text) {
    return trimmedBy(text, isWhitespaceOrNewline);
}
// Line breaks stay, unlike in the two trims above.
std::string spaceTrimmed(std::string_view text) {
    return trimmedBy(text, isSpaceOrTab);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    // The root locale makes "I" become "i" even where the user's language, such as Turkish, has
    // other rules.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    // The result can be longer than the input: "ß" becomes "SS".
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

// For comparing rather than showing: "Straße" and "STRASSE" both give "strasse". The result is not
// composed, so two spellings of "é" can still differ here.
std::string caseFolded(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(s);
}

// An empty needle is never found, unlike with std::string_view::find. The folding follows no
// particular locale.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return false;
    icu::UnicodeString h = foldedComposed(haystack);
    icu::UnicodeString n = foldedComposed(needle);
    if (n.isEmpty())
        return false;
    return h.indexOf(n) >= 0;
}

bool caseInsensitiveEquals(std::string_view a, std::string_view b) {
    return foldedComposed(a) == foldedComposed(b);
}

namespace {

// Breaks of valid UTF-8 text read in place (no UTF-16 copy): calls `visit` with the byte offset of
// each break after the start until it returns false.
template <typename Visit> void forEachGraphemeBreak(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // If this fails, the error in status makes setText do nothing and the visitor is not called at
    // all.
    UText* utf8 = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator& it = graphemeIterator();
    it.setText(utf8, status);
    if (U_SUCCESS(status)) {
        it.first();
        // The visit is part of the loop condition, after the DONE test, so DONE is never passed on
        // as an offset and a false result stops the walk before the next step.
        for (int32_t next = it.next(); next != icu::BreakIterator::DONE && visit(static_cast<std::size_t>(next)); next = it.next()) {
        }
    }
    utext_close(utf8);
}

} // namespace

// Each cluster ends in one break, so counting breaks counts clusters: "e" + U+0301 + "x" has
// breaks at bytes 3 and 4, which makes 2.
std::size_t graphemeCount(std::string_view text) {
    if (text.empty())
        return 0;
    if (isValidUtf8(text)) {
        std::size_t count = 0;
        forEachGraphemeBreak(text, [&](std::size_t) { return ++count, true; });
        return count;
    }
    // The in-place walk requires valid UTF-8, so malformed text is counted on a UTF-16 copy.
    icu::UnicodeString s = toUnicode(text);
    icu::BreakIterator& it = graphemeIterator();
    it.setText(s);
    std::size_t count = 0;
    it.first();
    while (it.next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    if (isValidUtf8(text)) {
        // Stays at the full length when the text has fewer clusters than asked for.
        std::size_t end = text.size();
        std::size_t seen = 0;
        forEachGraphemeBreak(text, [&](std::size_t offset) {
            // For "e" + U+0301 + "x" and a count of 1, the first break already brings seen to 1,
            // so end becomes 3 and the accent stays with its letter.
            if (++seen < count)
                return true;
            end = offset;
            return false;
        });
        return std::string(text.substr(0, end));
    }
    // Malformed text is cut in UTF-16 and encoded again, so the result need not be a byte-for-byte
    // prefix of the input.
    icu::UnicodeString s = toUnicode(text);
    icu::BreakIterator& it = graphemeIterator();
    it.setText(s);
    it.first();
    int32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int32_t next = it.next();
        if (next == icu::BreakIterator::DONE)
            return toUtf8(s);
        end = next;
    }
    return toUtf8(s.tempSubString(0, end));
}

// Returns -1, 0 or 1. Zero means the collator sees no difference, which can be true of strings
// with different bytes, so it is no test for identical text.
int collationCompare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        rootCollator().compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // Falls back to byte order, so a caller that sorts still gets a definite answer.
    if (U_FAILURE(status))
        return a < b ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

std::string nfcNormalized(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer the result is valid UTF-8 but may not be composed.
    if (U_FAILURE(status) || !nfc)
        return sanitizedUtf8(text);
    icu::UnicodeString normalized = nfc->normalize(toUnicode(text), status);
    if (U_FAILURE(status))
        return sanitizedUtf8(text);
    return toUtf8(normalized);
}

std::u16string toUtf16(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string fromUtf16(std::u16string_view text) {
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    return toUtf8(s);
}

// Counts without making a UTF-16 copy: code points above 0xFFFF need a surrogate pair, so "a😀" is
// 3. A malformed sequence counts as one unit, the same as its U+FFFD.
std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size();)
        length += nextCodePoint(text, i) > 0xFFFF ? 2 : 1;
    return length;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time.
        std::uint64_t word = 0;
        // The mask picks the top bit of each byte, which is clear in ASCII. The memcpy is there
        // because the position may not be aligned for a 64-bit read.
        while (i + 8 <= bytes.size() && (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ULL) == 0))
            i += 8;
        // Steps over ASCII that the word test could not take, either because fewer than eight
        // bytes remain or because a later byte in the word is not ASCII.
        if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        // The word loop can stop exactly at the end, as with 16 ASCII bytes, and U8_NEXT must not
        // read there.
        if (i >= bytes.size())
            break;
        UChar32 c;
        int32_t index = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), index, static_cast<int32_t>(bytes.size()), c);
        // U8_NEXT gives a negative value for truncated and overlong sequences and for encoded
        // surrogates, so these all make the text invalid.
        if (c < 0)
            return false;
        i = static_cast<std::size_t>(index);
    }
    return true;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes)
        appendUtf8(out, static_cast<unsigned char>(b));
    return out;
}

std::string sanitizedUtf8(std::string_view bytes) {
    // Valid text comes back byte for byte; otherwise each malformed sequence is replaced by
    // U+FFFD.
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();)
        appendUtf8(out, nextCodePoint(bytes, i));
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past the Unicode range have no UTF-8 form; replacing them keeps the
    // appended bytes valid.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte holds the high bits and each following byte six more: U+00E9 gives 0xC0 |
        // 3 = C3 and 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 gives F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Bytes outside A to Z are left alone, so multi-byte characters survive and the length stays the
// same.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

bool asciiCaseInsensitiveEquals(std::string_view a, std::string_view b) {
    // ASCII case changes never alter the length, so different sizes settle the answer.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

bool asciiCaseInsensitiveStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiCaseInsensitiveEquals(text.substr(0, prefix.size()), prefix);
}

// Returns the byte offset of the first match at or after from, or npos. An empty needle is found
// at from itself, up to and including the end of the text.
std::size_t asciiCaseInsensitiveFind(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.size() > text.size())
        return std::string_view::npos;
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    // Candidates are the places of the first character in either case; the rest is compared there.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    char first = lower(needle.front());
    bool letter = first >= 'a' && first <= 'z';
    // The last place where the needle still fits; the size test above keeps this subtraction from
    // wrapping.
    std::size_t last = text.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        if (!letter) {
            // A first character without case can be looked up directly. For "-b" in "a-B", last is
            // 1 and the jump goes from 0 to 1, where the full comparison succeeds.
            i = text.find(first, i);
            if (i == std::string_view::npos || i > last)
                return std::string_view::npos;
        } else if (lower(text[i]) != first) {
            continue;
        }
        if (asciiCaseInsensitiveEquals(text.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

std::vector<std::string> splitAtAsciiWhitespace(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isAsciiWhitespace(text[pos]))
            ++pos;
        std::size_t start = pos;
        while (pos < text.size() && !isAsciiWhitespace(text[pos]))
            ++pos;
        // Whitespace at the end leaves start at the end of the text; without this test it would
        // add an empty piece.
        if (pos > start)
            pieces.emplace_back(text.substr(start, pos - start));
    }
    return pieces;
}

// The set is compared byte by byte, so it should hold ASCII only: the bytes of a longer character
// would also be removed from other characters that contain them.
std::string removingCharacters(std::string_view text, std::string_view set) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (set.find(c) == std::string_view::npos)
            out += c;
    return out;
}

// Escapes backslashes and double quotes and nothing else, so a line break inside the text is
// passed through as it is.
std::string backslashQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string trimming(std::string_view text, std::string_view set) {
    const auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos)
        return {};
    // Needs no npos test, because the search above already found a character to keep.
    const auto last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

// Any other character gives -1, which callers must test for before using the value as a digit.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An empty list gives false, while an empty needle is found in any text.
bool containsAny(std::string_view text, std::span<const std::string_view> needles) {
    for (std::string_view needle : needles) {
        if (text.find(needle) != std::string_view::npos)
            return true;
    }
    return false;
}

// The pieces are views into the caller's text and must not outlive it. There is one piece more
// than there are separators: "a,,b," gives "a", "", "b", "", and empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

std::vector<std::string> physicalLines(std::string_view text) {
    // The pair "\r\n" has to go first, or it would turn into two line breaks. The result needs a
    // name because the views from split point into it.
    const std::string normalised = replacingAll(replacingAll(text, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> lines;
    for (std::string_view line : split(normalised, '\n'))
        lines.emplace_back(line);
    return lines;
}

std::vector<std::string> unfoldedLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string& line : physicalLines(text)) {
        // A line that starts with a space or tab continues the one before and loses just that one
        // character: "ab", " cd", "  e" become "abcd e". An indented first line has nothing to
        // join and is kept as it is.
        if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t'))
            lines.back().append(line, 1);
        else
            lines.push_back(std::move(line));
    }
    return lines;
}

// Works from left to right and does not search inserted text again, so "aa" to "b" turns "aaa"
// into "ba".
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty from would match at the same place forever.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

std::string pathExtension(std::string_view fileName) {
    // Ignores slashes at the end, so "dir/a.gz/" still gives "gz".
    while (fileName.size() > 1 && fileName.back() == '/')
        fileName.remove_suffix(1);
    // Dots in directory names must not count: "v1.2/readme" has no extension.
    if (auto slash = fileName.rfind('/'); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    auto dot = fileName.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // The last dot decides, so "a.tar.gz" gives "gz", and a name that ends in a dot gives an empty
    // string.
    return std::string(fileName.substr(dot + 1));
}

} // namespace tessary::text
