// The view model's syncs and background watchers against the Dovecot rig: new-mail banners and
// notifications, folder syncs on demand, the IDLE watcher's push and the sync after a wake.
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "SyncRig.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"

#include <QCoroTask>
#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::DovecotRig;

// Uses an IMAP session of its own, so the mail reaches the server without the view model having a
// part in it.
void appendTo(const std::string& user, const std::string& mailbox, const std::string& subject) {
    auto client = DovecotRig::loggedIn(user);
    client->appendMessage(mailbox, bytesFromString(DovecotRig::message(subject)), {});
    client->logout();
}

// The mailboxes are not emptied between runs, so a random part keeps a subject from matching mail
// left by an earlier one.
std::string unique(const std::string& prefix) { return prefix + "-" + Uuid::random().string(); }

// Each test gets an empty in-memory store and a new view model, while the rig's mailboxes persist.
// Tests therefore use a rig user of their own and compare counts before and after instead of
// relying on totals.
class SyncOrchestrationDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings outlive a test, so they are cleared before the view model is built on them.
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets), desktop.services());
    }

    // The rig user's account as "Work", stored with its password and loaded into the view model.
    MailAccount addAccount(const std::string& user) {
        MailAccount account = testing::dovecotAccount(user);
        account.displayName = "Work";
        store->upsertAccount(account);
        secrets->savePassword(DovecotRig::password(user), account.id);
        // The reload comes last: the account and its password must be stored before the view model
        // loads its lists.
        QCoro::waitFor(model->reloadAll());
        return account;
    }

    // A first sync over a non-empty inbox: only mail above the highest UID it saw counts as new later.
    void syncBaseline(const std::string& user, const MailAccount& account) {
        // Guarantees a message in the inbox even on the user's first run; without one there would
        // be no highest UID to compare with.
        appendTo(user, "INBOX", unique("baseline"));
        QCoro::waitFor(model->sync().syncAccount(account, true, false));
        // A banner left standing here could pass for the one a test expects from its own sync.
        model->presentation().dismissBanner();
    }

    // Asks the store and not the view model's lists, in whatever folder the message lies, so it
    // can be true before any reload has shown the message.
    bool storedSubject(const std::string& subject) {
        for (const MailMessage& message : store->fetchMessages(MailStore::MessageQuery{.limit = 10000}))
            if (message.subject == subject) return true;
        return false;
    }

    // Reloads are counted by the badge updates the recording desktop keeps. addAccount has already
    // caused some, so tests compare the count with an earlier one.
    std::size_t reloads() const { return desktop.notifications->badges.size(); }
    // Empty when no banner is shown, so a comparison fails with a readable text instead of reading
    // an absent notice.
    QString bannerText() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    testing::RecordingDesktop desktop;
    std::shared_ptr<MailStore> store = std::make_shared<MailStore>(MailStore::InMemory{});
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    // Declared last and so destroyed first, while the desktop, store and secrets it was built on
    // still exist.
    std::unique_ptr<MailViewModel> model;
};

