// The mail database's connection: opening, the schema, the additive column migrations, the
// one-time data fix and closing.
#include "Storage/MailStore.h"

#include "Platform/Files.h"
#include "Storage/MailStoreRows.h"
#include "Storage/StorageLocationManager.h"
#include "Storage/WALCheckpointer.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace tessary {

namespace {

// The database holds the mail: created owner-only before SQLite opens it, which gives its -wal
// and -shm files the database file's mode (SQLite's own default is 0644 less the umask). An
// existing file keeps its mode; a failure here is left to SQLite's open to report.
void createOwnerOnlyIfMissing(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Connection settings and every table in its original layout; later columns come from the
// migrations below so that their physical order is the same on old and new databases.
const char* const schemaScript = R"SQL(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA cache_size = -16000;
PRAGMA temp_store = MEMORY;
PRAGMA busy_timeout = 5000;
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    display_name TEXT NOT NULL,
    email_address TEXT NOT NULL,
    username TEXT NOT NULL,
    provider_id TEXT NOT NULL,
    imap_host TEXT NOT NULL,
    imap_port INTEGER NOT NULL,
    imap_security TEXT NOT NULL,
    smtp_host TEXT NOT NULL,
    smtp_port INTEGER NOT NULL,
    smtp_security TEXT NOT NULL,
    requires_imap_id INTEGER NOT NULL DEFAULT 0,
    color TEXT NOT NULL,
    is_enabled INTEGER NOT NULL DEFAULT 1,
    is_demo INTEGER NOT NULL DEFAULT 0,
    last_sync_date REAL,
    last_error TEXT,
    created_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS folders (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    imap_name TEXT NOT NULL,
    display_name TEXT NOT NULL,
    delimiter TEXT NOT NULL,
    role TEXT NOT NULL,
    unread_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    uid_validity INTEGER NOT NULL DEFAULT 0,
    highest_uid INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    folder_id TEXT NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
    folder_role TEXT NOT NULL,
    uid INTEGER NOT NULL,
    message_id_header TEXT,
    in_reply_to TEXT,
    references_header TEXT,
    subject TEXT NOT NULL,
    from_name TEXT,
    from_address TEXT NOT NULL,
    to_json TEXT NOT NULL,
    cc_json TEXT NOT NULL,
    date REAL NOT NULL,
    snippet TEXT NOT NULL,
    text_body TEXT,
    html_body TEXT,
    is_read INTEGER NOT NULL DEFAULT 0,
    is_starred INTEGER NOT NULL DEFAULT 0,
    has_attachments INTEGER NOT NULL DEFAULT 0,
    is_body_loaded INTEGER NOT NULL DEFAULT 0,
    size INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_folders_account ON folders(account_id);
-- Every secondary index of messages costs each stored row a write; each serves a list or a
-- look-up that would otherwise read or sort every row. The list of every message newest first.
CREATE INDEX IF NOT EXISTS idx_messages_date ON messages(date DESC);
-- A folder's UIDs (the sync's lowest and highest, the flags of a range).
CREATE INDEX IF NOT EXISTS idx_messages_folder_uid ON messages(folder_id, uid DESC);
-- A folder's list, newest first, without sorting the whole folder.
CREATE INDEX IF NOT EXISTS idx_messages_folder_date ON messages(folder_id, date DESC);
-- A role's list across accounts (the unified inbox), newest first.
CREATE INDEX IF NOT EXISTS idx_messages_role_date ON messages(folder_role, date DESC);
-- The copies of a message (same account and Message-ID), which flags and counts look at.
CREATE INDEX IF NOT EXISTS idx_messages_account_msgid ON messages(account_id, message_id_header);

CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY,
    message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size INTEGER NOT NULL,
    content_id TEXT,
    is_inline INTEGER NOT NULL DEFAULT 0,
    data BLOB
);
CREATE INDEX IF NOT EXISTS idx_attachments_message_id ON attachments(message_id);

CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5(
    message_id UNINDEXED,
    subject,
    sender,
    recipients,
    body
);

-- The messages whose full-text rows a batch of upserts left to write, by row id: written in the
-- batch's transaction, indexed after it (MailStore::indexQueuedFullText).
CREATE TABLE IF NOT EXISTS messages_fts_pending (message_rowid INTEGER PRIMARY KEY);

CREATE TABLE IF NOT EXISTS templates (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    is_built_in INTEGER NOT NULL DEFAULT 0,
    created_at REAL NOT NULL,
    updated_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS mail_rules (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    is_enabled INTEGER NOT NULL DEFAULT 1,
    account_id TEXT,
    match_field TEXT NOT NULL,
    match_keyword TEXT NOT NULL,
    action TEXT NOT NULL,
    target_folder_id TEXT,
    created_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS contacts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    email TEXT NOT NULL UNIQUE,
    group_name TEXT NOT NULL DEFAULT '常用联系人',
    note TEXT NOT NULL DEFAULT '',
    is_vip INTEGER NOT NULL DEFAULT 0,
    created_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS scheduled_sends (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    scheduled_at REAL NOT NULL,
    subject TEXT NOT NULL,
    recipient_summary TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    existing_draft_id TEXT,
    created_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS saved_searches (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    query TEXT NOT NULL,
    icon TEXT NOT NULL DEFAULT 'magnifyingglass.circle.fill',
    created_at REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS signatures (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    content TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    updated_at REAL NOT NULL
);
)SQL";

// Additive column migrations, in order. On a database that has the column already SQLite refuses
// the statement with "duplicate column name", which is the normal case; any other refusal (a
// locked or read-only file, a damaged schema) fails the open.
const char* const columnMigrations[] = {
    "ALTER TABLE accounts ADD COLUMN auth_method TEXT NOT NULL DEFAULT 'password';",
    "ALTER TABLE accounts ADD COLUMN oauth_provider_id TEXT;",
    "ALTER TABLE accounts ADD COLUMN oauth_client_id TEXT;",
    "ALTER TABLE accounts ADD COLUMN reply_to_address TEXT;",
    "ALTER TABLE accounts ADD COLUMN sender_aliases_json TEXT NOT NULL DEFAULT '[]';",
    "ALTER TABLE messages ADD COLUMN color_label TEXT;",
    "ALTER TABLE messages ADD COLUMN snooze_until REAL;",
    "ALTER TABLE messages ADD COLUMN private_note TEXT;",
    "ALTER TABLE messages ADD COLUMN read_receipt_to TEXT;",
    "ALTER TABLE messages ADD COLUMN read_receipt_sent INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE mail_rules ADD COLUMN match_mode TEXT NOT NULL DEFAULT 'any';",
    "ALTER TABLE templates ADD COLUMN default_account_id TEXT;",
    "ALTER TABLE templates ADD COLUMN default_sender_name TEXT;",
};

// Partial indexes of the rows some lists read, made on every database that lacks them (they name
// columns of the migrations above). Without them those lists still answer, only slower.
const char* const rowSubsetIndexes[] = {
    // The unread rows newest first: the unread mail of every folder reads a page of them instead of
    // sorting them all. The planner would take the unread index by role and sort, so the statement
    // names this one.
    "CREATE INDEX IF NOT EXISTS idx_messages_unread_date ON messages(date DESC) WHERE is_read = 0;",
    // The messages with a snooze time, a label or a note in the to-do list's order (snoozed first,
    // earliest first, then newest first): the list reads its page of them and sorts nothing. Due
    // snoozes read these rows alone instead of every row.
    "CREATE INDEX IF NOT EXISTS idx_messages_todo ON messages(CASE WHEN snooze_until IS NOT NULL THEN 0 ELSE 1 END,"
    " COALESCE(snooze_until, 0), date DESC) WHERE snooze_until IS NOT NULL OR color_label IS NOT NULL"
    " OR (private_note IS NOT NULL AND private_note != '');",
    // The starred rows newest first: the starred mail of every folder reads a page of them. Few
    // messages are starred, so storing new mail hardly writes it.
    "CREATE INDEX IF NOT EXISTS idx_messages_starred ON messages(date DESC) WHERE is_starred = 1;",
};

// Indexes earlier versions made that no list needs: the lists they served read the indexes above
// or a partial one as fast, and every stored row paid for them. Dropped at each open (a no-op once
// gone); a version that still makes them makes them again, and the tables are as they were.
const char* const droppedIndexes[] = {
    "idx_messages_account_role",
    "idx_messages_folder_read",
    "idx_messages_unread_role",
    "idx_messages_starred_date",
};

// Once per database (user version below 2): archive copies of messages read elsewhere become
// read, and every folder's unread count is recomputed.
const char* const dataFixScript = R"SQL(
UPDATE messages SET is_read = 1
WHERE is_read = 0 AND folder_role = 'archive' AND COALESCE(message_id_header, '') != ''
  AND EXISTS (SELECT 1 FROM messages m2
              WHERE m2.account_id = messages.account_id
                AND m2.message_id_header = messages.message_id_header
                AND m2.folder_role != 'archive'
                AND m2.is_read = 1);
UPDATE folders SET unread_count = (SELECT COUNT(*) FROM messages
                                   WHERE messages.folder_id = folders.id AND messages.is_read = 0);
PRAGMA user_version = 2;
)SQL";

// The search index: trigrams of the six columns the search language matches, case-folded, read
// through the messages table itself (external content) so that the texts are not stored twice.
// It only narrows the rows a search looks at; the search's LIKE conditions still decide.
//
// Triggers keep it current for every writer of the file. A new row is only queued in
// messages_search_pending (an FTS5 write inside each INSERT would flush the index's pending data at
// every following statement, one tiny segment per message); the store's indexer adds the queue to
// the index once its writes pause, as it writes the full-text rows. An indexed row whose texts
// change or that is deleted has its old trigrams removed at once. A queued row is not in the
// index, so searches read the queue beside it.
const char* const searchIndexScript = R"SQL(
CREATE VIRTUAL TABLE messages_search USING fts5(
    subject, from_name, from_address, snippet, text_body, private_note,
    content = 'messages', content_rowid = 'rowid',
    tokenize = 'trigram case_sensitive 0', detail = none, columnsize = 0
);
CREATE TABLE IF NOT EXISTS messages_search_pending (message_rowid INTEGER PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS messages_search_insert AFTER INSERT ON messages BEGIN
    INSERT OR IGNORE INTO messages_search_pending (message_rowid) VALUES (new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS messages_search_delete AFTER DELETE ON messages BEGIN
    INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_address, snippet,
                                 text_body, private_note)
    SELECT 'delete', old.rowid, old.subject, old.from_name, old.from_address, old.snippet, old.text_body,
           old.private_note
    WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE message_rowid = old.rowid);
    DELETE FROM messages_search_pending WHERE message_rowid = old.rowid;
END;
-- Every stored message waits for the index, which the store's indexer fills after its next write.
INSERT OR IGNORE INTO messages_search_pending (message_rowid) SELECT rowid FROM messages;
)SQL";

// The update trigger of the search index. A row changed while queued stays queued once: its queue
// row is added only when missing, as the upsert's conflict clause overrides an OR IGNORE in the
// triggers it fires (a queued row stored again with other texts would fail the whole batch).
const char* const searchIndexUpdateTrigger = R"SQL(
CREATE TRIGGER IF NOT EXISTS messages_search_update
AFTER UPDATE OF subject, from_name, from_address, snippet, text_body, private_note ON messages
WHEN old.subject IS NOT new.subject OR old.from_name IS NOT new.from_name
    OR old.from_address IS NOT new.from_address OR old.snippet IS NOT new.snippet
    OR old.text_body IS NOT new.text_body OR old.private_note IS NOT new.private_note
BEGIN
    INSERT INTO messages_search (messages_search, rowid, subject, from_name, from_address, snippet,
                                 text_body, private_note)
    SELECT 'delete', old.rowid, old.subject, old.from_name, old.from_address, old.snippet, old.text_body,
           old.private_note
    WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE message_rowid = old.rowid);
    INSERT INTO messages_search_pending (message_rowid) SELECT new.rowid
    WHERE NOT EXISTS (SELECT 1 FROM messages_search_pending WHERE message_rowid = new.rowid);
END;
)SQL";

