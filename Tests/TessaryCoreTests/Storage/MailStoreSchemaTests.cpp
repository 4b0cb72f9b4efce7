// Opening and closing the mail database, the schema, the column migrations of an older layout
// and the one-time data fix, checked against real files made with the sqlite3 command line.
#include "MailStoreTestSupport.h"
#include "StorageFileTestSupport.h"

#include <sys/stat.h>

namespace tessary::testing {
namespace {

// The layout before any migration: accounts, messages, mail_rules and templates lack their later
// columns. One account, an inbox and an archive, a read inbox copy and an unread archive copy.
const char* const olderLayout = R"SQL(
CREATE TABLE accounts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL, email_address TEXT NOT NULL,
  username TEXT NOT NULL, provider_id TEXT NOT NULL, imap_host TEXT NOT NULL, imap_port INTEGER NOT NULL,
  imap_security TEXT NOT NULL, smtp_host TEXT NOT NULL, smtp_port INTEGER NOT NULL, smtp_security TEXT NOT NULL,
  requires_imap_id INTEGER NOT NULL DEFAULT 0, color TEXT NOT NULL, is_enabled INTEGER NOT NULL DEFAULT 1,
  is_demo INTEGER NOT NULL DEFAULT 0, last_sync_date REAL, last_error TEXT, created_at REAL NOT NULL);
CREATE TABLE folders (id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  imap_name TEXT NOT NULL, display_name TEXT NOT NULL, delimiter TEXT NOT NULL, role TEXT NOT NULL,
  unread_count INTEGER NOT NULL DEFAULT 0, total_count INTEGER NOT NULL DEFAULT 0,
  uid_validity INTEGER NOT NULL DEFAULT 0, highest_uid INTEGER NOT NULL DEFAULT 0);
CREATE TABLE messages (id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder_id TEXT NOT NULL REFERENCES folders(id) ON DELETE CASCADE, folder_role TEXT NOT NULL, uid INTEGER NOT NULL,
  message_id_header TEXT, in_reply_to TEXT, references_header TEXT, subject TEXT NOT NULL, from_name TEXT,
  from_address TEXT NOT NULL, to_json TEXT NOT NULL, cc_json TEXT NOT NULL, date REAL NOT NULL,
  snippet TEXT NOT NULL, text_body TEXT, html_body TEXT, is_read INTEGER NOT NULL DEFAULT 0,
  is_starred INTEGER NOT NULL DEFAULT 0, has_attachments INTEGER NOT NULL DEFAULT 0,
  is_body_loaded INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0);
CREATE TABLE mail_rules (id TEXT PRIMARY KEY, name TEXT NOT NULL, is_enabled INTEGER NOT NULL DEFAULT 1,
  account_id TEXT, match_field TEXT NOT NULL, match_keyword TEXT NOT NULL, action TEXT NOT NULL,
  target_folder_id TEXT, created_at REAL NOT NULL);
CREATE TABLE templates (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, subject TEXT NOT NULL,
  body TEXT NOT NULL, is_built_in INTEGER NOT NULL DEFAULT 0, created_at REAL NOT NULL, updated_at REAL NOT NULL);
INSERT INTO accounts VALUES ('00000000-0000-4000-8000-000000000001', 'Old', 'old@example.com', 'old',
  'custom', 'imap.example.com', 993, 'ssl_tls', 'smtp.example.com', 465, 'starttls', 0, 'teal', 1, 0,
  NULL, NULL, 500);
INSERT INTO folders VALUES ('00000000-0000-4000-8000-000000000001::INBOX', '00000000-0000-4000-8000-000000000001',
  'INBOX', 'INBOX', '/', 'inbox', 0, 1, 7, 1);
INSERT INTO folders VALUES ('00000000-0000-4000-8000-000000000001::Archive', '00000000-0000-4000-8000-000000000001',
  'Archive', 'Archive', '/', 'archive', 5, 1, 7, 1);
INSERT INTO messages VALUES ('00000000-0000-4000-8000-000000000001::INBOX::1', '00000000-0000-4000-8000-000000000001',
  '00000000-0000-4000-8000-000000000001::INBOX', 'inbox', 1, '<m1@example.com>', NULL, NULL, 'Hello', 'Ann',
  'ann@example.com', '[]', '[]', 1700000000, 'hi', NULL, NULL, 1, 0, 0, 0, 100);
INSERT INTO messages VALUES ('00000000-0000-4000-8000-000000000001::Archive::1', '00000000-0000-4000-8000-000000000001',
  '00000000-0000-4000-8000-000000000001::Archive', 'archive', 1, '<m1@example.com>', NULL, NULL, 'Hello', 'Ann',
  'ann@example.com', 'not json', '[]', 1700000000, 'hi', NULL, NULL, 0, 0, 0, 0, 100);
INSERT INTO mail_rules VALUES ('00000000-0000-4000-8000-000000000009', 'Old rule', 1, NULL, 'from', 'boss',
  'star', NULL, 400);
)SQL";

