/*
 * Checks mail rules: the stored names of their enumerations, how the keyword text is split, when a
 * rule matches a message, and the JSON form. rule() makes an enabled rule for every account, and
 * message() makes a message whose sender, subject, snippet and bodies are chosen by the test. The
 * match table pairs the two, and a separate test then changes the enabled flag and the account.
 * matches() works on the pieces that parsedKeywords() yields, so the parsing table also describes
 * what the match table relies on.
 */
#include "Models/MailRule.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::uuid;

namespace {

const Uuid accountA = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
// Differs from the first account in the first digit alone, so a comparison of only part of the id
// would be noticed if it skipped the start.
const Uuid accountB = uuid("5A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");

// The values are given by position and must follow the member order of MailRule. The two nullopt
// values are the account limit and the target folder.
MailRule rule(MailRuleField field, MailRuleMatchMode mode, std::string keywords) {
    return MailRule{uuid("66666666-7777-4888-8999-AAAAAAAAAAAA"),
                    "rule",
                    true,
                    std::nullopt,
                    field,
                    mode,
                    std::move(keywords),
                    MailRuleAction::archive,
                    std::nullopt,
                    Date::fromSecondsSince1970(1.7e9)};
}

// The recipient is fixed and holds the word "invoice", which lets the match table prove that
// recipients are not searched. HTML body and account come last because most tests leave them at
// their defaults.
MailMessage message(std::optional<std::string> senderName, std::string senderAddress, std::string subject,
                    std::string snippet, std::optional<std::string> textBody,
                    std::optional<std::string> htmlBody = std::nullopt, Uuid account = accountA) {
    return MailMessage{.accountId = account,
                       .folderId = "F",
                       .folderRole = FolderRole::inbox,
                       .uid = 1,
                       .subject = std::move(subject),
                       .from = EmailAddress{std::move(senderName), std::move(senderAddress)},
                       .to = {EmailAddress{std::nullopt, "to-invoice@x.com"}},
                       .date = Date(),
                       .snippet = std::move(snippet),
                       .textBody = std::move(textBody),
                       .htmlBody = std::move(htmlBody),
                       .isBodyLoaded = true}
        .normalized();
}

} // namespace

TEST(MailRuleEnumerations, RawValuesAndTexts) {
    EXPECT_EQ(rawValue(MailRuleAction::markRead), "mark_read");
    EXPECT_EQ(rawValue(MailRuleAction::moveToFolder), "move_to_folder");
    // The enumerator has a trailing underscore because delete is a C++ keyword; the stored name
    // has none.
    EXPECT_EQ(rawValue(MailRuleAction::delete_), "delete");
    EXPECT_EQ(fromRawValue<MailRuleAction>("delete"), MailRuleAction::delete_);
    EXPECT_EQ(systemImage(MailRuleAction::markRead), "envelope.open");
    EXPECT_EQ(displayName(MailRuleField::any), "发件人 / 主题 / 正文");
    EXPECT_EQ(displayName(MailRuleMatchMode::all), "匹配全部关键词");
    EXPECT_EQ(fromRawValue<MailRuleMatchMode>("ALL"), std::nullopt);
}

