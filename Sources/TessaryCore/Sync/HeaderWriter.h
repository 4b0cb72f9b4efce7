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

// One writer fed by one reader. Batches are stored in the order they are handed over, those
// waiting when a write starts in one upsert. The hand-off holds a few batches only: a store slower
// than the server holds the reader back rather than the whole folder in memory.
class HeaderWriter {
public:
    static constexpr std::size_t queuedBatches = 4;

    // `cancelled` is asked before each write: once it says so, nothing more is written.
    HeaderWriter(MailStore& store, std::function<bool()> cancelled);
    // Drops what waits and waits for the write under way (the pass failed or was cancelled).
    ~HeaderWriter();
    HeaderWriter(const HeaderWriter&) = delete;
    HeaderWriter& operator=(const HeaderWriter&) = delete;

    // Waits for room; throws the error that stopped the writer (a store failure, a cancellation).
    void hand(std::vector<MailMessage> records);
    // Waits until every batch handed over is stored; throws the error that stopped the writer.
    void finish();

private:
    void run();
    void stop() noexcept;

    MailStore& m_store;
    std::function<bool()> m_cancelled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<MailMessage>> m_queue;
    bool m_writing = false;
    bool m_closed = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once the rest is set up
};

} // namespace tessary
