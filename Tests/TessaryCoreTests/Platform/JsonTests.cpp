/*
 * Pins down how JSON text is parsed, written and turned into typed values. Parsing reports bad
 * text through an empty result, while the writers throw std::domain_error for numbers JSON cannot
 * hold and the decoding helpers throw JsonDecodeError. The compact writer keeps the order in which
 * members were added; the pretty writer sorts them. Both outputs can be parsed again, which the
 * round trip relies on.
 */
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessary;

TEST(Json, ParseAcceptsOneValueOnly) {
    EXPECT_TRUE(json::parse(R"({"a":1})"));
    EXPECT_TRUE(json::parse(" [1, 2] "));
    EXPECT_TRUE(json::parse("\"text\""));
    // Each text breaks a different rule: nothing at all, an unclosed object, a second value after
    // the first, single quotes, a trailing comma, a cut-off literal and a byte that is not valid
    // UTF-8.
    for (const char* bad : {"", "{", "{\"a\":1} {}", "{'a':1}", "[1,]", "nul", "{\"a\":\"\xFF\"}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::parse(bad));
    }
}

// Depth 512 is the last one accepted. A million levels must come back as an ordinary refusal
// instead of using up the call stack.
TEST(Json, ParseRefusesRunawayNesting) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(512)));
    EXPECT_FALSE(json::parse(nested(513)));
    EXPECT_FALSE(json::parse(nested(1000000)));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(json::parse("[\"" + std::string(2000, '[') + "\\\"\"]"));
}

// Members appear in insertion order: "to" comes first although "at" and "big" would sort before
// it.
TEST(Json, CompactWriterOutput) {
    Json value = Json::object();
    value["to"] = Json::array({Json{{"name", "王小明"}, {"address", "wang@example.com"}}});
    value["subject"] = "Re: a/b \"quoted\"\n\ttab\x01";
    value["isHTML"] = false;
    value["count"] = 3;
    // This is 2^64 - 1, which would turn negative or lose digits if it went through a signed
    // integer or a double.
    value["big"] = 18446744073709551615ull;
    value["negative"] = -42;
    value["ratio"] = 0.1;
    // A double without a fraction is written without a decimal point, so 2.0 becomes 2 and reads
    // back as an integer.
    value["whole"] = 2.0;
    value["at"] = 788400000.125;
    value["empty"] = Json::array();
    value["nothing"] = nullptr;
    value["nested"] = Json::object();
    EXPECT_EQ(json::writeCompact(value),
              R"({"to":[{"name":"王小明","address":"wang@example.com"}],)"
              R"("subject":"Re: a\/b \"quoted\"\n\ttab\u0001","isHTML":false,"count":3,)"
              R"("big":18446744073709551615,"negative":-42,"ratio":0.1,"whole":2,"at":788400000.125,)"
              R"("empty":[],"nothing":null,"nested":{}})");
}

// "Zed" comes after "list" because case is ignored; in byte order the capital would come first.
// Empty arrays and objects stay on one line.
TEST(Json, PrettyWriterSortsKeysAndSpacesColons) {
    Json config = Json::object();
    config["lastICloudBackupDate"] = 788400000.5;
    config["customDataDirectory"] = "/home/anna/Mail";
    config["autoBackupToICloud"] = true;
    config["list"] = Json::array({1, Json{{"b", 1}, {"a", Json::array()}}});
    config["Zed"] = Json::object();
    EXPECT_EQ(json::writePretty(config), "{\n"
                                         "  \"autoBackupToICloud\" : true,\n"
                                         "  \"customDataDirectory\" : \"\\/home\\/anna\\/Mail\",\n"
                                         "  \"lastICloudBackupDate\" : 788400000.5,\n"
                                         "  \"list\" : [\n"
                                         "    1,\n"
                                         "    {\n"
                                         "      \"a\" : [],\n"
                                         "      \"b\" : 1\n"
                                         "    }\n"
                                         "  ],\n"
                                         "  \"Zed\" : {}\n"
                                         "}");
}

// Digits compare as numbers, so key2 precedes key10. Case decides only between otherwise equal
// keys, capital first: B before b, Key2 before key2. "isHidden" precedes "isHTML" because i comes
// before t, and the accented "été" lands after the plain letters.
TEST(Json, PrettyKeyOrderIgnoresCaseAndReadsNumbers) {
    Json value = Json::object();
    for (const char* key : {"key10", "isHTML", "Key2", "a_b", "ab", "key2", "isHidden", "id", "account_email",
                            "b", "B", "été", "Ez"})
        value[key] = 0;
    std::string text = json::writePretty(value);
    std::vector<std::string> order;
    // A top-level key follows a newline, two spaces and a quote. Those are four characters, so at
    // + 4 is where the key starts and the next quote ends it.
    for (std::size_t at = text.find("\n  \""); at != std::string::npos; at = text.find("\n  \"", at + 1))
        order.push_back(text.substr(at + 4, text.find('"', at + 4) - at - 4));
    const std::vector<std::string> expected = {"a_b", "ab",       "account_email", "B",    "b",    "Ez",
                                               "id",  "isHidden", "isHTML",        "Key2", "key2", "key10",
                                               "été"};
    EXPECT_EQ(order, expected);
}