TEST(MailRuleKeywords, ParsingTable) {
    struct Case {
        const char* situation;
        std::string text;
        std::vector<std::string> expected;
    };
    // The comma and the semicolon separate in both their ASCII and full-width forms, while the
    // ideographic comma is ordinary text. Pieces are trimmed, including ideographic spaces, and
    // empty ones are dropped, so a text of separators alone gives no keywords. Order, case and
    // repeats are kept: "A,a,A" gives three pieces.
    const std::vector<Case> cases{
        {"full-width comma then semicolon", "发票，报销;invoice", {"发票", "报销", "invoice"}},
        {"full-width semicolon and ideographic spaces", "\u3000a\u3000；b", {"a", "b"}},
        {"only separators and spaces", " , ;，；  ,", {}},
        {"ideographic comma does not separate", "发票、报销", {"发票、报销"}},
        {"duplicates and case kept", "A,a,A", {"A", "a", "A"}},
        {"line break inside a piece stays", "a\nb,c", {"a\nb", "c"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(rule(MailRuleField::any, MailRuleMatchMode::any, test.text).parsedKeywords(), test.expected)
            << test.situation;
}

TEST(MailRuleMatching, MatchTable) {
    struct Case {
        const char* situation;
        MailRule rule;
        MailMessage message;
        bool expected;
    };
    // There is no text body here, so a body rule has to read the snippet. Sender, subject and
    // snippet each hold a different word, which shows which field was searched.
    const MailMessage invoice =
        message(std::string("Billing"), "bill@shop.com", "Your INVOICE", "snip", std::nullopt);
    // In all mode each keyword may be found in a different field: billing is in the sender name,
    // invoice in the subject and snip in the snippet. A rule left without keywords matches
    // nothing, so a blank text cannot make its action run on every message. When just the HTML
    // body holds the word, the rule does not match.
    const std::vector<Case> cases{
        {"keyword hits regardless of case", rule(MailRuleField::subject, MailRuleMatchMode::any, "invoice"),
         invoice, true},
        {"rule without keywords never matches", rule(MailRuleField::any, MailRuleMatchMode::any, " ; ,"),
         invoice, false},
        {"from rule on the address of a nameless sender",
         rule(MailRuleField::from, MailRuleMatchMode::all, "news@letter.com"),
         message(std::nullopt, "news@letter.com", "s", "", std::nullopt), true},
        {"from rule sees the display name", rule(MailRuleField::from, MailRuleMatchMode::any, "billing"),
         invoice, true},
        {"body rule reads the snippet when the text body is absent",
         rule(MailRuleField::body, MailRuleMatchMode::any, "snip"), invoice, true},
        {"body rule reads the text body", rule(MailRuleField::body, MailRuleMatchMode::any, "报销"),
         message(std::nullopt, "a@x.com", "s", "", std::string("请报销")), true},
        {"HTML body is never inspected", rule(MailRuleField::any, MailRuleMatchMode::any, "secret"),
         message(std::nullopt, "a@x.com", "s", "", std::nullopt, std::string("<p>secret</p>")), false},
        {"recipients are never inspected", rule(MailRuleField::any, MailRuleMatchMode::any, "to-invoice"),
         invoice, false},
        {"all mode with one keyword missing",
         rule(MailRuleField::any, MailRuleMatchMode::all, "invoice,refund"), invoice, false},
        {"any mode with one keyword present",
         rule(MailRuleField::any, MailRuleMatchMode::any, "invoice,refund"), invoice, true},
        {"all mode across sender, subject and body",
         rule(MailRuleField::any, MailRuleMatchMode::all, "billing;invoice；snip"), invoice, true},
        {"subject rule does not see the sender",
         rule(MailRuleField::subject, MailRuleMatchMode::any, "billing"), invoice, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.rule.matches(test.message), test.expected) << test.situation;
}

TEST(MailRuleMatching, EnabledFlagAndAccountLimit) {
    MailRule r = rule(MailRuleField::subject, MailRuleMatchMode::any, "invoice");
    MailMessage ofA = message(std::nullopt, "a@x.com", "invoice", "", std::nullopt, std::nullopt, accountA);
    MailMessage ofB = message(std::nullopt, "a@x.com", "invoice", "", std::nullopt, std::nullopt, accountB);
    // With no account set, the rule applies to messages of both accounts.
    EXPECT_TRUE(r.matches(ofA));
    EXPECT_TRUE(r.matches(ofB));
    r.isEnabled = false;
    EXPECT_FALSE(r.matches(ofA));
    // The second argument makes matches() ignore the enabled flag, so a rule that is switched off
    // can still be tried on a message.
    EXPECT_TRUE(r.matches(ofA, true));
    r.isEnabled = true;
    r.accountId = accountA;
    EXPECT_TRUE(r.matches(ofA));
    EXPECT_FALSE(r.matches(ofB));
    // The same argument does not lift the account limit: a message of another account stays out
    // even then.
    EXPECT_FALSE(r.matches(ofB, true));
}

TEST(MailRuleJson, KeysRoundTripAndRequiredMatchMode) {
    MailRule r = rule(MailRuleField::from, MailRuleMatchMode::all, "a,b");
    // These three settings fill the optional keys and use an action whose stored name differs from
    // its enumerator, so the key check and the round trip cover both.
    r.action = MailRuleAction::moveToFolder;
    r.accountId = accountA;
    r.targetFolderId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4::Archive";
    Json json = r.toJson();
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"id", "name", "isEnabled", "accountId", "matchField", "matchMode",
                                     "matchKeyword", "action", "targetFolderId", "createdAt"}));
    EXPECT_EQ(json["action"], "move_to_folder");
    EXPECT_EQ(MailRule::fromJson(json), r);
    EXPECT_EQ(std::hash<MailRule>{}(MailRule::fromJson(json)), std::hash<MailRule>{}(r));

    // Leaving out the account or the target folder is valid and reads as unset.
    Json optionalGone = json;
    optionalGone.erase("accountId");
    optionalGone.erase("targetFolderId");
    MailRule decoded = MailRule::fromJson(optionalGone);
    EXPECT_EQ(decoded.accountId, std::nullopt);
    EXPECT_EQ(decoded.targetFolderId, std::nullopt);

    Json noMode = json;
    // Unlike the optional keys, the match mode has no fallback. Guessing between any and all would
    // change which messages a rule acts on.
    noMode.erase("matchMode");
    EXPECT_THROW(MailRule::fromJson(noMode), JsonDecodeError);
    Json badAction = json;
    // The enumerator's spelling is not the stored one, which is move_to_folder, so it must be
    // refused.
    badAction["action"] = "moveToFolder";
    EXPECT_THROW(MailRule::fromJson(badAction), JsonDecodeError);
}