// The folders' unread and total counts, kept by triggers so that a change of messages moves them
// by its own rows instead of counting the folder again. They go on from the stored counts, which
// every write recounted until then; a folder stored again (each folder-list sync) is recounted.
const char* const folderCountsScript = R"SQL(
CREATE TRIGGER folder_counts_insert AFTER INSERT ON messages BEGIN
    UPDATE folders SET unread_count = unread_count + (new.is_read = 0), total_count = total_count + 1
    WHERE id = new.folder_id;
END;
CREATE TRIGGER folder_counts_delete AFTER DELETE ON messages BEGIN
    UPDATE folders SET unread_count = unread_count - (old.is_read = 0), total_count = total_count - 1
    WHERE id = old.folder_id;
END;
CREATE TRIGGER folder_counts_update AFTER UPDATE OF folder_id, is_read ON messages
WHEN old.folder_id IS NOT new.folder_id OR old.is_read IS NOT new.is_read BEGIN
    UPDATE folders SET unread_count = unread_count - (old.is_read = 0), total_count = total_count - 1
    WHERE id = old.folder_id;
    UPDATE folders SET unread_count = unread_count + (new.is_read = 0), total_count = total_count + 1
    WHERE id = new.folder_id;
END;
)SQL";

// The badge counts, kept by triggers so that reading them counts the rows of three small tables
// instead of every unread row: the unread inbox rows, and the message keys that count as unread
// and as starred. Whether a key counts depends only on the rows with that key (the duplicate-copy
// filter looks at copies, which share it), so a change of a row recomputes its old and its new
// key from their rows.
std::string countKey(const std::string& row) {
    return "CASE WHEN COALESCE(" + row + ".message_id_header, '') != '' THEN " + row + ".account_id || '::' || " +
           row + ".message_id_header ELSE " + row + ".id END";
}