TEST(Json, WritersRoundTrip) {
    // The text is already in compact form, with \/ and with keys in sorted order. Otherwise the
    // detour through the pretty writer, which sorts, would change the result.
    const std::string text = R"({"a":"x\/y","b":[true,null,1.5],"c":"王"})";
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(json::writeCompact(*parsed), text);
    auto again = json::parse(json::writePretty(*parsed));
    ASSERT_TRUE(again);
    EXPECT_EQ(json::writeCompact(*again), text);
}

// JSON has no spelling for infinity or NaN. The second check shows that the refusal also reaches
// numbers inside an array.
TEST(Json, WritersRefuseNonFiniteNumbers) {
    EXPECT_THROW(json::writeCompact(Json(std::numeric_limits<double>::infinity())), std::domain_error);
    EXPECT_THROW(json::writePretty(Json::array({std::numeric_limits<double>::quiet_NaN()})),
                 std::domain_error);
}

// The writer puts U+FFFD in place of a bad byte, whereas the parser refuses such text outright.
TEST(Json, WriterReplacesInvalidUtf8) {
    EXPECT_EQ(json::writeCompact(Json("a\xFF")), "\"a\uFFFD\"");
}

TEST(Json, RequiredAndOptionalMembers) {
    auto record = json::parse(R"({"name":"Anna","alias":null,"count":2,"extra":"ignored"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(json::require<std::string>(*record, "name"), "Anna");
    EXPECT_EQ(json::require<int>(*record, "count"), 2);
    // For an optional member, null and absent mean the same; require throws on both.
    EXPECT_FALSE(json::optionalValue<std::string>(*record, "alias"));   // null
    EXPECT_FALSE(json::optionalValue<std::string>(*record, "missing")); // absent
    EXPECT_THROW(json::require<std::string>(*record, "missing"), JsonDecodeError);
    EXPECT_THROW(json::require<std::string>(*record, "alias"), JsonDecodeError);
    EXPECT_THROW(json::require<std::string>(*record, "count"), JsonDecodeError);
    // A present optional of the wrong type still fails the record.
    EXPECT_THROW(json::optionalValue<bool>(*record, "name"), JsonDecodeError);
    EXPECT_THROW(json::requireObject(Json::array()), JsonDecodeError);
    // Asking for a member of something that is not an object is a decode error too.
    EXPECT_THROW(json::required(Json("text"), "name"), JsonDecodeError);
    EXPECT_NO_THROW(json::requireObject(*record));
}

TEST(Json, TypedDecoding) {
    EXPECT_EQ(json::decode<std::int64_t>(Json(-5)), -5);
    EXPECT_EQ(json::decode<std::int64_t>(Json(9223372036854775807LL)), 9223372036854775807LL);
    // One above the largest signed 64-bit value has to throw instead of wrapping round to a
    // negative number.
    EXPECT_THROW(json::decode<std::int64_t>(Json(9223372036854775808ULL)), JsonDecodeError);
    EXPECT_THROW(json::decode<std::int64_t>(Json(1.5)), JsonDecodeError);
    EXPECT_THROW(json::decode<std::int64_t>(Json("1")), JsonDecodeError);
    // 3000000000 is valid JSON but exceeds 2147483647, the top of a 32-bit int.
    EXPECT_THROW(json::decode<int>(Json(3000000000LL)), JsonDecodeError);
    EXPECT_THROW(json::decode<bool>(Json(1)), JsonDecodeError);
    // An integer may widen to a double, but a string is not parsed as a number, and above 1 is not
    // taken for true.
    EXPECT_DOUBLE_EQ(json::decode<double>(Json(3)), 3.0);
    EXPECT_DOUBLE_EQ(json::decode<double>(Json(2.5)), 2.5);
    EXPECT_THROW(json::decode<double>(Json("2.5")), JsonDecodeError);

    auto uuid = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(uuid);
    // Either case is read, upper case is written, and the hyphens are required.
    EXPECT_EQ(json::decode<Uuid>(Json("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), *uuid);
    EXPECT_EQ(json::encode(*uuid), Json("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_THROW(json::decode<Uuid>(Json("E621E1F8C36C495A93FC0C247A3E6E5F")), JsonDecodeError);

    EXPECT_EQ(json::decode<Bytes>(Json("AQID")), (Bytes{1, 2, 3}));
    EXPECT_EQ(json::encode(Bytes{1, 2, 3}), Json("AQID"));
    EXPECT_EQ(json::decode<Bytes>(Json("")), Bytes());
    // Three characters without padding are refused, and so is a line break inside the text.
    EXPECT_THROW(json::decode<Bytes>(Json("AQI")), JsonDecodeError);
    EXPECT_THROW(json::decode<Bytes>(Json("AQ\nID")), JsonDecodeError);
}
