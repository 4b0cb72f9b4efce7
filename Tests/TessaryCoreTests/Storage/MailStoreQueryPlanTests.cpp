// The plans SQLite chooses for the list queries that must not read or sort every row: the store's
// own statements, recorded on its own connection as they run, explained there afterwards.
#include "MailStoreTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

namespace tessary::testing {
namespace {

// Every statement the connections opened while it lives run, with the connection that ran it.
class StatementRecorder {
public:
    // SQLite runs an auto extension on connections opened after it is registered, so the recorder
    // has to exist before the store it watches. The cast is needed because the registration
    // function takes a plain void pointer type, although SQLite calls it with the three arguments
    // of attach.
    StatementRecorder() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementRecorder::attach)); }
    // The hook is cancelled first, so that later connections are not traced, and then the shared
    // list is emptied. The list outlives the recorder; without the clearing, the next test would
    // find handles of connections that are closed by then.
    ~StatementRecorder() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatementRecorder::attach));
        std::lock_guard lock(mutex());
        recorded().clear();
    }

    // Forgets what has run so far. Tests call it just before the statement they look at, so that
    // the number of plans they check covers that statement alone.
    void clear() {
        std::lock_guard lock(mutex());
        recorded().clear();
    }

    // EXPLAIN QUERY PLAN of each recorded statement that reads the given text, one row per line.
    std::vector<std::string> plansOfStatementsHolding(const std::string& fragment) {
        // A copy is taken under the lock and worked on without it. The connections still carry the
        // trace hook, which takes the same mutex, and that mutex cannot be locked twice by one
        // thread.
        std::vector<std::pair<sqlite3*, std::string>> statements;
        {
            std::lock_guard lock(mutex());
            statements = recorded();
        }
        std::vector<std::string> plans;
        for (const auto& [db, sql] : statements) {
            // A plain, case-sensitive search in the SQL as it was prepared, so a fragment has to
            // match the store's spelling, spaces and "?" placeholders.
            if (sql.find(fragment) == std::string::npos)
                continue;
            sqlite3_stmt* explain = nullptr;
            // Prepared on the connection that ran the statement, which therefore has to be open
            // still. The placeholders stay unbound, since the query itself is not run. On an error
            // SQLite leaves the statement null, so the failure branch has nothing to finalize; it
            // fails the test and goes on with the next statement.
            if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr) != SQLITE_OK) {
                ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
                continue;
            }
            std::string plan;
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail; the ids that give the tree
            // shape are dropped, so nested steps become flat lines. The newline after each row is
            // what holds() relies on to find the end of a line.
            while (sqlite3_step(explain) == SQLITE_ROW)
                plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3))) + "\n";
            // An open statement would keep the store's connection from closing fully.
            sqlite3_finalize(explain);
            plans.push_back(plan);
        }
        return plans;
    }

private:
    // The mutex and the list are function statics because the SQLite callbacks are static and get
    // no context pointer. Two recorders alive at once would therefore share one list.
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static std::vector<std::pair<sqlite3*, std::string>>& recorded() {
        static std::vector<std::pair<sqlite3*, std::string>> shared;
        return shared;
    }
    // SQLite calls this as a statement starts to run, so one run twice is recorded twice. The
    // third argument is the statement itself. Its SQL is read with sqlite3_sql, which keeps the
    // placeholders, and the null check is needed because a std::string cannot be made from null.
    static int traced(unsigned, void*, void* statement, void*) {
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) {
            std::lock_guard lock(mutex());
            recorded().emplace_back(sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement)), sql);
        }
        return 0;
    }
    // Runs inside the opening of a connection, before its owner can use it, so even the first
    // schema statements are traced. Any result but SQLITE_OK would make that opening fail.
    static int attach(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementRecorder::traced, nullptr);
        return SQLITE_OK;
    }
};

// Compares whole lines only. The newline put in front lets the first line match too: "SCAN m" is
// not found in the plan "SCAN m USING INDEX idx_messages_date", which a plain search would accept.
bool holds(const std::string& plan, const std::string& line) {
    return ("\n" + plan).find("\n" + line + "\n") != std::string::npos;
}

