// The demo workspace on a real database file: what seeding writes, that it happens once, and
// that removal takes exactly the flagged accounts with everything hanging off them.
#include "Demo/DemoDataSeeder.h"
#include "Storage/MailStore.h"

#include "Providers/ProviderCatalog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using namespace tessary;
using tessary::testing::TemporaryDirectory;

namespace {

// Seeds a demo workspace into a temporary SQLite database through the mail store and reads it back
// to check accounts, folders, messages and attachments. The fixture gives each test its own store,
// can add a real account with one message beside the demo data, and can count rows directly in the
// file. The tests cover a fresh seeding, the sample messages one by one, a repeated seeding, and
// the removal of the demo accounts. Times are compared with a start time derived from the first
// account's last sync, since the seeder uses the current time.
struct SeederFixture : ::testing::Test {
    TemporaryDirectory temp;
    // Members are initialised in the order of declaration, so the directory must come before the
    // path and the path before the store. Destruction runs the other way, and the store goes
    // before its directory.
    fs::path databasePath = temp / "tessary.sqlite";
    MailStore store{databasePath};

    // Counts rows through a second connection to the same file.
    int countRows(const std::string& sql) {
        sqlite3* db = nullptr;
        // Read-only, so counting cannot change the database under test. It also reaches tables
        // that the tests do not query through the store, such as messages_fts.
        EXPECT_EQ(sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Stays at -1 when the query fails, so a failure cannot pass for a count of zero.
        int count = -1;
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // The statement must be finalised first, because sqlite3_close refuses to close a
        // connection that still has one. Finalising a null statement does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // Builds an account without setting isDemo, which is the flag that removal goes by. It is
    // normalised before it is stored, since tests compare the whole account with what the store
    // returns. The creation time of 1000 seconds after 1970 lies long before that of any seeded
    // account.
    MailAccount realAccount() {
        return MailAccount{.id = Uuid::random(),
                           .displayName = "Real",
                           .emailAddress = "real@example.org",
                           .providerId = "qq",
                           .authMethod = AuthMethod::password,
                           .imapHost = "imap.example.org",
                           .imapPort = 993,
                           .imapSecurity = SecurityMode::implicitTLS,
                           .smtpHost = "smtp.example.org",
                           .smtpPort = 465,
                           .smtpSecurity = SecurityMode::implicitTLS,
                           .color = AccountColor::green,
                           .createdAt = Date::fromSecondsSince1970(1000)}
            .normalized();
    }

    // A real account with an inbox and one message about a demo-like subject.
    MailAccount addRealMail() {
        // Writes the account, then the folder, then the message, since each refers to the one
        // before by id. The message subject contains 周报, as does one of the demo messages, so a
        // search after removal shows whether just the real one is left.
        MailAccount account = realAccount();
        store.upsertAccount(account);
        // The id is not given here. It is read from the normalised folder when the message is
        // built below, so normalized() has to come first.
        MailFolder inbox = MailFolder{.accountId = account.id,
                                      .imapName = "INBOX",
                                      .displayName = "收件箱",
                                      .delimiter = "/",
                                      .role = FolderRole::inbox,
                                      .uidValidity = 1}
                               .normalized();
        store.upsertFolders({inbox});
        store.upsertMessages(
            {MailMessage{.accountId = account.id,
                         .folderId = inbox.id,
                         .folderRole = FolderRole::inbox,
                         .uid = 7,
                         .subject = "周报 from a real colleague",
                         .from = EmailAddress{.name = "Colleague", .address = "c@example.org"}.normalized(),
                         .date = Date::fromSecondsSince1970(2000),
                         .snippet = "real snippet",
                         .textBody = "real body",
                         .isBodyLoaded = true,
                         .size = 10}
                 .normalized()});
        return account;
    }

    std::vector<MailMessage> allMessages(const std::string& search = "") {
        // One query object serves all folders and only its folderId changes between calls. The
        // limit of 500 applies to each folder, far above what these tests store.
        MailStore::MessageQuery query;
        query.searchQuery = search;
        query.limit = 500;
        std::vector<MailMessage> messages;
        for (const auto& folder : store.fetchFolders()) {
            query.folderId = folder.id;
            for (auto& message : store.fetchMessages(query))
                messages.push_back(message);
        }
        return messages;
    }
};

} // namespace

TEST_F(SeederFixture, SeedingAnEmptyDatabase) {
    // Taken before seeding, as a lower bound for the start time worked out below.
    Date before = Date::now();
    DemoDataSeeder::seedDemoAccounts(store);

    auto accounts = store.fetchAccounts();
    // Stops the test here on a wrong count, because the names and the table below are read by
    // index.
    ASSERT_EQ(accounts.size(), 4u);
    std::vector<std::string> names;
    for (const auto& account : accounts)
        names.push_back(account.displayName);
    EXPECT_EQ(names[0], "个人 QQ 邮箱");
    EXPECT_EQ(names[1], "网易 163 主号");
    // Only the ending is fixed by this test; the front part of the name may change.
    EXPECT_TRUE(names[2].ends_with(" · 企业邮")) << names[2];
    EXPECT_EQ(names[3], "iCloud 个人邮箱");

    // What differs between the four accounts. Values they have in common, such as IMAP port 993,
    // are checked directly in the loop.
    struct Expected {
        const char* providerId;
        std::int64_t smtpPort;
        SecurityMode smtpSecurity;
        bool requiresIMAPID;
        AccountColor color;
        double syncSecondsBeforeStart;
    };
    // The rows must be in the order in which fetchAccounts returns the accounts, since both are
    // read with the same index.
    const Expected expected[] = {{"qq", 465, SecurityMode::implicitTLS, false, AccountColor::blue, 120},
                                 {"netease-163", 465, SecurityMode::implicitTLS, true, AccountColor::red, 90},
                                 {"aliyun-enterprise", 465, SecurityMode::implicitTLS, false, AccountColor::orange, 45},
                                 {"icloud", 587, SecurityMode::startTLS, false, AccountColor::teal, 60}};
    // A is built first, so its last sync is 120 s before the start time; the others count from
    // the same instant.
    double start = accounts[0].lastSyncDate->secondsSince1970 + 120;
    EXPECT_GE(start, before.secondsSince1970);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].providerId);
        const MailAccount& account = accounts[i];
        // The hosts are compared with the provider catalogue, so a changed preset needs no change
        // here. The check for an empty IMAP host further down catches a preset that has none,
        // which the comparison alone would let through.
        const ProviderPreset& preset = ProviderCatalog::preset(expected[i].providerId);
        EXPECT_EQ(account.providerId, expected[i].providerId);
        EXPECT_EQ(account.imapHost, preset.imapHost);
        EXPECT_EQ(account.smtpHost, preset.smtpHost);
        EXPECT_FALSE(account.imapHost.empty());
        EXPECT_EQ(account.imapPort, 993);
        EXPECT_EQ(account.imapSecurity, SecurityMode::implicitTLS);
        EXPECT_EQ(account.smtpPort, expected[i].smtpPort);
        EXPECT_EQ(account.smtpSecurity, expected[i].smtpSecurity);
        EXPECT_EQ(account.requiresIMAPID, expected[i].requiresIMAPID);
        EXPECT_EQ(account.color, expected[i].color);
        EXPECT_EQ(account.username, account.emailAddress);
        EXPECT_EQ(account.authMethod, AuthMethod::password);
        EXPECT_TRUE(account.isDemo);
        EXPECT_TRUE(account.isEnabled);
        EXPECT_FALSE(account.oauthProviderId || account.oauthClientId || account.lastError || account.replyToAddress);
        EXPECT_TRUE(account.senderAliases.empty());
        // If the start time is T, the first account synced at T - 120 and the second must have
        // synced at T - 90. The tolerance of a millisecond allows for rounding of stored times.
        EXPECT_NEAR(account.lastSyncDate->secondsSince1970, start - expected[i].syncSecondsBeforeStart, 1e-3);
        // Creation times must rise strictly, so that sorting by them gives one definite order.
        if (i > 0) {
            EXPECT_GT(account.createdAt, accounts[i - 1].createdAt);
        }
    }

    // Folders with their counts after the one message write.
    auto folders = store.fetchFolders();
    // Four accounts with four folders each.
    ASSERT_EQ(folders.size(), 16u);
    // Maps provider and folder name to the total and unread counts. The provider stands in for the
    // account id, which is different after each seeding.
    std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>> counts;
    for (const auto& folder : folders) {
        auto owner = std::find_if(accounts.begin(), accounts.end(), [&](auto& a) { return a.id == folder.accountId; });
        ASSERT_NE(owner, accounts.end());
        // Folder ids are made of the account id, "::" and the IMAP name, so equal folder names in
        // two accounts do not collide.
        EXPECT_EQ(folder.id, owner->id.string() + "::" + folder.imapName);
        EXPECT_EQ(folder.delimiter, "/");
        EXPECT_EQ(folder.uidValidity, 0u);
        EXPECT_EQ(folder.highestUID, 0u);
        counts[{owner->providerId, folder.imapName}] = {folder.totalCount, folder.unreadCount};
    }
    // Comparing whole maps also catches a missing or an extra folder. The totals add up to the
    // nine messages and the unread counts to four.
    const std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>> expectedCounts = {
        {{"qq", "INBOX"}, {2, 1}},           {{"qq", "&XfJT0ZAB-"}, {0, 0}},
        {{"qq", "&g0l6P3ux-"}, {0, 0}},      {{"qq", "&XfJSIJZk-"}, {0, 0}},
        {{"netease-163", "INBOX"}, {2, 2}},  {{"netease-163", "&XfJT0ZAB-"}, {0, 0}},
        {{"netease-163", "&g0l6P3ux-"}, {1, 0}}, {{"netease-163", "&XfJSIJZk-"}, {0, 0}},
        {{"aliyun-enterprise", "INBOX"}, {2, 1}}, {{"aliyun-enterprise", "&XfJT0ZAB-"}, {1, 0}},
        {{"aliyun-enterprise", "&g0l6P3ux-"}, {0, 0}}, {{"aliyun-enterprise", "&XfJSIJZk-"}, {0, 0}},
        {{"icloud", "INBOX"}, {1, 0}},       {{"icloud", "&XfJT0ZAB-"}, {0, 0}},
        {{"icloud", "&g0l6P3ux-"}, {0, 0}},  {{"icloud", "&XfJSIJZk-"}, {0, 0}},
    };
    EXPECT_EQ(counts, expectedCounts);
    // The server name stays in its encoded form as the key, and the name shown to the user is
    // stored separately.
    for (const auto& folder : folders) {
        if (folder.imapName == "&XfJSIJZk-") {
            EXPECT_EQ(folder.displayName, "废纸篓");
        }
    }

    EXPECT_EQ(store.totalMessageCount(), 9);
    auto messages = allMessages();
    ASSERT_EQ(messages.size(), 9u);
    int withAttachments = 0;
    for (const auto& message : messages) {
        // Loads the message again by id, as the checks below need its attachments.
        auto detail = store.fetchMessageDetail(message.id);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->id, detail->folderId + "::" + std::to_string(detail->uid));
        EXPECT_TRUE(detail->isBodyLoaded);
        if (!detail->hasAttachments)
            continue;
        ++withAttachments;
        ASSERT_EQ(detail->attachments.size(), 1u);
        auto attachment = store.fetchAttachmentData(detail->attachments[0].id);
        // Both the record and its data are optional, so they are checked before the lines below
        // dereference them.
        ASSERT_TRUE(attachment && attachment->data);
        EXPECT_EQ(attachment->messageId, detail->id);
        EXPECT_EQ(attachment->mimeType, "text/plain");
        EXPECT_FALSE(attachment->isInline);
        // The two attachments are told apart by file name. Any other name lands in the else branch
        // and fails there.
        if (attachment->filename == "Q4_客户端发布排期.txt") {
            EXPECT_EQ(detail->uid, 1001u);
            EXPECT_TRUE(detail->isStarred);
            EXPECT_EQ(attachment->size, static_cast<std::int64_t>(attachment->data->size()));
            EXPECT_EQ(detail->messageIdHeader, "<q4-plan@" + detail->from.address.substr(detail->from.address.find('@') + 1) + ">");
        } else {
            EXPECT_EQ(attachment->filename, "登录安全报告.txt");
            EXPECT_EQ(attachment->size, 256);
            // For this attachment the recorded size is a fixed 256 and the stored data is shorter.
            // The size therefore cannot be used as the length of the data, unlike for the other
            // attachment.
            EXPECT_LT(attachment->data->size(), 256u);
            EXPECT_NE(stringFromBytes(*attachment->data).find("Protocol: IMAP4rev1 + TLS + RFC 2971 ID"), std::string::npos);
        }
    }
    // Without this count the loop would also pass if no message had an attachment.
    EXPECT_EQ(withAttachments, 2);
}

