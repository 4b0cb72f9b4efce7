// SQLite connection, statement and transaction wrappers used by the mail database.
#include "Storage/SQLiteDatabase.h"

#include <algorithm>

#include "Platform/Text.h"
#include "Storage/MailStoreError.h"

#include <sqlite3.h>

#include <utility>

namespace tessary::sqlite {

namespace {

// SQLite's message for a failed call on `db`, or the generic text of the result code.
std::string failureText(sqlite3* db, int rc) {
    // The connection keeps the message of its latest call only, so its text is used just when its
    // code still equals `rc`. Otherwise it would describe some other failure, and the generic text
    // is returned.
    if (db && sqlite3_errcode(db) == rc)
        return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

} // namespace

// A statement has to go before its connection does: sqlite3_close refuses to close while
// statements are still unfinalized.
Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// Both pointers are taken and nulled in `other`, so exactly one object finalizes the statement.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, self-assignment would finalize the statement and then put the dead
    // pointer back into m_stmt.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // The byte length is passed along, so the view needs no terminating zero and may be a slice of
    // a longer text.
    return checked(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// An absent value binds NULL, while a present but empty string binds empty text, so optionalText()
// can tell the two apart when reading back.
Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    if (text)
        return bind(index, std::string_view(*text));
    return bindNull(index);
}

Statement& Statement::bindInPlace(int index, std::string_view text) {
    // SQLite binds NULL for a null pointer, even of no bytes.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_STATIC makes SQLite keep the pointer and read through it while stepping. The ""
    // literal used for a null view lives as long as the program, so it meets that condition.
    return checked(sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Statement& Statement::bindInPlace(int index, const std::optional<std::string>& text) {
    if (text)
        return bindInPlace(index, std::string_view(*text));
    return bindNull(index);
}

Statement& Statement::bindInt(int index, std::int32_t value) {
    return checked(sqlite3_bind_int(m_stmt, index, value));
}

Statement& Statement::bindInt64(int index, std::int64_t value) {
    return checked(sqlite3_bind_int64(m_stmt, index, value));
}

Statement& Statement::bindDouble(int index, double value) {
    return checked(sqlite3_bind_double(m_stmt, index, value));
}

Statement& Statement::bindDouble(int index, const std::optional<double>& value) {
    if (value)
        return bindDouble(index, *value);
    return bindNull(index);
}

Statement& Statement::bindBlob(int index, const std::optional<Bytes>& bytes) {
    if (!bytes)
        return bindNull(index);
    // data() of an empty vector may be null, and a null pointer would bind NULL. A zeroblob of
    // length 0 keeps empty bytes distinct from absent ones.
    if (bytes->empty())
        return checked(sqlite3_bind_zeroblob(m_stmt, index, 0));
    return checked(sqlite3_bind_blob64(m_stmt, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT));
}

Statement& Statement::bindNull(int index) {
    return checked(sqlite3_bind_null(m_stmt, index));
}

// The result code of each bind call ends here, and returning the statement lets binds be chained.
// Binding to a statement that has been stepped but not reset is refused by SQLite with
// SQLITE_MISUSE and so throws.
Statement& Statement::checked(int rc) {
    if (rc != SQLITE_OK)
        throw MailStoreError::executionFailed(failureText(m_db, rc));
    return *this;
}

int Statement::step() {
    // A default-constructed or moved-from statement has no m_stmt. It is given SQLITE_MISUSE (21)
    // without calling SQLite and ends in the last throw as "Step failed (21)".
    int rc = m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return rc;
    if (m_db && m_stmt)
        throw MailStoreError::executionFailed(failureText(m_db, rc));
    throw MailStoreError::executionFailed("Step failed (" + std::to_string(rc) + ")");
}

bool Statement::nextRow() {
    return step() == SQLITE_ROW;
}

// One step completes a plain INSERT, UPDATE or DELETE. A query that stops at a row stays active
// until it is reset or finalized.
void Statement::run() {
    step();
}

void Statement::reset() {
    if (!m_stmt)
        return;
    // sqlite3_reset returns the error of the last step again. step() has already thrown it, so the
    // result is ignored here.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Statement::resetKeepingBindings() {
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

// Ask this before reading the column in another type: once SQLite has converted a value, the
// result of sqlite3_column_type is undefined.
bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    const unsigned char* data = sqlite3_column_text(m_stmt, column);
    if (!data)
        return {};
    // The length is asked for after the text, so it counts the bytes of the UTF-8 form. Using it,
    // not a search for the terminator, keeps zero bytes inside the value.
    std::string_view view(reinterpret_cast<const char*>(data),
                          static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
    // Before "::" the compiler looks up only namespaces and types, so `text` means the namespace
    // here although this method has the same name.
    if (text::isValidUtf8(view))
        return std::string(view);
    return text::sanitizedUtf8(view);
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::int32_t Statement::int32(int column) const {
    return sqlite3_column_int(m_stmt, column);
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

// SQLite reads NULL as 0.0, so the null test has to come first to keep a missing number apart from
// a stored zero.
std::optional<double> Statement::optionalReal(int column) const {
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

// The bytes are copied out of SQLite's buffer, so the result outlives the next step or reset.
std::optional<Bytes> Statement::blob(int column) const {
    if (isNull(column))
        return std::nullopt;
    auto view = blobView(column);
    return Bytes(view.begin(), view.end());
}

std::string_view Statement::blobView(int column) const {
    const void* data = sqlite3_column_blob(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL. Both become an empty
    // view here, which is why blob() tests isNull() first.
    if (!data || size <= 0)
        return {};
    return std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

Database::~Database() {
    // Released without close(): close without a checkpoint.
    if (m_db)
        sqlite3_close(m_db);
}

void Database::open(const std::string& path) {
    // The new connection is opened into a local, so a failed open leaves the current m_db
    // untouched.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It must be closed, but only
        // after the message it owns has been copied.
        std::string message = db ? sqlite3_errmsg(db) : "Unknown error";
        if (db)
            sqlite3_close(db);
        throw MailStoreError::openFailed(message);
    }
    if (m_db)
        sqlite3_close(m_db);
    m_db = db;
}

void Database::closeWithCheckpoint() {
    if (!m_db)
        return;
    // The result is not examined: closing goes ahead whether or not the checkpoint succeeded.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // With statements still alive, sqlite3_close_v2 defers freeing the connection until the last
    // of them is finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Database::exec(const std::string& sql, const char* fallback) {
    if (!m_db)
        throw MailStoreError::executionFailed(fallback);
    char* error = nullptr;
    // Execution stops at the first failing statement. Those before it keep their effect unless a
    // surrounding transaction is rolled back.
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : fallback;
        sqlite3_free(error);
        throw MailStoreError::executionFailed(message);
    }
}

bool Database::execIgnoringErrors(const std::string& sql) noexcept {
    if (!m_db)
        return false;
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Database::prepare(std::string_view sql) {
    if (!m_db)
        throw MailStoreError::prepareFailed("Prepare failed");
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in `sql` is compiled, and the rest is ignored. Blank or
    // comment-only text succeeds with a null statement, whose first step throws.
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        throw MailStoreError::prepareFailed(sqlite3_errmsg(m_db));
    }
    return Statement(m_db, stmt);
}

Database::ValueHead Database::readValueHead(const char* table, const char* column, std::int64_t rowid,
                                            std::size_t maxBytes) {
    // Incremental I/O reads the record's header and then only the pages the bytes asked for lie on.
    sqlite3_blob* blob = nullptr;
    // The 0 opens the value for reading only. SQLite refuses a missing row, and also a value that
    // is neither text nor blob, such as NULL.
    if (sqlite3_blob_open(m_db, "main", table, column, rowid, 0, &blob) != SQLITE_OK) {
        std::string message = errorMessage();
        sqlite3_blob_close(blob);
        throw MailStoreError::executionFailed(message);
    }
    ValueHead head;
    head.size = sqlite3_blob_bytes(blob);
    // Reading past the end of a value is an error, so the length is clamped. With maxBytes 4, a
    // 10-byte value gives 4 bytes and size 10, and a 3-byte value gives 3 bytes and size 3.
    head.bytes.resize(std::min<std::size_t>(maxBytes, static_cast<std::size_t>(head.size)));
    const int rc = sqlite3_blob_read(blob, head.bytes.data(), static_cast<int>(head.bytes.size()), 0);
    // The message is copied before the blob is closed, because closing can replace the
    // connection's error state.
    std::string message = rc == SQLITE_OK ? std::string() : errorMessage();
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        throw MailStoreError::executionFailed(message);
    return head;
}

std::string Database::errorMessage() const {
    return m_db ? sqlite3_errmsg(m_db) : std::string();
}

int Database::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

Transaction::Transaction(Database& db) : m_db(db) {
    // Inside another transaction this one is a savepoint of it, so an operation that is atomic
    // on its own stays atomic as part of a larger one.
    m_nested = m_db.isOpen() && sqlite3_get_autocommit(m_db.handle()) == 0;
    // IMMEDIATE takes the write lock up front, waiting out the other process through the busy
    // timeout; a deferred transaction that reads first fails at once with "database is locked"
    // when it must upgrade after another process has committed.
    m_db.exec(m_nested ? "SAVEPOINT nested;" : "BEGIN IMMEDIATE TRANSACTION;");
}

Transaction::~Transaction() {
    if (!m_done)
        rollback();
}

// ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow. All
// savepoints share one name and SQLite picks the innermost, so nested transactions must end in
// reverse order of their start.
void Transaction::rollback() noexcept {
    m_db.execIgnoringErrors(m_nested ? "ROLLBACK TO nested; RELEASE nested;" : "ROLLBACK;");
}

void Transaction::commit() {
    // Set before the attempt, so that the destructor does not roll back again after the handler
    // below has. A second rollback of a nested transaction could hit an enclosing savepoint of the
    // same name.
    m_done = true;
    try {
        m_db.exec(m_nested ? "RELEASE nested;" : "COMMIT;");
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace tessary::sqlite