// The archive's copy of the message, stored unread in the layout above. Its id is made of the
// account, the folder name and the UID, joined by "::".
const std::string archiveId = "00000000-0000-4000-8000-000000000001::Archive::1";

// Five columns are added to accounts, five to messages and two to templates, as listed near the
// end. The thirteenth belongs to mail_rules and shows through the rule's match mode.
TEST(MailStoreSchema, OlderLayoutGainsTheThirteenColumnsAndTheDataFix) {
    TemporaryDirectory directory("tessary-store");
    auto path = directory / "tessary.sqlite";
    runSqlite3(path, olderLayout);

    {
        // The store lives in a block of its own, so it is closed before the command line tool
        // reads the file.
        MailStore store(path);
        auto accounts = store.fetchAccounts();
        ASSERT_EQ(accounts.size(), 1u);
        // The old row has no value for the added columns, so this and the next check show what an
        // account reads as without them.
        EXPECT_EQ(accounts[0].authMethod, AuthMethod::password);
        EXPECT_TRUE(accounts[0].senderAliases.empty());
        EXPECT_EQ(accounts[0].smtpSecurity, SecurityMode::startTLS);
        EXPECT_EQ(accounts[0].color, AccountColor::teal);
        EXPECT_FALSE(accounts[0].replyToAddress);

        auto rules = store.fetchRules();
        ASSERT_EQ(rules.size(), 1u);
        // The old table has no column for the mode, so a migrated rule falls back to "any".
        EXPECT_EQ(rules[0].matchMode, MailRuleMatchMode::any);
        EXPECT_EQ(rules[0].action, MailRuleAction::star);

        // The data fix: the archive copy of a message read in the inbox becomes read, and the
        // archive's unread count is recomputed.
        auto copy = store.fetchMessageDetail(archiveId);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isRead);
        EXPECT_TRUE(copy->to.empty()); // undecodable list reads as empty
        EXPECT_FALSE(copy->colorLabel);
        // The layout stores 5 here although the folder holds one message, so 0 shows a fresh count
        // and not a subtraction. Position 1 relies on the inbox being listed before the archive.
        EXPECT_EQ(store.fetchFolders()[1].unreadCount, 0);

        // Built-in templates appear in the migrated templates table.
        EXPECT_EQ(store.fetchTemplates().size(), 6u);
    }
    // Version 2 records that the data fix is done, so that later openings skip it.
    EXPECT_EQ(querySqlite3(path, "PRAGMA user_version;"), "2");
    // Added columns stand last, in migration order.
    EXPECT_EQ(querySqlite3(
                  path, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('accounts')"
                        " WHERE cid >= 18);"),
              "auth_method,oauth_provider_id,oauth_client_id,reply_to_address,sender_aliases_json");
    // The old messages table has 22 columns, numbered from 0 to 21, so the added ones start at 22.
    // In the same way accounts starts at 18 and templates at 8.
    EXPECT_EQ(querySqlite3(
                  path, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('messages')"
                        " WHERE cid >= 22);"),
              "color_label,snooze_until,private_note,read_receipt_to,read_receipt_sent");
    EXPECT_EQ(querySqlite3(
                  path, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('templates')"
                        " WHERE cid >= 8);"),
              "default_account_id,default_sender_name");
    // Write-ahead logging is stored in the file itself, which is why a different process sees it
    // too.
    EXPECT_EQ(querySqlite3(path, "PRAGMA journal_mode;"), "wal");
    // Full-text rows are found by message id through an index of their own.
    EXPECT_EQ(
        querySqlite3(path, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_messages_fts_message_id';"),
        "1");
}

