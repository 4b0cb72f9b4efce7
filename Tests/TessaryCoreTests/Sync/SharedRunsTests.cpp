// Coalesced runs: callers that arrive during a run share its result or its failure.
#include "Sync/SharedRuns.h"

#include "Protocols/TransportError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace tessary {
namespace {

// Runs `first` through the shared runs, and once it has started, `joiners` more callers for the
// same key; the run ends when `finish` is fulfilled.
struct Overlap {
    SharedRuns<int, std::string> runs;
    std::atomic<int> started{0};
    std::promise<void> running;
    std::promise<void> finish;
};

TEST(SharedRuns, CallersDuringARunShareItsResult) {
    Overlap overlap;
    std::shared_future<void> finish = overlap.finish.get_future().share();
    auto operation = [&]() -> std::string {
        ++overlap.started;
        overlap.running.set_value();
        finish.wait();
        return "outcome";
    };
    auto first = std::async(std::launch::async, [&] { return overlap.runs.run(7, operation); });
    overlap.running.get_future().wait();
    EXPECT_TRUE(overlap.runs.isRunning(7));
    auto second = std::async(std::launch::async, [&] { return overlap.runs.run(7, operation); });
    // A different key runs on its own meanwhile.
    EXPECT_EQ(overlap.runs.run(8, [] { return std::string("other"); }), "other");
    while (overlap.runs.waitingCallers(7) != 1)
        std::this_thread::yield();
    overlap.finish.set_value();
    EXPECT_EQ(first.get(), "outcome");
    EXPECT_EQ(second.get(), "outcome");
    EXPECT_EQ(overlap.started, 1);
    EXPECT_FALSE(overlap.runs.isRunning(7));
    // A call after the run ended starts a new one.
    EXPECT_EQ(overlap.runs.run(7, [] { return std::string("again"); }), "again");
}

TEST(SharedRuns, EveryCallerOfAFailingRunGetsTheFailure) {
    Overlap overlap;
    std::shared_future<void> finish = overlap.finish.get_future().share();
    auto operation = [&]() -> std::string {
        overlap.running.set_value();
        finish.wait();
        throw TransportError::timeout();
    };
    auto first = std::async(std::launch::async, [&] { return overlap.runs.run(7, operation); });
    overlap.running.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return overlap.runs.run(7, operation); });
    while (overlap.runs.waitingCallers(7) != 1)
        std::this_thread::yield();
    overlap.finish.set_value();
    for (auto* caller : {&first, &second}) {
        try {
            caller->get();
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& error) {
            EXPECT_EQ(error, TransportError::timeout());
        }
    }
    EXPECT_FALSE(overlap.runs.isRunning(7));
}

// A caller that only joins: it waits for a running run's result, and starts nothing without one.
TEST(SharedRuns, JoiningWaitsForARunningRunOnly) {
    Overlap overlap;
    EXPECT_EQ(overlap.runs.joinIfRunning(7), std::nullopt);
    std::shared_future<void> finish = overlap.finish.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        return overlap.runs.run(7, [&] {
            overlap.running.set_value();
            finish.wait();
            return std::string("outcome");
        });
    });
    overlap.running.get_future().wait();
    auto joiner = std::async(std::launch::async, [&] { return overlap.runs.joinIfRunning(7); });
    while (overlap.runs.waitingCallers(7) != 1)
        std::this_thread::yield();
    overlap.finish.set_value();
    EXPECT_EQ(joiner.get(), std::optional<std::string>("outcome"));
    EXPECT_EQ(first.get(), "outcome");
    EXPECT_EQ(overlap.runs.joinIfRunning(7), std::nullopt);
}

} // namespace
} // namespace tessary
