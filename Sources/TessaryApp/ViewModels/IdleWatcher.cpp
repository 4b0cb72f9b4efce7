// IDLE watches on their own threads, and the threads of stopped watches until they have ended.
#include "ViewModels/IdleWatcher.h"

#include "Sync/MailSyncEngine.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace tessary {

// What the watch thread shares with the GUI thread. `context` is cleared when the watcher lets go,
// under the mutex, so a report posted while it is held always reaches a live object.
struct IdleWatcher::Link {
    std::mutex mutex;
    std::condition_variable ended;
    QObject* context = nullptr;
    bool finished = false;
    Callbacks callbacks; // GUI thread only

    void post(const std::shared_ptr<Link>& self, std::function<void(Callbacks&)> call) {
        std::lock_guard lock(mutex);
        if (!context) return;
        QMetaObject::invokeMethod(
            context,
            [self, call = std::move(call)] {
                if (self->isAttached()) call(self->callbacks);
            },
            Qt::QueuedConnection);
    }

    bool isAttached() {
        std::lock_guard lock(mutex);
        return context != nullptr;
    }

    void detach() {
        std::lock_guard lock(mutex);
        context = nullptr;
    }

    void finish() {
        std::lock_guard lock(mutex);
        finished = true;
        ended.notify_all();
    }
};

namespace {

// Keeps the threads of stopped watches until they end. At process exit it gives them a short
// while to let go of their connections before it leaves the rest to the exit.
class StoppingWatches {
public:
    static StoppingWatches& shared() {
        static StoppingWatches instance;
        return instance;
    }

    void adopt(std::jthread thread, std::shared_ptr<IdleWatcher::Link> link) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_threads, [](Entry& entry) {
            std::lock_guard entryLock(entry.link->mutex);
            if (!entry.link->finished) return false;
            // The thread has nothing left to do but return.
            entry.thread.detach();
            return true;
        });
        m_threads.push_back({std::move(thread), std::move(link)});
    }

    ~StoppingWatches() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::lock_guard lock(m_mutex);
        for (Entry& entry : m_threads) {
            std::unique_lock entryLock(entry.link->mutex);
            const bool ended = entry.link->ended.wait_until(entryLock, deadline, [&] { return entry.link->finished; });
            entryLock.unlock();
            if (ended) {
                entry.thread.join();
            } else {
                entry.thread.detach();
            }
        }
    }

private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<IdleWatcher::Link> link;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_threads;
};

} // namespace

IdleWatcher::IdleWatcher(std::shared_ptr<MailSyncEngine> engine, MailAccount account, QObject* context,
                         Callbacks callbacks)
    : m_link(std::make_shared<Link>()) {
    m_link->context = context;
    m_link->callbacks = std::move(callbacks);
    m_thread = std::jthread([link = m_link, engine = std::move(engine), account = std::move(account)](std::stop_token stop) {
        engine->monitorInboxWithIDLE(
            account, stop,
            [&link](bool connected) {
                link->post(link, [connected](Callbacks& callbacks) {
                    if (callbacks.stateChanged) callbacks.stateChanged(connected);
                });
            },
            [&link] {
                // Returns at once: the monitor goes on watching while the sync runs.
                link->post(link, [](Callbacks& callbacks) {
                    if (callbacks.serverPushed) callbacks.serverPushed();
                });
            });
        link->finish();
    });
}

IdleWatcher::~IdleWatcher() {
    m_link->detach();
    m_thread.request_stop();
    StoppingWatches::shared().adopt(std::move(m_thread), std::move(m_link));
}

} // namespace tessary
