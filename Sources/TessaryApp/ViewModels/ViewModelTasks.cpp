// The view model's worker pool and cancellable task handles.
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTimer>

namespace tessary {

QThreadPool& viewModelWorkerPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        // Syncs of several accounts, body loads and pushes overlap; each mostly waits on a server.
        created->setMaxThreadCount(16);
        created->setExpiryTimeout(30'000);
        return created;
    }();
    return *pool;
}

void runDetached(std::function<void()> work) {
    viewModelWorkerPool().start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
    });
}

TaskHandle::TaskHandle() : m_state(std::make_shared<State>()) {}

void TaskHandle::cancel() const {
    m_state->cancelled = true;
    // Fire a pending sleep now: its coroutine resumes and sees the flag.
    if (QTimer* timer = m_state->sleeping.data()) timer->start(0);
}

bool TaskHandle::isCancelled() const { return m_state->cancelled; }

QCoro::Task<bool> TaskHandle::sleepFor(std::chrono::milliseconds duration) const {
    auto state = m_state;
    if (state->cancelled) co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    state->sleeping = &timer;
    timer.start(duration);
    // QCoro's timer awaiter, not the signal one: QTimer::timeout carries a private tag argument
    // the signal awaiter would hand on as a null reference.
    co_await timer;
    state->sleeping = nullptr;
    co_return !state->cancelled;
}

} // namespace tessary
