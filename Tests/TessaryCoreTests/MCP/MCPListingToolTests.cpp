// The tools that only read the store: accounts, message lists, search and the to-do list, with the
// argument coercion and the account resolution they share.
#include "MCPHandlerFixture.h"

#include "MCP/MCPArguments.h"

namespace tessary::testing {
namespace {

using Json = JsonValue;

// Sends real request lines for the reading tools to the handler and compares the answers with a
// small known store. SetUp puts 30 messages in the Work Mail inbox, 3 in the Home inbox and 1 in
// the Home sent folder, and the expected counts follow from that: 33 inbox rows, 34 with the sent
// one, 18 unread in the inboxes. The handler is built before the store is filled, so its answers
// must reflect the store at the time of the call. The coercion test needs no store and calls the
// argument helpers directly.
struct ListingFixture : MCPHandlerFixture {
    // Members are initialised in declaration order, so both accounts must stay above the folders
    // that are built from them.
    MailAccount work = [] {
        MailAccount account = makeAccount(1, 1000);
        account.displayName = "Work Mail";
        account.emailAddress = "me@work.example";
        return account;
    }();
    MailAccount home = [] {
        MailAccount account = makeAccount(2, 2000);
        account.displayName = "Home";
        account.emailAddress = "me@home.example";
        account.authMethod = AuthMethod::oauth2;
        // The .75 checks that a fraction of a second is cut off, not rounded: list_accounts must
        // answer 08:05:09, not 08:05:10.
        account.lastSyncDate = Date::fromSecondsSince1970(1'738'310'709.75);
        account.lastError = "登录失败";
        // Being disabled does not hide the account: it is still listed, and its messages still
        // count in the rows expected below.
        account.isEnabled = false;
        return account;
    }();
    MailFolder workInbox = makeFolder(work, "INBOX", FolderRole::inbox);
    MailFolder homeInbox = makeFolder(home, "INBOX", FolderRole::inbox);
    MailFolder homeSent = makeFolder(home, "Sent", FolderRole::sent);

    // GoogleTest runs this on a new fixture object for each test, so an account or mark added by
    // one test is gone in the next.
    void SetUp() override {
        store.upsertAccount(work);
        store.upsertAccount(home);
        store.upsertFolders({workInbox, homeInbox, homeSent});
        std::vector<MailMessage> messages;
        for (std::uint32_t uid = 1; uid <= 30; ++uid) {
            MailMessage message = makeMessage(workInbox, uid, "Work " + std::to_string(uid));
            // Odd uids stay unread, which makes 15 of the 30 and gives the inbox_unread of 15
            // expected from list_accounts.
            message.isRead = uid % 2 == 0;
            messages.push_back(message);
        }
        for (std::uint32_t uid = 1; uid <= 3; ++uid)
            messages.push_back(makeMessage(homeInbox, uid, "Home " + std::to_string(uid)));
        // The one message outside an inbox: it makes the difference between 33 rows for the
        // default role and 34 for "all".
        messages.push_back(makeMessage(homeSent, 1, "Sent one"));
        store.upsertMessages(messages);
    }

    // A failed call also yields 0 here, since its value is null JSON, but value() has then already
    // recorded a test failure. An expected 0 therefore does mean an empty list.
    std::size_t rows(const Json& arguments) { return value("list_messages", arguments).size(); }
};

TEST(MCPArguments, CoercionTakesOnlyTheDocumentedJsonTypes) {
    Json args = Json::parse(R"({
        "text": "x", "number": 5, "whole": 50.0, "fraction": 2.5, "digits": "10", "yes": true, "no": false,
        "zero": 0, "one": 1, "two": 2, "list": ["a", "b"], "mixed": ["a", 1], "object": {"k": "v"},
        "badObject": {"k": 1}, "huge": 1e300, "null": null
    })");
    using namespace mcp;
    EXPECT_EQ(textArgument(args, "text"), "x");
    EXPECT_EQ(textArgument(args, "number"), std::nullopt);
    EXPECT_EQ(textArgument(args, "null"), std::nullopt);
    EXPECT_EQ(textArgument(args, "missing"), std::nullopt);

    // A number with a zero fraction counts as an integer, so 50.0 gives 50 while 2.5 gives
    // nothing. Digits in a string are not converted.
    EXPECT_EQ(integerArgument(args, "number"), 5);
    EXPECT_EQ(integerArgument(args, "whole"), 50);
    EXPECT_EQ(integerArgument(args, "fraction"), std::nullopt);
    EXPECT_EQ(integerArgument(args, "digits"), std::nullopt);
    // Booleans pass as 1 and 0, which is why a limit of true later yields one row.
    EXPECT_EQ(integerArgument(args, "yes"), 1);
    EXPECT_EQ(integerArgument(args, "no"), 0);
    // 1e300 is a whole number but fits no integer type, so it must be refused before any
    // conversion.
    EXPECT_EQ(integerArgument(args, "huge"), std::nullopt);