TEST_F(SyncOrchestrationDovecot, NewMailReloadsThenNotifiesAndShowsItsBannerInTheLanguageInEffect) {
    struct Case {
        const char* name;
        AppLanguage language;
        bool silent;
        bool notificationsOn;
        QString banner;
    };
    // The cases vary silence and notifications separately: a silent sync still notifies, and
    // switching notifications off leaves the banner in place.
    const Case cases[] = {
        {"Chinese", AppLanguage::zhHans, false, true, QStringLiteral("「Work」收到 3 封新邮件")},
        {"English, silent", AppLanguage::en, true, true, QStringLiteral("Work: 3 new message(s)")},
        {"Japanese, notifications off", AppLanguage::ja, false, false, QStringLiteral("「Work」に 3 件の新着メール")},
    };
    const MailAccount work = addAccount("u97");
    syncBaseline("u97", work);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        model->preferences().setEnableNewMailNotifications(c.notificationsOn);
        model->presentation().dismissBanner();
        // The recorder keeps the notifications of earlier cases, so each case measures from its
        // own starting point.
        const std::size_t notified = desktop.notifications->newMail.size();
        const std::size_t before = reloads();
        // Three more each time on the same inbox. The banner must say 3 in every case, not 6 or 9,
        // which shows that each sync moves the mark for new mail forward.
        for (int n = 0; n < 3; ++n) appendTo("u97", "INBOX", unique("new-mail"));

        QCoro::waitFor(model->sync().syncAccount(work, c.silent, false));
        // The sync was not asked to reload; the new mail alone causes this one.
        EXPECT_EQ(reloads() - before, 1u);
        ASSERT_TRUE(model->presentation().bannerNotice());
        EXPECT_EQ(bannerText(), c.banner);
        EXPECT_FALSE(model->presentation().bannerNotice()->isError);
        if (c.notificationsOn) {
            // Asserted, not expected, because back() on an empty list is undefined.
            ASSERT_EQ(desktop.notifications->newMail.size(), notified + 1);
            EXPECT_EQ(desktop.notifications->newMail.back().messageIds.size(), 3u);
            EXPECT_EQ(desktop.notifications->newMail.back().accountName, QStringLiteral("Work"));
        } else {
            EXPECT_EQ(desktop.notifications->newMail.size(), notified);
        }
        EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
        EXPECT_EQ(MailViewModelProbe::busyFailures(*model, work.id), 0);
    }

    // Nothing new: no reload (it was not asked for), no banner, no notification.
    model->presentation().dismissBanner();
    const std::size_t before = reloads();
    QCoro::waitFor(model->sync().syncAccount(work, false, false));
    EXPECT_EQ(reloads(), before);
    EXPECT_FALSE(model->presentation().bannerNotice());
}

// Unlike syncAccount, which leaves the lists alone when nothing is new, the fast sync reloads in
// both halves of this test; only the second, with one new message, shows a banner.
TEST_F(SyncOrchestrationDovecot, AFastInboxSyncReloadsWithOrWithoutNewMail) {
    const MailAccount work = addAccount("u98");
    syncBaseline("u98", work);

    std::size_t before = reloads();
    QCoro::waitFor(model->sync().syncInboxFast(work, false));
    EXPECT_EQ(reloads() - before, 1u);
    EXPECT_FALSE(model->presentation().bannerNotice());

    const std::string subject = unique("fast");
    appendTo("u98", "INBOX", subject);
    before = reloads();
    QCoro::waitFor(model->sync().syncInboxFast(work, true));
    EXPECT_EQ(reloads() - before, 1u);
    EXPECT_TRUE(storedSubject(subject));
    EXPECT_EQ(bannerText(), QStringLiteral("「Work」收到 1 封新邮件"));
}

TEST_F(SyncOrchestrationDovecot, AFolderSyncReloadsOnlyWhenItFetchedMessagesAlsoForADisabledAccount) {
    {
        auto client = DovecotRig::loggedIn("u99");
        try {
            client->createMailbox("Projects");
        } catch (const std::exception&) {
            // Left from an earlier run.
        }
        client->logout();
    }
    MailAccount work = addAccount("u99");
    // The full sync runs while the account is still enabled, so that the new mailbox is stored and
    // the view model can find it by identifier below.
    QCoro::waitFor(model->sync().syncAccount(work, true, true));
    // The change is made in the store and then reloaded, so the view model itself holds the
    // account as disabled when the folder sync is asked for.
    work.isEnabled = false;
    store->upsertAccount(work);
    QCoro::waitFor(model->reloadAll());
    const std::string projects = MailFolder::identifier(work.id, "Projects");
    ASSERT_TRUE(model->accountsArea().folder(projects));

    const std::string subject = unique("project");
    appendTo("u99", "Projects", subject);
    std::size_t before = reloads();
    QCoro::waitFor(model->sync().syncFolderOnDemand(projects));
    EXPECT_EQ(reloads() - before, 1u);
    EXPECT_TRUE(storedSubject(subject));

    // The same call again with nothing left to fetch: the count must stay where the first sync put
    // it.
    before = reloads();
    QCoro::waitFor(model->sync().syncFolderOnDemand(projects));
    EXPECT_EQ(reloads(), before);
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
}

