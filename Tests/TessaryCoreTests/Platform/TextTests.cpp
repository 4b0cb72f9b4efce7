/*
 * Covers the text helpers, which fall into two groups. Some know Unicode: trimming, case mapping,
 * grapheme clusters, collation and normalisation. Others look at ASCII alone and pass the
 * remaining bytes through, which suits protocol words and file names. Much of the checking
 * concerns the edges: empty input, invalid UTF-8, and separators at the start or end.
 */
#include "Platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace tessary::text;

namespace {

// One row serves three functions. The two expected results differ when a newline character stands
// at an end, since spaceTrimmed stops there.
struct TrimCase {
    const char* situation;
    std::string input;
    std::string trimmed;      // trimmed() and fullyTrimmed()
    std::string spaceTrimmed; // spaceTrimmed()
};

// spaceTrimmed removes tabs and Unicode space separators but not line breaks, to which vertical
// tab, U+0085, U+2028 and U+2029 belong. For "\t\vx\t" it takes the tabs and stops at the vertical
// tab, leaving "\vx".
const std::vector<TrimCase> trimCases = {
    {"plain ASCII spaces", "  Anna Li  ", "Anna Li", "Anna Li"},
    {"ideographic space U+3000 at both ends", "\u3000王小明\u3000", "王小明", "王小明"},
    {"NEL U+0085 is a newline, not a space", "\u0085Bob\u0085", "Bob", "\u0085Bob\u0085"},
    {"line feed and carriage return", "\r\nline\n", "line", "\r\nline\n"},
    {"tab and vertical tab", "\t\vx\t", "x", "\vx"},
    {"no-break space U+00A0 is Zs", "\u00A0name\u00A0", "name", "name"},
    {"line separator U+2028 and paragraph separator U+2029", "\u2028a\u2029", "a", "\u2028a\u2029"},
    {"a name of Zs characters only trims to nothing", "\u3000\u00A0\u2003 ", "", ""},
    {"inside white space is kept", " a \u3000 b ", "a \u3000 b", "a \u3000 b"},
    {"zero-width space U+200B is not white space", "\u200Bx\u200B", "\u200Bx\u200B", "\u200Bx\u200B"},
    {"empty text", "", "", ""},
    {"combining mark after a space stays", "e\u0301 ", "e\u0301", "e\u0301"},
};

} // namespace

TEST(Text, TrimmingSets) {
    for (const auto& c : trimCases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(trimmed(c.input), c.trimmed);
        EXPECT_EQ(fullyTrimmed(c.input), c.trimmed);
        EXPECT_EQ(spaceTrimmed(c.input), c.spaceTrimmed);
    }
}

