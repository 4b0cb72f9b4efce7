// Work handed to the pool comes back on the GUI thread with its value or its exception, and a
// cancelled handle cuts its sleep short.
#include "QtTestSupport.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(ViewModelTasks, WorkerResultsAndErrorsArriveOnTheGuiThread) {
    QThread* gui = QThread::currentThread();
    bool finished = false;
    QThread* workedOn = nullptr;
    QThread* resumedOn = nullptr;
    int value = 0;
    std::string error;
    auto run = [&]() -> QCoro::Task<> {
        auto answer = [&] {
            workedOn = QThread::currentThread();
            return 42;
        };
        value = co_await onWorker(answer);
        resumedOn = QThread::currentThread();
        try {
            auto failing = [] { throw std::runtime_error("store gone"); };
            co_await onWorker(failing);
        } catch (const std::runtime_error& thrown) {
            error = thrown.what();
        }
        finished = true;
    };
    run();
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(workedOn, gui);
    EXPECT_EQ(resumedOn, gui);
    EXPECT_EQ(error, "store gone");
}

// Short strings and empty containers point into themselves; the work must arrive on the pool as a
// proper copy of them.
TEST(ViewModelTasks, CapturedShortStringsAndEmptyContainersReachThePoolIntact) {
    std::optional<std::string> seen;
    auto run = [&]() -> QCoro::Task<> {
        const std::string id = "F::7";
        std::map<std::string, int> empty;
        auto work = [id, empty, tag = std::string("tag")] { return id + "|" + tag + "|" + std::to_string(empty.size()); };
        seen = co_await onWorker(work);
    };
    run();
    ASSERT_TRUE(testing::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, "F::7|tag|0");
}

// Holds the GUI thread, once the work is on its way, until the pool has run it: the moment a fast
// worker thread wins the race. The work's own copies die on both threads; only the GUI thread's
// waits, and only while `holding` is set.
struct FinishedBeforeTheAwait {
    bool* holding;
    QThread* gui;
    FinishedBeforeTheAwait(bool* holding, QThread* gui) : holding(holding), gui(gui) {}
    FinishedBeforeTheAwait(const FinishedBeforeTheAwait&) = default;
    ~FinishedBeforeTheAwait() {
        if (*holding && QThread::currentThread() == gui) viewModelWorkerPool().waitForDone();
    }
    int operator()() const { return 7; }
};

TEST(ViewModelTasks, AWorkerThatFinishedAtOnceResumesOnlyAfterTheCallerReturned) {
    bool holding = false;
    bool callerReturned = false;
    std::optional<bool> resumedAfterTheCaller;
    int value = 0;
    FinishedBeforeTheAwait work(&holding, QThread::currentThread());
    auto operation = [&]() -> QCoro::Task<> {
        value = co_await onWorker(work);
        resumedAfterTheCaller = callerReturned;
    };
    holding = true;
    operation();
    holding = false;
    callerReturned = true;
    ASSERT_TRUE(testing::waitUntil([&] { return resumedAfterTheCaller.has_value(); }));
    EXPECT_TRUE(*resumedAfterTheCaller) << "the operation went on inside the call that started it";
    EXPECT_EQ(value, 7);
}

TEST(ViewModelTasks, CancellingEndsASleepAtOnce) {
    TaskHandle handle;
    std::optional<bool> slept;
    auto run = [&]() -> QCoro::Task<> { slept = co_await handle.sleepFor(60s); };
    run();
    testing::spinFor(20ms);
    EXPECT_FALSE(slept);
    handle.cancel();
    ASSERT_TRUE(testing::waitUntil([&] { return slept.has_value(); }, 2s));
    EXPECT_FALSE(*slept);

    std::optional<bool> full;
    TaskHandle other;
    auto again = [&]() -> QCoro::Task<> { full = co_await other.sleepFor(10ms); };
    again();
    ASSERT_TRUE(testing::waitUntil([&] { return full.has_value(); }, 2s));
    EXPECT_TRUE(*full);
}

} // namespace
} // namespace tessary