TEST_F(SyncOrchestrationDovecot, AllAccountsSyncSideBySideAndReloadOnceAtTheEnd) {
    const MailAccount first = addAccount("u100");
    const MailAccount second = addAccount("u101");
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    for (const MailAccount& account : {first, second}) {
        EXPECT_FALSE(store->fetchFolders(account.id).empty());
        // Looked up again by id because the copies from addAccount date from before the sync. A
        // sync date here shows that the view model's own list was refreshed.
        const auto reloaded = model->accountsArea().account(account.id);
        ASSERT_TRUE(reloaded);
        EXPECT_TRUE(reloaded->lastSyncDate);
        EXPECT_FALSE(reloaded->lastError);
    }
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
}

TEST_F(SyncOrchestrationDovecot, TheWatcherRecordsItsConnectionAndSyncsTheInboxOnAPush) {
    const MailAccount work = addAccount("u102");
    syncBaseline("u102", work);

    model->preferences().setEnableIMAPIdlePush(true);
    // The mail is appended only once the watcher is connected, so that it arrives during the
    // watch.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return model->accountsArea().idleConnectedAccountIds().contains(work.id); }));

    const std::string subject = unique("pushed");
    appendTo("u102", "INBOX", subject);
    // Waits for both, since the message can be in the store before its banner is shown.
    ASSERT_TRUE(
        testing::waitUntil([&] { return storedSubject(subject) && model->presentation().bannerNotice(); }));
    // The push's sync is silent, yet new mail is announced.
    EXPECT_EQ(bannerText(), QStringLiteral("「Work」收到 1 封新邮件"));
    ASSERT_FALSE(desktop.notifications->newMail.empty());
    EXPECT_EQ(desktop.notifications->newMail.back().messageIds.size(), 1u);
    // The sync may still be finishing after its banner appears; it is let end before the watcher
    // is switched off.
    ASSERT_TRUE(testing::waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); }));

    model->preferences().setEnableIMAPIdlePush(false);
    EXPECT_TRUE(model->accountsArea().idleConnectedAccountIds().empty());
    // Checked at once and again after 300 ms, so that a late report from the ending watch would be
    // caught putting the account back.
    testing::spinFor(300ms);
    EXPECT_TRUE(model->accountsArea().idleConnectedAccountIds().empty());
}

TEST_F(SyncOrchestrationDovecot, APushForAnAccountRemovedSinceTheWatchBeganDoesNothing) {
    const MailAccount work = addAccount("u103");
    syncBaseline("u103", work);
    model->preferences().setEnableIMAPIdlePush(true);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return model->accountsArea().idleConnectedAccountIds().contains(work.id); }));

    // Gone from the view model's lists; the watcher keeps running until the next restart. A removal
    // restarts the watchers straight after the reload that drops the account, so no intent leaves
    // the lists so.
    MailViewModelProbe::setAccounts(*model, {});
    // Both the list and the lookup by id are emptied, so the push finds the account in neither.
    MailViewModelProbe::setAccountsById(*model, {});
    const std::string subject = unique("orphan-push");
    appendTo("u103", "INBOX", subject);
    // Nothing happening cannot be waited for, so the test allows a fixed 1.5 s in which a sync
    // would have stored the message.
    testing::spinFor(1500ms);
    EXPECT_FALSE(storedSubject(subject));
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());

    // Released while watching: the watch ends on its own thread.
    model.reset();
    // Keeps the event loop turning after the view model is gone, so that anything the ending watch
    // still delivers arrives within the test.
    testing::spinFor(200ms);
}

TEST_F(SyncOrchestrationDovecot, AWakeSyncsSilentlyAndStillAnnouncesNewMail) {
    const MailAccount work = addAccount("u104");
    syncBaseline("u104", work);
    // Set before the wake is fired, so that the sync it brings on runs on the shortened time
    // scale.
    MailViewModelProbe::setBackgroundTimeScale(*model, 0.01);
    model->sync().installWakeObserver();

    const std::string subject = unique("after-wake");
    appendTo("u104", "INBOX", subject);
    // Fired after the append, so the message is already on the server when the sync looks, and
    // after the observer is installed, since a wake before that would go unheard.
    desktop.wake->wake();
    ASSERT_TRUE(
        testing::waitUntil([&] { return storedSubject(subject) && model->presentation().bannerNotice(); }));
    EXPECT_EQ(bannerText(), QStringLiteral("「Work」收到 1 封新邮件"));
}

} // namespace
} // namespace tessary
