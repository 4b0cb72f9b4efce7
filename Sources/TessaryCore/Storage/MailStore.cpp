// The mail database's connection: opening, the schema, the additive column migrations, the
// one-time data fix and closing.
#include "Storage/MailStore.h"

#include "Platform/Files.h"
#include "Storage/StorageLocationManager.h"

#include <system_error>

namespace tessary {

namespace {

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
CREATE INDEX IF NOT EXISTS idx_messages_date ON messages(date DESC);
CREATE INDEX IF NOT EXISTS idx_messages_account_role ON messages(account_id, folder_role, date DESC);
CREATE INDEX IF NOT EXISTS idx_messages_folder_uid ON messages(folder_id, uid DESC);
CREATE INDEX IF NOT EXISTS idx_messages_folder_read ON messages(folder_id, is_read);
CREATE INDEX IF NOT EXISTS idx_messages_role_date ON messages(folder_role, date DESC);
CREATE INDEX IF NOT EXISTS idx_messages_unread_role ON messages(is_read, folder_role, date DESC);
CREATE INDEX IF NOT EXISTS idx_messages_starred_date ON messages(is_starred, date DESC);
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

} // namespace

MailStore::MailStore(const std::filesystem::path& databasePath) {
    auto parent = databasePath.parent_path();
    if (!parent.empty())
        files::createDirectories(parent);
    StorageLocationManager::removeStaleTemporaries(parent.empty() ? std::filesystem::path(".") : parent);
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
}

void MailStore::close() noexcept {
    std::lock_guard lock(m_mutex);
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
}

std::string MailStore::ftsRowsWhere(const std::string& predicate) const {
    if (m_ftsMessageIdIndexed)
        return "rowid IN (SELECT id FROM messages_fts_content WHERE c0 " + predicate + ")";
    return "message_id " + predicate;
}

} // namespace tessary
