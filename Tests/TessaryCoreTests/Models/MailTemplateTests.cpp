/*
 * Checks how a mail template is cleaned up, scanned for double-brace placeholders, filled in and
 * stored as JSON, along with the built-in template list and the version constants. Most cases
 * build a template through one helper, which normalizes it, and then render it for a fixed
 * instant. Rendering combines sender, recipient, date and extra variables, and leaves a
 * placeholder in the text when it has no non-empty value. Cases that print a date first pin the
 * time zone, because the printed day depends on it.
 */
#include "Models/MailTemplate.h"
#include "Models/TessaryVersion.h"

#include "ModelTestSupport.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <charconv>
#include <set>
#include <thread>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::ScopedTimeZone;
using tessary::testing::uuid;

namespace {

// 5 March 2026, 12:00 UTC: the 5th in the zone the rendering tests pin (the date is the day in the
// system's zone).
const Date fifthOfMarch = *Date::parseISO8601("2026-03-05T12:00:00Z");

// Goes through normalized(), so the sender name a test passes in is already trimmed, or dropped
// when blank, before the test looks at it. The two dates differ, so a JSON round trip that swapped
// them would not compare equal.
MailTemplate templateWith(std::string subject, std::string body,
                          std::optional<std::string> defaultSenderName = std::nullopt) {
    return MailTemplate{.id = uuid("77777777-8888-4999-8AAA-BBBBBBBBBBBB"),
                        .name = "T",
                        .category = "工作沟通",
                        .subject = std::move(subject),
                        .body = std::move(body),
                        .defaultSenderName = std::move(defaultSenderName),
                        .createdAt = Date::fromSecondsSince1970(1.7e9),
                        .updatedAt = Date::fromSecondsSince1970(1.8e9)}
        .normalized();
}

} // namespace

TEST(MailTemplateConstructor, DefaultSenderNameTrimmedOrAbsent) {
    EXPECT_EQ(templateWith("", "", std::string("  Ann \n")).defaultSenderName, "Ann");
    // U+3000, the ideographic space, counts as whitespace, so this name is blank and becomes
    // absent rather than an empty string.
    EXPECT_EQ(templateWith("", "", std::string(" \u3000 ")).defaultSenderName, std::nullopt);
}

TEST(MailTemplatePlaceholders, Extraction) {
    // Names are trimmed before duplicates are dropped, so {{a}} and {{ a }} give one entry. The
    // result keeps the order of first appearance across the texts.
    EXPECT_EQ((MailTemplate::extractPlaceholders({"{{a}} {{ a }}", "{{b}}"})),
              (std::vector<std::string>{"a", "b"}));
    // A blank name is no placeholder, and neither is one with a line break inside it. Line breaks
    // around a name are accepted, as the first case of the next test shows.
    EXPECT_EQ((MailTemplate::extractPlaceholders({"{{ }}", "{{na\nme}}", "{{}}"})),
              std::vector<std::string>{});
    EXPECT_EQ(MailTemplate::extractPlaceholders({"{{A}}{{a}}"}), (std::vector<std::string>{"A", "a"}));
    EXPECT_EQ(MailTemplate::extractPlaceholders({"{{\u3000项目名\u3000}}"}),
              (std::vector<std::string>{"项目名"}));
}