TEST(Text, WhitespaceCharacterSet) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
    // U+200B, U+180E and U+FEFF are invisible but not white space by Unicode's definition, and
    // neither is the control character U+001F.
    for (char32_t c : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0000', U'\u001F'})
        EXPECT_FALSE(isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
}

// A stray byte is not white space, so trimming stops at it. It is also kept as it is and not
// replaced by U+FFFD.
TEST(Text, TrimmingKeepsInvalidBytesInside) {
    EXPECT_EQ(trimmed(" a\xFF b "), "a\xFF b");
    EXPECT_EQ(trimmed("\xFF "), "\xFF");
}

TEST(Text, CaseMappingIsFullAndLocaleIndependent) {
    // Folding is a separate column because it is not the same as lower case: ß folds to ss, and
    // the final sigma ς folds to σ.
    struct Case {
        const char* situation;
        std::string input, lower, upper, folded;
    };
    // Mapping can change the length: İ takes two bytes, its lower case i plus U+0307 three.
    // Offsets found in a mapped string therefore do not fit the original.
    const std::vector<Case> cases = {
        {"sharp s upper-cases to SS", "Straße", "straße", "STRASSE", "strasse"},
        {"dotted capital I keeps its dot as a combining mark", "İstanbul", "i\u0307stanbul", "İSTANBUL",
         "i\u0307stanbul"},
        {"dotless i is not Turkish-mapped for i", "istanbul", "istanbul", "ISTANBUL", "istanbul"},
        {"ligature fi expands", "ﬁle", "ﬁle", "FILE", "file"},
        {"final sigma in lower case", "ΟΔΟΣ", "οδος", "ΟΔΟΣ", "οδοσ"},
        {"CJK has no case", "王小明", "王小明", "王小明", "王小明"},
        {"combining marks survive", "E\u0301COLE", "e\u0301cole", "E\u0301COLE", "e\u0301cole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(lowercased(c.input), c.lower);
        EXPECT_EQ(uppercased(c.input), c.upper);
        EXPECT_EQ(caseFolded(c.input), c.folded);
    }
}

TEST(Text, CaseInsensitiveContainment) {
    EXPECT_TRUE(localizedCaseInsensitiveContains("Invoice from ACME", "acme"));
    // Both sides are folded before the search, so "straße" becomes "strasse" and is found in
    // "strasse 5".
    EXPECT_TRUE(localizedCaseInsensitiveContains("STRASSE 5", "straße"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Grüße", "GRÜSSE"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("会议纪要", "纪要"));
    // An empty needle is not contained in anything, not even in empty text, unlike with
    // std::string::find.
    EXPECT_FALSE(localizedCaseInsensitiveContains("Invoice", ""));
    EXPECT_FALSE(localizedCaseInsensitiveContains("", ""));
    EXPECT_FALSE(localizedCaseInsensitiveContains("cafe", "café")); // diacritics count
    EXPECT_FALSE(localizedCaseInsensitiveContains("ab", "abc"));
    // Composed and decomposed accents are the same text; a bare base letter is not the accented one.
    EXPECT_TRUE(localizedCaseInsensitiveContains("Cafe\u0301 Paris", "CAFÉ"));
    // Here the accent is composed in the text and decomposed in the needle, the reverse of the
    // check above.
    EXPECT_TRUE(localizedCaseInsensitiveContains("Café", "cafe\u0301"));
    EXPECT_FALSE(localizedCaseInsensitiveContains("Cafe\u0301", "cafe "));
    // The bytes do begin with a plain e, but together with the combining accent they form another
    // letter.
    EXPECT_FALSE(localizedCaseInsensitiveContains("e\u0301", "e"));

    EXPECT_TRUE(caseInsensitiveEquals("Work", "wORK"));
    // Equality folds as well, so Maße and MASSE are equal, while a missing accent still makes a
    // difference.
    EXPECT_TRUE(caseInsensitiveEquals("MASSE", "Maße"));
    EXPECT_FALSE(caseInsensitiveEquals("resume", "résumé"));
    EXPECT_TRUE(caseInsensitiveEquals("RE\u0301SUME\u0301", "résumé"));
}

TEST(Text, GraphemeClusters) {
    struct Case {
        const char* situation;
        std::string input;
        std::size_t count;
        std::string firstTwo;
    };
    // Regional indicators pair up, so six of them make three flags. The family of four people and
    // its joiners count as one cluster, which with the toned thumb and the exclamation mark gives
    // 3.
    const std::vector<Case> cases = {
        {"ASCII", "abc", 3, "ab"},
        {"combining acute accent joins its base", "e\u0301e\u0301x", 3, "e\u0301e\u0301"},
        {"two regional-indicator flags", "🇩🇪🇯🇵🇺🇸", 3, "🇩🇪🇯🇵"},
        {"ZWJ family is one cluster", "👨‍👩‍👧‍👦👍🏽!", 3,
         "👨‍👩‍👧‍👦👍🏽"},
        {"skin tone modifier stays with its emoji", "👍🏽a", 2, "👍🏽a"},
        {"CRLF is one cluster", "\r\nx", 2, "\r\nx"},
        {"Hangul jamo compose one syllable", "\u1100\u1161\u11A8가", 2, "\u1100\u1161\u11A8가"},
        {"empty", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(graphemeCount(c.input), c.count);
        EXPECT_EQ(graphemePrefix(c.input, 2), c.firstTwo);
    }
    // A prefix of zero clusters is empty, and asking for more than there are returns the whole
    // text.
    EXPECT_EQ(graphemePrefix("abc", 0), "");
    EXPECT_EQ(graphemePrefix("ab", 10), "ab");
}

TEST(Text, CollationSortsNamesAsPeopleExpect) {
    std::vector<std::string> names = {"zoe", "Émile", "adam", "Zack", "Adam", "émile", "Bob"};
    // Comparing with < 0 makes equal names report false both ways, as std::sort requires of its
    // ordering.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return collationCompare(a, b) < 0; });
    // Letters decide first, then accents and case, with the small letter ahead of the capital.
    // Sorting by bytes would put both capitals A and B before "adam" and the accented names at the
    // very end.
    const std::vector<std::string> expected = {"adam", "Adam", "Bob", "émile", "Émile", "Zack", "zoe"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(collationCompare("same", "same"), 0);
    // In byte order this would be the other way round, because B is 66 and a is 97.
    EXPECT_LT(collationCompare("a", "B"), 0);
    EXPECT_GT(collationCompare("b", "A"), 0);
}

TEST(Text, NfcNormalisation) {
    EXPECT_EQ(nfcNormalized("e\u0301"), "é");
    // Two Hangul jamo compose into one syllable, just as a letter and its accent do.
    EXPECT_EQ(nfcNormalized("\u1100\u1161"), "가");
    EXPECT_EQ(nfcNormalized("Å"), "Å");                   // U+212B ANGSTROM SIGN becomes U+00C5
    EXPECT_EQ(nfcNormalized("ﬁ"), "ﬁ");                   // compatibility forms are left alone
    EXPECT_EQ(nfcNormalized("a\u0323\u0307"), "ạ\u0307"); // canonical order of marks
}

TEST(Text, Utf8AndUtf16) {
    EXPECT_EQ(toUtf16("a😀é"), u"a😀é");
    EXPECT_EQ(fromUtf16(u"a😀é"), "a😀é");
    // One unit each for a and é and two for the emoji outside the basic plane make 4.
    EXPECT_EQ(utf16Length("a😀é"), 4u);
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(fromUtf16(std::u16string(1, u'\xD800')), "\uFFFD"); // lone surrogate

    EXPECT_TRUE(isValidUtf8("plain 王 😀"));
    EXPECT_FALSE(isValidUtf8("\xC3"));             // truncated
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));         // overlong "/"
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));     // encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    // Long ASCII runs are checked eight bytes at a time; a bad byte anywhere in or after one counts.
    for (std::size_t at = 0; at < 20; ++at) {
        // A new string is needed in each pass because insert changes it in place, which is also
        // why the valid case is checked first. The byte 0xC3 announces a continuation byte: at
        // positions 0 to 18 a letter follows it instead, and at 19 the text ends.
        std::string text(19, 'a');
        EXPECT_TRUE(isValidUtf8(text + "\u00E9"));
        EXPECT_FALSE(isValidUtf8(text.insert(at, "\xC3"))) << at;
    }

    // The literal is split so that b is not read as another digit of the hex escape.
    EXPECT_EQ(sanitizedUtf8("a\xFF"
                            "b"),
              "a\uFFFDb");
    EXPECT_EQ(sanitizedUtf8("ok 王"), "ok 王");
    // Converting to UTF-16 replaces a bad byte in the same way as sanitizedUtf8.
    EXPECT_EQ(toUtf16("a\xFF"), u"a\uFFFD");
    // In Latin-1 the byte value is the code point, so 0xE9 becomes U+00E9 and takes two bytes in
    // UTF-8.
    EXPECT_EQ(latin1ToUtf8("caf\xE9 \xA0"), "café \u00A0");

    std::string out;
    // The first four calls append one, two, three and four bytes. A surrogate is not a character
    // of its own and is written as U+FFFD.
    appendUtf8(out, U'A');
    appendUtf8(out, U'\u00E9');
    appendUtf8(out, U'\u738B');
    appendUtf8(out, U'\U0001F600');
    appendUtf8(out, static_cast<char32_t>(0xD800));
    EXPECT_EQ(out, "Aé王😀\uFFFD");
}

TEST(Text, AsciiHelpersLeaveOtherLettersAlone) {
    // The bytes of Ä and Ö lie outside ASCII and stay as they are, where the Unicode mapping above
    // would change them.
    EXPECT_EQ(asciiLowercased("HeLLo ÄÖ"), "hello ÄÖ");
    EXPECT_EQ(asciiUppercased("imap.Example.com é"), "IMAP.EXAMPLE.COM é");
    EXPECT_TRUE(asciiCaseInsensitiveEquals("Content-Type", "content-type"));
    EXPECT_FALSE(asciiCaseInsensitiveEquals("Content-Type", "content-typ"));
    EXPECT_TRUE(asciiCaseInsensitiveStartsWith("BODY[TEXT]", "body["));
    // A text shorter than the prefix is simply not a match.
    EXPECT_FALSE(asciiCaseInsensitiveStartsWith("BO", "body"));
    EXPECT_TRUE(startsWith("abc", "ab"));
    EXPECT_FALSE(startsWith("abc", "b"));
    EXPECT_TRUE(endsWith("abc", "bc"));
    // Every text ends with the empty string.
    EXPECT_TRUE(endsWith("abc", ""));
}

TEST(Text, PathExtension) {
    struct Case {
        const char* fileName;
        const char* extension;
    };
    // The part after the last dot counts, with its case kept. A dot that begins or ends the name
    // gives no extension, and a dot in a folder name is ignored: "folder.d/file" has none.
    for (const auto& c : std::vector<Case>{{"report.pdf", "pdf"},
                                           {"archive.tar.gz", "gz"},
                                           {"Photo.JPEG", "JPEG"},
                                           {"README", ""},
                                           {".bashrc", ""},
                                           {"trailing.", ""},
                                           {"folder.d/file", ""},
                                           {"folder/file.txt", "txt"},
                                           {"报告.docx", "docx"},
                                           {"", ""}}) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(pathExtension(c.fileName), c.extension);
    }
}

TEST(Text, HexDigitValue) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    // Most of these sit right next to an accepted range: / and : around the digits, @ and G around
    // A to F, the backquote and g around a to f. Where char is signed, '\xC3' is negative and
    // still has to give -1.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC3'})
        EXPECT_EQ(hexDigitValue(c), -1) << static_cast<int>(c);
}