// The version guards the data fix alone. All three files have the old columns, and the message can
// be read in each, also where the fix is skipped.
TEST(MailStoreSchema, DataFixRunsOnlyBelowUserVersionTwo) {
    struct Case {
        const char* situation;
        int userVersion;
        bool archiveReadAfterOpen;
    };
    for (const Case& c : {Case{"fresh layout at version 0", 0, true}, Case{"version 1", 1, true},
                          Case{"already fixed at version 2", 2, false}}) {
        SCOPED_TRACE(c.situation);
        TemporaryDirectory directory("tessary-store");
        auto path = directory / "tessary.sqlite";
        // The version is set in the same script, after the tables, before the store sees the file
        // for the first time.
        runSqlite3(path,
                   std::string(olderLayout) + "PRAGMA user_version = " + std::to_string(c.userVersion) + ";");
        MailStore store(path);
        auto copy = store.fetchMessageDetail(archiveId);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->isRead, c.archiveReadAfterOpen);
        auto folders = store.fetchFolders();
        // At version 2 the stored count of 5 stays as it is, which shows that the recount belongs
        // to the fix and not to every opening.
        EXPECT_EQ(folders[1].unreadCount, c.archiveReadAfterOpen ? 0 : 5);
    }
}

// A column that already exists is an expected refusal; any other error has to reach the caller as
// a MailStoreError.
TEST(MailStoreSchema, AMigrationRefusedForAnotherReasonThanTheColumnBeingThereFailsTheOpen) {
    struct Case {
        const char* situation;
        std::string layout;
        // SQLite's own text, compared in full, so the error is shown to come from the intended
        // statement and not from an earlier one.
        std::string message;
    };
    const Case cases[] = {
        // The column migrations of "accounts" cannot apply to a view of that name.
        {"accounts is a view", "CREATE VIEW accounts AS SELECT 1 AS id;", "Cannot add a column to a view"},
        // The data fix refers to a column this layout lacks; the version stays below 2.
        {"data fix fails", std::string(olderLayout) + "ALTER TABLE folders DROP COLUMN unread_count;",
         "no such column: unread_count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        TemporaryDirectory directory("tessary-store");
        auto path = directory / "tessary.sqlite";
        runSqlite3(path, c.layout);
        try {
            MailStore store(path);
            // FAIL returns from the test function, so the remaining cases do not run after it.
            FAIL() << "opened although a migration failed";
        } catch (const MailStoreError& error) {
            EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed);
            EXPECT_EQ(error.message(), c.message);
        }
        // The version must not reach 2 after a failure, or the next opening would take the data
        // fix for done and skip it.
        EXPECT_NE(querySqlite3(path, "PRAGMA user_version;"), "2");
    }
}

TEST(MailStoreSchema, ReopeningKeepsDataAndVersion) {
    TemporaryDirectory directory("tessary-store");
    // Two levels of folders are missing here, not just one.
    auto path = directory / "nested" / "deeper" / "tessary.sqlite";
    {
        MailStore store(path); // creates the missing parent folders
        store.upsertAccount(makeAccount(3));
    }
    {
        // From the second opening on, the columns are already there, and that must not count as a
        // failed migration.
        MailStore store(path);
        EXPECT_EQ(store.fetchAccounts().size(), 1u);
    }
    MailStore store(path);
    EXPECT_EQ(store.fetchAccounts().size(), 1u);
    EXPECT_EQ(querySqlite3(path, "PRAGMA user_version;"), "2");
    // The 22 columns of the old layout and the 5 added ones; a new file ends up with the same
    // number as a migrated one.
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM pragma_table_info('messages');"), "27");
}

TEST(MailStoreSchema, DefaultStoreOpensInTheActiveDataDirectory) {
    TemporaryDirectory directory("tessary-store");
    auto data = directory / "data" / "Tessary";
    // Has to be set before the store is made, because the default constructor gets no path and
    // takes the folder from the environment.
    ScopedEnvironment storage("TESSARY_STORAGE_DIR", data.string());
    MailStore store;
    EXPECT_EQ(store.databasePath(), (data / "tessary.sqlite").string());
    store.upsertAccount(makeAccount(4));
    EXPECT_TRUE(std::filesystem::exists(data / "tessary.sqlite"));
}

