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
        value = co_await onWorker([&] {
            workedOn = QThread::currentThread();
            return 42;
        });
        resumedOn = QThread::currentThread();
        try {
            co_await onWorker([] { throw std::runtime_error("store gone"); });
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
