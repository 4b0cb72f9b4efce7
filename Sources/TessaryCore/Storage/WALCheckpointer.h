// Copies a database's write-ahead log back into the database file on a thread and a connection of
// its own, instead of inside the commit that grows the log past its limit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

struct sqlite3;

namespace tessary::sqlite {

class Database;

// Takes over the automatic checkpoints of `db` (a file database in WAL mode) while it lives. SQLite
// runs its own in the commit that leaves `pages` or more in the log, so that commit also waits for
// the copy and its two syncs; here the commit only wakes the thread, which runs a passive
// checkpoint through its own connection: it copies what no reader still needs, never waits for
// readers or for the writer, and leaves the rest for the next round. The log is synced before the
// copy and the database file after it, as in SQLite's own checkpoints. Should the log still reach
// `limitPages` (writes that never pause long enough for a round to finish), the commit that finds it
// so copies it back itself, as SQLite would. Destroyed before `db` is closed: the destructor waits
// for a round under way and gives `db` its automatic checkpoints back.
class WALCheckpointer {
public:
    WALCheckpointer(Database& db, std::string path, int pages = 1000, int limitPages = 8000);
    ~WALCheckpointer();
    WALCheckpointer(const WALCheckpointer&) = delete;
    WALCheckpointer& operator=(const WALCheckpointer&) = delete;

    // Held while `db` checkpoints or rebuilds the file itself: no round runs meanwhile, as one under
    // way would make a TRUNCATE checkpoint give up at once. Waits for a round under way; does
    // nothing without a checkpointer.
    class Pause {
    public:
        explicit Pause(WALCheckpointer* checkpointer);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        WALCheckpointer* m_checkpointer;
    };

    // Asks the thread for a round now, one that also resets the log to zero length when
    // `truncate` is set (it gives up at once, leaving that to a later request, while another
    // connection reads or writes). Never waits.
    void request(bool truncate);

private:
    static int committed(void* self, sqlite3* db, const char* schema, int pages);
    void run(std::stop_token stop);
    // Waits until no round runs and none is paused, and marks one as running.
    void begin(std::unique_lock<std::mutex>& lock);
    void end();
    void checkpoint(bool truncate);

    Database& m_db;
    const std::string m_path;
    const int m_pages;
    const int m_limitPages;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_requested = false;
    bool m_truncateRequested = false;
    // A round or a pause under way.
    bool m_busy = false;
    sqlite3* m_connection = nullptr;
    // Last, so that it starts when everything above is ready and stops before it goes.
    std::jthread m_thread;
};

} // namespace tessary::sqlite
