#include "Sync/HeaderWriter.h"

#include "Platform/Cancellation.h"
#include "Storage/MailStore.h"

#include <iterator>

namespace tessary {

HeaderWriter::HeaderWriter(MailStore& store, std::function<bool()> cancelled)
    : m_store(store), m_cancelled(std::move(cancelled)), m_thread([this] { run(); }) {}

HeaderWriter::~HeaderWriter() { stop(); }

void HeaderWriter::stop() noexcept {
    {
        std::lock_guard lock(m_mutex);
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

void HeaderWriter::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || (m_queue.empty() && !m_writing); });
    if (m_error)
        std::rethrow_exception(m_error);
}

void HeaderWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::vector<MailMessage> records = std::move(m_queue.front());
        m_queue.pop_front();
        for (; !m_queue.empty(); m_queue.pop_front())
            std::move(m_queue.front().begin(), m_queue.front().end(), std::back_inserter(records));
        m_writing = true;
        lock.unlock();
        m_changed.notify_all();
        std::exception_ptr error;
        try {
            if (m_cancelled && m_cancelled())
                throw CancellationError();
            m_store.upsertMessages(records);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_writing = false;
        if (error) {
            m_error = error;
            m_queue.clear();
        }
        m_changed.notify_all();
        if (error)
            return;
    }
}

} // namespace tessary
