// Unicode text helpers over ICU: trimming sets, case mapping, graphemes, collation, normalisation.
// Everything takes and returns UTF-8; invalid UTF-8 sequences are treated as U+FFFD.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::text {

// White space and newlines: categories Zs, Zl, Zp, U+0009...U+000D and U+0085 (U+3000 included).
bool isWhitespaceOrNewline(char32_t c);

// Removes white space and newlines from both ends, nothing inside.
std::string trimmed(std::string_view text);
// Same character set as trimmed(): Zs, Zl, Zp, U+0009...U+000D, U+0085.
std::string fullyTrimmed(std::string_view text);
// Removes only category Zs and U+0009 from both ends.
std::string spaceTrimmed(std::string_view text);

// Locale-independent full case mapping (ß upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Unicode default case folding.
std::string caseFolded(std::string_view text);
// Case-insensitive containment; an empty needle is never contained.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);
// Case-insensitive, diacritic-sensitive equality (folded comparison).
bool caseInsensitiveEquals(std::string_view a, std::string_view b);

// Extended grapheme clusters.
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);

// Collation order for sorting names shown to users (<0, 0, >0). Root locale, case-insensitive first.
int collationCompare(std::string_view a, std::string_view b);

std::string nfcNormalized(std::string_view text);

// UTF-8 <-> UTF-16. Invalid input bytes become U+FFFD.
std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);
// Length in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

bool isValidUtf8(std::string_view bytes);
// Interprets every byte as ISO-8859-1.
std::string latin1ToUtf8(std::string_view bytes);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitizedUtf8(std::string_view bytes);
// The code point at byte `i`, moving `i` past it; an invalid sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i);
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t c);

// ASCII-only helpers for protocol tokens (never for user text).
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAsciiAlphanumeric(char c) { return isAsciiDigit(c) || isAsciiLetter(c); }
// Space, tab, CR, LF, vertical tab and form feed.
inline bool isAsciiWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The runs between ASCII white space, empty ones dropped: atoms of a protocol line.
std::vector<std::string> splitAtAsciiWhitespace(std::string_view text);
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);
bool asciiCaseInsensitiveEquals(std::string_view a, std::string_view b);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool asciiCaseInsensitiveStartsWith(std::string_view text, std::string_view prefix);
// The first position at or after `from` where `needle` stands, ignoring ASCII letter case; npos
// when there is none.
std::size_t asciiCaseInsensitiveFind(std::string_view text, std::string_view needle, std::size_t from = 0);
// `text` without any of the bytes in `set`.
std::string removingCharacters(std::string_view text, std::string_view set);
// The text in double quotes with "\" and DQUOTE escaped by a backslash (RFC 5322 quoted-string).
std::string backslashQuoted(std::string_view text);
// Removes the bytes in `set` (ASCII characters) from both ends.
std::string trimming(std::string_view text, std::string_view set);
// The value of an ASCII hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(char c);

// True when one of `needles` stands in `text` (bytes as they are, no case mapping).
bool containsAny(std::string_view text, std::span<const std::string_view> needles);
inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    return containsAny(text, std::span<const std::string_view>(needles.begin(), needles.size()));
}

// The pieces between separators, empty ones kept ("a\n\nb\n" gives "a", "", "b", ""); views into
// `text`.
std::vector<std::string_view> split(std::string_view text, char separator);
// The pieces with `separator` between them.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator);
// The lines of `text`: CR LF, a lone CR and LF each end one.
std::vector<std::string> physicalLines(std::string_view text);
// The lines of `text` with content-line folding undone (iCalendar, vCard): a line starting with a
// space or tab continues the one before it, without that first character.
std::vector<std::string> unfoldedLines(std::string_view text);
// Every occurrence of `from` replaced by `to`, left to right, never re-reading what was written.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

// The extension of a file name, without the dot ("" when none); "archive.tar.gz" gives "gz".
std::string pathExtension(std::string_view fileName);

} // namespace tessary::text
