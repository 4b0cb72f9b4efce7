// The connection wrapper under the mail database: a step or bind that fails throws instead of
// passing for the end of the rows, and a transaction begun inside another is a savepoint of it.
#include "MailStoreTestSupport.h"
#include "Storage/SQLiteDatabase.h"

#include <sqlite3.h>

namespace tessary::testing {
namespace {

// Checks, on real SQLite connections, how the wrapper reports trouble and how its transactions
// nest. The statement tests provoke a failing step, a locked file and refused binds, and expect a
// MailStoreError with SQLite's own message instead of a short result. The transaction test reads
// the table through the same connection that wrote it, so it also sees work not yet committed.
// readAll drains a statement from its current position, so one that has already run must be reset
// first.
std::vector<std::int64_t> readAll(sqlite::Statement& statement) {
    std::vector<std::int64_t> values;
    while (statement.nextRow())
        values.push_back(statement.int64(0));
    return values;
}

TEST(SQLiteStatement, AFailingStepThrowsInsteadOfEndingTheRows) {
    TemporaryDirectory directory("tessary-sqlite");
    auto path = directory / "rows.sqlite";
    sqlite::Database db;
    db.open(path.string());
    db.exec("CREATE TABLE numbers (n INTEGER); INSERT INTO numbers VALUES (1), (2), (3), (4);");

    // Two rows, then an expression that fails at run time (abs of the smallest integer overflows).
    auto failing =
        db.prepare("SELECT CASE WHEN n < 3 THEN n ELSE abs(-9223372036854775807 - 1) END FROM numbers;");
    // Kept outside the try block so that the rows delivered before the error can still be compared
    // afterwards.
    std::vector<std::int64_t> seen;
    try {
        while (failing.nextRow())
            seen.push_back(failing.int64(0));
        FAIL() << "the read ended as if complete after " << seen.size() << " rows";
    } catch (const MailStoreError& error) {
        EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed);
        EXPECT_EQ(error.message(), "integer overflow");
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));

    // Another connection holds the file (as another process would, past any busy timeout).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // With a rollback journal an exclusive transaction shuts out readers as well as writers; in
    // WAL mode the read below would get through.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Preparing succeeds despite the lock; the refusal is expected from the first step, inside
    // readAll.
    auto blocked = db.prepare("SELECT n FROM numbers;");
    try {
        auto values = readAll(blocked);
        FAIL() << "a locked database read as " << values.size() << " rows";
    } catch (const MailStoreError& error) {
        EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed);
        EXPECT_EQ(error.message(), "database is locked");
    }
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // After the failed step the statement has to start over; the four values then show that the
    // lock error does not stick to it.
    blocked.reset();
    EXPECT_EQ(readAll(blocked), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST(SQLiteStatement, ARefusedBindThrows) {
    sqlite::Database db;
    db.open(":memory:");
    struct Case {
        const char* name;
        std::function<void(sqlite::Statement&)> bind;
    };
    // The statement has one parameter, numbered 1, so index 0 misses it from below and 2, 3 and 9
    // from above.
    const Case cases[] = {
        {"text", [](sqlite::Statement& s) { s.bind(2, "x"); }},
        {"integer", [](sqlite::Statement& s) { s.bindInt64(0, 1); }},
        {"real", [](sqlite::Statement& s) { s.bindDouble(3, 1.5); }},
        {"blob",
         [](sqlite::Statement& s) {
             s.bindBlob(2, Bytes{1, 2});
         }},
        {"empty blob", [](sqlite::Statement& s) { s.bindBlob(2, Bytes{}); }},
        {"null", [](sqlite::Statement& s) { s.bindNull(9); }},
    };
    for (const auto& c : cases) {
        // A new statement for each case keeps one refused bind from affecting the next.
        auto statement = db.prepare("SELECT ?;");
        try {
            c.bind(statement);
            FAIL() << c.name << ": a bind past the last parameter was accepted";
        } catch (const MailStoreError& error) {
            EXPECT_EQ(error.kind(), MailStoreError::Kind::executionFailed) << c.name;
            EXPECT_EQ(error.message(), "column index out of range") << c.name;
        }
    }
}

TEST(SQLiteTransaction, ATransactionInsideAnotherIsASavepointOfIt) {
    sqlite::Database db;
    db.open(":memory:");
    db.exec("CREATE TABLE t (v TEXT);");
    // The inner ORDER BY fixes the order in which values are joined, so the result can be compared
    // as one string.
    auto values = [&] {
        auto select = db.prepare("SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY v);");
        return select.nextRow() ? select.text(0) : std::string();
    };
    {
        sqlite::Transaction outer(db);
        db.exec("INSERT INTO t VALUES ('a');");
        {
            // Goes out of scope without commit, which undoes 'b' but leaves the 'a' of the outer
            // transaction.
            sqlite::Transaction dropped(db);
            db.exec("INSERT INTO t VALUES ('b');");
        }
        {
            sqlite::Transaction kept(db);
            db.exec("INSERT INTO t VALUES ('c');");
            kept.commit();
        }
        EXPECT_EQ(values(), "a,c");
        outer.commit();
    }
    EXPECT_EQ(values(), "a,c");
    {
        // The inner commit merely hands 'd' to the outer transaction; that one ends uncommitted
        // and takes 'd' with it.
        sqlite::Transaction outer(db);
        sqlite::Transaction inner(db);
        db.exec("INSERT INTO t VALUES ('d');");
        inner.commit();
    }
    EXPECT_EQ(values(), "a,c");
}

} // namespace
} // namespace tessary::testing
