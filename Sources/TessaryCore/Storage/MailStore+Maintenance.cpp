// The attachment catalogue and maintenance of the database file: snapshots, write-ahead-log
// checkpoints and compaction.
#include "Storage/MailStore.h"

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Storage/MailStoreRows.h"
#include "Storage/WALCheckpointer.h"

#include <sqlite3.h>

#include <system_error>

namespace tessary {

using storerows::attachmentColumns;
using storerows::decodeAttachmentRow;
using storerows::duplicateCopyFilter;

namespace {

// Shared by the count and the list, so that both draw on the same rows. The text expects the
// aliases a for attachments and m for messages, and callers add further terms with a leading AND.
// A row with empty but non-NULL data still passes.
std::string catalogueConditions() {
    return std::string(
               "a.is_inline = 0 AND a.data IS NOT NULL AND m.folder_role NOT IN ('trash', 'junk') AND ") +
           duplicateCopyFilter;
}

// A file that is missing or can't be read counts as 0 bytes. The error_code overload reports
// failure without throwing, which the noexcept checkpoint methods below rely on.
std::int64_t fileSize(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

// Counts before any search, category or limit is applied, so the number can exceed what
// fetchAllAttachments returns.
int MailStore::totalAttachmentCount(const std::optional<Uuid>& accountId) {
    std::lock_guard lock(m_mutex);
    auto row =
        m_db.prepare("SELECT COUNT(*) FROM attachments a JOIN messages m ON m.id = a.message_id WHERE " +
                     catalogueConditions() + (accountId ? " AND m.account_id = ?;" : ";"));
    if (accountId)
        row.bind(1, accountId->string());
    return storerows::countResult(row);
}

// Works in two passes under one lock: the first lists the rows without their data, the second
// reads each listed row's data by rowid to hash it. The limit is applied in SQL, ahead of the
// category check: with a limit of 50 and 10 matches among the 50 newest rows, 10 items come back.
std::vector<AttachmentCatalogItem> MailStore::fetchAllAttachments(const std::string& searchQuery,
                                                                  AttachmentCategory category,
                                                                  const std::optional<Uuid>& accountId,
                                                                  int limit) {
    std::lock_guard lock(m_mutex);
    // The rows are ordered and cut without their bytes: sorting them with the bytes would read and
    // carry every candidate's data, not only the listed ones'. A missing sender name reads as the
    // empty text.
    constexpr auto c =
        sqlite::columns("a.rowid", "a.id", "a.message_id", "m.account_id", "a.filename", "a.mime_type", "a.size",
                        "m.subject", "m.from_name", "m.from_address", "m.date");
    std::string sql = "SELECT " + c.select() +
                      " FROM attachments a JOIN messages m ON m.id = a.message_id WHERE " +
                      catalogueConditions();
    // Values are gathered in the order their placeholders are added to the SQL, since they are
    // bound by position. With an account and a search, the account is parameter 1 and the search
    // pattern parameters 2 to 5.
    std::vector<std::string> parameters;
    if (accountId) {
        sql += " AND m.account_id = ?";
        parameters.push_back(accountId->string());
    }
    std::string search = text::trimmed(searchQuery);
    if (!search.empty()) {
        sql += " AND (a.filename LIKE ? OR m.subject LIKE ? OR m.from_name LIKE ? OR m.from_address LIKE ?)";
        for (int i = 0; i < 4; ++i)
            parameters.push_back("%" + search + "%");
    }
    sql += " ORDER BY m.date DESC LIMIT " + std::to_string(limit) + ";";
    auto row = m_db.prepare(sql);
    for (size_t i = 0; i < parameters.size(); ++i)
        row.bind(static_cast<int>(i + 1), parameters[i]);

    std::vector<AttachmentCatalogItem> items;
    std::vector<std::int64_t> rowids;
    while (row.nextRow()) {
        // A row whose account id doesn't parse is left out instead of failing the whole list.
        auto account = Uuid::parse(row.text(c["m.account_id"]));
        if (!account)
            continue;
        auto item = AttachmentCatalogItem{.id = row.text(c["a.id"]),
                                          .messageId = row.text(c["a.message_id"]),
                                          .accountId = *account,
                                          .filename = row.text(c["a.filename"]),
                                          .mimeType = row.text(c["a.mime_type"]),
                                          .size = row.int32(c["a.size"]),
                                          .messageSubject = row.text(c["m.subject"]),
                                          .senderName = row.text(c["m.from_name"]),
                                          .senderAddress = row.text(c["m.from_address"]),
                                          .messageDate = Date::fromSecondsSince1970(row.real(c["m.date"]))};
        // The category is worked out here from the file name and MIME type, so SQL can't filter on
        // it.
        if (category != AttachmentCategory::all &&
            classifyAttachment(item.filename, item.mimeType) != category)
            continue;
        items.push_back(std::move(item));
        // Appended only after both skips above, so that rowids[i] belongs to items[i] in the
        // second pass.
        rowids.push_back(row.int64(c["a.rowid"]));
    }

    // Hash the bytes where SQLite holds them; an empty value gets the id-and-size fingerprint.
    auto data = m_db.prepare("SELECT data FROM attachments WHERE rowid = ?;");
    for (size_t i = 0; i < items.size(); ++i) {
        data.bindInt64(1, rowids[i]);
        // The view points into memory owned by the statement, so the hash must be taken before the
        // reset below.
        std::string_view bytes = data.nextRow() ? data.blobView(0) : std::string_view();
        items[i].contentFingerprint = bytes.empty() ? std::string() : crypto::hexEncoded(crypto::sha256(bytes));
        items[i] = std::move(items[i]).normalized();
        // SQLite refuses new bindings on a statement that is still on a row, so the next turn
        // depends on this.
        data.reset();
    }
    return items;
}

// Looks up by id alone, without the catalogue's conditions, so inline attachments and those in
// trash or junk are found too. An unknown id gives nullopt.
std::optional<MailAttachment> MailStore::fetchAttachmentData(const std::string& id) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT " + attachmentColumns.select() + " FROM attachments WHERE id = ?;");
    row.bind(1, id);
    if (!row.nextRow())
        return std::nullopt;
    return decodeAttachmentRow(row);
}

// Replaces a file already at the destination. It is removed first because VACUUM INTO refuses a
// target that isn't empty, so a failure after that point leaves the earlier snapshot gone.
void MailStore::exportCleanSnapshot(const std::filesystem::path& destination) {
    std::lock_guard lock(m_mutex);
    auto parent = destination.parent_path();
    // A bare file name such as "copy.db" has an empty parent, and there is no directory to create.
    if (!parent.empty())
        files::createDirectories(parent);
    std::error_code ignored;
    // Never remove the live database when asked to snapshot onto it.
    if (m_databasePath != ":memory:" && std::filesystem::equivalent(destination, m_databasePath, ignored))
        throw MailStoreError::executionFailed("output file already exists");
    std::filesystem::remove(destination, ignored);
    // VACUUM INTO reads through this connection, so committed pages still in the log are included.
    try {
        auto vacuum = m_db.prepare("VACUUM INTO ?;");
        vacuum.bind(1, destination.string()).run();
    } catch (const MailStoreError& error) {
        // Only a failure to prepare is turned into an execution failure; other kinds pass through
        // unchanged.
        if (error.kind() != MailStoreError::Kind::prepareFailed)
            throw;
        // Without a connection this fails as every other statement run does after close().
        throw MailStoreError::executionFailed(m_db.isOpen() ? error.message() : "SQLite error");
    }
}

void MailStore::checkpointWAL() {
    std::lock_guard lock(m_mutex);
    // Stays in scope until the method returns, so it covers the whole checkpoint.
    sqlite::WALCheckpointer::Pause paused(m_checkpointer.get());
    m_db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

void MailStore::checkpointWALIfNeeded(std::int64_t truncateThresholdBytes) noexcept {
    std::lock_guard lock(m_mutex);
    if (m_databasePath == ":memory:" || !m_db.isOpen())
        return;
    std::int64_t size = fileSize(m_databasePath + "-wal");
    // With a threshold of 1000, a log of 1000 bytes is truncated and one of 999 gets a passive
    // checkpoint, which copies what it can without waiting for readers or writers.
    int mode = size >= truncateThresholdBytes ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE;
    sqlite::WALCheckpointer::Pause paused(m_checkpointer.get());
    sqlite3_wal_checkpoint_v2(m_db.handle(), nullptr, mode, nullptr, nullptr);
}

void MailStore::checkpointWALIfNeededLater(std::int64_t truncateThresholdBytes) noexcept {
    std::lock_guard lock(m_mutex);
    if (m_databasePath == ":memory:" || !m_db.isOpen() || !m_checkpointer)
        return;
    // The size is measured now, and only the choice to truncate or not is handed over.
    m_checkpointer->request(fileSize(m_databasePath + "-wal") >= truncateThresholdBytes);
}

MailStore::CompactionResult MailStore::vacuumAndCompact() {
    std::lock_guard lock(m_mutex);
    // An in-memory database has no files, so its sizes before and after are both 0.
    auto measure = [this] {
        if (m_databasePath == ":memory:")
            return std::int64_t{0};
        return fileSize(m_databasePath) + fileSize(m_databasePath + "-wal") +
               fileSize(m_databasePath + "-shm");
    };
    CompactionResult result;
    result.beforeBytes = measure();
    sqlite::WALCheckpointer::Pause paused(m_checkpointer.get());
    // In WAL mode VACUUM writes the rebuilt database to the log. The second checkpoint moves it
    // into the main file and empties the log, which would otherwise swell the size measured
    // afterwards.
    for (const char* sql :
         {"PRAGMA wal_checkpoint(TRUNCATE);", "VACUUM;", "PRAGMA wal_checkpoint(TRUNCATE);"})
        m_db.exec(sql);
    result.afterBytes = measure();
    return result;
}

} // namespace tessary
