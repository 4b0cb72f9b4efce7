/*
 * Checks the account model from construction through derived names to JSON. Accounts come from two
 * helpers that finish with normalized(), which fills in the username and tidies the reply-to
 * address and aliases. Decoding from JSON skips that step and keeps stored values as they are, so
 * the two routes can give different accounts for the same input. The tests share one fixed id and
 * fixed whole-second dates, which keeps expected JSON and equality checks stable.
 */
#include "Models/MailAccount.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::keysOf;
using tessary::testing::uuid;

namespace {

// Default id for both helpers. A test that needs several distinct accounts has to pass its own
// ids, or they collapse into one map entry.
const Uuid accountId = uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");

// Leaves the OAuth fields, the last sync date and the last error unset, which the key count in the
// JSON tests relies on. An empty username is the signal for normalized() to fill it in.
MailAccount makeAccount(std::string displayName, std::string emailAddress, std::string username = {},
                        std::optional<std::string> replyTo = std::nullopt,
                        std::vector<std::string> aliases = {}, Uuid id = accountId) {
    return MailAccount{.id = id,
                       .displayName = std::move(displayName),
                       .emailAddress = std::move(emailAddress),
                       .username = std::move(username),
                       .providerId = "qq",
                       .authMethod = AuthMethod::password,
                       .imapHost = "imap.qq.com",
                       .imapPort = 993,
                       .imapSecurity = SecurityMode::implicitTLS,
                       .smtpHost = "smtp.qq.com",
                       .smtpPort = 465,
                       .smtpSecurity = SecurityMode::implicitTLS,
                       .color = AccountColor::blue,
                       .replyToAddress = std::move(replyTo),
                       .senderAliases = std::move(aliases),
                       .createdAt = Date::fromSecondsSince1970(1'700'000'000)}
        .normalized();
}

// Sets every optional field, so all keys appear in the JSON. The reply-to address and alias are
// already clean, so normalized() leaves them alone. Whole-second dates matter because the ISO text
// used below carries no fraction.
MailAccount fullAccount() {
    return MailAccount{.id = accountId,
                       .displayName = "工作",
                       .emailAddress = "me@example.com",
                       .username = std::string("login"),
                       .providerId = "outlook",
                       .authMethod = AuthMethod::oauth2,
                       .oauthProviderId = std::string("microsoft"),
                       .oauthClientId = std::string("client-1"),
                       .imapHost = "outlook.office365.com",
                       .imapPort = 993,
                       .imapSecurity = SecurityMode::implicitTLS,
                       .smtpHost = "smtp.office365.com",
                       .smtpPort = 587,
                       .smtpSecurity = SecurityMode::startTLS,
                       .requiresIMAPID = true,
                       .color = AccountColor::indigo,
                       .isEnabled = false,
                       .isDemo = true,
                       .lastSyncDate = Date::fromSecondsSince1970(1'766'100'000),
                       .lastError = std::string("登录失败"),
                       .replyToAddress = std::string("reply@example.com"),
                       .senderAliases = {"alias@example.com"},
                       .createdAt = Date::fromSecondsSince1970(1'700'000'000)}
        .normalized();
}

} // namespace

TEST(AccountEnumerations, RawValuesTextsAndOrder) {
    EXPECT_EQ(rawValue(SecurityMode::implicitTLS), "ssl_tls");
    EXPECT_EQ(displayName(SecurityMode::implicitTLS), "SSL / TLS（推荐）");
    EXPECT_EQ(displayName(SecurityMode::none), "无加密（不推荐）");
    EXPECT_EQ(displayName(AuthMethod::oauth2), "OAuth 2.0 浏览器授权");
    ASSERT_EQ(allCases<AccountColor>().size(), 8u);
    // The first and last entries guard the order of the list as well as its size.
    EXPECT_EQ(allCases<AccountColor>().front(), AccountColor::blue);
    EXPECT_EQ(allCases<AccountColor>().back(), AccountColor::indigo);
    for (AccountColor color : allCases<AccountColor>()) {
        std::string_view code = hex(color);
        // ASSERT stops the test on a wrong length, so the index and the search below never run on
        // an empty code. The search starts at 1 to skip the '#', and it accepts capital hex digits
        // only.
        ASSERT_EQ(code.size(), 7u);
        EXPECT_EQ(code[0], '#');
        EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF", 1), std::string_view::npos) << code;
        EXPECT_EQ(fromRawValue<AccountColor>(rawValue(color)), color);
    }
    EXPECT_EQ(hex(AccountColor::teal), "#64D2FF");
}

// No trimming and no case folding: an unknown spelling gives nullopt rather than a nearby match.
// Decoding an account is equally strict about "SSL_TLS" further down.
TEST(AccountEnumerations, RawValueLookupIsExact) {
    EXPECT_EQ(fromRawValue<SecurityMode>("starttls"), SecurityMode::startTLS);
    EXPECT_EQ(fromRawValue<SecurityMode>("STARTTLS"), std::nullopt);
    EXPECT_EQ(fromRawValue<SecurityMode>(" starttls"), std::nullopt);
    EXPECT_EQ(fromRawValue<SecurityMode>(""), std::nullopt);
    EXPECT_EQ(fromRawValue<AuthMethod>("Password"), std::nullopt);
}

TEST(MailAccountConstructor, MissingUsernameIsTheAddressCharacterForCharacter) {
    // The address is copied before any cleaning, so its outer spaces end up in the username too.
    EXPECT_EQ(makeAccount("A", " me@example.com ").username, " me@example.com ");
    EXPECT_EQ(makeAccount("A", "me@example.com", std::string("login")).username, "login");
}

TEST(MailAccountConstructor, ReplyToIsTrimmedAndBlankBecomesAbsent) {
    EXPECT_EQ(makeAccount("A", "a@x.com", "", std::string("  \n")).replyToAddress, std::nullopt);
    // U+3000 is the ideographic space, so trimming must cover Unicode whitespace and not just the
    // ASCII kind.
    EXPECT_EQ(makeAccount("A", "a@x.com", "", std::string("\u3000 r@x.com \t")).replyToAddress, "r@x.com");
}

TEST(MailAccountConstructor, AliasesAreTrimmedAndFilteredKeepingDuplicates) {
    // Trimming comes first, then entries that are empty or lack an '@' are dropped. Of five inputs
    // two remain, and they are equal because duplicates are not removed.
    MailAccount account = makeAccount("A", "a@x.com", "", std::nullopt,
                                      {"  alias@x.com ", "", "no-at-sign", "alias@x.com", "   "});
    EXPECT_EQ(account.senderAliases, (std::vector<std::string>{"alias@x.com", "alias@x.com"}));
}

TEST(MailAccountConstructor, NamesAndHostsAreNotTrimmed) {
    // Names and addresses are stored as typed; the computed values below do their own trimming.
    MailAccount account = makeAccount("  Work  ", " a@x.com ");
    EXPECT_EQ(account.displayName, "  Work  ");
    EXPECT_EQ(account.emailAddress, " a@x.com ");
}

TEST(MailAccountComputed, LocalPartSignOffAndSenderIdentity) {
    // The address is trimmed and cut at the first '@', so "a@b@c" gives "a". Without an '@' the
    // whole trimmed text is returned. Capitals are kept.
    EXPECT_EQ(makeAccount("", " Mary.Jones@Example.com ").emailLocalPart(), "Mary.Jones");
    EXPECT_EQ(makeAccount("", " nohost ").emailLocalPart(), "nohost");
    EXPECT_EQ(makeAccount("", "a@b@c").emailLocalPart(), "a");

    EXPECT_EQ(makeAccount("  Mary  ", "m@x.com").preferredSignOffName(), "Mary");
    // The display name is an address, though not this account's own, and is still passed over. The
    // sign-off then comes from the account's address: "Mary", not "m".
    EXPECT_EQ(makeAccount("m@x.com", "Mary@x.com").preferredSignOffName(), "Mary");
    EXPECT_EQ(makeAccount(" \u3000", "Mary@x.com").preferredSignOffName(), "Mary");

    EXPECT_EQ(makeAccount(" Mary ", " m@x.com ").formattedSenderIdentity(), "Mary <m@x.com>");
    // The name equals the address apart from case, so it would only repeat it and is left out. The
    // address keeps its stored spelling.
    EXPECT_EQ(makeAccount("M@X.com", "m@x.com").formattedSenderIdentity(), "m@x.com");
    EXPECT_EQ(makeAccount("", " m@x.com ").formattedSenderIdentity(), "m@x.com");
    // The name is neither quoted nor escaped.
    EXPECT_EQ(makeAccount("A \"B\"", "m@x.com").formattedSenderIdentity(), "A \"B\" <m@x.com>");
}

TEST(MailAccountLabels, DisambiguationTable) {
    const Uuid a = uuid("00000000-0000-4000-8000-000000000001");
    const Uuid b = uuid("00000000-0000-4000-8000-000000000002");
    const Uuid c = uuid("00000000-0000-4000-8000-000000000003");

    // The expected map is keyed by id, so the order in which labels are produced is not tested.
    struct Case {
        const char* situation;
        std::vector<MailAccount> accounts;
        std::unordered_map<Uuid, std::string> expected;
    };
    // Names are compared trimmed and without regard to case, so "Work" and "work " collide. A
    // collision is first resolved with the local part, as in "Work (a)". In the second row "a" and
    // "A" are equal too, so the full address is used, and each label keeps its own capitals. A
    // blank name, or one equal to the address, gives the stored address with its spaces intact.
    // Accounts outside a collision get just their trimmed name.
    std::vector<Case> cases{
        {"two Work accounts with different local parts",
         {makeAccount("Work", "a@x.com", {}, {}, {}, a), makeAccount("Work", "b@x.com", {}, {}, {}, b)},
         {{a, "Work (a)"}, {b, "Work (b)"}}},
        {"same name and local part apart from case and spaces",
         {makeAccount("Work", "a@x.com", {}, {}, {}, a), makeAccount("work ", "A@y.com", {}, {}, {}, b)},
         {{a, "Work (a@x.com)"}, {b, "work (A@y.com)"}}},
        {"single account keeps its trimmed name",
         {makeAccount("  Home ", "h@x.com", {}, {}, {}, a)},
         {{a, "Home"}}},
        {"name equal to the address",
         {makeAccount("Me@X.com", " me@x.com", {}, {}, {}, a)},
         {{a, " me@x.com"}}},
        {"blank name gives the stored address",
         {makeAccount(" ", " h@x.com ", {}, {}, {}, a)},
         {{a, " h@x.com "}}},
        {"third account without collision",
         {makeAccount("Work", "a@x.com", {}, {}, {}, a), makeAccount("Work", "b@x.com", {}, {}, {}, b),
          makeAccount("Home", "c@x.com", {}, {}, {}, c)},
         {{a, "Work (a)"}, {b, "Work (b)"}, {c, "Home"}}},
        {"empty list", {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MailAccount::disambiguatedLabels(test.accounts), test.expected) << test.situation;
}

TEST(MailAccountLabels, LaterAccountWithSameIdWins) {
    // Both accounts carry the default id, so they compete for one entry, and the second overwrites
    // the first. Their names differ, so no suffix is added.
    auto labels =
        MailAccount::disambiguatedLabels({makeAccount("First", "a@x.com"), makeAccount("Second", "b@x.com")});
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.at(accountId), "Second");
}

TEST(MailAccountEquality, EveryFieldCounts) {
    MailAccount a = fullAccount();
    MailAccount b = a;
    EXPECT_EQ(a, b);
    // Equal accounts must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<MailAccount>{}(a), std::hash<MailAccount>{}(b));
    b.lastSyncDate = std::nullopt;
    EXPECT_NE(a, b);
    // Restores equality first, so the next inequality rests on the added alias alone.
    b = a;
    b.senderAliases.push_back("x@y.com");
    EXPECT_NE(a, b);
}

TEST(MailAccountJson, KeysAndRoundTripInBothDateForms) {
    MailAccount account = fullAccount();
    Json json = account.toJson(JsonDateForm::iso8601);
    // Compares the whole key set, so a renamed, added or dropped key fails here. There are 23
    // keys, five of which belong to optional fields.
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"id",
                                                   "displayName",
                                                   "emailAddress",
                                                   "username",
                                                   "providerId",
                                                   "authMethod",
                                                   "oauthProviderId",
                                                   "oauthClientId",
                                                   "imapHost",
                                                   "imapPort",
                                                   "imapSecurity",
                                                   "smtpHost",
                                                   "smtpPort",
                                                   "smtpSecurity",
                                                   "requiresIMAPID",
                                                   "color",
                                                   "isEnabled",
                                                   "isDemo",
                                                   "lastSyncDate",
                                                   "lastError",
                                                   "replyToAddress",
                                                   "senderAliases",
                                                   "createdAt"}));
    EXPECT_EQ(json["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
    EXPECT_EQ(json["imapSecurity"], "ssl_tls");
    EXPECT_EQ(json["smtpSecurity"], "starttls");
    EXPECT_EQ(json["createdAt"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(MailAccount::fromJson(json, JsonDateForm::iso8601), account);

    // The default form writes dates as seconds from a reference date instead of text, so the Unix
    // time is reduced by referenceDateOffset. Reader and writer must use the same date form.
    Json referenceForm = account.toJson();
    EXPECT_DOUBLE_EQ(referenceForm["createdAt"].get<double>(), 1'700'000'000 - Date::referenceDateOffset);
    EXPECT_EQ(MailAccount::fromJson(referenceForm), account);
}

TEST(MailAccountJson, AbsentOptionalsAreLeftOutAndReadFromMissingOrNull) {
    MailAccount account = makeAccount("A", "a@x.com");
    Json json = account.toJson();
    // The 23 keys of the full account minus the five unset optionals leave 18. Unset fields are
    // omitted, not written as null.
    EXPECT_EQ(keysOf(json).size(), 18u);
    EXPECT_FALSE(json.contains("replyToAddress"));
    EXPECT_EQ(MailAccount::fromJson(json), account);
    // An explicit null reads the same as a missing key, and the unknown key added next is ignored,
    // so neither changes the decoded account.
    json["replyToAddress"] = nullptr;
    json["unknownKey"] = 42;
    EXPECT_EQ(MailAccount::fromJson(json), account);
}

TEST(MailAccountJson, DecodingIsStrictAndDoesNotNormalise) {
    Json good = makeAccount("A", "a@x.com").toJson();
    // Works on a copy, as does the helper below, so each case differs from a valid account in one
    // key only.
    auto without = [&](const char* key) {
        Json copy = good;
        copy.erase(key);
        return copy;
    };
    auto with = [&](const char* key, Json value) {
        Json copy = good;
        copy[key] = std::move(value);
        return copy;
    };
    // A required key must be present even when its value would be an empty list, as it is for this
    // account.
    EXPECT_THROW(MailAccount::fromJson(without("senderAliases")), JsonDecodeError);
    EXPECT_THROW(MailAccount::fromJson(without("createdAt")), JsonDecodeError);
    // Null is accepted for optional fields only. The cases that follow show that wrong types,
    // inexact enum text, malformed ids and a root that is not an object are all rejected, with no
    // conversion such as "993" to 993.
    EXPECT_THROW(MailAccount::fromJson(with("username", nullptr)), JsonDecodeError);
    EXPECT_THROW(MailAccount::fromJson(with("imapPort", "993")), JsonDecodeError);
    EXPECT_THROW(MailAccount::fromJson(with("imapSecurity", "SSL_TLS")), JsonDecodeError);
    EXPECT_THROW(MailAccount::fromJson(with("id", "not-a-uuid")), JsonDecodeError);
    EXPECT_THROW((MailAccount::fromJson(with("senderAliases", Json::array({1})))), JsonDecodeError);
    EXPECT_THROW(MailAccount::fromJson(Json::array()), JsonDecodeError);

    // Hex digits of an id may be lower case; the parsed value equals the upper-case constant.
    MailAccount lower = MailAccount::fromJson(with("id", "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4"));
    EXPECT_EQ(lower.id, accountId);

    // Through makeAccount these values would give an empty alias list and no reply-to address.
    // Decoding keeps " no-at ", the empty alias and the blank reply-to, so code that needs tidy
    // values must call normalized() itself.
    Json unnormalised = with("senderAliases", Json::array({" no-at ", ""}));
    unnormalised["replyToAddress"] = "  ";
    MailAccount raw = MailAccount::fromJson(unnormalised);
    EXPECT_EQ(raw.senderAliases, (std::vector<std::string>{" no-at ", ""}));
    EXPECT_EQ(raw.replyToAddress, "  ");
}

TEST(ConnectionTestResult, AllPassedNeedsBoth) {
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_TRUE((ConnectionTestResult{true, "ok", 3, true, "ok"}.allPassed()));
    // The first flag alone is not enough: with the second one false the whole result fails.
    EXPECT_FALSE((ConnectionTestResult{true, "ok", 3, false, "bad"}.allPassed()));
}
