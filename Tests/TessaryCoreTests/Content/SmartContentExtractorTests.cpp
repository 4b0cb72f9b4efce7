// Smart highlights: codes, tracking, ticket and receipt numbers, amounts, and their de-duplication.
#include "Content/SmartContentExtractor.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using Kind = SmartHighlightKind;

// Checks which codes, numbers and amounts the extractor takes from a mail's subject and text, and
// in what order. This helper reduces the highlights to pairs of kind and copied value, so a test
// can compare a whole result in one step, order and count included. The table of cases feeds two
// parameterised tests: one compares the full extraction, the other compares the shortcut for codes
// and tracking numbers with that extraction. Separate tests cover de-duplication between kinds,
// the 4000-character limit on the text, and the raw names of the kinds.
std::vector<std::pair<Kind, std::string>> kindsAndValues(const std::vector<SmartHighlight>& highlights) {
    std::vector<std::pair<Kind, std::string>> out;
    for (const auto& highlight : highlights)
        out.emplace_back(highlight.kind, highlight.copyValue);
    return out;
}

TEST(SmartContentExtractor, CodeInSubjectWithEmptyText) {
    // The text is empty, so the code can come from the subject alone.
    const auto highlights = SmartContentExtractor::extract("验证码 482913", "");
    ASSERT_EQ(highlights.size(), 1u);
    // The id joins the kind's raw name and the copied value with "::", while the label keeps the
    // matched phrase including its keyword.
    EXPECT_EQ(highlights[0].id, "verificationCode::482913");
    EXPECT_EQ(highlights[0].label, "验证码 482913");
    EXPECT_EQ(highlights[0].kind, Kind::verificationCode);
    EXPECT_FALSE(highlights[0].isSearchable());
}

// One row of the table. The name becomes part of the generated test name, so it must be unique and
// may hold only letters, digits and underscores. An empty expected list means that nothing may be
// found.
struct ExtractCase {
    const char* name;
    const char* subject;
    const char* text;
    std::vector<std::pair<Kind, std::string>> expected;
};

class SmartContentCases : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(SmartContentCases, Extracts) {
    const ExtractCase& c = GetParam();
    EXPECT_EQ(kindsAndValues(SmartContentExtractor::extract(c.subject, c.text)), c.expected);
}

// The list's shortcut finds what the list took from the full extraction: its first code or
// tracking number, and nothing when it has neither.
TEST_P(SmartContentCases, CodeOrTrackingNumberIsTheFirstOfThoseKinds) {
    // The expected value is worked out from extract() instead of being listed in the table, so the
    // two functions cannot drift apart unnoticed. The comparison covers the whole highlight, not
    // just its value.
    const ExtractCase& c = GetParam();
    std::optional<SmartHighlight> expected;
    for (const SmartHighlight& highlight : SmartContentExtractor::extract(c.subject, c.text)) {
        if (highlight.kind == Kind::verificationCode || highlight.kind == Kind::trackingNumber) {
            expected = highlight;
            break;
        }
    }
    EXPECT_EQ(SmartContentExtractor::codeOrTrackingNumber(c.subject, c.text), expected);
}

