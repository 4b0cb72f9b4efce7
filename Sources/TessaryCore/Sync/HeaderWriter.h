// The store writes of a folder pass on a thread of their own, so the client reads the next header
// batches while the ones before are stored.
#pragma once

#include "Models/MailMessage.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary {

class MailStore;

// One writer fed by one reader. Batches are stored in the order they are handed over, in one
// transaction for as long as the reader keeps ahead of the writer (committed when the writer has
// caught up, and at the end): a failure, a cancellation or a reader that gives up (the writer
// destroyed before close() or finish()) stores nothing more and rolls back what is not committed
// yet. The hand-off holds a few batches only: a store slower than the server holds the reader back
// rather than the whole folder in memory.
class HeaderWriter {
public:
    static constexpr std::size_t queuedBatches = 4;

    // `cancelled` is asked before each write and each commit: once it says so, what is not
    // committed yet is rolled back.
    HeaderWriter(MailStore& store, std::function<bool()> cancelled);
    // Unless close() or finish() came first, drops what waits, waits for the write under way and
    // rolls the transaction back; after close(), waits for the writer to end (as wait() does,
    // without throwing).
    ~HeaderWriter();
    HeaderWriter(const HeaderWriter&) = delete;
    HeaderWriter& operator=(const HeaderWriter&) = delete;

    // Waits for room; throws the error that stopped the writer (a store failure, a cancellation).
    void hand(std::vector<MailMessage> records);
    // Every batch is handed over: the writer commits them, then runs `afterCommit` on its own
    // thread (not when a failure or a cancellation stopped it) and ends. Returns at once, so the
    // reader can go on with other work while the last batches go in.
    void close(std::function<void()> afterCommit = {});
    // Waits until the writer has ended after close(); throws the error that stopped it (a store
    // failure, a cancellation, or what `afterCommit` threw).
    void wait();
    // close() and wait().
    void finish();

private:
    void run();
    void stop() noexcept;

    MailStore& m_store;
    std::function<bool()> m_cancelled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<MailMessage>> m_queue;
    std::function<void()> m_afterCommit;
    bool m_finishing = false; // every batch is handed over
    bool m_done = false;      // and committed
    bool m_closed = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once the rest is set up
};

} // namespace tessary