TEST(MailStoreSchema, OpenFailures) {
    TemporaryDirectory directory("tessary-store");
    // A parent that cannot be created: a file stands where the folder should be.
    std::ofstream(directory / "blocker") << "x";
    // The failure comes from creating the folder, before SQLite is involved, so it is a
    // std::system_error and not a MailStoreError.
    EXPECT_THROW(MailStore(directory / "blocker" / "tessary.sqlite"), std::system_error);

    // A file that is not a database fails in the schema script.
    auto garbage = directory / "garbage.sqlite";
    // The stream is a temporary, so the file is written and closed at the end of this line. SQLite
    // does not read the header when it opens a file, only when a first statement needs it, which
    // is why the kind below is executionFailed.
    std::ofstream(garbage) << std::string(4096, 'g');
    try {
        MailStore store(garbage);
        FAIL() << "opened a file that is not a database";
    } catch (const MailStoreError& error) {
        EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed);
        // The description is a fixed Chinese lead-in followed by the message, so the check does
        // not depend on how SQLite words it.
        EXPECT_EQ(error.description(), "数据库执行失败：" + error.message());
    }
}

// After close each call has to end in a MailStoreError or do nothing, and must not use the
// connection that is gone.
TEST(MailStoreSchema, ClosedStoreFailsInAnOrderlyWay) {
    MailStore store(MailStore::InMemory{});
    store.close();
    // A second close must do nothing.
    store.close();
    try {
        store.fetchAccounts();
        FAIL() << "a closed store answered";
    } catch (const MailStoreError& error) {
        EXPECT_EQ(error.kind(), MailStoreError::Kind::prepareFailed);
        // A fixed text stands in for SQLite's message, and what() puts the lead-in for a failed
        // prepare before it.
        EXPECT_EQ(error.message(), "Prepare failed");
        EXPECT_STREQ(error.what(), "数据库语句准备失败：Prepare failed");
    }
    EXPECT_THROW(store.emptyFolder("x"), MailStoreError); // BEGIN fails: "SQLite error"
    TemporaryDirectory directory("tessary-store");
    try {
        // The target folder exists, so the failure comes from the closed store and not from the
        // path.
        store.exportCleanSnapshot(directory / "snapshot.sqlite");
        FAIL() << "a closed store made a snapshot";
    } catch (const MailStoreError& error) {
        EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed);
        EXPECT_EQ(error.message(), "SQLite error");
    }
    store.checkpointWALIfNeeded(0); // never throws
}