// Each table of counted keys with the condition a row of the key meets for it to count.
std::vector<std::pair<const char*, std::string>> countedKeyTables() {
    return {{"message_unread_keys", storerows::unreadCountCondition()},
            {"message_starred_keys", storerows::starredCountCondition()}};
}

std::string recountKeySQL(const std::string& row) {
    const std::string key = countKey(row);
    // Whether a row with the key meets a condition. The rows are found by id, or by the account (a
    // UUID's 36 characters) and the Message-ID after "::"; each look-up names its index, as the
    // planner would otherwise read every unread row through the unread index.
    auto keyHas = [](const std::string& condition) {
        const std::string sameKey =
            std::string(" AND (") + storerows::messageCountKey + ") = k.key AND " + condition + ")";
        return "EXISTS (SELECT 1 FROM messages m WHERE m.id = k.key" + sameKey +
               " OR EXISTS (SELECT 1 FROM messages m INDEXED BY idx_messages_account_msgid"
               " WHERE m.account_id = substr(k.key, 1, 36) AND m.message_id_header = substr(k.key, 39)" +
               sameKey;
    };
    std::string sql;
    for (const auto& [table, condition] : countedKeyTables())
        sql += std::string("    DELETE FROM ") + table + " WHERE key = " + key + ";\n    INSERT INTO " + table +
               " (key) SELECT k.key FROM (SELECT " + key + " AS key) k WHERE " + keyHas(condition) + ";\n";
    return sql;
}