TEST_F(SeederFixture, TheNineSampleMessages) {
    DemoDataSeeder::seedDemoAccounts(store);
    auto accounts = store.fetchAccounts();
    ASSERT_EQ(accounts.size(), 4u);
    const MailAccount& a = accounts[0];
    const MailAccount& b = accounts[1];
    const MailAccount& c = accounts[2];
    const MailAccount& d = accounts[3];
    // The first account's last sync is 120 seconds before the start time, so adding 120 gives back
    // the instant from which the message dates count.
    const double start = a.lastSyncDate->secondsSince1970 + 120;
    const std::string companyDomain = c.emailAddress.substr(c.emailAddress.find('@') + 1);

    struct Expected {
        const MailAccount* account;
        FolderRole role;
        std::uint32_t uid;
        double secondsBeforeStart;
        bool isRead;
        bool isStarred;
        bool hasAttachments;
        std::int64_t size;
        bool hasHTML;
    };
    // The inbox messages come first, from newest to oldest, then the sent message and the draft.
    // The checks after the loop use the row number, so messages[7] is the sent one and messages[8]
    // the draft; moving a row means changing those checks. The ages are in seconds: 9000 is two
    // and a half hours and 100800 is 28 hours.
    const Expected table[] = {
        {&b, FolderRole::inbox, 2002, 360, false, false, false, 1620, true},
        {&c, FolderRole::inbox, 1001, 1080, false, true, true, 8420, true},
        {&a, FolderRole::inbox, 3001, 3300, false, false, false, 3120, true},
        {&b, FolderRole::inbox, 2001, 9000, false, false, true, 4210, false},
        {&d, FolderRole::inbox, 4001, 18000, true, true, false, 2890, false},
        {&c, FolderRole::inbox, 1002, 79200, true, false, false, 1940, false},
        {&a, FolderRole::inbox, 3002, 100800, true, false, false, 1200, false},
        {&c, FolderRole::sent, 5001, 10800, true, false, false, 1680, false},
        {&b, FolderRole::drafts, 6001, 36000, true, false, false, 980, false},
    };
    std::vector<MailMessage> messages;
    for (const auto& row : table) {
        SCOPED_TRACE(row.uid);
        std::string folderId;
        // Looks up the folder by role, as its id contains the account's changing id. If no folder
        // has the role, folderId stays empty, the message is not found and the assertion below
        // ends the test.
        for (const auto& folder : store.fetchFolders(row.account->id))
            if (folder.role == row.role)
                folderId = folder.id;
        auto message = store.fetchMessageDetail(folderId + "::" + std::to_string(row.uid));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->accountId, row.account->id);
        EXPECT_EQ(message->folderRole, row.role);
        EXPECT_NEAR(message->date.secondsSince1970, start - row.secondsBeforeStart, 1e-3);
        EXPECT_EQ(message->isRead, row.isRead);
        EXPECT_EQ(message->isStarred, row.isStarred);
        EXPECT_EQ(message->hasAttachments, row.hasAttachments);
        EXPECT_EQ(message->size, row.size);
        EXPECT_EQ(message->htmlBody.has_value(), row.hasHTML);
        EXPECT_TRUE(message->textBody && !message->textBody->empty());
        EXPECT_FALSE(message->snippet.empty());
        EXPECT_TRUE(message->isBodyLoaded);
        EXPECT_FALSE(message->inReplyTo || message->references || message->colorLabel || message->snoozeUntil ||
                     message->privateNote || message->readReceiptTo || message->readReceiptSent);
        // Message 1001 alone has a Message-ID header; it is also the one with a copy recipient.
        EXPECT_EQ(message->messageIdHeader.has_value(), row.uid == 1001);
        if (row.uid != 1001) {
            EXPECT_TRUE(message->cc.empty());
        }
        // The draft has no recipient. The others must have exactly one, which the later reads of
        // to[0] depend on.
        if (row.uid != 6001) {
            ASSERT_EQ(message->to.size(), 1u);
        }
        messages.push_back(*message);
    }

    // Who writes to whom, and the fixed texts.
    EXPECT_EQ(messages[0].to[0].address, b.emailAddress);
    EXPECT_TRUE(messages[0].from.name && messages[0].from.name->ends_with(" Security"));
    // The code is whatever follows the last full-width colon. That colon takes three bytes in
    // UTF-8, so its size is added instead of 1; otherwise two of its bytes would end up in the
    // code.
    const std::string code = messages[0].subject.substr(messages[0].subject.rfind("：") + std::string("：").size());
    EXPECT_EQ(code.size(), 6u);
    EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
    EXPECT_TRUE(messages[0].subject.starts_with("【"));
    EXPECT_NE(messages[0].subject.find("】您的登录安全验证码："), std::string::npos);
    // The code is read from the subject, not written into the test, and the snippet and both
    // bodies must repeat the same one.
    EXPECT_NE(messages[0].snippet.find(code), std::string::npos);
    EXPECT_NE(messages[0].textBody->find(code), std::string::npos);
    EXPECT_NE(messages[0].htmlBody->find(code), std::string::npos);
    EXPECT_NE(messages[0].htmlBody->find("#0A84FF"), std::string::npos);

    EXPECT_EQ(messages[1].subject, "【评审确认】Q4 跨平台客户端架构方案与发布排期");
    EXPECT_TRUE(messages[1].from.name && messages[1].from.name->ends_with(" · 产品总监"));
    EXPECT_EQ(messages[1].to[0].address, c.emailAddress);
    ASSERT_EQ(messages[1].cc.size(), 1u);
    EXPECT_EQ(messages[1].cc[0].name, "架构组");
    EXPECT_EQ(messages[1].messageIdHeader, "<q4-plan@" + companyDomain + ">");

    EXPECT_TRUE(messages[2].subject.starts_with("您的电子发票已开具："));
    EXPECT_TRUE(messages[2].from.name && messages[2].from.name->ends_with("电子发票服务"));
    EXPECT_EQ(messages[2].to[0].address, a.emailAddress);

    EXPECT_EQ(messages[3].subject, "【安全提醒】网易 163 邮箱 IMAP/SMTP 服务已成功通过 RFC 2971 校验");
    EXPECT_EQ(messages[3].from.name, "网易邮箱安全中心");
    EXPECT_EQ(messages[3].to[0].address, b.emailAddress);

    EXPECT_EQ(messages[4].to[0].address, d.emailAddress);

    EXPECT_EQ(messages[5].subject, "周报汇总：前端与原生客户端 11 月第 4 周进展");
    EXPECT_EQ(messages[5].to[0].address, c.emailAddress);

    EXPECT_TRUE(messages[6].from.name && messages[6].from.name->ends_with("通知"));
    EXPECT_EQ(messages[6].snippet, "您的快件已由前台代收，如有疑问请联系派件员。");
    EXPECT_EQ(messages[6].to[0].address, a.emailAddress);

    EXPECT_EQ(messages[7].subject, "Re: 客户定制域名邮箱接入兼容性清单");
    // A sent message carries the account's own name and address. The expected address is
    // normalised like the stored one so that the two can be equal.
    EXPECT_EQ(messages[7].from,
              (EmailAddress{.name = c.displayName, .address = c.emailAddress}.normalized()));
    EXPECT_EQ(messages[7].to[0].name, "客户成功部");

    EXPECT_EQ(messages[8].subject, "【草稿】个人多邮箱迁移整理清单");
    EXPECT_EQ(messages[8].from,
              (EmailAddress{.name = b.displayName, .address = b.emailAddress}.normalized()));
    EXPECT_TRUE(messages[8].to.empty());
    // The draft's text has to mention the addresses of all four demo accounts, not just that of
    // its own.
    for (const MailAccount* account : {&a, &b, &c, &d}) {
        EXPECT_NE(messages[8].textBody->find(account->emailAddress), std::string::npos);
    }
}

