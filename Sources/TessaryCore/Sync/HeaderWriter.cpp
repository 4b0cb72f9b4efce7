#include "Sync/HeaderWriter.h"

#include "Platform/Cancellation.h"
#include "Storage/MailStore.h"

#include <iterator>
#include <optional>

namespace tessary {

HeaderWriter::HeaderWriter(MailStore& store, std::function<bool()> cancelled)
    : m_store(store), m_cancelled(std::move(cancelled)), m_thread([this] { run(); }) {}

HeaderWriter::~HeaderWriter() { stop(); }

void HeaderWriter::stop() noexcept {
    {
        std::unique_lock lock(m_mutex);
        // Closed by the reader: what was handed over goes in, as it would have with finish().
        if (m_finishing)
            m_changed.wait(lock, [this] { return m_error || m_done; });
        m_closed = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HeaderWriter::hand(std::vector<MailMessage> records) {
    if (records.empty())
        return;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || m_queue.size() < queuedBatches; });
    if (m_error)
        std::rethrow_exception(m_error);
    m_queue.push_back(std::move(records));
    m_changed.notify_all();
}

void HeaderWriter::close(std::function<void()> afterCommit) {
    std::lock_guard lock(m_mutex);
    m_afterCommit = std::move(afterCommit);
    m_finishing = true;
    m_changed.notify_all();
}

void HeaderWriter::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || m_done; });
    if (m_error)
        std::rethrow_exception(m_error);
}

void HeaderWriter::finish() {
    close();
    wait();
}

void HeaderWriter::run() {
    // A transaction runs while batches keep coming; the writer commits it once it has caught up
    // with the reader, so the store's lock is never held while waiting on the server.
    std::optional<MailStore::MessageBatch> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closed || m_finishing || !m_queue.empty(); });
        if (m_closed)
            return;
        std::vector<std::vector<MailMessage>> taken(std::make_move_iterator(m_queue.begin()),
                                                    std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        const bool last = taken.empty(); // finishing, and nothing more to store
        std::function<void()> afterCommit = last ? std::move(m_afterCommit) : nullptr;
        lock.unlock();
        m_changed.notify_all();
        std::exception_ptr error;
        try {
            if (m_cancelled && m_cancelled())
                throw CancellationError();
            if (!batch && !last)
                batch.emplace(m_store);
            for (const auto& records : taken)
                batch->add(records);
            bool caughtUp = false;
            {
                std::lock_guard check(m_mutex);
                caughtUp = m_queue.empty();
            }
            if (batch && (last || caughtUp)) {
                if (m_cancelled && m_cancelled())
                    throw CancellationError();
                batch->commit();
                batch.reset();
            }
            if (afterCommit)
                afterCommit();
        } catch (...) {
            error = std::current_exception();
            batch.reset(); // rolled back, and the store's lock given up
        }
        lock.lock();
        if (error) {
            m_error = error;
            m_queue.clear();
        }
        if (last)
            m_done = true;
        m_changed.notify_all();
        if (error || last)
            return;
    }
}

} // namespace tessary
