// A small RAII layer over one SQLite connection: statements with bound parameters that finalise
// themselves, and a transaction that rolls back unless committed. Failures are MailStoreError.
#pragma once

#include "Platform/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tessary::sqlite {

class Database;

// One prepared statement. Parameters are bound by position from 1; text and blobs are copied by
// SQLite before the bind returns (but for bindInPlace), and a bind SQLite refuses throws
// executionFailed. Reset it to run it again with new values.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::optional<std::string>& text);
    // Binds the text where it is, without SQLite's copy: it must stay as it is until the statement
    // is reset.
    Statement& bindInPlace(int index, std::string_view text);
    Statement& bindInPlace(int index, const std::string& text) {
        return bindInPlace(index, std::string_view(text));
    }
    Statement& bindInPlace(int index, const std::optional<std::string>& text);
    Statement& bindInt(int index, std::int32_t value);
    Statement& bindBool(int index, bool value) { return bindInt(index, value ? 1 : 0); }
    Statement& bindInt64(int index, std::int64_t value);
    Statement& bindDouble(int index, double value);
    Statement& bindDouble(int index, const std::optional<double>& value);
    // Absent bytes bind NULL; present but empty bytes bind an empty blob.
    Statement& bindBlob(int index, const std::optional<Bytes>& bytes);
    Statement& bindNull(int index);

    // Steps once: true when a row is available, false when the rows are done. Anything else (a
    // busy or damaged database, a failing expression) throws executionFailed, so a read cut short
    // is never taken for a complete one.
    bool nextRow();
    // Steps once, accepting a row or done; anything else throws executionFailed.
    void run();
    // Makes the statement ready to run again; bindings are cleared.
    void reset();
    // The same, with the bound values left in place: for a statement whose every parameter is bound
    // again before it next runs (texts bound in place may be gone by then, and are never read).
    void resetKeepingBindings();

    bool isNull(int column) const;
    // NULL reads as the empty string; invalid UTF-8 reads with replacement characters.
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int32_t int32(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    bool boolean(int column) const { return int64(column) != 0; }
    // NULL gives std::nullopt; a zero-length value gives empty bytes.
    std::optional<Bytes> blob(int column) const;
    // The blob in SQLite's own buffer, valid until the next step or reset.
    std::string_view blobView(int column) const;

private:
    Statement& checked(int rc);
    // SQLITE_ROW or SQLITE_DONE; anything else throws.
    int step();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// One connection. Closed by close() or by destruction.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // READWRITE | CREATE | FULLMUTEX; throws openFailed with SQLite's message or "Unknown error".
    void open(const std::string& path);
    // Checkpoints the log (TRUNCATE) and closes; does nothing when already closed.
    void closeWithCheckpoint();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one or several statements; throws executionFailed with SQLite's message or `fallback`.
    void exec(const std::string& sql, const char* fallback = "SQLite error");
    // Runs and ignores every failure (rollbacks, optional indexes).
    bool execIgnoringErrors(const std::string& sql) noexcept;
    // Compiles one statement; throws prepareFailed with the connection's message, or
    // "Prepare failed" when there is no connection.
    Statement prepare(std::string_view sql);

    // The first `maxBytes` bytes of one value (text or blob) of a row and its whole size, read
    // without the rest of it (a value may run to many MiB); throws executionFailed.
    struct ValueHead {
        std::string bytes;
        std::int64_t size = 0;
    };
    ValueHead readValueHead(const char* table, const char* column, std::int64_t rowid, std::size_t maxBytes);

    std::string errorMessage() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int changes() const;

private:
    sqlite3* m_db = nullptr;
};

// "BEGIN IMMEDIATE TRANSACTION;" on construction; "ROLLBACK;" on destruction unless commit() succeeded.
// A failing COMMIT rolls back and throws. Begun inside another transaction it is a savepoint that
// commit() releases and destruction rolls back to, leaving the outer transaction open.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    void rollback() noexcept;

    Database& m_db;
    bool m_nested = false;
    bool m_done = false;
};

} // namespace tessary::sqlite
