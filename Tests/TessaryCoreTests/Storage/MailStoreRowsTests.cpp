// The stored address lists: read from the parser's events exactly as the parsed value decodes.
#include "Models/MailMessage.h"
#include "Platform/Json.h"
#include "Storage/MailStoreRows.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// What the list decoded to when it was read from the whole parsed value.
std::optional<std::vector<EmailAddress>> decodedFromTheParsedValue(const std::string& text) {
    // Text that does not parse and values that are not arrays end here, so the loop below only
    // meets the elements of an array.
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<EmailAddress> list;
    // One element that cannot be decoded throws and rejects the whole list; the elements decoded
    // before it are dropped with it.
    try {
        for (const auto& element : *parsed)
            list.push_back(EmailAddress::fromJson(element));
    } catch (...) {
        return std::nullopt;
    }
    return list;
}

} // namespace

// Runs each text through two readers, the plain one above and the strict one of the store, and
// wants the same answer from both.
TEST(StoredAddressLists, ReadAsTheParsedValueDecodes) {
    struct Case {
        const char* situation;
        std::string text;
        // The expected outcome is written down as well, so a mistake that both readers share is
        // still noticed.
        bool decodes;
    };
    // 600 arrays inside one another, opened and closed in balance, so the text is not cut short.
    std::string deep = std::string(600, '[') + std::string(600, ']');
    // Raw literals keep their backslashes, so it is the JSON reader that meets the escapes; real
    // control characters and the byte 0xFF need ordinary literals. The repeated keys show that a
    // value can only be judged at the end of its object: a name of 7 followed by "Ann" is fine,
    // the reverse is not. Null counts as no name but is refused as an address.
    const Case cases[] = {
        {"as the store writes them", R"([{"name":"Alice","address":"a@example.com"},{"address":"b@example.com"}])", true},
        {"empty", "[]", true},
        {"white space around", " \n[ { \"address\" : \"a@example.com\" } ]\t", true},
        {"escapes", R"([{"name":"\u00e9t\u00e9 \"q\" \\ \/ \t","address":"a\/b@example.com"}])", true},
        {"a null name", R"([{"name":null,"address":"a@example.com"}])", true},
        {"an empty name", R"([{"name":"","address":"a@example.com"}])", true},
        {"other keys of any kind", R"([{"x":[1,{"address":7}],"address":"a@example.com","y":{"name":3}}])", true},
        {"an address given twice: the last counts", R"([{"address":"first@x","address":"second@x"}])", true},
        {"a name given twice, the last text", R"([{"name":7,"name":"Ann","address":"a@x"}])", true},
        {"a name given twice, the last a number", R"([{"name":"Ann","name":7,"address":"a@x"}])", false},
        {"a name given twice, the last null", R"([{"name":"Ann","name":null,"address":"a@x"}])", true},
        {"an address that became null", R"([{"address":"a@x","address":null}])", false},
        {"not JSON", R"([{"address":)", false},
        {"text after the value", R"([{"address":"a@x"}] x)", false},
        {"two values", "[] []", false},
        {"not an array", R"({"address":"a@example.com"})", false},
        {"a bare text", R"("a@example.com")", false},
        {"an element that is a text", R"(["a@example.com"])", false},
        {"an element that is an array", R"([["a@example.com"]])", false},
        {"an element that is null", "[null]", false},
        {"no address", R"([{"name":"Ann"}])", false},
        {"a null address", R"([{"name":"Ann","address":null}])", false},
        {"an address that is a number", R"([{"address":5}])", false},
        {"an address that is an object", R"([{"address":{"a":"b"}}])", false},
        {"a name that is an array", R"([{"name":["Ann"],"address":"a@x"}])", false},
        {"a name that is true", R"([{"name":true,"address":"a@x"}])", false},
        {"one bad element of several", R"([{"address":"a@x"},{"address":1}])", false},
        {"ill-formed UTF-8", "[{\"address\":\"a\xFF@x\"}]", false},
        {"an escaped NUL", R"([{"name":"A\u0000B","address":"a@x"}])", true},
        {"a lone surrogate", R"([{"name":"\ud800","address":"a@x"}])", false},
        {"nested too deep", deep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto expected = decodedFromTheParsedValue(c.text);
        EXPECT_EQ(expected.has_value(), c.decodes);
        // Compares optionals, so "no list" and "an empty list" differ: "[]" has to give an empty
        // list, not nullopt.
        EXPECT_EQ(storerows::decodeAddressListStrict(c.text), expected);
    }
}