const char* const inboxUnreadSQL = "    INSERT OR IGNORE INTO message_unread_inbox (message_rowid) SELECT new.rowid"
                                   " WHERE new.is_read = 0 AND new.folder_role = 'inbox';\n";

// The insert triggers. A row counts differently for having another row of its key only when that
// row is a copy of it (the same account and Message-ID), as only copies look at each other. A new
// row without copies (new mail, mostly) leaves the other rows of its key as they counted, so its
// key counts afterwards when it counted before or the new row counts: nothing is recounted. The
// duplicate-copy filter passes a row without copies, so whether it counts is read from its own
// values, without reading the row back.
const char* const insertAloneCondition =
    "(COALESCE(new.message_id_header, '') = '' OR NOT EXISTS (SELECT 1 FROM messages m"
    " INDEXED BY idx_messages_account_msgid WHERE m.account_id = new.account_id"
    " AND m.message_id_header = new.message_id_header AND m.rowid != new.rowid))";

std::string messageCountsInsertAloneTrigger() {
    const std::string key = countKey("new");
    std::string sql =
        std::string("CREATE TRIGGER message_counts_insert_alone AFTER INSERT ON messages WHEN ") +
        insertAloneCondition + " BEGIN\n" + inboxUnreadSQL;
    const std::pair<const char*, std::string> ownConditions[] = {
        {"message_unread_keys", storerows::unreadRowCondition("new.")},
        {"message_starred_keys", storerows::starredRowCondition("new.")}};
    for (const auto& [table, condition] : ownConditions)
        sql += std::string("    INSERT OR IGNORE INTO ") + table + " (key) SELECT " + key + " WHERE " +
               condition + ";\n";
    return sql + "END;\n";
}

std::string messageCountsInsertTriggers() {
    return messageCountsInsertAloneTrigger() +
           "CREATE TRIGGER message_counts_insert AFTER INSERT ON messages WHEN NOT " + insertAloneCondition +
           " BEGIN\n" + inboxUnreadSQL + recountKeySQL("new") + "END;\n";
}

std::string messageCountsScript() {
    const std::string key = storerows::messageCountKey;
    const std::string inboxGone = "    DELETE FROM message_unread_inbox WHERE message_rowid = old.rowid;\n";
    std::string script =
        "CREATE TABLE message_unread_inbox (message_rowid INTEGER PRIMARY KEY);\n"
        "CREATE TABLE IF NOT EXISTS message_unread_keys (key TEXT PRIMARY KEY) WITHOUT ROWID;\n"
        "CREATE TABLE IF NOT EXISTS message_starred_keys (key TEXT PRIMARY KEY) WITHOUT ROWID;\n" +
        messageCountsInsertTriggers() +
        "CREATE TRIGGER IF NOT EXISTS message_counts_delete AFTER DELETE ON messages BEGIN\n" + inboxGone +
        recountKeySQL("old") +
        "END;\n"
        "CREATE TRIGGER IF NOT EXISTS message_counts_update"
        " AFTER UPDATE OF id, account_id, folder_role, message_id_header, is_read, is_starred ON messages\n"
        "WHEN old.id IS NOT new.id OR old.account_id IS NOT new.account_id"
        " OR old.folder_role IS NOT new.folder_role OR old.message_id_header IS NOT new.message_id_header"
        " OR old.is_read IS NOT new.is_read OR old.is_starred IS NOT new.is_starred BEGIN\n" +
        inboxGone + inboxUnreadSQL + recountKeySQL("old") + recountKeySQL("new") +
        "END;\n"
        "INSERT INTO message_unread_inbox (message_rowid) SELECT rowid FROM messages"
        " WHERE is_read = 0 AND folder_role = 'inbox';\n";
    for (const auto& [table, condition] : countedKeyTables())
        script += std::string("INSERT OR IGNORE INTO ") + table + " (key) SELECT " + key + " FROM messages m WHERE " +
                  condition + " AND " + key + " IS NOT NULL;\n";
    return script;
}

// How many segments of one level a full-text index lets gather before it merges them. Each write
// of messages leaves a new segment in both indexes, and merging those is most of what indexing a
// batch costs; merging more of them at once, less often, does the same merging with fewer passes
// over each entry. messages_fts is never searched (its rows are only found by message id, through
// its content table), so it merges at FTS5's widest; the search index merges eight at a time,
// with which its searches read no more than with FTS5's default of four.
constexpr std::pair<const char*, int> fullTextMergeWidths[] = {{"messages_fts", 16}, {"messages_search", 8}};