TEST(Text, SplitKeepsEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    // Three separators give four pieces, including the empty one after the last newline. The
    // pieces are views into the text, so the text has to outlive them.
    EXPECT_EQ(split("a\n\nb\n", '\n'), (Pieces{"a", "", "b", ""}));
    // Empty text still gives one empty piece, not an empty list.
    EXPECT_EQ(split("", ','), (Pieces{""}));
    EXPECT_EQ(split("one", ','), (Pieces{"one"}));
    EXPECT_EQ(split(",王,", ','), (Pieces{"", "王", ""}));
}

TEST(Text, SplitAtAsciiWhitespaceDropsEmptyRuns) {
    using Atoms = std::vector<std::string>;
    // A run of blanks separates once, and blanks at the ends add nothing.
    EXPECT_EQ(splitAtAsciiWhitespace("  IMAP4rev1\tIDLE\r\n\v\fMOVE "), (Atoms{"IMAP4rev1", "IDLE", "MOVE"}));
    // Blank text gives an empty list here, unlike split, which returns an empty piece.
    EXPECT_EQ(splitAtAsciiWhitespace(" \t "), Atoms{});
    // Only ASCII white space separates: U+3000 and U+00A0 stay inside an atom.
    EXPECT_EQ(splitAtAsciiWhitespace("a\u3000b\u00A0c d"), (Atoms{"a\u3000b\u00A0c", "d"}));
}