TEST(MailStoreSchema, ScratchStoreUsesAPrivateUniqueFile) {
    // Declared outside the block, because the paths are needed after both stores are gone.
    std::filesystem::path first, second;
    {
        // With false the store uses a real file instead of memory, as its path and the folder
        // checks below show.
        MailStore a(MailStore::InMemory{false});
        MailStore b(MailStore::InMemory{false});
        first = a.databasePath();
        second = b.databasePath();
        EXPECT_NE(first, second);
        EXPECT_NE(first, "/tmp/tessary_tmp.sqlite");
        struct stat info {};
        ASSERT_EQ(::stat(std::filesystem::path(first).parent_path().c_str(), &info), 0);
        // The mask leaves just the permission bits. With 0700 other users can neither list the
        // folder nor reach the file in it.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        a.upsertAccount(makeAccount(1));
        // The account written to the first store does not appear in the second, so the two share
        // no data.
        EXPECT_TRUE(b.fetchAccounts().empty());
    }
    // Destroying the stores at the end of the block removes their files as well.
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// The database holds the mail: owner-only in a folder others may read, whatever the umask.
TEST(MailStoreSchema, TheDatabaseAndItsWriteAheadFilesAreCreatedOwnerOnly) {
    TemporaryDirectory directory{"tessary-modes"};
    const std::filesystem::path folder = directory / "chosen";
    std::filesystem::create_directories(folder);
    // Set explicitly, because the mode create_directories gives depends on the umask of whoever
    // runs the tests.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    // Under this umask an ordinary new file would get 0644, so the 0600 below has to come from the
    // store. It must be in force before the store creates its files.
    ScopedUmask umask(022);
    MailStore store(folder / "tessary.sqlite");
    store.upsertAccount(makeAccount(1)); // a write, so the log and the index exist
    // Checked while the store is open, since SQLite removes the -wal and -shm files when the last
    // connection closes.
    for (const char* name : {"tessary.sqlite", "tessary.sqlite-wal", "tessary.sqlite-shm"})
        EXPECT_EQ(modeOf(folder / name), 0600u) << name;
}

TEST(MailStoreSchema, RowsWithUnreadableValuesFallBack) {
    TemporaryDirectory directory("tessary-store");
    auto path = directory / "tessary.sqlite";
    { MailStore store(path); }
    const std::string id = "00000000-0000-4000-8000-000000000001";
    // Written past the store, which would not produce such values. Foreign keys are off so that
    // the message 'bad' can name the account 'nope', which has no row.
    runSqlite3(
        path,
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO accounts (id, display_name, email_address, username, provider_id, imap_host, imap_port,"
        " imap_security, smtp_host, smtp_port, smtp_security, color, created_at, auth_method,"
        " sender_aliases_json) VALUES ('" +
            id +
            "', 'A', 'a@example.com', 'a', 'custom', 'h', 993, 'tls',"
            " 'h', 465, 'none', 'mauve', 1, 'OAUTH2', '[\" x@example.com \", \"word\"]');"
            "INSERT INTO accounts (id, display_name, email_address, username, provider_id, imap_host, "
            "imap_port,"
            " imap_security, smtp_host, smtp_port, smtp_security, color, created_at, sender_aliases_json)"
            " VALUES ('not-a-uuid', 'B', 'b', 'b', 'c', 'h', 1, 'none', 'h', 1, 'none', 'blue', 2, "
            "'nonsense');"
            "INSERT INTO folders (id, account_id, imap_name, display_name, delimiter, role, uid_validity)"
            " VALUES ('" +
            id + "::X', '" + id +
            "', 'X', 'X', '/', 'spam', -5);"
            "INSERT INTO messages (id, account_id, folder_id, folder_role, uid, subject, from_address, "
            "to_json,"
            " cc_json, date, snippet, color_label) VALUES ('good', '" +
            id + "', '" + id +
            "::X', 'spam', -3,"
            " 's', ' a@example.com ', '[{\"address\":\"b@example.com\"}]', '{', 1, '', 'magenta');"
            "INSERT INTO messages (id, account_id, folder_id, folder_role, uid, subject, from_address, "
            "to_json,"
            " cc_json, date, snippet) VALUES ('bad', 'nope', '" +
            id +
            "::X', 'inbox', 1, 's', 'a', '[]', '[]', 2,"
            " '');");
    MailStore store(path);
    auto accounts = store.fetchAccounts();
    // The row whose id is not a UUID is left out and does not make the whole list fail.
    ASSERT_EQ(accounts.size(), 1u);
    // 'tls' is read as implicit TLS, although the old layout above spells it 'ssl_tls'.
    EXPECT_EQ(accounts[0].imapSecurity, SecurityMode::implicitTLS);
    EXPECT_EQ(accounts[0].smtpSecurity, SecurityMode::none);
    // 'OAUTH2' in capitals is not taken as a known method and falls back to password; in the same
    // way the colour 'mauve' becomes blue.
    EXPECT_EQ(accounts[0].authMethod, AuthMethod::password);
    EXPECT_EQ(accounts[0].color, AccountColor::blue);
    // The spaces around the first alias are trimmed, and "word", which is not an address, is
    // dropped.
    EXPECT_EQ(accounts[0].senderAliases, std::vector<std::string>{"x@example.com"});

    auto folders = store.fetchFolders();
    ASSERT_EQ(folders.size(), 1u);
    // An unknown role makes it a custom folder; the message below falls back in the same way.
    EXPECT_EQ(folders[0].role, FolderRole::custom);
    // The stored -5 becomes 0 and does not wrap around to a huge unsigned number. The message's
    // UID of -3 is treated alike.
    EXPECT_EQ(folders[0].uidValidity, 0u);

    auto messages = store.fetchMessages({.limit = 10});
    // 'bad' is left out because its account id is not a UUID, while the unreadable values in
    // 'good' cost it only those fields.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, "good");
    EXPECT_EQ(messages[0].folderRole, FolderRole::custom);
    EXPECT_EQ(messages[0].uid, 0u);
    EXPECT_EQ(messages[0].from.address, "a@example.com");
    EXPECT_EQ(messages[0].to.size(), 1u);
    // The text '{' is not valid JSON, so this list is empty, while the valid list of recipients
    // next to it is kept.
    EXPECT_TRUE(messages[0].cc.empty());
    // An unknown label colour gives no label at all, unlike the account colour, which has a
    // default.
    EXPECT_FALSE(messages[0].colorLabel);
}

} // namespace
} // namespace tessary::testing
