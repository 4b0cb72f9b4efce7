// Strict charset decoding: errors are reported, never papered over with substitution characters.
#include "Platform/Charset.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(Charset, DecodesLegacyCharsetsByConverterName) {
    EXPECT_EQ(charset::decode("\xD6\xD0\xCE\xC4", "GB18030"), "中文");
    EXPECT_EQ(charset::decode("\xA4\xA4\xA4\xE5", "Big5-HKSCS"), "中文");
    // ISO-2022-JP switches character sets with escape sequences: ESC $ B starts the two-byte
    // Japanese set and ESC ( B returns to ASCII. Neither appears in the result.
    EXPECT_EQ(charset::decode("\x1B$BF|K\\8l\x1B(B", "ISO-2022-JP"), "日本語");
    EXPECT_EQ(charset::decode("\x93\xFA\x96\x7B\x8C\xEA", "Shift_JIS"), "日本語");
    EXPECT_EQ(charset::decode("", "GB18030"), "");
}

TEST(Charset, InvalidOrUnmappedBytesFailInsteadOfSubstituting) {
    // The bytes are valid UTF-8, but US-ASCII ends at 0x7F, so decoding fails.
    EXPECT_EQ(charset::decode("caf\xC3\xA9", "US-ASCII"), std::nullopt);
    EXPECT_EQ(charset::decode("\xFF\xFF", "GB18030"), std::nullopt);
    EXPECT_EQ(charset::decode("abc", "no-such-charset"), std::nullopt);
}

TEST(Charset, RegistryLookupKnowsIanaNamesOnly) {
    EXPECT_TRUE(charset::isRegisteredName("windows-1251"));
    EXPECT_TRUE(charset::isRegisteredName("KOI8-R"));
    EXPECT_FALSE(charset::isRegisteredName("ibm-5348_P100-1997")); // an ICU-internal name
    EXPECT_FALSE(charset::isRegisteredName(""));
    EXPECT_EQ(charset::decodeRegistered("\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251"), "Привет");
    // The name is matched without regard to case: KOI8-R is looked up above, koi8-r here.
    EXPECT_EQ(charset::decodeRegistered("\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r"), "Привет");
}

TEST(Charset, Utf16ByteOrderMarkDecidesOverTheDefault) {
    using namespace std::string_literals;
    // The flag selects big-endian as the default, yet the mark FF FE forces little-endian and is
    // itself dropped. The literal is split so that the A is not read as part of the hex escape,
    // and the s suffix keeps the zero byte.
    EXPECT_EQ(charset::decodeUtf16("\xFF\xFE" "A\0"s, true), "A");
    EXPECT_EQ(charset::decodeUtf16("\xFE\xFF\0A"s, false), "A");
    EXPECT_EQ(charset::decodeUtf16("\0A"s, true), "A");
    EXPECT_EQ(charset::decodeUtf16("A\0"s, false), "A");
    // Read as little-endian, these bytes form D800, a high surrogate with no partner.
    EXPECT_EQ(charset::decodeUtf16("\x00\xD8"s, false), std::nullopt); // lone surrogate
    EXPECT_EQ(charset::decodeUtf16("A"s, true), std::nullopt);         // odd length
}

TEST(Charset, Utf8IsStrictAndLatin1AcceptsEverything) {
    EXPECT_EQ(charset::decodeUtf8("caf\xC3\xA9"), "café");
    // E9 opens a three-byte UTF-8 sequence, but the text ends there.
    EXPECT_EQ(charset::decodeUtf8("caf\xE9"), std::nullopt);
    // Latin-1 maps each byte to the code point of the same value, so no byte can fail.
    EXPECT_EQ(charset::decodeLatin1("caf\xE9\xFF"), "caféÿ");
}
