/*
 * Passes batches of message records from a reader's thread to a store thread through one queue
 * under m_mutex. Batches, folder ends, give-ups and the stop marker share that queue, so run()
 * meets them in the order they were pushed. Each side counts folders for itself, the reader in
 * m_readerFolder and run() in a local, and equal counts tie an error to the folder it stopped. One
 * condition variable serves both directions: hand() waits on it for room, run() for work.
 */
#include "Sync/HeaderWriter.h"

#include "Platform/Cancellation.h"
#include "Storage/MailStore.h"

#include <algorithm>
#include <stdexcept>

namespace tessary {

HeaderWriter::HeaderWriter(MailStore& store, std::function<bool()> cancelled, std::size_t preparedRows)
    : m_store(store), m_cancelled(std::move(cancelled)), m_preparedRows(preparedRows),
      m_thread([this] { run(); }) {}

HeaderWriter::~HeaderWriter() {
    {
        std::lock_guard lock(m_mutex);
        dropWaitingBatchesOfTheCurrentFolder();
        m_queue.push_back(Item{.kind = Item::Kind::folderGivenUp});
        m_queue.push_back(Item{.kind = Item::Kind::stop});
    }
    m_changed.notify_all();
    // The thread uses the queue, the mutex and the store reference, so it has to end before the
    // members go; destroying a joinable std::thread would also terminate the program.
    if (m_thread.joinable())
        m_thread.join();
}

// Reads m_queue without locking, so the caller must hold m_mutex. Markers are not counted: a
// queued folder end takes no room from batches.
std::size_t HeaderWriter::queuedBatchCount() const {
    return static_cast<std::size_t>(std::count_if(
        m_queue.begin(), m_queue.end(), [](const Item& item) { return item.kind == Item::Kind::batch; }));
}

// With batch A, a folder end, batch B and batch C queued, C and B go and A stays. A batch that
// run() has already taken is out of reach here; the give-up marker pushed afterwards makes run()
// roll back what is still uncommitted.
void HeaderWriter::dropWaitingBatchesOfTheCurrentFolder() {
    // Every batch behind the last folder end is the current folder's.
    while (!m_queue.empty() && m_queue.back().kind == Item::Kind::batch)
        m_queue.pop_back();
}

void HeaderWriter::hand(std::vector<MailMessage> records) {
    if (records.empty())
        return;
    // get() waits for the closed folder and rethrows its error; the logic_error is reached when
    // that folder went in without one.
    if (m_closed) {
        m_closed->get();
        throw std::logic_error("header batch handed to a closed writer");
    }
    // Declared before the lock, so that on the rethrow below too the records are freed after the
    // mutex is released.
    std::vector<std::vector<MailMessage>> stored;
    std::unique_lock lock(m_mutex);
    // The error may belong to a folder the reader has already left: with a failure in folder 1 and
    // the reader in folder 2, the batch is accepted.
    auto failed = [this] { return m_failure && m_failure->first == m_readerFolder; };
    m_changed.wait(lock, [&] { return failed() || queuedBatchCount() < queuedBatches; });
    stored.swap(m_stored);
    if (failed())
        std::rethrow_exception(m_failure->second);
    m_queue.push_back(Item{.records = std::move(records)});
    lock.unlock();
    m_changed.notify_all();
    // `stored` is freed here, on the reader's thread.
}

std::shared_future<void> HeaderWriter::endFolder(std::function<void()> afterCommit) {
    Item item{.kind = Item::Kind::folderEnd, .afterCommit = std::move(afterCommit)};
    std::shared_future<void> done = item.done.get_future().share();
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(item));
        ++m_readerFolder;
    }
    m_changed.notify_all();
    return done;
}

void HeaderWriter::abandonFolder() {
    {
        std::lock_guard lock(m_mutex);
        dropWaitingBatchesOfTheCurrentFolder();
        m_queue.push_back(Item{.kind = Item::Kind::folderGivenUp});
        ++m_readerFolder;
    }
    m_changed.notify_all();
}

void HeaderWriter::close(std::function<void()> afterCommit) {
    m_closed = endFolder(std::move(afterCommit));
}

void HeaderWriter::wait() {
    if (m_closed)
        m_closed->get();
}

void HeaderWriter::finish() {
    close();
    wait();
}

void HeaderWriter::run() {
    if (m_preparedRows > 0)
        try {
            m_store.prepareMessageWrites(m_preparedRows);
        } catch (...) {
            // The first batch prepares them itself, and meets the failure there.
        }
    // A transaction runs while a folder's batches keep coming; the writer commits it once it has
    // caught up with the reader, so the store's lock is never held while waiting on the server.
    std::optional<MailStore::MessageBatch> batch;
    std::uint64_t folder = 0;   // the folder being written, counted as the reader counts them
    std::exception_ptr failure; // what stopped it
    auto cancelled = [this] { return m_cancelled && m_cancelled(); };
    // In a batch: what waits of the folder is never written, and the reader hears of it.
    auto fail = [&] {
        failure = std::current_exception();
        batch.reset(); // rolled back, and the store's lock given up
        {
            std::lock_guard lock(m_mutex);
            m_failure.emplace(folder, failure);
            // Stops at the first marker: behind a folder end wait the next folder's batches, which
            // still have to be stored.
            while (!m_queue.empty() && m_queue.front().kind == Item::Kind::batch)
                m_queue.pop_front();
        }
        m_changed.notify_all();
    };
    auto nextFolder = [&] {
        {
            std::lock_guard lock(m_mutex);
            if (m_failure && m_failure->first == folder)
                m_failure.reset();
        }
        failure = nullptr;
        ++folder;
    };
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty(); });
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_changed.notify_all();
        switch (item.kind) {
        case Item::Kind::batch:
            if (failure)
                break;
            try {
                if (cancelled())
                    throw CancellationError();
                if (!batch)
                    batch.emplace(m_store);
                batch->add(item.records);
                bool caughtUp = false;
                {
                    std::lock_guard check(m_mutex);
                    // Batches 1, 2 and 3 handed over quickly share one transaction, committed
                    // after 3. A folder end waiting behind the batch also counts as not caught up,
                    // and the commit is left to it. A batch arriving just after this check opens
                    // the next transaction.
                    caughtUp = m_queue.empty();
                    m_stored.push_back(std::move(item.records));
                }
                if (caughtUp) {
                    if (cancelled())
                        throw CancellationError();
                    batch->commit();
                    batch.reset();
                }
            } catch (...) {
                fail();
            }
            break;
        case Item::Kind::folderEnd:
            if (!failure)
                try {
                    if (cancelled())
                        throw CancellationError();
                    if (batch) {
                        batch->commit();
                        batch.reset();
                    }
                    if (item.afterCommit)
                        item.afterCommit();
                } catch (...) {
                    // The batches waiting now are the next folder's.
                    failure = std::current_exception();
                    // If afterCommit threw, the transaction is already committed and this does
                    // nothing: the rows stay although the future gives an error.
                    batch.reset();
                }
            if (failure)
                item.done.set_exception(failure);
            else
                item.done.set_value();
            nextFolder();
            break;
        case Item::Kind::folderGivenUp:
            // Rolls back the open transaction; what was committed at an earlier catch-up stays
            // stored.
            batch.reset();
            nextFolder();
            break;
        case Item::Kind::stop:
            return;
        }
    }
}

} // namespace tessary
