// Replacing the store waits for the work under way and lets no new work start meanwhile.
#include "QtTestSupport.h"
#include "ViewModels/StoreWorkTracker.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// Checks the gate that lets a store be replaced: begin hands out tokens, stopAcceptingAndDrain
// makes begin refuse and suspends until the last token is gone, and resumeAccepting opens the gate
// again. Work counts for as long as its token lives, so resetting the optional ends it.
TEST(StoreWorkTracker, DrainWaitsForEveryTokenAndRefusesNewWork) {
    StoreWorkTracker tracker;
    std::optional<StoreWorkTracker::Token> sync = tracker.begin();
    std::optional<StoreWorkTracker::Token> push = tracker.begin();
    ASSERT_TRUE(sync && push);

    bool drained = false;
    auto drain = [&]() -> QCoro::Task<> {
        co_await tracker.stopAcceptingAndDrain();
        drained = true;
    };
    drain();
    EXPECT_FALSE(tracker.begin());
    sync.reset();
    testing::spinFor(30ms);
    EXPECT_FALSE(drained);

    // A token moved elsewhere still counts until its last holder lets go.
    std::optional<StoreWorkTracker::Token> moved = std::move(push);
    // A moved-from optional still holds a value, here an emptied token, whose end must not lower
    // the count.
    push.reset();
    testing::spinFor(30ms);
    EXPECT_FALSE(drained);
    moved.reset();
    ASSERT_TRUE(testing::waitUntil([&] { return drained; }, 2s));
    EXPECT_EQ(tracker.inFlight(), 0);

    EXPECT_FALSE(tracker.begin());
    tracker.resumeAccepting();
    EXPECT_TRUE(tracker.begin());
}

TEST(StoreWorkTracker, DrainWithNothingUnderWayEndsAtOnceAndTokensOutliveTheTracker) {
    std::optional<StoreWorkTracker::Token> survivor;
    {
        StoreWorkTracker tracker;
        bool drained = false;
        auto drain = [&]() -> QCoro::Task<> {
            co_await tracker.stopAcceptingAndDrain();
            drained = true;
        };
        drain();
        EXPECT_TRUE(drained);
        tracker.resumeAccepting();
        survivor = tracker.begin();
    }
    // The tracker is already destroyed, so letting the token go must not reach into it.
    survivor.reset();
    testing::spinFor(10ms);
}

} // namespace
} // namespace tessary