// Both parameterised tests run on these rows. They fix limits such as the length of a code: 123
// and 123456789 are refused, while 5566 and 222222 are taken. The last row names its kinds in the
// order in which results must come out.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartContentCases,
    ::testing::Values(
        ExtractCase{"three_digit_code_is_not_taken", "", "验证码：123，请勿泄露", {}},
        ExtractCase{"nine_digit_code_is_not_taken", "", "验证码 123456789", {}},
        ExtractCase{"chinese_code_wins_over_english", "", "Your verification code is 111111. 验证码 222222", {{Kind::verificationCode, "222222"}}},
        ExtractCase{"english_code_phrase", "Sign in", "Your code is: 9087", {{Kind::verificationCode, "9087"}}},
        ExtractCase{"order_number_without_full_stop", "", "Thanks for your order #AB12.", {{Kind::receiptNumber, "AB12"}}},
        ExtractCase{"order_number_without_digit", "", "order number ABCDE", {}},
        ExtractCase{"tracking_keeps_case", "", "运单号 sf1234567890123 已发出", {{Kind::trackingNumber, "sf1234567890123"}}},
        ExtractCase{"tracking_after_a_ticket", "", "Ticket #TK-4455 运单 JD123456789012",
                    {{Kind::trackingNumber, "JD123456789012"}, {Kind::ticketNumber, "TK-4455"}}},
        ExtractCase{"amount_with_rmb_prefix_and_space", "", "合计 RMB 1,234.50 元", {{Kind::amount, "RMB 1,234.50"}}},
        ExtractCase{"amount_with_usd_without_space", "", "Total USD99.5 due", {{Kind::amount, "USD99.5"}}},
        ExtractCase{"ticket_after_full_width_colon", "", "工单号：WO-2024-0815) 已受理", {{Kind::ticketNumber, "WO-2024-0815"}}},
        ExtractCase{"all_five_kinds_in_order", "验证码 5566",
                    "运单 YT1234567890 工单号: T-8891 订单号 D20240101 实付 ¥88.00",
                    {{Kind::verificationCode, "5566"},
                     {Kind::trackingNumber, "YT1234567890"},
                     {Kind::ticketNumber, "T-8891"},
                     {Kind::receiptNumber, "D20240101"},
                     {Kind::amount, "¥88.00"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmartContentExtractor, TicketEqualToTrackingNumberAbandonsFirstPatternOnly) {
    // The first ticket pattern's first value repeats the tracking number, so its later value is
    // not looked at; the English pattern still finds its own.
    const auto highlights =
        SmartContentExtractor::extract("", "工单号 SF123456789012 工单号 X99999 ticket #TK-4455");
    // X99999 is missing from the expected list because its pattern stopped at the repeated value.
    EXPECT_EQ(kindsAndValues(highlights),
              (std::vector<std::pair<Kind, std::string>>{{Kind::trackingNumber, "SF123456789012"},
                                                         {Kind::ticketNumber, "TK-4455"}}));
}

// The two values differ only in case and count as one. The ticket comes before the receipt number
// in the results, so its kind and its spelling "ab1234" survive.
TEST(SmartContentExtractor, DuplicateValueAcrossKindsIsDroppedIgnoringCase) {
    const auto highlights = SmartContentExtractor::extract("", "Ticket #ab1234 and your order #AB1234");
    EXPECT_EQ(kindsAndValues(highlights), (std::vector<std::pair<Kind, std::string>>{{Kind::ticketNumber, "ab1234"}}));
}

TEST(SmartContentExtractor, TextBeyondFourThousandCharactersIsNotSearched) {
    std::string text(3996, 'x'); // the keyword ends at the 4000th character, its code beyond
    // The space is character 3997 and the keyword fills 3998 to 4000, which leaves no digit within
    // the limit.
    text += " 验证码 654321";
    EXPECT_TRUE(SmartContentExtractor::extract("", text).empty());
    // The same long text does not keep a code in the subject from being found.
    EXPECT_EQ(SmartContentExtractor::extract("验证码 1234", text).size(), 1u);

    // Each 字 is one character but three bytes in UTF-8. After 3998 of them the keyword takes
    // characters 3999 to 4001, so the limit cuts off its last character.
    std::string cjk;
    for (int i = 0; i < 3998; ++i)
        cjk += "字";
    cjk += "验证码1234"; // the keyword straddles the 4000th character
    EXPECT_TRUE(SmartContentExtractor::extract("", cjk).empty());
}

TEST(SmartHighlightKind, RawValuesRoundTrip) {
    // Runs over allCases, so a kind added to that list is checked here without a change to the
    // test.
    for (Kind kind : allCases<Kind>())
        EXPECT_EQ(fromRawValue<Kind>(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(Kind::trackingNumber), "trackingNumber");
    // Raw names are matched with their exact case, and an unknown name gives no value.
    EXPECT_FALSE(fromRawValue<Kind>("TrackingNumber"));
    EXPECT_TRUE(SmartHighlight(Kind::receiptNumber, "收据号 1", "1").isSearchable());
}

} // namespace
} // namespace tessary
