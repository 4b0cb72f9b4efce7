// The work the view model does unasked: the automatic sync loop, the IDLE watchers and the sync
// after a wake, how preference assignments restart them, and stopping them all.
#include "SyncTestSupport.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SyncArea.h"

#include <QCoroTask>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::closedPort;

class BackgroundLoops : public testing::ViewModelSyncTest {
protected:
    void SetUp() override {
        ViewModelSyncTest::SetUp();
        // Three minutes become 60 ms, the pause after a wake under a millisecond.
        MailViewModelProbe::setBackgroundTimeScale(*model, 60.0 / 180'000.0);
    }
};

TEST_F(BackgroundLoops, EveryAssignmentOfTheIntervalRestartsTheLoop) {
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
    EXPECT_FALSE(MailViewModelProbe::autoSyncTask(*model));

    model->preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
    ASSERT_TRUE(MailViewModelProbe::autoSyncTask(*model));
    const TaskHandle first = *MailViewModelProbe::autoSyncTask(*model);

    // The same value again: a new loop replaces the old one.
    model->preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
    ASSERT_TRUE(MailViewModelProbe::autoSyncTask(*model));
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(*MailViewModelProbe::autoSyncTask(*model) == first);

    const TaskHandle second = *MailViewModelProbe::autoSyncTask(*model);
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
    EXPECT_TRUE(second.isCancelled());
    EXPECT_FALSE(MailViewModelProbe::autoSyncTask(*model));
}

TEST_F(BackgroundLoops, WatchersRunForEligibleAccountsWhilePushIsOnAndAnEngineExists) {
    const MailAccount work = addAccount("Work", closedPort());
    addAccount("Off", closedPort(), false);
    addAccount("Demo", closedPort(), true, true);

    model->preferences().setEnableIMAPIdlePush(true);
    EXPECT_EQ(MailViewModelProbe::watchedAccountIds(*model), std::unordered_set<Uuid>{work.id});

    // The same value again restarts them: the connected set starts over.
    MailViewModelProbe::setIdleConnectedAccountIds(*model, {work.id});
    model->preferences().setEnableIMAPIdlePush(true);
    EXPECT_TRUE(model->accountsArea().idleConnectedAccountIds().empty());
    EXPECT_EQ(MailViewModelProbe::watchedAccountIds(*model), std::unordered_set<Uuid>{work.id});

    MailViewModelProbe::setIdleConnectedAccountIds(*model, {work.id});
    model->preferences().setEnableIMAPIdlePush(false);
    EXPECT_TRUE(MailViewModelProbe::watchedAccountIds(*model).empty());
    EXPECT_TRUE(model->accountsArea().idleConnectedAccountIds().empty());

    // The same accounts under a view model without a store or an engine.
    const std::vector<MailAccount> accounts = model->accountsArea().accounts();
    model = std::make_unique<MailViewModel>(MailWorkspace{}, desktop.services());
    MailViewModelProbe::setAccounts(*model, accounts); // no store for a reload to list them from
    model->preferences().setEnableIMAPIdlePush(true);
    EXPECT_TRUE(MailViewModelProbe::watchedAccountIds(*model).empty());
}

TEST_F(BackgroundLoops, ATickIsSkippedWholeWhileAnySyncIsUnderWay) {
    const MailAccount work = addAccount("Work", closedPort());
    // Another account's sync is enough to skip the tick for every account.
    MailViewModelProbe::setSyncingAccountIds(*model, {Uuid::random()});
    model->preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
    testing::spinFor(400ms);
    EXPECT_EQ(reloads(), 0u);
    EXPECT_FALSE(stored(work).lastError);

    MailViewModelProbe::setSyncingAccountIds(*model, {});
    ASSERT_TRUE(testing::waitUntil([&] { return reloads() > 0; }));
    // The loop's sync is silent: the failure is recorded by the engine, no banner shows it.
    EXPECT_TRUE(stored(work).lastError);
    EXPECT_FALSE(model->presentation().bannerNotice());
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
}

TEST_F(BackgroundLoops, TheLoopNeverSyncsDemoOrDisabledAccounts) {
    const MailAccount demo = addAccount("Demo", closedPort(), true, true);
    const MailAccount off = addAccount("Off", closedPort(), false);
    model->preferences().setAutoSyncInterval(AutoSyncInterval::oneMinute);
    testing::spinFor(400ms);
    EXPECT_TRUE(MailViewModelProbe::autoSyncTask(*model));
    EXPECT_EQ(reloads(), 0u);
    EXPECT_FALSE(stored(demo).lastSyncDate);
    EXPECT_FALSE(stored(off).lastError);
}

TEST_F(BackgroundLoops, AWakeSyncsEligibleAccountsOnlyWhileAutomaticSyncIsOn) {
    model->sync().installWakeObserver();
    model->sync().installWakeObserver();
    EXPECT_EQ(desktop.wake->registrations, 1);

    // No eligible account: nothing to do.
    addAccount("Demo", closedPort(), true, true);
    model->preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
    model->sync().stopBackgroundSyncTasks();
    desktop.wake->wake();
    testing::spinFor(200ms);
    EXPECT_EQ(reloads(), 0u);

    const MailAccount work = addAccount("Work", closedPort());
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
    desktop.wake->wake();
    testing::spinFor(200ms);
    EXPECT_EQ(reloads(), 0u);

    // With the loop stopped, a wake still syncs.
    model->preferences().setAutoSyncInterval(AutoSyncInterval::fifteenMinutes);
    model->sync().stopBackgroundSyncTasks();
    desktop.wake->wake();
    ASSERT_TRUE(testing::waitUntil([&] { return reloads() == 1; }));
    EXPECT_TRUE(stored(work).lastError);
    EXPECT_FALSE(model->presentation().bannerNotice());
}

TEST_F(BackgroundLoops, StoppingEndsLoopWatchersAndDispatcher) {
    addAccount("Work", closedPort());
    model->preferences().setAutoSyncInterval(AutoSyncInterval::fiveMinutes);
    model->preferences().setEnableIMAPIdlePush(true);
    const TaskHandle dispatcher;
    MailViewModelProbe::scheduledSendPollTask(*model) = dispatcher;
    const TaskHandle loop = *MailViewModelProbe::autoSyncTask(*model);
    MailViewModelProbe::setIdleConnectedAccountIds(*model, {Uuid::random()});

    model->sync().stopBackgroundSyncTasks();
    EXPECT_TRUE(MailViewModelProbe::watchedAccountIds(*model).empty());
    EXPECT_TRUE(model->accountsArea().idleConnectedAccountIds().empty());
    EXPECT_FALSE(MailViewModelProbe::autoSyncTask(*model));
    EXPECT_TRUE(loop.isCancelled());
    EXPECT_FALSE(MailViewModelProbe::scheduledSendPollTask(*model));
    EXPECT_TRUE(dispatcher.isCancelled());
}

TEST_F(BackgroundLoops, ReleasingTheViewModelLeavesNothingBehindThatTouchesIt) {
    addAccount("Work", closedPort());
    model->preferences().setAutoSyncInterval(AutoSyncInterval::oneMinute);
    model->preferences().setEnableIMAPIdlePush(true);
    model->sync().installWakeObserver();
    model.reset();
    desktop.wake->wake();
    testing::spinFor(300ms);
    EXPECT_TRUE(desktop.notifications->badges.empty());
}

} // namespace
} // namespace tessary