TEST(MailTemplatePlaceholders, ApplyInsertsValuesLiterally) {
    struct Case {
        const char* situation;
        std::map<std::string, std::string> variables;
        std::string text;
        std::string expected;
    };
    // Values go in as plain text: $1 and backslashes have no replacement meaning, and braces that
    // arrive with a value stay as they are. In {{{x}}} the inner two pairs form the placeholder,
    // so one brace survives on each side and the result is {v}.
    const std::vector<Case> cases{
        {"spaces and line breaks around the name", {{"x", "v"}}, "{{x}} {{ x }} {{\n x \r\n}}", "v v v"},
        {"dollar and digit", {{"x", "$1 and $0"}}, "[{{x}}]", "[$1 and $0]"},
        {"backslashes", {{"x", "C:\\new\\1"}}, "{{x}}", "C:\\new\\1"},
        {"braces in the value", {{"x", "{{y}}"}}, "{{x}}", "{{y}}"},
        {"third pair of braces", {{"x", "v"}}, "{{{x}}}", "{v}"},
        {"empty value leaves the placeholder", {{"x", ""}}, "{{ x }}", "{{ x }}"},
        {"unknown placeholder stays", {{"x", "v"}}, "{{y}}", "{{y}}"},
        {"keys are case-sensitive", {{"X", "v"}}, "{{x}}", "{{x}}"},
        {"key with pattern characters matches literally",
         {{"a.b*(c)", "v"}},
         "{{a.b*(c)}} {{aXbb(c)}}",
         "v {{aXbb(c)}}"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MailTemplate::applyVariables(test.variables, test.text), test.expected) << test.situation;
}

TEST(MailTemplateRendering, BuiltInVariables) {
    // In a zone twelve or more hours ahead of UTC, noon UTC on the 5th already falls on the 6th,
    // and the expected dates below would not match.
    ScopedTimeZone zone("UTC");
    MailTemplate t =
        templateWith("{{ 日期 }} {{date}}", "{{发件人}}/{{sender}}/{{收件人}}/{{recipient}}/{{\n日期\n}}");
    // Chinese and English names for sender, recipient and date are filled from the same arguments,
    // with or without whitespace inside the braces.
    RenderedTemplate r = t.rendered("Ann", std::string("Bob"), {}, fifthOfMarch);
    EXPECT_EQ(r.subject, "2026年3月5日 2026年3月5日");
    EXPECT_EQ(r.body, "Ann/Ann/Bob/Bob/2026年3月5日");

    // An absent recipient and an empty one behave alike: both recipient placeholders stay visible
    // while the others are filled.
    for (std::optional<std::string> none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        RenderedTemplate noRecipient = t.rendered("Ann", none, {}, fifthOfMarch);
        EXPECT_EQ(noRecipient.body, "Ann/Ann/{{收件人}}/{{recipient}}/2026年3月5日");
    }
}

TEST(MailTemplateRendering, SenderChoiceAndExtraVariables) {
    ScopedTimeZone zone("UTC");
    MailTemplate t = templateWith("{{发件人}}", "{{日期}} {{公司}}");
    EXPECT_EQ((t.rendered("", std::nullopt, {}, fifthOfMarch).subject), "{{发件人}}");
    MailTemplate withDefault = templateWith("{{发件人}}", "", std::string("Default"));
    // The template's own default sender name wins over the name passed by the caller.
    EXPECT_EQ((withDefault.rendered("Ann", std::nullopt, {}, fifthOfMarch).subject), "Default");

    // Extra variables override the built-in ones, even with an empty value. The empty date
    // therefore hides the real date, and the empty-value rule then leaves its placeholder in the
    // body.
    RenderedTemplate r = t.rendered("Ann", std::nullopt, {{"日期", ""}, {"公司", "$& \\0"}}, fifthOfMarch);
    EXPECT_EQ(r.body, "{{日期}} $& \\0");
    EXPECT_EQ((t.rendered("Ann", std::nullopt, {{"发件人", "Override"}}, fifthOfMarch).subject), "Override");
}

TEST(MailTemplateRendering, SamplePreview) {
    ScopedTimeZone zone("UTC");
    const MailTemplate& business = BuiltInTemplates::all().at(2);
    RenderedTemplate preview = business.samplePreviewRendered("Ann", fifthOfMarch);
    EXPECT_EQ(preview.subject, "关于 Q4 战略合作项目 合作方案沟通与后续安排");
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // check that does not scan the body.
    EXPECT_EQ(preview.body.rfind("陈总 您好：", 0), 0u) << preview.body;
    EXPECT_NE(preview.body.find("\nAnn"), std::string::npos);

    MailTemplate custom = templateWith("{{地点}} {{project}}", "{{收件人}} {{date}} {{客户姓名}}");
    // The preview supplies sample values by placeholder name. The recipient and customer-name
    // placeholders share one sample, while the date is still the real date passed in.
    RenderedTemplate sample = custom.samplePreviewRendered("", fifthOfMarch);
    EXPECT_EQ(sample.subject, "示例地点 Q4 Partnership");
    EXPECT_EQ(sample.body, "陈总 2026年3月5日 陈总");
}

TEST(MailTemplateJson, KeysOptionalsAndNoTrimming) {
    MailTemplate t = templateWith("s", "b", std::string("Ann"));
    t.defaultAccountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
    Json json = t.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"id", "name", "category", "subject", "body", "isBuiltIn",
                                     "defaultAccountId", "defaultSenderName", "createdAt", "updatedAt"}));
    EXPECT_EQ(MailTemplate::fromJson(json), t);
    // The date form has to be given to both calls, since the reader must expect the form the
    // writer used.
    EXPECT_EQ(MailTemplate::fromJson(t.toJson(JsonDateForm::iso8601), JsonDateForm::iso8601), t);

    json["defaultSenderName"] = "  ";
    // Reading JSON does not normalize: a blank name stays as stored, although templateWith would
    // have made it absent.
    EXPECT_EQ(MailTemplate::fromJson(json).defaultSenderName, "  ");
    json.erase("defaultAccountId");
    json.erase("defaultSenderName");
    EXPECT_EQ(MailTemplate::fromJson(json).defaultAccountId, std::nullopt);
    json.erase("updatedAt");
    // Only the optional fields may be missing; a template without updatedAt is rejected.
    EXPECT_THROW(MailTemplate::fromJson(json), JsonDecodeError);
}