// Sets each index's merge width where the database has another (a database made before, or one
// FTS5 made with its default). Nothing depends on it but the cost of writes: a database another
// writer holds keeps its width until the next open.
void setFullTextMergeWidths(sqlite::Database& db) {
    for (const auto& [table, width] : fullTextMergeWidths) {
        const std::string name(table);
        try {
            auto stored = db.prepare("SELECT v FROM " + name + "_config WHERE k = 'automerge';");
            if (stored.nextRow() && stored.int64(0) == width)
                continue;
        } catch (const MailStoreError&) {
            // No such index here (the search index could not be made).
            continue;
        }
        db.execIgnoringErrors("INSERT INTO " + name + " (" + name + ", rank) VALUES ('automerge', " +
                              std::to_string(width) + ");");
    }
}

bool hasSchemaObject(sqlite::Database& db, const char* type, const char* name) {
    auto exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?;");
    exists.bind(1, type).bind(2, name);
    return exists.nextRow();
}

bool insertAloneTriggerReadsTheRowBack(sqlite::Database& db) {
    auto trigger = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND"
                              " name = 'message_counts_insert_alone';");
    return trigger.nextRow() && trigger.text(0).find("m.rowid = new.rowid") != std::string::npos;
}

} // namespace

MailStore::MailStore(const std::filesystem::path& databasePath) {
    auto parent = databasePath.parent_path();
    if (!parent.empty())
        files::createDirectories(parent);
    StorageLocationManager::removeStaleTemporaries(parent.empty() ? std::filesystem::path(".") : parent);
    createOwnerOnlyIfMissing(databasePath);
    open(databasePath.string());
}

MailStore::MailStore() : MailStore(StorageLocationManager::activeDatabaseURL()) {}

MailStore::MailStore(InMemory kind) {
    if (kind.inMemory) {
        open(":memory:");
        return;
    }
    // A scratch file nobody else can predict or reach, unlike a fixed name in /tmp.
    m_scratchDirectory = files::makeUniqueTemporaryDirectory("tessary-scratch");
    try {
        createOwnerOnlyIfMissing(*m_scratchDirectory / "tessary_tmp.sqlite");
        open((*m_scratchDirectory / "tessary_tmp.sqlite").string());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(*m_scratchDirectory, ignored);
        throw;
    }
}

MailStore::~MailStore() {
    if (m_scratchDirectory) {
        close();
        std::error_code ignored;
        std::filesystem::remove_all(*m_scratchDirectory, ignored);
    }
}

void MailStore::open(const std::string& path) {
    m_db.open(path);
    m_databasePath = path;
    initializeSchema();
    if (path != ":memory:")
        m_checkpointer = std::make_unique<sqlite::WALCheckpointer>(m_db, path);
}

void MailStore::close() noexcept {
    // First, as it takes the lock for each of its rounds.
    stopFullTextIndexer();
    std::lock_guard lock(m_mutex);
    m_upsertStatements.clear();
    // Its connection goes first, so that this one is the file's last and removes the log.
    m_checkpointer.reset();
    m_db.closeWithCheckpoint();
}

