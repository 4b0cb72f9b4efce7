// Header decoding: charsets with their fallback chain, encoded words, parameters, RFC 2231 file
// names, address lists and dates.
#include "MIME/MIMEHeaderDecoding.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace std::string_literals;

namespace {

struct TextCase {
    const char* situation;
    std::string input;
    std::string expected;
};

struct CharsetCase {
    const char* situation;
    std::string bytes;
    std::string charset;
    std::string expected;
};

} // namespace

// The rows together fix the order of attempts: the declared charset, then UTF-8, then GB 18030,
// and Latin-1 at the end. Latin-1 gives a character for any byte, so the chain cannot fail, and
// for the same reason text declared as Latin-1 is never tried as UTF-8.
TEST(MIMEHeaderDecoding, DecodeStringPicksTheCharsetAndFallsBack) {
    // The s suffix is needed wherever a row holds a NUL byte, since a plain literal would be cut
    // there when turned into a string. The literal with the byte order mark is split in two
    // because a hex escape takes as many hex digits as follow, and the letter A is one of them.
    // GB2312 is decoded as the larger GB 18030, so characters outside the declared set still come
    // out.
    const CharsetCase cases[] = {
        {"GB2312 in upper case selects GB 18030", "\xD6\xD0\xCE\xC4", "GB2312", "中文"},
        {"quoted charset name", "\xD6\xD0\xCE\xC4", "\"gb2312\"", "中文"},
        {"GBK-only character declared gb2312", "\x81\x40", "gb2312", "丂"},
        {"Big5", "\xA4\xA4\xA4\xE5", "big5", "中文"},
        {"ISO-2022-JP", "\x1B$BF|K\\8l\x1B(B", "ISO-2022-JP", "日本語"},
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "Shift_JIS", "日本語"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC", "euc-jp", "日本語"},
        {"registry name outside the table", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", "Привет"},
        {"declared Latin-1 but UTF-8 bytes stays Latin-1", "caf\xC3\xA9", "iso-8859-1", "cafÃ©"},
        {"unknown name means UTF-8", "caf\xC3\xA9", "x-made-up", "café"},
        {"empty name means UTF-8", "caf\xC3\xA9", "", "café"},
        {"ASCII that is really UTF-8", "caf\xC3\xA9", "us-ascii", "café"},
        {"invalid in declared and UTF-8 but valid GB 18030", "\xD6\xD0\xCE\xC4", "us-ascii", "中文"},
        {"invalid everywhere ends in Latin-1", "a\xFF", "utf-8", "aÿ"},
        {"UTF-16 with a little-endian mark", "\xFF\xFE" "A\0"s, "utf-16", "A"},
        {"UTF-16 without a mark is big-endian", "\0A"s, "utf-16", "A"},
        {"UTF-16LE without a mark is little-endian", "A\0"s, "utf-16le", "A"},
        {"decoded NUL is dropped", "a\0b"s, "utf-8", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::decodeString(c.bytes, c.charset), c.expected);
    }
}

// Neighbouring words in the same charset are joined as bytes before the charset is applied. The
// first B word holds E4 B8 and the second AD: neither is valid UTF-8 alone, but together they are
// 中. White space between two words disappears, while a space between a word and ordinary text
// stays.
TEST(MIMEHeaderDecoding, EncodedWords) {
    // A candidate that turns out not to be a word is copied as it stands, and the search goes on
    // behind it, so a later word is still decoded. In the row with the empty text, the literal is
    // split to keep two question marks and an equals sign from meeting, which is a trigraph for
    // compilers that honour those. Its result has two spaces, one from each side of the word that
    // vanished.
    const TextCase cases[] = {
        {"plain text", "Hello world", "Hello world"},
        {"UTF-8 character split over two B words", "=?UTF-8?B?5Lg=?= =?UTF-8?B?rQ==?=", "中"},
        {"charset compared case-insensitively when joining", "=?utf-8?B?5Lg=?=\r\n =?UTF-8?B?rQ==?=", "中"},
        {"GB2312 word then UTF-8 word over a folded line", "=?GB2312?B?1tDOxA==?=\r\n =?UTF-8?B?5rWL6K+V?=", "中文测试"},
        {"word followed by text keeps the space", "=?UTF-8?Q?Caf=C3=A9?= au lait", "Café au lait"},
        {"text before the first word is kept", "Re: =?UTF-8?B?5Lit5paH?=", "Re: 中文"},
        {"ordinary text between words flushes", "=?UTF-8?Q?a?= - =?UTF-8?Q?b?=", "a - b"},
        {"Q underscores are spaces", "=?utf-8?q?hello_world?=", "hello world"},
        {"Q equals sign without hex digits stays", "=?utf-8?Q?a=zz=4?=", "a=zz=4"},
        {"lower-case hex in Q", "=?utf-8?Q?=c3=a9?=", "é"},
        {"ISO-2022-JP word", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語"},
        {"B text that cannot be Base64 keeps its own text", "=?UTF-8?B?x?=", "x"},
        {"unterminated word is left alone", "=?UTF-8?B?5Lit5paH", "=?UTF-8?B?5Lit5paH"},
        {"words inside quotes are decoded too", "\"=?UTF-8?B?5byg5LiJ?=\" <z@example.cn>", "\"张三\" <z@example.cn>"},
        {"encoded NUL is dropped", "=?UTF-8?Q?a=00b?=", "ab"},
        // Where a word starts and ends: the leftmost "=?" that begins a whole word.
        {"a stray =? before a word", "=?=?UTF-8?Q?a?=", "=?a"},
        {"an empty charset is no word", "=??Q?a?= =?UTF-8?Q?b?=", "=??Q?a?= b"},
        {"an encoding other than B or Q is no word", "=?UTF-8?X?a?= =?UTF-8?Q?b?=", "=?UTF-8?X?a?= b"},
        {"a question mark inside the text ends the word early", "=?UTF-8?Q?a?b?= =?UTF-8?Q?c?=", "=?UTF-8?Q?a?b?= c"},
        {"an empty text is a word", "x =?UTF-8?Q?" "?= y", "x  y"},
        {"lower-case b", "=?utf-8?b?5Lit?=", "中"},
        {"a word at the very end without its last =", "a =?UTF-8?Q?b?", "a =?UTF-8?Q?b?"},
        {"a word right after a word without a gap", "=?UTF-8?Q?a?==?UTF-8?Q?b?=", "ab"},
        {"a word inside a charset-less run", "=?x=?UTF-8?Q?a?=", "=?xa"},
        {"text that is not UTF-8 beside a word", "\xFF =?UTF-8?Q?a?=", "\xFF a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::decodeRFC2047(c.input), c.expected);
    }
}

TEST(MIMEHeaderDecoding, HeaderParameters) {
    struct Case {
        const char* situation;
        std::string input;
        HeaderParameters expected;
    };
    // The whole result is compared, main value and parameters at once. Parameter names are
    // lower-cased so that later lookups need one spelling, while values and the main value keep
    // their case. Quotes are removed, their escapes resolved, and a semicolon between them does
    // not separate.
    const Case cases[] = {
        {"type with charset and flag", "text/plain; charset=\"UTF-8\"; format=flowed",
         {"text/plain", {{"charset", "UTF-8"}, {"format", "flowed"}}}},
        {"quoted semicolon is not a separator", "attachment; filename=\"a;b.txt\"", {"attachment", {{"filename", "a;b.txt"}}}},
        {"escaped quote inside quotes", R"(inline; filename="say \"hi\".txt")", {"inline", {{"filename", "say \"hi\".txt"}}}},
        {"names are lower-cased, later duplicates win", "multipart/mixed; Boundary=a; BOUNDARY=b", {"multipart/mixed", {{"boundary", "b"}}}},
        {"segments without equals sign are ignored", "attachment; junk; size=12", {"attachment", {{"size", "12"}}}},
        {"main value keeps its case", "  Text/HTML  ", {"Text/HTML", {}}},
        {"empty value", "", {"", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::parseHeaderParameters(c.input), c.expected);
    }
}