class QueryPlanTest : public ::testing::Test {
protected:
    // The store is opened once the recorder listens; a database made before the partial indexes
    // (dropped here with the sqlite3 command line) gets them when it is opened again.
    void SetUp() override {
        path = directory / "tessary.sqlite";
        {
            // Makes the file and its schema, then closes at the end of the block, before the
            // command line tool changes the same file.
            MailStore made(path);
        }
        runSqlite3(path, "DROP INDEX IF EXISTS idx_messages_unread_date; DROP INDEX IF EXISTS idx_messages_todo;");
        store = std::make_unique<MailStore>(path);
        MailAccount account = makeAccount(1);
        store->upsertAccount(account);
        MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        MailFolder archive = makeFolder(account, "Archive", FolderRole::archive);
        store->upsertFolders({inbox, archive});
        std::vector<MailMessage> messages;
        // Multiples of 3 go to the archive, which gets 13 of the 40 messages and leaves 27 to the
        // inbox. Odd UIDs are unread, so 20 messages are unread, spread over both folders.
        for (std::uint32_t uid = 1; uid <= 40; ++uid) {
            MailMessage message = makeMessage(uid % 3 ? inbox : archive, uid, "message " + std::to_string(uid),
                                              "<m" + std::to_string(uid) + "@x>");
            message.isRead = uid % 2 == 0;
            messages.push_back(message);
        }
        store->upsertMessages(messages);
        // Positions count from 0, so the label goes to UID 5, the note to UID 8 and the snooze to
        // UID 10. These three rows are what the to-do test expects to find.
        store->setMessageLabel(messages[4].id, MailLabelColor::red);
        store->setMessageNote(messages[7].id, "call back");
        store->setMessageSnooze(messages[9].id, Date::fromSecondsSince1970(1'800'000'000));
        // Drops the statements of the opening and the filling, so a test that does not clear first
        // still sees only its own.
        recorder.clear();
    }

    // The order of these members matters. The recorder is built before SetUp opens the store, and
    // as members are destroyed in reverse, the store closes while the recorder and the directory
    // still exist.
    StatementRecorder recorder;
    TemporaryDirectory directory{"tessary-plans"};
    std::filesystem::path path;
    std::unique_ptr<MailStore> store;
};

TEST_F(QueryPlanTest, UnreadMailOfEveryFolderAndAnUnreadSearchReadTheUnreadRowsNewestFirstWithoutSorting) {
    // The same unread filter asked for in three ways: by the flag, by a search word, and by a
    // search word in capitals joined with a second condition.
    const std::vector<MailStore::MessageQuery> queries = {
        {.unreadOnly = true, .limit = 50},
        {.searchQuery = "is:unread", .limit = 50},
        {.searchQuery = "IS:UNREAD is:starred", .limit = 20},
    };
    for (const MailStore::MessageQuery& query : queries) {
        SCOPED_TRACE(query.searchQuery);
        recorder.clear();
        std::vector<MailMessage> found = store->fetchMessages(query);
        // The limit of 50 is above the 20 unread messages, so it cuts nothing off. The search that
        // also asks for starred mail finds none, yet its plan still has to use the unread index.
        EXPECT_EQ(found.size(), query.searchQuery.find("starred") == std::string::npos ? 20u : 0u);
        EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](const MailMessage& m) { return !m.isRead; }));
        // The comparison is strict, so neighbours with equal dates still count as sorted.
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                                   [](const MailMessage& a, const MailMessage& b) { return a.date > b.date; }));
        std::vector<std::string> plans = recorder.plansOfStatementsHolding("FROM messages m");
        // Exactly one statement may read the list. It is an ASSERT because plans[0] is used right
        // after.
        ASSERT_EQ(plans.size(), 1u);
        EXPECT_TRUE(holds(plans[0], "SCAN m USING INDEX idx_messages_unread_date")) << plans[0];
        // SQLite reports this line when it gathers the rows and sorts them itself. Without it, the
        // order comes from the index and the reading can stop at the limit.
        EXPECT_FALSE(holds(plans[0], "USE TEMP B-TREE FOR ORDER BY")) << plans[0];
    }
}

TEST_F(QueryPlanTest, TheToDoListReadsTheMarkedRowsInItsOrderAndDueSnoozesReadOnlyThem) {
    std::vector<MailMessage> todo = store->fetchTodoAndLabeledMessages(std::nullopt, 30);
    // The labelled, the noted and the snoozed message from SetUp; the limit of 30 leaves room for
    // more, so unmarked rows would show up here.
    ASSERT_EQ(todo.size(), 3u);
    // The snoozed message comes first, ahead of those with only a label or a note.
    EXPECT_EQ(todo[0].snoozeUntil, Date::fromSecondsSince1970(1'800'000'000));
    std::vector<std::string> plans = recorder.plansOfStatementsHolding("FROM messages m");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(holds(plans[0], "SCAN m USING INDEX idx_messages_todo")) << plans[0];
    EXPECT_FALSE(holds(plans[0], "USE TEMP B-TREE FOR ORDER BY")) << plans[0];

    recorder.clear();
    // The time asked about lies after the snooze of 1,800,000,000, so that one message is due. The
    // labelled and noted ones have no snooze and stay out, although the same index holds them.
    EXPECT_EQ(store->fetchDueSnoozedMessages(Date::fromSecondsSince1970(1'900'000'000)).size(), 1u);
    plans = recorder.plansOfStatementsHolding("FROM messages m");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(holds(plans[0], "SCAN m USING INDEX idx_messages_todo")) << plans[0];
}

// Each secondary index of messages, with a statement of the store that reads it: a list newest
// first without sorting, or a look-up without reading every row.
TEST_F(QueryPlanTest, EachIndexKeptServesAStatementOfTheStore) {
    // Made with the same arguments as in SetUp, so that the ids name stored rows. UID 1 is in the
    // inbox because 1 is not a multiple of 3, and it is unread, so marking it read is a real
    // change.
    const std::string inboxId = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox).id;
    const std::string copyId = MailMessage::identifier(inboxId, 1);
    struct Case {
        // The label shown when a case fails, not the name of an index; that name is cut out of the
        // plan text further down.
        const char* index;
        std::function<void()> run;
        const char* fragment;
        const char* plan;
        // True for lists, which must also come out in order without a sort. Look-ups are checked
        // for their index only.
        bool listed;
    };
    // The lambdas refer to inboxId and copyId by reference, so both have to outlive this table.
    // SCAN walks a whole index in its order, while SEARCH goes straight to the rows that match the
    // terms in brackets.
    const std::vector<Case> cases = {
        {"every message newest first", [&] { store->fetchMessages({.limit = 50}); }, "FROM messages m",
         "SCAN m USING INDEX idx_messages_date", true},
        {"a folder newest first", [&] { store->fetchMessages({.folderId = inboxId, .limit = 50}); },
         "FROM messages m", "SEARCH m USING INDEX idx_messages_folder_date (folder_id=?)", true},
        {"a role across accounts newest first",
         [&] { store->fetchMessages({.folderRole = FolderRole::inbox, .limit = 50}); }, "FROM messages m",
         "SEARCH m USING INDEX idx_messages_role_date (folder_role=?)", true},
        {"the starred mail of every folder", [&] { store->fetchMessages({.starredOnly = true, .limit = 50}); },
         "FROM messages m", "SCAN m USING INDEX idx_messages_starred", true},
        {"the unread mail of every folder", [&] { store->fetchMessages({.unreadOnly = true, .limit = 50}); },
         "FROM messages m", "SCAN m USING INDEX idx_messages_unread_date", true},
        {"the to-do list", [&] { store->fetchTodoAndLabeledMessages(std::nullopt, 30); }, "FROM messages m",
         "SCAN m USING INDEX idx_messages_todo", true},
        {"a folder's lowest UID", [&] { store->lowestUID(inboxId); }, "SELECT MIN(uid) FROM messages",
         "SEARCH messages USING COVERING INDEX idx_messages_folder_uid (folder_id=? AND uid>?)", false},
        {"a message's copies", [&] { store->setMessageRead(copyId, true); },
         "WHERE account_id = ? AND message_id_header = ?",
         "SEARCH messages USING COVERING INDEX idx_messages_account_msgid (account_id=? AND message_id_header=?)",
         false},
    };
    // A set keeps each name once and in sorted order, the order in which the query at the end
    // lists the indexes.
    std::set<std::string> served;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        recorder.clear();
        c.run();
        std::vector<std::string> plans = recorder.plansOfStatementsHolding(c.fragment);
        // At least one plan, not exactly one: only the first statement with the fragment is
        // judged, so a call may run others that hold the same text.
        ASSERT_FALSE(plans.empty());
        EXPECT_TRUE(holds(plans[0], c.plan)) << plans[0];
        if (c.listed) {
            EXPECT_FALSE(holds(plans[0], "USE TEMP B-TREE FOR ORDER BY")) << plans[0];
        }
        const std::string plan = c.plan;
        // Takes the word after "INDEX ", which also works after "COVERING INDEX ". In "INDEX
        // idx_messages_folder_date (folder_id=?)" it ends at the space before the bracket. In
        // "INDEX idx_messages_date" no space follows, find gives npos, and substr then takes the
        // rest of the text.
        const size_t name = plan.find("INDEX ") + 6;
        served.insert(plan.substr(name, plan.find(' ', name) - name));
    }
    // Every index of messages the store makes is in the table: an index no statement reads only
    // costs each stored row a write.
    std::string kept;
    for (const auto& name : served)
        kept += (kept.empty() ? "" : " ") + name;
    // The indexes SQLite makes by itself for primary keys have no SQL text and are left out. Equal
    // texts check both directions: an index without a case fails, and so does a case whose index
    // is not in the file.
    EXPECT_EQ(querySqlite3(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master"
                                 " WHERE type = 'index' AND tbl_name = 'messages' AND sql IS NOT NULL ORDER BY name);"),
              kept);
}

// Indexes of earlier versions that no statement needs go when such a database is opened, and its
// tables are as they were.
TEST_F(QueryPlanTest, IndexesNoStatementNeedsAreDroppedFromAnOlderDatabase) {
    // Closes the connection before another process changes the schema.
    store.reset();
    runSqlite3(path,
               "CREATE INDEX idx_messages_account_role ON messages(account_id, folder_role, date DESC);"
               " CREATE INDEX idx_messages_folder_read ON messages(folder_id, is_read);"
               " CREATE INDEX idx_messages_unread_role ON messages(is_read, folder_role, date DESC);"
               " CREATE INDEX idx_messages_starred_date ON messages(is_starred, date DESC);");
    // Joins the name and the SQL of the tables into one text, so any change to a table definition
    // shows as a difference. It is read once before the reopening and once after.
    const std::string tables = "SELECT group_concat(name || ':' || sql, ';') FROM sqlite_master WHERE type = 'table';";
    const std::string before = querySqlite3(path, tables);
    store = std::make_unique<MailStore>(path);
    EXPECT_EQ(querySqlite3(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master"
                                 " WHERE type = 'index' AND tbl_name = 'messages' AND sql IS NOT NULL ORDER BY name);"),
              "idx_messages_account_msgid idx_messages_date idx_messages_folder_date idx_messages_folder_uid"
              " idx_messages_role_date idx_messages_starred idx_messages_todo idx_messages_unread_date");
    EXPECT_EQ(querySqlite3(path, tables), before);
    // The 40 messages of SetUp are still there; the limit of 100 would let extra rows show.
    EXPECT_EQ(store->fetchMessages({.limit = 100}).size(), 40u);
}

} // namespace
} // namespace tessary::testing