TEST(Text, RemovingCharacters) {
    EXPECT_EQ(removingCharacters("a\r\nb\rc\n", "\r\n"), "abc");
    // The lengths are passed explicitly because a view made from a plain literal would end at its
    // first zero byte.
    EXPECT_EQ(removingCharacters(std::string_view("x\0y\0", 4), std::string_view("\0", 1)), "xy");
    EXPECT_EQ(removingCharacters("王\t五", "\r\n"), "王\t五");
    EXPECT_EQ(removingCharacters("", "\r\n"), "");
}

TEST(Text, BackslashQuoted) {
    EXPECT_EQ(backslashQuoted(""), "\"\"");
    // Both the quote and the backslash get a backslash in front; escaping the backslash keeps it
    // from being read as the start of another escape.
    EXPECT_EQ(backslashQuoted(R"(Lin "Ops" \ 王)"), R"("Lin \"Ops\" \\ 王")");
}

TEST(Text, JoinedAndReplacingAll) {
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"a"}, ", "), "a");
    // An empty piece keeps its separators, so the number of pieces stays visible in the result.
    EXPECT_EQ(joined({"a", "", "b"}, ", "), "a, , b");
    // CR LF pairs only: a lone CR stays, and "\r\r\n" leaves one CR.
    EXPECT_EQ(replacingAll("a\r\nb\rc\r\r\n", "\r\n", "\n"), "a\nb\rc\r\n");
    // What was written is never read again.
    EXPECT_EQ(replacingAll("\\n\\\\n", "\\n", "\n"), "\n\\\n");
    // The replacement contains the search text, yet three letters become six and the call ends,
    // because the search goes on behind what was replaced.
    EXPECT_EQ(replacingAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search text leaves the input unchanged.
    EXPECT_EQ(replacingAll("abc", "", "x"), "abc");
}

