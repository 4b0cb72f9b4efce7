// The store writes of folder passes on a thread of their own, so the client reads the next header
// batches (and the next folder's) while the ones before are stored.
#pragma once

#include "Models/MailMessage.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessary {

class MailStore;

// One writer fed by one reader, for one folder or for several one after the other (a whole
// account sync). Batches are stored in the order they are handed over. Each folder's batches go in
// their own transactions, never shared with another folder: one for as long as the reader keeps
// ahead of the writer (committed when the writer has caught up, and at the folder's end). A
// failure stores nothing more of its folder and rolls back what the folder has not committed yet;
// the next folder goes in as usual. A cancellation stops each folder after it the same way. A
// reader that gives a folder up (abandonFolder(), or the writer destroyed before the folder was
// ended) has its waiting batches dropped and its uncommitted writes rolled back; folders ended
// before go in whole. The hand-off holds a few batches only: a store slower than the server holds
// the reader back rather than a whole folder in memory.
class HeaderWriter {
public:
    static constexpr std::size_t queuedBatches = 4;

    // `cancelled` is asked before each write and each commit: once it says so, what is not
    // committed yet is rolled back. With `preparedRows`, the writer first prepares the statements
    // that store a batch of that many messages, so that the first batch does not wait for them.
    HeaderWriter(MailStore& store, std::function<bool()> cancelled, std::size_t preparedRows = 0);
    // Gives the folder being handed over up (as abandonFolder() does), lets the folders ended
    // before go in and waits for the writer to end, without throwing.
    ~HeaderWriter();
    HeaderWriter(const HeaderWriter&) = delete;
    HeaderWriter& operator=(const HeaderWriter&) = delete;

    // Hands a batch of the current folder over. Waits for room; throws the error that stopped
    // the current folder (a store failure, a cancellation), and after close() what stopped the
    // closed one.
    void hand(std::vector<MailMessage> records);
    // Every batch of the current folder is handed over: the writer commits them, then runs
    // `afterCommit` on its own thread (not when a failure or a cancellation stopped the folder).
    // Returns at once; the next hand() starts the next folder. The result is ready once the folder
    // is done, and gives the error that stopped it (or what `afterCommit` threw).
    std::shared_future<void> endFolder(std::function<void()> afterCommit = {});
    // The current folder is given up: its batches not written yet are dropped and what it has not
    // committed is rolled back. The next hand() starts the next folder.
    void abandonFolder();
    // endFolder() for a writer of one folder; wait() waits for it.
    void close(std::function<void()> afterCommit = {});
    // Waits until the folder ended by close() is done; throws the error that stopped it (a store
    // failure, a cancellation, or what `afterCommit` threw).
    void wait();
    // close() and wait().
    void finish();

private:
    // What the reader hands over: a batch, or the end of a folder (kept or given up).
    struct Item {
        enum class Kind { batch, folderEnd, folderGivenUp, stop } kind = Kind::batch;
        std::vector<MailMessage> records;
        std::function<void()> afterCommit;
        std::promise<void> done;
    };

    void run();
    // Drops the current folder's batches waiting at the end of the queue; under the lock.
    void dropWaitingBatchesOfTheCurrentFolder();
    std::size_t queuedBatchCount() const;

    MailStore& m_store;
    std::function<bool()> m_cancelled;
    std::size_t m_preparedRows;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    // Batches the writer has stored, freed by the reader at its next hand-over (or at the end):
    // freeing a batch's records costs about half of what binding them does, and the writer sets the
    // pace.
    std::vector<std::vector<MailMessage>> m_stored;
    std::uint64_t m_readerFolder = 0; // the folders the reader has ended or given up
    // The folder the writer failed in (counted as m_readerFolder counts) and its error, until the
    // writer reaches that folder's end.
    std::optional<std::pair<std::uint64_t, std::exception_ptr>> m_failure;
    std::optional<std::shared_future<void>> m_closed;
    std::thread m_thread; // last: it starts once the rest is set up
};

} // namespace tessary
