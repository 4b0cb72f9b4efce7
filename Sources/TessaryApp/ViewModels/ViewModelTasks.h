// How the view model runs work off the GUI thread and keeps its long-lived tasks: blocking library
// calls go to one worker pool and the awaiting coroutine resumes on the GUI thread with the value
// or the original exception; a TaskHandle lets the view model cancel a coroutine it started.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessary {

// The pool for the view model's blocking calls (store, engine, files). Long waits that live as long
// as an account (IDLE) run on threads of their own, not here.
QThreadPool& viewModelWorkerPool();

namespace detail {
template <typename T> struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct WorkerOutcome<void> {
    std::exception_ptr error;
};

// Awaits a worker's future and resumes from the awaiting thread's event loop, also when the work
// has finished already: the caller of an operation always gets control back before the operation
// goes on, whichever thread was faster.
template <typename T> class LaterTurnAwaiter {
public:
    explicit LaterTurnAwaiter(QFuture<T> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        auto* watcher = new QFutureWatcher<T>;
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, awaiting] {
                watcher->deleteLater();
                awaiting.resume();
            },
            Qt::QueuedConnection);
        watcher->setFuture(m_future);
    }
    T await_resume() { return m_future.result(); }

private:
    QFuture<T> m_future;
};
} // namespace detail

// Runs `work` on the worker pool; the coroutine that awaits the task resumes on the thread it was
// on (the GUI thread), on a later turn of its event loop, and receives the result, or the exception
// `work` threw, rethrown there.
//
// `work` must be a named object: `auto work = [store = m_store, id] { ... }; co_await onWorker(work);`.
// GCC 12 relocates a lambda written inside a co_await expression bytewise within the coroutine
// frame, which leaves captured short strings (and empty maps and sets) pointing at their old
// place: a wrong free on the pool thread. A named lambda is built where it stays.
template <typename Work> auto onWorker(Work& work) -> QCoro::Task<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    using Outcome = detail::WorkerOutcome<Result>;
    QFuture<Outcome> future = QtConcurrent::run(&viewModelWorkerPool(), [work]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome.value.emplace(work());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await detail::LaterTurnAwaiter<Outcome>(std::move(future));
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>) co_return std::move(*outcome.value);
}

template <typename Work>
    requires(!std::is_lvalue_reference_v<Work>)
void onWorker(Work&&) {
    static_assert(sizeof(Work) == 0,
                  "onWorker takes a named lambda: GCC 12 breaks the captures of a lambda written inside "
                  "a co_await expression (see onWorker above)");
}

// What a call's result is held as: the type `work` returns, or std::monostate when it returns none.
template <typename Work>
using UserCallResult = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&>>, std::monostate,
                                          std::invoke_result_t<Work&>>;

// Runs `work` on the worker pool and forgets it: nobody waits and its errors stay with it (the
// background pushes of local changes, which report nothing to the user).
void runDetached(std::function<void()> work);

// A cancellable coroutine's shared flag. The view model keeps the handle; the coroutine keeps a copy
// and checks it after every resume. Cancelling also cuts a pending `sleepFor` short.
class TaskHandle {
public:
    TaskHandle();

    void cancel() const;
    bool isCancelled() const;
    // Identity: a handle equals only its copies.
    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

    // Waits on the GUI thread's event loop; returns false when the handle was cancelled before or
    // during the wait.
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration) const;

private:
    struct State {
        bool cancelled = false;
        QPointer<QTimer> sleeping;
    };
    std::shared_ptr<State> m_state;
};

// Cancels the handle held in `slot`, if any, and empties it.
inline void cancelTask(std::optional<TaskHandle>& slot) {
    if (slot) slot->cancel();
    slot.reset();
}

} // namespace tessary
