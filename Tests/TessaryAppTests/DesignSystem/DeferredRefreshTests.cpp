// The deferred refresh the views share: one refresh per turn of the event loop, however many
// requests arrive in it, and another for a request after it.
#include "Views/DesignSystem/DeferredRefresh.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace tessary {
namespace {

// Runs what the event loop has queued, as the next turn would.
void nextTurn() { QCoreApplication::processEvents(); }

TEST(DeferredRefresh, RequestsOfOneTurnMakeOneRefreshAfterIt) {
    QObject owner;
    int refreshes = 0;
    DeferredRefresh refresh(&owner, [&] { ++refreshes; });
    for (int i = 0; i < 5; ++i) refresh.request();
    EXPECT_TRUE(refresh.isPending());
    EXPECT_EQ(refreshes, 0); // never inside the turn that asked
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh.isPending());
    nextTurn();
    EXPECT_EQ(refreshes, 1);

    refresh.request(); // after the refresh: another
    refresh.request();
    nextTurn();
    EXPECT_EQ(refreshes, 2);
}

TEST(DeferredRefresh, ARequestMadeByTheRefreshItselfRunsInTheTurnAfter) {
    QObject owner;
    int refreshes = 0;
    std::unique_ptr<DeferredRefresh> refresh;
    refresh = std::make_unique<DeferredRefresh>(&owner, [&] {
        if (++refreshes == 1) refresh->request();
    });
    refresh->request();
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(refresh->isPending());
    nextTurn();
    EXPECT_EQ(refreshes, 2);
}

TEST(DeferredRefresh, ARefreshMadeAtOnceSatisfiesThePendingOne) {
    QObject owner;
    int refreshes = 0;
    DeferredRefresh refresh(&owner, [&] { ++refreshes; });

    refresh.request();
    refresh.flush(); // now, not in the next turn
    EXPECT_EQ(refreshes, 1);
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    refresh.flush(); // nothing pending: nothing to run
    EXPECT_EQ(refreshes, 1);

    refresh.request();
    refresh.markDone(); // the owner refreshed by other means
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    refresh.request(); // and asks again afterwards
    nextTurn();
    EXPECT_EQ(refreshes, 2);
}

TEST(DeferredRefresh, NothingRunsForAnOwnerThatIsGone) {
    int refreshes = 0;
    auto owner = std::make_unique<QObject>();
    auto refresh = std::make_unique<DeferredRefresh>(owner.get(), [&] { ++refreshes; });
    refresh->request();
    owner.reset();
    nextTurn();
    EXPECT_EQ(refreshes, 0);
}

} // namespace
} // namespace tessary
