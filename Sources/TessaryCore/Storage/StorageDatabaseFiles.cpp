// The database-file steps of moving and restoring the data directory, over SQLite directly:
// these files belong to no open store.
#include "Storage/StorageLocationSupport.h"

#include "Platform/Url.h"
#include "Storage/MailStoreError.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tessary::storage_detail {

namespace fs = std::filesystem;

namespace {

// One connection closed on every path out.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }
    std::string message() const { return db ? sqlite3_errmsg(db) : "Unknown error"; }
};

struct StatementHandle {
    sqlite3_stmt* statement = nullptr;
    ~StatementHandle() {
        if (statement)
            sqlite3_finalize(statement);
    }
};

// "file:" URI of an absolute path; everything but unreserved characters and "/" is escaped.
std::string fileUri(const fs::path& path) { return "file:" + percentEncoded(standardized(path).string(), "/"); }

} // namespace

void vacuumDatabaseInto(const fs::path& database, const fs::path& destination) {
    Connection connection;
    if (sqlite3_open_v2(database.c_str(), &connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK)
        throw MailStoreError::openFailed(connection.message());
    sqlite3_busy_timeout(connection.db, 5000);
    StatementHandle vacuum;
    if (sqlite3_prepare_v2(connection.db, "VACUUM INTO ?1;", -1, &vacuum.statement, nullptr) != SQLITE_OK)
        throw MailStoreError::prepareFailed(connection.message());
    const std::string path = destination.string();
    if (sqlite3_bind_text(vacuum.statement, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_step(vacuum.statement) != SQLITE_DONE)
        throw MailStoreError::executionFailed(connection.message());
}

void verifyDatabaseFile(const fs::path& database) {
    Connection connection;
    // immutable: read the file as it stands, without locks, "-wal" or "-shm" beside it.
    const std::string uri = fileUri(database) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        throw MailStoreError::openFailed(connection.message());
    StatementHandle check;
    if (sqlite3_prepare_v2(connection.db, "PRAGMA quick_check;", -1, &check.statement, nullptr) != SQLITE_OK)
        throw MailStoreError::executionFailed(connection.message());
    std::vector<std::string> results;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(check.statement)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check.statement, 0);
        results.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (step != SQLITE_DONE)
        throw MailStoreError::executionFailed(connection.message());
    if (results.size() != 1 || results.front() != "ok")
        throw MailStoreError::executionFailed(results.empty() ? "quick_check gave no result" : results.front());
}

} // namespace tessary::storage_detail