TEST(MIMEHeaderDecoding, FileNames) {
    struct Case {
        const char* situation;
        std::string header;
        // The parameter to look for: filename in the disposition header, name in the type header.
        std::string baseKey;
        std::optional<std::string> expected;
    };
    // In the extended form the charset and language stand before two apostrophes, in segment 0
    // when the name is continued, and apply to the segments after it. Segments are ordered by
    // number: sorted as text, 10 would come before 2 and give abkc instead of abck. A plain
    // parameter does not use this form, so a name that merely contains two apostrophes must not
    // lose its beginning.
    const Case cases[] = {
        {"RFC 2231 continuations with the charset in segment 0",
         "attachment; filename*0*=utf-8''%E4%B8%AD%E6%96%87; filename*1*=%E6%96%87%E4%BB%B6.pdf", "filename",
         "中文文件.pdf"},
        {"continuations sorted by number, not text", "attachment; filename*10=k; filename*2=c; filename*0=a; filename*1=b",
         "filename", "abck"},
        {"an index with two signs is no continuation", "attachment; filename*0=a; filename*--1=z; filename*+-2=y",
         "filename", "a"},
        {"starred name with %20", "attachment; filename*=UTF-8''my%20file.txt", "filename", "my file.txt"},
        {"starred name in GBK with a language", "attachment; filename*=gbk'zh-cn'%D6%D0%CE%C4.txt", "filename", "中文.txt"},
        {"empty charset means UTF-8", "attachment; filename*=''%C3%A9.txt", "filename", "é.txt"},
        {"plain quoted name", "attachment; filename=\"report 2025.pdf\"", "filename", "report 2025.pdf"},
        {"encoded words in a quoted name", "image/png; name=\"=?UTF-8?B?5paH5Lu2LnBkZg==?=\"", "name", "文件.pdf"},
        {"plain name with two apostrophes is not mangled", "attachment; filename=\"Bob's and Al's.pdf\"", "filename",
         "Bob's and Al's.pdf"},
        {"empty parameter is no name", "attachment; filename=\"\"", "filename", std::nullopt},
        {"no parameter", "attachment", "filename", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto parameters = MIMEParser::parseHeaderParameters(c.header).parameters;
        // Finding and decoding are separate steps. extractFilename picks and joins the parameters,
        // and decodeParameterValue then handles charset and encoded words. It runs only if
        // something was found, so a missing name stays unset.
        auto raw = MIMEParser::extractFilename(parameters, c.baseKey);
        std::optional<std::string> decoded;
        if (raw)
            decoded = MIMEParser::decodeParameterValue(*raw);
        EXPECT_EQ(decoded, c.expected);
    }
}

TEST(MIMEHeaderDecoding, AddressLists) {
    struct Case {
        const char* situation;
        std::string input;
        std::vector<EmailAddress> expected;
    };
    // Expected addresses pass through normalized(), so the rows can be written plainly and still
    // be compared with equality.
    auto address = [](std::optional<std::string> name, std::string mailbox) {
        return EmailAddress{.name = std::move(name), .address = std::move(mailbox)}.normalized();
    };
    // A comma inside quotes or a comment does not end an entry, and an angle bracket inside quotes
    // does not begin an address. Entries without a usable address are dropped one by one; the good
    // ones around them remain, and a list with none gives an empty result.
    const Case cases[] = {
        {"two bare addresses", "a@example.com, b@example.org",
         {address(std::nullopt, "a@example.com"), address(std::nullopt, "b@example.org")}},
        {"quoted name with a comma and an escaped quote", R"("Doe, John \"JD\"" <john@example.com>)",
         {address("Doe, John \"JD\"", "john@example.com")}},
        {"comment between name and address", "John (work phone, mobile) <john@example.com>",
         {address("John", "john@example.com")}},
        {"encoded-word display name", "=?UTF-8?B?5byg5LiJ?= <zhang@example.cn>", {address("张三", "zhang@example.cn")}},
        {"single-quoted name", "'Support' <help@example.com>", {address("Support", "help@example.com")}},
        {"angle brackets only", "<only@example.com>", {address(std::nullopt, "only@example.com")}},
        {"angle bracket inside the quoted name", "\"a <b>\" <c@example.com>", {address("a <b>", "c@example.com")}},
        {"empty angle address and a word without @ are skipped", "Nobody <>, just words, x@example.com",
         {address(std::nullopt, "x@example.com")}},
        {"undisclosed recipients group", "undisclosed-recipients:;", {}},
        {"blank input", "  \r\n ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEParser::parseAddressList(c.input), c.expected);
    }
}

TEST(MIMEHeaderDecoding, Dates) {
    struct Case {
        const char* situation;
        std::optional<std::string> input;
        std::optional<std::string> expectedUTC;
    };
    // Results are in UTC, so the zone is taken off: 10:20:30 at +0800 is 02:20:30. An unset
    // expectation means the input must be refused. That includes a good date followed by other
    // text, whereas a trailing comment in parentheses is accepted.
    const Case cases[] = {
        {"zone comment and doubled spaces", "Tue,  1 Jul 2025 10:20:30 +0800 (CST)", "2025-07-01T02:20:30Z"},
        {"two-digit day", "Tue, 01 Jul 2025 10:20:30 -0500", "2025-07-01T15:20:30Z"},
        {"no weekday", "1 Jul 2025 10:20:30 +0000", "2025-07-01T10:20:30Z"},
        {"no seconds", "Tue, 1 Jul 2025 10:20 +0200", "2025-07-01T08:20:00Z"},
        {"zone name", "Tue, 1 Jul 2025 10:20:30 GMT", "2025-07-01T10:20:30Z"},
        {"ISO 8601 with T and a zone without colon", "2025-07-01T10:20:30+0200", "2025-07-01T08:20:30Z"},
        {"ISO-like with a space", "2025-07-01 10:20:30 +0000", "2025-07-01T10:20:30Z"},
        {"folded over lines", "Tue, 1 Jul 2025\r\n 10:20:30 +0000", "2025-07-01T10:20:30Z"},
        {"garbage", "yesterday at noon", std::nullopt},
        {"trailing junk is not consumed", "Tue, 1 Jul 2025 10:20:30 +0000 junk", std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Passes on the difference between no header and an empty one. The view points into the
        // table row, which outlives the call.
        std::optional<std::string_view> input;
        if (c.input)
            input = *c.input;
        auto date = MIMEParser::parseRFC2822Date(input);
        ASSERT_EQ(date.has_value(), c.expectedUTC.has_value());
        if (date) {
            EXPECT_EQ(date->iso8601(), *c.expectedUTC);
        }
    }
}

// The hand-written fast path must agree with the formatter on every input, including the ones it
// hands over: a generated table of well-formed, oddly spaced and out-of-range dates.
TEST(MIMEHeaderDecoding, DatesMatchTheFormatter) {
    // The entries carry their own comma and space, so an empty one gives a date without a weekday
    // and the last one runs straight into the day.
    const std::vector<std::string> weekdays{"", "Mon, ", "Sun, ", "Thu, ", "Fri, ", "tue, ", "Tuesday, ", "Wed,"};
    const std::vector<std::string> days{"1", "01", "9", "28", "29", "30", "31", "0", "32", "001"};
    const std::vector<std::string> months{"Jan", "Feb", "Apr", "Jul", "Dec", "jul", "July", "Foo"};
    // 2000 and 1600 are leap years but 1900 and 2100 are not, which decides whether 29 Feb exists.
    // 1582 is the year of the change to the Gregorian calendar, and the last four have the wrong
    // number of digits.
    const std::vector<std::string> years{"2003", "2024", "2000", "1900", "2100", "1970", "1600", "1582",
                                         "9999", "03", "99", "203", "20245"};
    const std::vector<std::string> times{"10:52:37", "00:00:00", "23:59:59", "10:52", "24:00:00",
                                         "12:60:00", "12:00:60", "1:02:03", "10:52:37.5"};
    const std::vector<std::string> zones{"+0200", "-0800", "+0000", "-0000", "+2359", "+2400", "+0060", "+02:00",
                                         "GMT",   "UT",    "UTC",   "gmt",   "EST",   "EDT",   "PST",   "Z",
                                         "+02",   "GMT+2", "CET",   ""};
    // The first value goes between day and month and between year and time; the second is added at
    // the end. The last two tails are a comment that is never closed and a no-break space.
    const std::vector<std::pair<std::string, std::string>> spacings{
        {" ", ""}, {"  ", ""}, {"\t", "  "}, {"\r\n ", " (CEST)"}, {" ", " (comment"}, {" ", "\xc2\xa0"}};

    // A fixed start value gives the same sequence in each run, so a failing input can be
    // reproduced.
    std::uint32_t seed = 12345;
    auto pick = [&seed](std::size_t count) {
        // A linear congruential step that relies on unsigned overflow wrapping round. The low bits
        // of such a generator repeat quickly, the lowest one just alternating, so they are shifted
        // out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % count;
    };
    std::vector<std::string> inputs{"Tue, 1 Jul 2003 10:52:37 +0200", "Thu, 29 Feb 2024 23:59:59 -1130",
                                    "Fri, 29 Feb 2023 10:00:00 +0000", "Sat, 1 Mar 2100 00:00:00 GMT",
                                    "Tue, 29 Feb 2000 12:00:00 UT", "2003-07-01T10:52:37+0200",
                                    "(lead) Tue, 1 Jul 2003 10:52:37 +0200", "Tue, 1 Jul 2003 10:52:37 +0200 junk",
                                    "", "   ", "Tue, 1 Jul 2003 10:52:37 +0200 ((nested) x)"};
    // The lists allow close to nine million combinations; this draws 4000 of them. The inputs
    // above add shapes that the lists cannot produce, such as ISO dates, leading and nested
    // comments, and an empty string.
    for (int i = 0; i < 4000; ++i) {
        const auto& [gap, tail] = spacings[pick(spacings.size())];
        std::string year = years[pick(years.size())];
        std::string input = weekdays[pick(weekdays.size())] + days[pick(days.size())] + gap
                            + months[pick(months.size())] + " " + year + gap + times[pick(times.size())] + " "
                            + zones[pick(zones.size())] + tail;
        inputs.push_back(std::move(input));
    }
    // Every weekday name against a run of well-formed dates, so right and wrong weekdays both occur.
    const std::vector<std::string> allWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Eleven days with seven names each: one name fits the date and six do not. 1 Mar 2024, for
    // example, was a Friday.
    for (int day = 1; day <= 31; day += 3)
        for (const auto& name : allWeekdays)
            inputs.push_back(name + ", " + std::to_string(day) + " Mar 2024 08:15:00 -0500");

    int parsed = 0;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        auto fast = MIMEParser::parseRFC2822Date(input);
        auto reference = MIMEParser::parseRFC2822DateWithFormatter(input);
        // Refusing an input is a result too, so both must agree on it. Once this holds, a value
        // from the fast path means that the reference can be dereferenced as well.
        ASSERT_EQ(fast.has_value(), reference.has_value());
        if (fast) {
            ++parsed;
            EXPECT_EQ(fast->secondsSince1970, reference->secondsSince1970);
        }
    }
    EXPECT_GT(parsed, 100); // the table must exercise the accepting side too
}

TEST(MIMEHeaderDecoding, MIMETypeTokens) {
    // A token is one slash with text on both sides and no spaces, quotes, line breaks or
    // parameters. A header value such as a type with a charset has to be reduced to its main value
    // first. The strictness matters where a type is pasted into other text, such as the data URLs
    // of embedded images, in which a quote would end the attribute.
    EXPECT_TRUE(MIMEParser::isMIMETypeToken("image/png"));
    EXPECT_TRUE(MIMEParser::isMIMETypeToken("image/svg+xml"));
    EXPECT_TRUE(MIMEParser::isMIMETypeToken("application/vnd.ms-excel"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("image/png\"><script>"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("image/png;base64,AAAA"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("image/ png"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("image"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("/png"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("image/"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("a/b/c"));
    EXPECT_FALSE(MIMEParser::isMIMETypeToken("text/plain\r\nBcc: x@example.com"));
}