TEST_F(SeederFixture, SeedingBesideRealAccountsAndOnlyOnce) {
    MailAccount real = addRealMail();
    DemoDataSeeder::seedDemoAccounts(store);
    // The second call must add nothing: the totals below are one real account plus four, one
    // folder plus sixteen, and one message plus nine.
    DemoDataSeeder::seedDemoAccounts(store);
    auto accounts = store.fetchAccounts();
    EXPECT_EQ(accounts.size(), 5u);
    // The real account still comes first and is unchanged in every compared field.
    EXPECT_EQ(accounts[0], real);
    EXPECT_EQ(store.fetchFolders().size(), 17u);
    EXPECT_EQ(store.totalMessageCount(), 10);
}

TEST_F(SeederFixture, RemovalTakesExactlyTheDemoAccounts) {
    MailAccount real = addRealMail();
    DemoDataSeeder::seedDemoAccounts(store);
    // Copied before the removal, because the rule below and the final comparison still need the
    // old ids.
    std::vector<MailAccount> demo;
    for (const auto& account : store.fetchAccounts())
        if (account.isDemo)
            demo.push_back(account);
    ASSERT_EQ(demo.size(), 4u);
    // The full-text rows of a batch are written after it; the removal must take them too.
    store.indexQueuedFullText();
    // Shows that the index holds more rows than the nine demo messages alone, so the check for one
    // row after removal has something to prove.
    ASSERT_GT(countRows("SELECT COUNT(*) FROM messages_fts;"), 9);

    // Rules and scheduled sends do not hang off accounts: they stay.
    MailRule rule;
    rule.id = Uuid::random();
    rule.name = "demo rule";
    // The rule names a demo account, so it would vanish if removal also followed references from
    // rules.
    rule.accountId = demo[0].id;
    rule.matchKeyword = "发票";
    rule.createdAt = Date::now();
    store.upsertRule(rule);

    DemoDataSeeder::removeDemoAccounts(store);
    auto accounts = store.fetchAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0], real);
    EXPECT_EQ(store.fetchFolders().size(), 1u);
    EXPECT_EQ(store.totalMessageCount(), 1);
    // The real message has no attachment, so the table must be empty, while the full-text index
    // keeps the one row of that message.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM attachments;"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM messages_fts;"), 1);
    EXPECT_TRUE(allMessages("CodeHarbor").empty());
    // Before the removal a demo subject matched this word too, so one hit means that the search no
    // longer sees it.
    EXPECT_EQ(allMessages("周报").size(), 1u);
    EXPECT_EQ(store.fetchRules().size(), 1u);

    // Nothing left to remove: nothing changes.
    DemoDataSeeder::removeDemoAccounts(store);
    EXPECT_EQ(store.fetchAccounts().size(), 1u);
    EXPECT_EQ(store.totalMessageCount(), 1);

    // A new seeding makes a fresh set.
    DemoDataSeeder::seedDemoAccounts(store);
    // No account present now may reuse the id of a removed one.
    for (const auto& account : store.fetchAccounts()) {
        for (const auto& old : demo) {
            EXPECT_NE(account.id, old.id);
        }
    }
    EXPECT_EQ(store.totalMessageCount(), 10);
}