TEST(BuiltInTemplates, SixFixedTemplates) {
    const auto& all = BuiltInTemplates::all();
    ASSERT_EQ(all.size(), 6u);
    std::set<std::string> categories;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The ids end in the one-based position, so reordering the list changes which template an
        // id names. Appending one digit fits for up to nine templates.
        EXPECT_EQ(all[i].id.string(), "10000000-0000-0000-0000-00000000000" + std::to_string(i + 1));
        EXPECT_TRUE(all[i].isBuiltIn);
        EXPECT_EQ(all[i].defaultAccountId, std::nullopt);
        EXPECT_EQ(all[i].defaultSenderName, std::nullopt);
        EXPECT_EQ(all[i].body.find('\r'), std::string::npos);
        categories.insert(all[i].category);
    }
    // Six templates give five categories, so exactly one category is used twice.
    EXPECT_EQ(categories, (std::set<std::string>{"工作沟通", "商务合作", "行政办公", "求职招聘", "English"}));
    EXPECT_EQ(all[0].name, "工作周报汇报");
    EXPECT_EQ(all[5].subject, "Quick Follow-Up: {{项目名}}");
    // The subject is passed first, so its placeholder leads the list.
    EXPECT_EQ((MailTemplate::extractPlaceholders({all[5].subject, all[5].body})),
              (std::vector<std::string>{"项目名", "收件人", "发件人"}));
}

TEST(BuiltInTemplates, BuiltOnceForEveryThread) {
    // Each thread writes only its own slot and the slots are read after every join, so the test
    // itself has no data race. Equal addresses show that all threads got the same list.
    const std::vector<MailTemplate>* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &BuiltInTemplates::all(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* pointer : seen)
        EXPECT_EQ(pointer, seen[0]);
}

TEST(TessaryVersion, Constants) {
    EXPECT_EQ(TessaryVersion::current, "4.2.0");
    int build = 0;
    auto [end, error] = std::from_chars(TessaryVersion::build.data(),
                                        TessaryVersion::build.data() + TessaryVersion::build.size(), build);
    EXPECT_EQ(error, std::errc());
    // Parsing must stop exactly at the end of the text; otherwise trailing characters after the
    // digits would go unnoticed.
    EXPECT_EQ(end, TessaryVersion::build.data() + TessaryVersion::build.size());
    EXPECT_EQ(build, 48);
}