    EXPECT_EQ(boolArgument(args, "yes"), true);
    EXPECT_EQ(boolArgument(args, "no"), false);
    // The numbers 0 and 1 stand in for booleans; 2 is refused instead of being taken as true.
    EXPECT_EQ(boolArgument(args, "zero"), false);
    EXPECT_EQ(boolArgument(args, "one"), true);
    EXPECT_EQ(boolArgument(args, "two"), std::nullopt);
    EXPECT_EQ(boolArgument(args, "text"), std::nullopt);

    EXPECT_EQ(textListArgument(args, "list"), (std::vector<std::string>{"a", "b"}));
    // One element of the wrong type refuses the whole list; the good elements are not kept.
    EXPECT_EQ(textListArgument(args, "mixed"), std::nullopt);
    EXPECT_EQ(textListArgument(args, "text"), std::nullopt);
    // With the last argument true, a lone string is taken as a list of one. Without it the same
    // string is refused, as on the line before.
    EXPECT_EQ(textListArgument(args, "text", true), std::vector<std::string>{"x"});

    // The result is a pointer, and null reports that the member is not an object. An array does
    // not pass as one.
    EXPECT_NE(objectArgument(args, "object"), nullptr);
    EXPECT_EQ(objectArgument(args, "list"), nullptr);
    EXPECT_EQ(textMapArgument(args, "object"), (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(textMapArgument(args, "badObject"), std::nullopt);
}

TEST_F(ListingFixture, LimitsAreClampedAndMistypedOnesTakeTheDefault) {
    struct Case {
        std::optional<Json> limit; // absent: no "limit" member
        std::size_t expected;
    };
    // Numbers below 1 are raised to 1, while values that are not integers fall back to 20. 1000
    // yields 34 because "all" has no more messages to give, so this case does not show where the
    // upper bound lies.
    const std::vector<Case> cases = {
        {std::nullopt, 20}, {Json(0), 1},     {Json(-5), 1},    {Json(1000), 34},      {Json("10"), 20},
        {Json(5.0), 5},     {Json(2.5), 20},  {Json(true), 1},  {Json(nullptr), 20},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.limit ? testCase.limit->dump() : "absent");
        Json args = {{"folder_role", "all"}};
        // The key is left out for the absent case, which keeps it distinct from the case that
        // sends an explicit null.
        if (testCase.limit)
            args["limit"] = *testCase.limit;
        EXPECT_EQ(rows(args), testCase.expected);
    }
    // Nothing in the fixture is labelled or snoozed, so the to-do list starts out empty.
    EXPECT_EQ(value("list_todo_emails").size(), 0u);
}

TEST_F(ListingFixture, ListAccountsShowsEveryAccountWithItsFolderCountsAndSyncState) {
    // An account without folders or a sync must still get a row, with zero counts and null for
    // last_sync and last_error.
    MailAccount unsynced = makeAccount(3, 3000);
    store.upsertAccount(unsynced);
    ToolOutcome outcome = call("list_accounts");
    ASSERT_FALSE(outcome.isError);
    // The comparison covers whole objects, so a member added to or dropped from the answer fails
    // the test. Member order is free, but the accounts must come in store order.
    Json expected = Json::parse(R"([
      {"id":"00000000-0000-4000-8000-000000000001","display_name":"Work Mail","email_address":"me@work.example",
       "provider_id":"custom","auth_method":"password","is_enabled":true,"is_demo":false,"inbox_unread":15,
       "folder_count":1,"last_sync":null,"last_error":null},
      {"id":"00000000-0000-4000-8000-000000000002","display_name":"Home","email_address":"me@home.example",
       "provider_id":"custom","auth_method":"oauth2","is_enabled":false,"is_demo":false,"inbox_unread":3,
       "folder_count":2,"last_sync":"2025-01-31T08:05:09Z","last_error":"登录失败"},
      {"id":"00000000-0000-4000-8000-000000000003","display_name":"Account 3","email_address":"user3@example.com",
       "provider_id":"custom","auth_method":"password","is_enabled":true,"is_demo":false,"inbox_unread":0,
       "folder_count":0,"last_sync":null,"last_error":null}])");
    EXPECT_EQ(outcome.value, expected);
}

TEST_F(ListingFixture, ToolTextIsPrettyPrintedWithSortedKeys) {
    // With a limit of 1 the newest message is returned, which is uid 3 of the Home inbox. The raw
    // text is compared, so key order, indentation and the space before each colon count too.
    ToolOutcome outcome = call("list_messages", {{"limit", 1}, {"account_email", "home"}});
    ASSERT_FALSE(outcome.isError);
    const std::string expected = "[\n"
                                 "  {\n"
                                 "    \"account_email\" : \"me@home.example\",\n"
                                 "    \"account_name\" : \"Home\",\n"
                                 "    \"color_label\" : \"\",\n"
                                 "    \"date\" : \"2023-11-14T22:13:23Z\",\n"
                                 "    \"folder_role\" : \"inbox\",\n"
                                 "    \"from\" : \"\\\"Alice Example\\\" <alice@example.com>\",\n"
                                 "    \"has_attachments\" : false,\n"
                                 "    \"id\" : \"00000000-0000-4000-8000-000000000002::INBOX::3\",\n"
                                 "    \"is_read\" : false,\n"
                                 "    \"is_starred\" : false,\n"
                                 "    \"private_note\" : \"\",\n"
                                 "    \"smart_highlights\" : [],\n"
                                 "    \"snippet\" : \"snippet of Home 3\",\n"
                                 "    \"snooze_until\" : \"\",\n"
                                 "    \"subject\" : \"Home 3\"\n"
                                 "  }\n"
                                 "]";
    EXPECT_EQ(outcome.text, expected);
}

TEST_F(ListingFixture, FolderRolesAndFlags) {
    // Empty braces make a null value here, not an empty object, so null arguments must also lead
    // to the defaults: inbox and 20 rows.
    EXPECT_EQ(rows({}), 20u);
    EXPECT_EQ(rows({{"folder_role", "sent"}}), 1u);
    // "flagged" and "custom" give an empty list and no error, although the error text below does
    // not name them.
    EXPECT_EQ(rows({{"folder_role", "flagged"}}), 0u);
    EXPECT_EQ(rows({{"folder_role", "custom"}}), 0u);
    // A role that is not a string is ignored and the inbox default applies, giving 30 + 3 rows.
    EXPECT_EQ(rows({{"folder_role", 3}, {"limit", 100}}), 33u);
    EXPECT_EQ(rows({{"folder_role", "all"}, {"limit", 100}}), 34u);
    // 15 odd uids at work plus the 3 unread Home messages make 18.
    EXPECT_EQ(rows({{"unread_only", true}, {"limit", 100}}), 18u);
    EXPECT_EQ(rows({{"unread_only", 1}, {"limit", 100}}), 18u);
    // The string "true" is no boolean, so the filter stays off and the read messages return.
    EXPECT_EQ(rows({{"unread_only", "true"}, {"limit", 100}}), 33u);
    // Role names are case-sensitive, and an unknown string is refused where a mistyped value would
    // take the default.
    EXPECT_EQ(error("list_messages", {{"folder_role", "INBOX"}}),
              "无效的 folder_role「INBOX」，支持：inbox、sent、drafts、archive、trash、junk、all");
}

TEST_F(ListingFixture, AccountResolution) {
    struct Case {
        std::string name;
        Json accountEmail;
        std::optional<std::size_t> rows; // absent: the resolution fails
    };
    // The failing "home.example" is part of an address but not of the display name "Home", so it
    // shows that partial matching is for names alone.
    const std::vector<Case> cases = {
        {"address ignoring case", "ME@HOME.example", 3},
        {"part of a display name ignoring case", "WORK", 30},
        {"id in lower case", "00000000-0000-4000-8000-000000000002", 3},
        {"surrounding white space is trimmed", "  me@home.example\n", 3},
        {"blank means every account", "   ", 33},
        {"empty means every account", "", 33},
        {"not a string means every account", 7, 33},
        {"an address matches only as a whole", "home.example", std::nullopt},
        {"no account matches", "nobody", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Json args = {{"account_email", testCase.accountEmail}, {"limit", 100}};
        if (testCase.rows) {
            EXPECT_EQ(rows(args), *testCase.rows);
        } else {
            // The cast to a string is sound because both failing cases hold strings; the numeric
            // case expects rows and takes the other branch.
            std::string wanted = testCase.accountEmail.get<std::string>();
            EXPECT_EQ(error("list_messages", args),
                      "未找到匹配的账号「" + wanted + "」，可用账号：me@work.example, me@home.example");
        }
    }
    // The first account in store order wins when several match ("me" is in neither name, so use "o").
    Json both = value("list_messages", {{"account_email", "o"}, {"limit", 100}});
    // "o" occurs in both "Work Mail" and "Home". 30 rows show that the first account was picked
    // and the two were not merged.
    EXPECT_EQ(both.size(), 30u);
    // The account is resolved before the folder role is looked at.
    EXPECT_EQ(error("list_messages", {{"account_email", "nobody"}, {"folder_role", "bad"}}).rfind("未找到匹配的账号", 0),
              0u);
}

TEST_F(ListingFixture, ResolutionWithoutAnyAccountListsNothingAfterTheColon) {
    // A second store is needed because SetUp has already put accounts into the fixture's own.
    MailStore empty{MailStore::InMemory{}};
    TessaryMCPHandler other{empty, secrets};
    std::optional<std::string> line = other.handleLine(
        R"({"id":1,"method":"tools/call","params":{"name":"list_todo_emails","arguments":{"account_email":"x"}}})");
    ASSERT_TRUE(line);
    Json response = *json::parse(*line);
    EXPECT_EQ(response["result"]["content"][0]["text"], "Error: 未找到匹配的账号「x」，可用账号：");
}

TEST_F(ListingFixture, SearchNeedsAQueryAndUsesTheStoreLanguage) {
    // The null entry stands for a missing query and is never sent. Missing, blank and mistyped
    // queries must share one error text.
    for (const Json& query : {Json(), Json("   "), Json("\n"), Json(5)}) {
        Json args = Json::object();
        if (!query.is_null())
            args["query"] = query;
        EXPECT_EQ(error("search_messages", args), "query 参数不能为空");
    }
    // 3 and not 4: "Sent one" lies in the account named Home, but the account's name is not
    // searched.
    EXPECT_EQ(value("search_messages", {{"query", "Home"}}).size(), 3u);
    // Unread uids are odd, and those with a 2 in them are 21, 23, 25, 27 and 29, hence 5. Work 2
    // itself is read.
    EXPECT_EQ(value("search_messages", {{"query", "is:unread subject:Work 2"}, {"limit", 100}}).size(), 5u);
    EXPECT_EQ(value("search_messages", {{"query", "Home"}, {"account_email", "work"}}).size(), 0u);
    // 30 messages match, but search has the same default limit of 20 as the list.
    EXPECT_EQ(value("search_messages", {{"query", "Work"}}).size(), 20u);
}

TEST_F(ListingFixture, AQueryOfThousandsOfWordsStillAnswersWithTheMessagesOfItsFirstTerms) {
    std::string words;
    // The words alternate between "1" and "Home", so wherever the query is cut after its first two
    // words, the same two terms remain.
    for (int i = 0; i < 5000; ++i)
        words += i % 2 ? " Home" : " 1";
    ToolOutcome outcome = call("search_messages", {{"query", words}});
    ASSERT_FALSE(outcome.isError) << outcome.text.substr(0, 200);
    // The short query holds the same two terms and serves as the yardstick. The check for more
    // than 0 rules out that both searches merely found nothing.
    EXPECT_EQ(outcome.value.size(), value("search_messages", {{"query", "Home 1"}}).size());
    EXPECT_GT(outcome.value.size(), 0u);
}

TEST_F(ListingFixture, SummaryRowsOfMessagesWithMarksHighlightsAndUnknownAccounts) {
    MailMessage message = makeMessage(workInbox, 99, "Your code 834592");
    message.from = EmailAddress{.name = "Al \"the\" Sender", .address = "al@example.com"};
    message.snippet = "Order total ¥128.00";
    store.upsertMessage(message);
    // The marks are set by message id, so the message is stored first.
    store.setMessageLabel(message.id, MailLabelColor::purple);
    store.setMessageSnooze(message.id, Date::fromSecondsSince1970(1'700'000'000));
    store.setMessageNote(message.id, "  call back  ");

    MailAccount gone = makeAccount(9);
    MailFolder goneInbox = makeFolder(gone, "INBOX", FolderRole::inbox);
    store.upsertAccount(gone);
    store.upsertFolders({goneInbox});
    MailMessage orphan = makeMessage(goneInbox, 1, "Orphan");
    // This date is years after that of the snoozed message, yet the row comes second: a snooze
    // outranks a newer date.
    orphan.date = Date::fromSecondsSince1970(1'900'000'000);
    store.upsertMessage(orphan);
    store.setMessageLabel(orphan.id, MailLabelColor::red);

    Json todo = value("list_todo_emails");
    // ASSERT stops the test here, so the indexing below never reaches past the end.
    ASSERT_EQ(todo.size(), 2u);
    // Snoozed first, then by date.
    EXPECT_EQ(todo[0]["id"], message.id);
    EXPECT_EQ(todo[0]["from"], "\"Al \\\"the\\\" Sender\" <al@example.com>");
    EXPECT_EQ(todo[0]["color_label"], "purple");
    EXPECT_EQ(todo[0]["snooze_until"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(todo[0]["private_note"], "call back");
    ASSERT_FALSE(todo[0]["smart_highlights"].empty());
    // Rows in a list carry just kind and value for a highlight; read_message adds a label to each.
    EXPECT_EQ(todo[0]["smart_highlights"][0], Json({{"kind", "verificationCode"}, {"value", "834592"}}));
    EXPECT_EQ(todo[1]["id"], orphan.id);
    EXPECT_EQ(todo[1]["account_email"], "user9@example.com");
    EXPECT_EQ(todo[1]["account_name"], "Account 9");
}

} // namespace
} // namespace tessary::testing
