// The write-ahead log's checkpoints on a thread of their own.
#include "Storage/WALCheckpointer.h"

#include "Storage/SQLiteDatabase.h"

#include <sqlite3.h>

#include <utility>

namespace tessary::sqlite {

WALCheckpointer::WALCheckpointer(Database& db, std::string path, int pages, int limitPages)
    : m_db(db), m_path(std::move(path)), m_pages(pages), m_limitPages(limitPages),
      m_thread([this](std::stop_token stop) { run(std::move(stop)); }) {
    // Replaces SQLite's automatic checkpoint, which is a hook of the same kind.
    sqlite3_wal_hook(m_db.handle(), &WALCheckpointer::committed, this);
}

WALCheckpointer::~WALCheckpointer() {
    if (m_db.isOpen())
        sqlite3_wal_autocheckpoint(m_db.handle(), m_pages);
    m_thread.request_stop();
    m_thread.join();
}

WALCheckpointer::Pause::Pause(WALCheckpointer* checkpointer) : m_checkpointer(checkpointer) {
    if (!m_checkpointer)
        return;
    std::unique_lock lock(m_checkpointer->m_mutex);
    m_checkpointer->begin(lock);
}

WALCheckpointer::Pause::~Pause() {
    if (m_checkpointer)
        m_checkpointer->end();
}

void WALCheckpointer::begin(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return !m_busy; });
    m_busy = true;
}

void WALCheckpointer::end() {
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
}

// Runs in the writer's thread after each commit, with the log's size in pages.
int WALCheckpointer::committed(void* self, sqlite3* db, const char* schema, int pages) {
    auto& checkpointer = *static_cast<WALCheckpointer*>(self);
    if (pages < checkpointer.m_pages)
        return SQLITE_OK;
    std::unique_lock lock(checkpointer.m_mutex);
    if (pages < checkpointer.m_limitPages || checkpointer.m_busy) {
        // A round under way, or the store's own checkpoint (a commit of VACUUM gets here while it
        // is paused), copies the log; a later commit looks again.
        checkpointer.m_requested = true;
        lock.unlock();
        checkpointer.m_changed.notify_all();
        return SQLITE_OK;
    }
    checkpointer.m_busy = true;
    lock.unlock();
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    checkpointer.end();
    return SQLITE_OK;
}

void WALCheckpointer::request(bool truncate) {
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
        m_truncateRequested = m_truncateRequested || truncate;
    }
    m_changed.notify_all();
}

void WALCheckpointer::run(std::stop_token stop) {
    while (true) {
        bool truncate = false;
        {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait(lock, stop, [this] { return m_requested && !m_busy; }))
                break;
            m_requested = false;
            truncate = std::exchange(m_truncateRequested, false);
            m_busy = true;
        }
        checkpoint(truncate);
        end();
    }
    if (m_connection)
        sqlite3_close_v2(m_connection);
}

void WALCheckpointer::checkpoint(bool truncate) {
    if (!m_connection) {
        // The database exists: it is never created from here.
        if (sqlite3_open_v2(m_path.c_str(), &m_connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(m_connection);
            m_connection = nullptr;
            return;
        }
        // A connection finds the log at its first read; a checkpoint before that copies nothing.
        sqlite3_exec(m_connection, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
    }
    // A failure (another process checkpointing the file) leaves the log for the next round.
    sqlite3_wal_checkpoint_v2(m_connection, nullptr, truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
}

} // namespace tessary::sqlite