TEST(Text, NextCodePointReadsOneAndMovesPastIt) {
    const std::string_view text = "a王\xC3😀";
    std::size_t i = 0;
    EXPECT_EQ(nextCodePoint(text, i), U'a');
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(nextCodePoint(text, i), U'王');
    EXPECT_EQ(i, 4u);
    // 0xC3 needs a continuation byte, but the next byte starts the emoji. The index moves by that
    // one bad byte, from 4 to 5, and the emoji is still read whole.
    EXPECT_EQ(nextCodePoint(text, i), U'\uFFFD'); // truncated sequence
    EXPECT_EQ(i, 5u);
    EXPECT_EQ(nextCodePoint(text, i), U'\U0001F600');
    EXPECT_EQ(i, text.size());
}

TEST(Text, AsciiCaseInsensitiveFindAndTrimmingASet) {
    EXPECT_EQ(asciiCaseInsensitiveFind("x MAILTO:a mailto:b", "mailto:"), 2u);
    // The search starts at 3, behind the beginning of the first hit, but the result is counted
    // from the start of the text.
    EXPECT_EQ(asciiCaseInsensitiveFind("x MAILTO:a mailto:b", "mailto:", 3), 11u);
    EXPECT_EQ(asciiCaseInsensitiveFind("short", "longer needle"), std::string_view::npos);
    EXPECT_EQ(asciiCaseInsensitiveFind("ÉCOLE", "école"), std::string_view::npos); // ASCII only
    // The second argument is a set, not a suffix: the quote and the blank at the end are removed
    // in whatever order they stand.
    EXPECT_EQ(trimming("\"Europe/Berlin\" ", "\" "), "Europe/Berlin");
    EXPECT_EQ(trimming("...", "."), "");
    EXPECT_EQ(trimming("a.b", "."), "a.b");
}

TEST(Text, PhysicalAndUnfoldedLines) {
    using Lines = std::vector<std::string>;
    // CR LF is one line break, while a lone CR or a lone LF is a break of its own.
    EXPECT_EQ(physicalLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    // The first CR ends "a", the CR LF ends an empty line, and the empty rest after the last break
    // counts as a line too.
    EXPECT_EQ(physicalLines("a\r\r\n"), (Lines{"a", "", ""}));
    // The first line cannot continue anything; a folded line loses only its first blank, and an
    // empty line can be continued too.
    EXPECT_EQ(unfoldedLines(" lead\r\nNOTE:one\r\n  two\r\n\tthree\r\n\r\n x\nEND"),
              (Lines{" lead", "NOTE:one twothree", "x", "END"}));
}

TEST(Text, ContainsAny) {
    // The words are looked for anywhere inside the text, so "zip" is found within "gzip".
    EXPECT_TRUE(containsAny("application/x-gzip", {"zip", "tar"}));
    EXPECT_FALSE(containsAny("Unsubscribe", {"unsubscribe"})); // no case mapping
    EXPECT_FALSE(containsAny("anything", {}));
    // An array of views is accepted as well as a braced list, so a fixed word table can be passed
    // directly.
    constexpr std::array<std::string_view, 2> words{"退订", "opt out"};
    EXPECT_TRUE(containsAny("点此退订", words));
}