void MailStore::initializeSchema() {
    m_db.exec(schemaScript, "Schema error");
    for (const char* migration : columnMigrations) {
        try {
            m_db.exec(migration);
        } catch (const MailStoreError& error) {
            if (error.message().rfind("duplicate column name", 0) != 0)
                throw;
        }
    }

    for (const char* index : rowSubsetIndexes)
        m_db.execIgnoringErrors(index);
    for (const char* index : droppedIndexes)
        m_db.execIgnoringErrors(std::string("DROP INDEX IF EXISTS ") + index + ";");
    m_unreadDateIndexed = hasSchemaObject(m_db, "index", "idx_messages_unread_date");

    bool needsFix = true;
    try {
        auto version = m_db.prepare("PRAGMA user_version;");
        if (version.nextRow() && version.int64(0) >= 2)
            needsFix = false;
    } catch (const MailStoreError&) {
        // A pragma that does not compile runs the fix.
    }
    if (needsFix) {
        // All of it or none: the version is raised only together with the data it stands for.
        sqlite::Transaction transaction(m_db);
        m_db.exec(dataFixScript);
        transaction.commit();
    }

    // The full-text table is looked up by message id on every store and delete, and message_id is
    // an unindexed column: without an index each look-up reads the whole table. An ordinary
    // index on the table's content rows makes it a key look-up; SQLite keeps it current as FTS5
    // writes those rows, and other readers of the file are unaffected.
    m_db.execIgnoringErrors(
        "CREATE INDEX IF NOT EXISTS idx_messages_fts_message_id ON messages_fts_content(c0);");
    try {
        auto check = m_db.prepare(
            "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_messages_fts_message_id';");
        m_ftsMessageIdIndexed = check.nextRow();
    } catch (const MailStoreError&) {
        m_ftsMessageIdIndexed = false;
    }
    m_searchIndexed = createSearchIndex();
    m_messageCountsKept = createMessageCounts();
    m_folderCountsKept = createFolderCounts();
    setFullTextMergeWidths(m_db);
    // Rows a batch queued before the store was closed or the process ended.
    if (m_db.prepare("SELECT 1 FROM messages_fts_pending LIMIT 1;").nextRow())
        fullTextQueued();
}

bool MailStore::createMessageCounts() {
    try {
        sqlite::Transaction transaction(m_db);
        if (!hasSchemaObject(m_db, "table", "message_unread_inbox"))
            m_db.exec(messageCountsScript());
        else if (!hasSchemaObject(m_db, "trigger", "message_counts_insert_alone"))
            // Kept by the one insert trigger that recounted every key: the same tables, kept faster.
            m_db.exec("DROP TRIGGER IF EXISTS message_counts_insert;\n" + messageCountsInsertTriggers());
        else if (insertAloneTriggerReadsTheRowBack(m_db))
            // An earlier body of the same counts, which read the new row back to test it.
            m_db.exec("DROP TRIGGER message_counts_insert_alone;\n" + messageCountsInsertAloneTrigger());
        transaction.commit();
        return true;
    } catch (const MailStoreError&) {
        // The counts are then computed from every unread and starred row, as they always could be.
        return false;
    }
}

bool MailStore::createFolderCounts() {
    try {
        sqlite::Transaction transaction(m_db);
        if (!hasSchemaObject(m_db, "trigger", "folder_counts_insert"))
            m_db.exec(folderCountsScript);
        transaction.commit();
        return true;
    } catch (const MailStoreError&) {
        // Each change then recounts the folders it touched.
        return false;
    }
}

bool MailStore::createSearchIndex() {
    try {
        sqlite::Transaction transaction(m_db);
        if (!hasSchemaObject(m_db, "table", "messages_search")) {
            m_db.exec(searchIndexScript);
            m_db.exec(searchIndexUpdateTrigger);
        } else {
            // Made by an earlier version, whose trigger queued a changed row with OR IGNORE.
            auto trigger = m_db.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND"
                                        " name = 'messages_search_update';");
            const bool earlier = trigger.nextRow() && trigger.text(0).find("INSERT OR IGNORE") != std::string::npos;
            trigger.reset();
            if (earlier)
                m_db.exec("DROP TRIGGER messages_search_update;");
            m_db.exec(searchIndexUpdateTrigger);
        }
        transaction.commit();
        return true;
    } catch (const MailStoreError&) {
        // A database another writer holds, or an SQLite without the trigram tokenizer: searches
        // then read every row, as they always could.
        return false;
    }
}

std::string MailStore::ftsRowsWhere(const std::string& predicate) const {
    if (m_ftsMessageIdIndexed)
        return "rowid IN (SELECT id FROM messages_fts_content WHERE c0 " + predicate + ")";
    return "message_id " + predicate;
}

} // namespace tessary
