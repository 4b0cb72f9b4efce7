// Work handed to the pool comes back on the GUI thread with its value or its exception, and a
// cancelled handle cuts its sleep short.
#include "QtTestSupport.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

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
        auto work = [&] {
            workedOn = QThread::currentThread();
            return 42;
        };
        value = co_await onWorker(work);
        resumedOn = QThread::currentThread();
        try {
            auto fail = [] { throw std::runtime_error("store gone"); };
            co_await onWorker(fail);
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

// The pool's copy of the work is the only extra owner of what it captured, and it lets go once
// the work is done: the store shared with the view model is never released one time too many.
TEST(ViewModelTasks, CapturedOwnersAreReleasedExactlyOnce) {
    auto store = std::make_shared<int>(7);
    std::vector<long> countsSeen;
    bool finished = false;
    auto run = [&]() -> QCoro::Task<> {
        for (int round = 0; round < 3; ++round) {
            auto work = [store] { return *store; };
            const int value = co_await onWorker(work);
            countsSeen.push_back(value == 7 ? store.use_count() : -1);
        }
        finished = true;
    };
    run();
    ASSERT_TRUE(testing::waitUntil([&] { return finished; }));
    // The test's own reference, the lambda `run`'s capture of it by reference adds none, and each
    // round's named (moved-from) work holds none once it has been handed over.
    EXPECT_EQ(countsSeen, (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(store.use_count(), 1);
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
