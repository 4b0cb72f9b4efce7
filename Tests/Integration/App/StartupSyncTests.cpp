// The one silent sync that start-up schedules, against the Dovecot rig (users u111 to u115).
#include "RecordingDesktopServices.h"
#include "StoredWorkspace.h"
#include "SyncRig.h"

#include "Storage/LocalEncryptedSecretStore.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"

#include <QSettings>

#include <algorithm>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

class StartupSync : public testing::StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        // Only the start-up sync may run here: the loop's first tick is a minute away, no IDLE.
        QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 60);
    }
    // A rig account in the store with its password in the data folder's vault.
    MailAccount storedAccount(const std::string& user, const std::string& password, bool enabled = true) {
        // Writes straight to the store and the vault before a model exists. Saving through the
        // view model would start a sync of its own and spoil the count.
        MailAccount account = testing::dovecotAccount(user);
        account.isEnabled = enabled;
        seed->upsertAccount(account);
        LocalEncryptedSecretStore(std::nullopt).savePassword(password, account.id);
        return account;
    }
    // Counts the syncs that begin for the account.
    void countSyncs(MailViewModel& model, const Uuid& accountId) {
        // Connect it before bootstrap, or an early start is missed. The signal may come several
        // times within one sync, so only the step from not syncing to syncing counts: false, true,
        // true, false gives one start. The state is shared, so it follows one account per test.
        QObject::connect(&model.accountsArea(), &AccountsArea::syncStateChanged, &model,
                         [this, &model, accountId] {
                             const bool now = model.accountsArea().syncingAccountIds().contains(accountId);
                             if (now && !syncing) ++syncStarts;
                             syncing = now;
                         });
    }
    // Reads the store afresh on each call, so it shows what a sync has written, not what the model
    // holds.
    std::optional<MailAccount> storedNow(const Uuid& id) {
        for (const MailAccount& account : seed->fetchAccounts())
            if (account.id == id) return account;
        return std::nullopt;
    }
    bool listed(const MailViewModel& model, const std::string& subject) {
        return std::any_of(model.list().messages().begin(), model.list().messages().end(),
                           [&](const MailMessage& message) { return message.subject == subject; });
    }

    bool syncing = false;
    int syncStarts = 0;
};

TEST_F(StartupSync, OneSilentSyncFollowsTheFirstLoadAndBringsTheNewMail) {
    // The random part keeps mail left by an earlier run from matching.
    const std::string subject = "Start-up " + Uuid::random().string();
    testing::DovecotRig::deliver("u111", subject);
    const MailAccount account = storedAccount("u111", testing::DovecotRig::password("u111"));
    MailViewModel& model = makeModel();
    countSyncs(model, account.id);

    model.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    // The first load must finish without the server: the message is already delivered, yet it
    // isn't listed and no sync has begun.
    EXPECT_EQ(syncStarts, 0);
    EXPECT_FALSE(listed(model, subject));

    ASSERT_TRUE(waitUntil([&] { return listed(model, subject); }, 30s));
    // Leaves time for a second sync to begin, since the mail's arrival alone would not rule one
    // out.
    testing::spinFor(2s);
    EXPECT_EQ(syncStarts, 1);
    ASSERT_TRUE(storedNow(account.id));
    EXPECT_TRUE(storedNow(account.id)->lastSyncDate);
}

TEST_F(StartupSync, AFailingStartUpSyncShowsNoBanner) {
    const MailAccount account = storedAccount("u112", "not-the-password");
    MailViewModel& model = makeModel();
    countSyncs(model, account.id);
    std::vector<std::optional<BannerNotice>> banners;
    // Records each change, even one without a notice, so an empty vector means that the signal
    // never fired.
    QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model,
                     [&] { banners.push_back(model.presentation().bannerNotice()); });

    model.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return storedNow(account.id) && storedNow(account.id)->lastError; }, 30s));
    // The error can reach the store before the sync is reported as over, so the end is awaited
    // separately before the banners are judged.
    ASSERT_TRUE(waitUntil([&] { return syncStarts == 1 && !syncing; }));
    testing::spinFor(500ms);
    EXPECT_TRUE(banners.empty());
}

// One way to have no start-up sync; the name becomes the last part of the test's name.
struct NoSyncCase {
    const char* name;
    int interval; // seconds; 0 is manual
    bool enabled;
    bool demo;
};

class NoStartupSync : public StartupSync, public ::testing::WithParamInterface<NoSyncCase> {};

TEST_P(NoStartupSync, ManualSyncOrNoEnabledRealAccountStartsNone) {
    const NoSyncCase& c = GetParam();
    // Replaces the 60 from SetUp, before the model is made.
    QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), c.interval);
    MailAccount account = storedAccount("u113", testing::DovecotRig::password("u113"), c.enabled);
    if (c.demo) {
        account.isDemo = true;
        // Stored a second time under the same id, now marked as a demo account.
        seed->upsertAccount(account);
    }
    MailViewModel& model = makeModel();
    countSyncs(model, account.id);
    model.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    // Longer than a start-up sync should need to begin; the missing lastSyncDate below then
    // confirms the result without relying on the signal.
    testing::spinFor(3s);
    EXPECT_EQ(syncStarts, 0);
    ASSERT_TRUE(storedNow(account.id));
    EXPECT_FALSE(storedNow(account.id)->lastSyncDate);
}

// Each row breaks one condition and keeps the others: an interval of 0 with an enabled real
// account, a disabled account at 60, a demo account at 60. GoogleTest accepts only letters, digits
// and underscores in these names.
INSTANTIATE_TEST_SUITE_P(StartupSync, NoStartupSync,
                         ::testing::Values(NoSyncCase{"Manual", 0, true, false},
                                           NoSyncCase{"OnlyADisabledAccount", 60, false, false},
                                           NoSyncCase{"OnlyADemoAccount", 60, true, true}),
                         [](const ::testing::TestParamInfo<NoSyncCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessary
