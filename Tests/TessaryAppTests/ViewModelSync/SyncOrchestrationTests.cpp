// The view model's side of a sync: the per-account guard, who takes part in a sync of all
// accounts, failure banners and their silent forms, and the count of busy-server failures.
#include "SyncTestSupport.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/SyncArea.h"

#include <QCoroTask>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tessary {
namespace {

using testing::busyServer;
using testing::closedPort;
using testing::LoopbackPeer;

// Runs syncs against loopback servers and closed ports and checks what the view model adds around
// the engine. An account is marked as syncing while its sync runs, further requests for it are
// dropped meanwhile, and a failure ends as a banner or is just recorded. Tests either await a sync
// with QCoro::waitFor or keep its task while HeldServer holds it in mid-connection. Results are
// read from the set of syncing accounts, the banner, the reload count, the busy-failure count and
// the stored account's last error.
class SyncOrchestration : public testing::ViewModelSyncTest {};

// A server that answers only when the test lets it, and tells whether anyone connected.
class HeldServer {
public:
    HeldServer()
        : peer([this](int fd) {
              // Set before the wait, so a test that sees it knows that the sync is under way and
              // held.
              contacted = true;
              std::unique_lock lock(mutex);
              // The condition covers a release that came before the connection: the wait then
              // returns at once.
              released.wait(lock, [this] { return open; });
              // The view model takes this answer for a busy server, so a released sync ends as a
              // busy failure.
              LoopbackPeer::send(fd, "* BYE User is authenticated but not connected.\r\n");
          }) {}
    // Opens the gate before the members are destroyed, so a handler still blocked in the wait can
    // end.
    ~HeldServer() { release(); }
    void release() {
        // The flag changes under the lock, so the notification cannot fall between the handler's
        // check and its wait.
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }
    int port() const { return peer.port(); }

    // Atomic because the handler sets it while the test polls it without the lock.
    std::atomic<bool> contacted = false;

private:
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // Declared last: the handler uses the members above, so the peer has to be built after them
    // and destroyed before them.
    LoopbackPeer peer;
};

TEST_F(SyncOrchestration, RequestsForAnAccountThatIsSyncingAreDroppedWithoutABanner) {
    HeldServer server;
    const MailAccount work = addAccount("Work", server.port());
    const MailFolder archive{.id = MailFolder::identifier(work.id, "Archive"), .accountId = work.id,
                             .imapName = "Archive", .displayName = "Archive", .delimiter = "/"};
    model->accountsArea().setFolders({archive});

    // The two flags are silent and reload afterwards. The task is kept and not awaited, so the
    // sync stays in flight during the checks below.
    auto first = model->sync().syncAccount(work, false, false);
    // Without this wait the later requests could run before the sync has reached the server.
    ASSERT_TRUE(testing::waitUntil([&] { return server.contacted.load(); }));
    EXPECT_EQ(model->accountsArea().syncingAccountIds(), std::unordered_set<Uuid>{work.id});

    // Each returns at once while the first sync holds the account.
    QCoro::waitFor(model->sync().syncAccount(work, false, true));
    QCoro::waitFor(model->sync().syncInboxFast(work, false));
    QCoro::waitFor(model->sync().syncFolderOnDemand(archive.id));
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_EQ(reloads(), 0u);
    EXPECT_EQ(model->accountsArea().syncingAccountIds(), std::unordered_set<Uuid>{work.id});

    server.release();
    QCoro::waitFor(first);
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
    // The first sync alone reached the server and reported.
    EXPECT_EQ(MailViewModelProbe::busyFailures(*model, work.id), 1);
}

TEST_F(SyncOrchestration, EachKindOfSyncIsSkippedWhileItsAccountIsMarkedSyncing) {
    std::atomic<bool> contacted = false;
    // The handler just notes the connection, so any contact at all shows up.
    LoopbackPeer peer([&](int) { contacted = true; });
    const MailAccount work = addAccount("Work", peer.port());
    const MailFolder inbox{.id = MailFolder::identifier(work.id, "INBOX"), .accountId = work.id,
                           .imapName = "INBOX", .displayName = "INBOX", .delimiter = "/", .role = FolderRole::inbox};
    model->accountsArea().setFolders({inbox});
    // The mark is set by hand with no sync behind it, so that the guard alone can be what stops
    // the calls.
    MailViewModelProbe::setSyncingAccountIds(*model, {work.id});

    QCoro::waitFor(model->sync().syncAccount(work, false, true));
    QCoro::waitFor(model->sync().syncInboxFast(work, false));
    QCoro::waitFor(model->sync().syncFolderOnDemand(inbox.id));
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    // Leaves time for a connection that a call might have started without waiting for it.
    testing::spinFor(std::chrono::milliseconds(100));

    EXPECT_FALSE(contacted);
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_EQ(model->accountsArea().syncingAccountIds(), std::unordered_set<Uuid>{work.id});
    // The engine records a failed attempt on the account; no error means that none was made.
    EXPECT_FALSE(stored(work).lastError);
}

TEST_F(SyncOrchestration, AllAccountsTakesEnabledAccountsAndDemoOnesOnlyWhenNotSilent) {
    // Demo accounts are never contacted: the engine only stamps their sync time.
    const MailAccount demo = addAccount("Demo", closedPort(), true, true);
    // Demo and disabled at once: it shows that the enabled flag still counts when demo accounts
    // are let in.
    const MailAccount disabledDemo = addAccount("Off", closedPort(), false, true);

    QCoro::waitFor(model->sync().syncAllAccounts(true));
    EXPECT_FALSE(stored(demo).lastSyncDate);
    EXPECT_FALSE(stored(disabledDemo).lastSyncDate);
    // The reload comes although no account took part in this silent round.
    EXPECT_EQ(reloads(), 1u);

    // Not silent, so the enabled demo account takes part now and gets its sync time. The reload
    // count goes from 1 to 2, one for each call.
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    EXPECT_TRUE(stored(demo).lastSyncDate);
    EXPECT_FALSE(stored(disabledDemo).lastSyncDate);
    EXPECT_EQ(reloads(), 2u);
    EXPECT_FALSE(model->presentation().bannerNotice());
}

TEST_F(SyncOrchestration, AllAccountsReloadsOnceEvenWhenNoneTakesPartButNotWithoutAccounts) {
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    EXPECT_EQ(reloads(), 0u);

    // One account is enough for the reload, even a disabled one that is not synced; the empty list
    // above ended without it.
    addAccount("Off", closedPort(), false);
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    EXPECT_EQ(reloads(), 1u);
}

TEST_F(SyncOrchestration, FailuresShowTheirBannerOnlyWhenNotSilentExceptForFolders) {
    // A folder sync has no silent form: it takes the folder's id and nothing else.
    enum class Kind { full, fullWithReload, fast, folder };
    struct Case {
        const char* name;
        Kind kind;
        bool silent;
        bool banner;
        std::size_t reloads;
    };
    const Case cases[] = {
        {"silent full sync", Kind::full, true, false, 0},
        {"manual full sync", Kind::full, false, true, 0},
        {"full sync that reloads", Kind::fullWithReload, false, true, 1},
        {"silent fast inbox sync", Kind::fast, true, false, 0},
        {"manual fast inbox sync", Kind::fast, false, true, 0},
        {"folder sync", Kind::folder, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one model, so the banner of the case before has to go first.
        model->presentation().dismissBanner();
        // The count adds up over the cases, so each compares the difference.
        const std::size_t before = reloads();
        const MailAccount work = addAccount("Work", closedPort());
        // The display name differs from the server's name, so the banner check below shows which
        // of the two is used.
        const MailFolder archive{.id = MailFolder::identifier(work.id, "Archive"), .accountId = work.id,
                                 .imapName = "Archive", .displayName = "归档", .delimiter = "/"};
        model->accountsArea().setFolders({archive});
        switch (c.kind) {
        case Kind::full: QCoro::waitFor(model->sync().syncAccount(work, c.silent, false)); break;
        case Kind::fullWithReload: QCoro::waitFor(model->sync().syncAccount(work, c.silent, true)); break;
        case Kind::fast: QCoro::waitFor(model->sync().syncInboxFast(work, c.silent)); break;
        case Kind::folder: QCoro::waitFor(model->sync().syncFolderOnDemand(archive.id)); break;
        }
        EXPECT_EQ(reloads() - before, c.reloads);
        EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
        // Not a busy server: nothing is counted.
        EXPECT_FALSE(MailViewModelProbe::busyFailures(*model, work.id));
        if (!c.banner) {
            EXPECT_FALSE(model->presentation().bannerNotice());
            continue;
        }
        EXPECT_TRUE(bannerIsError());
        const QString prefix = c.kind == Kind::folder ? QStringLiteral("同步文件夹「归档」失败：") : QStringLiteral("Work 同步失败：");
        EXPECT_TRUE(bannerText().startsWith(prefix)) << bannerText().toStdString();
        // Something follows the prefix, so the reason is given and not just the fact of the
        // failure.
        EXPECT_GT(bannerText().size(), prefix.size());
    }
}

TEST_F(SyncOrchestration, BusyServerFailuresAreCountedUntilASuccess) {
    enum class Kind { full, fullWithReload, fast };
    enum class Banner { none, busy, failure };
    struct Step {
        const char* name;
        Kind kind;
        bool silent;
        bool busy; // false: the server answers (a demo account succeeds without one)
        Banner banner;
        // The count expected after the step, not before it.
        std::int64_t count;
    };
    // The steps build on each other, so their order matters. The mild banner needs a full sync
    // that is neither silent nor reloading and brings the count to 1. Step one goes from 0 to 1
    // and gets it; step two reaches 2 and reports a failure. The silent failure after the
    // reloading one raises 1 to 2 unseen, so the last manual sync lands on 3.
    const Step steps[] = {
        {"first busy failure of a manual sync of all accounts", Kind::full, false, true, Banner::busy, 1},
        {"the second one in a row", Kind::full, false, true, Banner::failure, 2},
        {"a silent one still counts", Kind::full, true, true, Banner::none, 3},
        {"a fast inbox sync does not count", Kind::fast, false, true, Banner::failure, 3},
        {"a fast inbox sync that succeeds resets", Kind::fast, false, false, Banner::none, 0},
        {"first busy failure again", Kind::full, false, true, Banner::busy, 1},
        {"a full sync that succeeds resets", Kind::full, true, false, Banner::none, 0},
        {"a sync that reloads reports even the first", Kind::fullWithReload, false, true, Banner::failure, 1},
        {"a silent one after it", Kind::full, true, true, Banner::none, 2},
        {"so the next manual one reports the failure", Kind::full, false, true, Banner::failure, 3},
    };
    // The port does not matter here: every step works on a copy with its own server or with the
    // demo flag.
    const MailAccount work = addAccount("Work", closedPort());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        model->presentation().dismissBanner();
        // The copy keeps the id, so the failures of all steps add up under one account.
        MailAccount attempt = work;
        std::unique_ptr<LoopbackPeer> server;
        if (step.busy) {
            server = busyServer();
            attempt.imapPort = server->port();
        } else {
            attempt.isDemo = true;
        }
        switch (step.kind) {
        case Kind::full: QCoro::waitFor(model->sync().syncAccount(attempt, step.silent, false)); break;
        case Kind::fullWithReload: QCoro::waitFor(model->sync().syncAccount(attempt, step.silent, true)); break;
        case Kind::fast: QCoro::waitFor(model->sync().syncInboxFast(attempt, step.silent)); break;
        }
        // After a success the entry holds 0 and is not removed: a missing entry would not compare
        // equal to 0.
        EXPECT_EQ(MailViewModelProbe::busyFailures(*model, work.id), step.count);
        switch (step.banner) {
        case Banner::none: EXPECT_FALSE(model->presentation().bannerNotice()); break;
        case Banner::busy:
            EXPECT_EQ(bannerText(), QStringLiteral("Work 微软服务器正忙，稍后将自动重试"));
            EXPECT_FALSE(bannerIsError());
            break;
        case Banner::failure:
            EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Work 同步失败："))) << bannerText().toStdString();
            // In a plain failure the server's own words reach the user, even though the view model
            // knew them for a busy answer.
            EXPECT_TRUE(bannerText().contains(QStringLiteral("User is authenticated but not connected")));
            EXPECT_TRUE(bannerIsError());
            break;
        }
    }
}

// A busy server is told by the kind of its error, never by the words of a description: an address
// that carries the words fails like any other account, and the answer counts in any letter case.
TEST_F(SyncOrchestration, ABusyServerIsToldByTheKindOfItsErrorNotByItsWords) {
    struct Case {
        const char* name;
        std::string emailAddress;
        bool passwordStored;
        std::function<void(int)> server;
        bool busy;
    };
    // In lower case on purpose: the second server sends the same words in capitals and still has
    // to count as busy.
    const std::string busyWords = "user is authenticated but not connected";
    // The first case puts the words where they mean nothing, in the address that the error text
    // repeats. The second puts them in the server's refusal.
    const Case cases[] = {
        {"an address carrying the words, with no password stored", busyWords + "@example.com", false,
         [](int fd) { LoopbackPeer::send(fd, "* OK ready\r\n"); }, false},
        {"the login refused with the words in capitals", "work@example.com", true,
         [](int fd) {
             LoopbackPeer::send(fd, "* OK ready\r\n");
             // An IMAP reply to a command must repeat its tag, which is the text before the first
             // space: from "A1 LOGIN ..." the handler takes "A1" and answers "A1 NO ...".
             const std::string login = LoopbackPeer::readLine(fd);
             LoopbackPeer::send(fd, login.substr(0, login.find(' ')) + " NO USER IS AUTHENTICATED BUT NOT CONNECTED\r\n");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->presentation().dismissBanner();
        LoopbackPeer server(c.server);
        MailAccount work = addAccount("Work", server.port());
        work.emailAddress = c.emailAddress;
        // Stored as well, so that the saved account and the one passed to the sync carry the same
        // address.
        store->upsertAccount(work);
        // The sync then fails for want of a password, with the address in its message.
        if (!c.passwordStored) secrets->deletePassword(work.id);
        QCoro::waitFor(model->sync().syncAccount(work, false, false));
        // An account without a busy failure may have no entry, which is read as 0 here.
        EXPECT_EQ(MailViewModelProbe::busyFailures(*model, work.id).value_or(0), c.busy ? 1 : 0);
        if (c.busy) {
            EXPECT_EQ(bannerText(), QStringLiteral("Work 微软服务器正忙，稍后将自动重试"));
            EXPECT_FALSE(bannerIsError());
        } else {
            EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Work 同步失败："))) << bannerText().toStdString();
            // The words do appear in the banner, yet the failure is reported as an ordinary one
            // and is not counted.
            EXPECT_TRUE(bannerText().contains(QString::fromStdString(busyWords))) << bannerText().toStdString();
            EXPECT_TRUE(bannerIsError());
        }
    }
}

TEST_F(SyncOrchestration, TheBusyBannerSpeaksTheLanguageInEffect) {
    struct Case {
        AppLanguage language;
        QString banner;
    };
    const Case cases[] = {
        {AppLanguage::zhHans, QStringLiteral("Work 微软服务器正忙，稍后将自动重试")},
        {AppLanguage::en, QStringLiteral("Work: Microsoft server is busy, will retry automatically")},
        {AppLanguage::ja, QStringLiteral("Work：Microsoft サーバーが混雑しています（後ほど自動再試行します）")},
    };
    for (const Case& c : cases) {
        L10n::shared().setPreference(c.language);
        // Failures are counted per account and a second one in a row gets the other banner, so
        // each language needs a newly added account.
        MailAccount work = addAccount("Work", closedPort());
        auto server = busyServer();
        work.imapPort = server->port();
        // Manual and without a reload, the one form whose first busy failure shows the mild
        // banner.
        QCoro::waitFor(model->sync().syncAccount(work, false, false));
        EXPECT_EQ(bannerText(), c.banner);
    }
}

// The row's words in the language in effect, the account's and folder's names and the error's
// description as they are.
TEST_F(SyncOrchestration, TheFailureBannersSpeakTheLanguageInEffect) {
    struct Case {
        AppLanguage language;
        QString account;
        QString folder;
    };
    const Case cases[] = {
        {AppLanguage::en, QStringLiteral("Work sync failed: "), QStringLiteral("Could not sync folder \"Projekt\": ")},
        {AppLanguage::ja, QStringLiteral("Work の同期に失敗しました："), QStringLiteral("フォルダ「Projekt」を同期できませんでした：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.language));
        L10n::shared().setPreference(c.language);
        const MailAccount work = addAccount("Work", closedPort());
        QCoro::waitFor(model->sync().syncAccount(work, false, false));
        EXPECT_TRUE(bannerText().startsWith(c.account)) << bannerText().toStdString();
        // The error's description has to follow the translated prefix.
        EXPECT_GT(bannerText().size(), c.account.size());
        const MailFolder projekt{.id = MailFolder::identifier(work.id, "Projekt"), .accountId = work.id,
                                 .imapName = "Projekt", .displayName = "Projekt", .delimiter = "/",
                                 .role = FolderRole::custom};
        model->accountsArea().setFolders({projekt});
        // Replaces the banner of the account sync, so the next check cannot pass on the old text.
        QCoro::waitFor(model->sync().syncFolderOnDemand(projekt.id));
        EXPECT_TRUE(bannerText().startsWith(c.folder)) << bannerText().toStdString();
    }
    // The language is process-wide and would otherwise stay Japanese after the last case.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(SyncOrchestration, FolderSyncIgnoresDemoAccountsUnknownFoldersAndTheEnabledFlag) {
    const MailAccount demo = addAccount("Demo", closedPort(), true, true);
    const MailAccount disabled = addAccount("Off", closedPort(), false);
    const MailFolder demoFolder{.id = MailFolder::identifier(demo.id, "INBOX"), .accountId = demo.id,
                                .imapName = "INBOX", .displayName = "收件箱", .delimiter = "/"};
    const MailFolder disabledFolder{.id = MailFolder::identifier(disabled.id, "INBOX"), .accountId = disabled.id,
                                    .imapName = "INBOX", .displayName = "收件箱", .delimiter = "/"};
    // Two separate random ids: the folder belongs to no account the model knows, and its own id
    // does not match its owner either.
    const MailFolder orphan{.id = MailFolder::identifier(Uuid::random(), "INBOX"), .accountId = Uuid::random(),
                            .imapName = "INBOX", .displayName = "收件箱", .delimiter = "/"};
    model->accountsArea().setFolders({demoFolder, disabledFolder, orphan});

    // Demo folder, folder without an account and unknown id are each ignored without a word,
    // although a folder sync normally reports its failures.
    for (const std::string& id : {demoFolder.id, orphan.id, std::string("no such folder")}) {
        QCoro::waitFor(model->sync().syncFolderOnDemand(id));
        EXPECT_FALSE(model->presentation().bannerNotice()) << id;
    }
    // The disabled account's folder is tried (and fails at the closed port).
    QCoro::waitFor(model->sync().syncFolderOnDemand(disabledFolder.id));
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("同步文件夹「收件箱」失败："))) << bannerText().toStdString();
}

TEST_F(SyncOrchestration, WithoutAnEngineNothingHappens) {
    // An empty workspace gives the model neither store nor engine. The fixture's own store stays,
    // so the account can still be read back at the end.
    model = std::make_unique<MailViewModel>(MailWorkspace{}, desktop.services());
    // Added after the replacement, so that the new model is the one that knows it.
    const MailAccount work = addAccount("Work", closedPort());
    QCoro::waitFor(model->sync().syncAccount(work, false, true));
    QCoro::waitFor(model->sync().syncInboxFast(work, false));
    QCoro::waitFor(model->sync().syncAllAccounts(false));
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
    // Nothing was tried: an attempt at the closed port would have left an error on the account.
    EXPECT_FALSE(stored(work).lastError);
}

TEST_F(SyncOrchestration, ClosingTheStoreWaitsForASyncUnderWayAndRefusesNewOnes) {
    HeldServer server;
    const MailAccount work = addAccount("Work", server.port());
    auto running = model->sync().syncAccount(work, false, true);
    ASSERT_TRUE(testing::waitUntil([&] { return server.contacted.load(); }));

    bool drained = false;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named local until the drain has ended.
    auto drain = [&]() -> QCoro::Task<> {
        co_await MailViewModelProbe::storeWork(*model).stopAcceptingAndDrain();
        drained = true;
    };
    // Not awaited: waiting here would hang, since the drain cannot end before the server is
    // released further down.
    drain();
    // Gives a drain that does not wait for the sync time to show itself.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(drained);

    // Refused while the store is closing: no server contact, nothing marked as syncing.
    std::atomic<bool> contacted = false;
    LoopbackPeer other([&](int) { contacted = true; });
    const MailAccount second = addAccount("Second", other.port());
    // Another account than the one syncing, so the per-account guard cannot be what stops it; the
    // closing store is.
    QCoro::waitFor(model->sync().syncAccount(second, false, true));
    QCoro::waitFor(model->sync().syncInboxFast(second, false));
    EXPECT_FALSE(contacted);
    // The first account alone is still marked, so the refused calls left no mark behind.
    EXPECT_EQ(model->accountsArea().syncingAccountIds(), std::unordered_set<Uuid>{work.id});

    server.release();
    ASSERT_TRUE(testing::waitUntil([&] { return drained; }));
    // The sync had finished with its reload and banner before the store could go.
    EXPECT_TRUE(model->accountsArea().syncingAccountIds().empty());
    // The held server answers as busy, yet a sync that reloads reports even the first such failure
    // in full.
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Work 同步失败："))) << bannerText().toStdString();
    QCoro::waitFor(running);
    // Ends the refusal, which otherwise lasts beyond the drain.
    MailViewModelProbe::storeWork(*model).resumeAccepting();
}

TEST_F(SyncOrchestration, ASyncThatOutlivesItsViewModelEndsQuietly) {
    HeldServer server;
    const MailAccount work = addAccount("Work", server.port());
    auto running = model->sync().syncAccount(work, false, true);
    ASSERT_TRUE(testing::waitUntil([&] { return server.contacted.load(); }));
    // Destroys the model while its sync is suspended on the held server; the release below then
    // resumes the sync without it.
    model.reset();
    server.release();
    // The task still has to come to its end, though nothing is left to show a banner or clear the
    // mark.
    QCoro::waitFor(running);
    // The engine's part was carried through: the error is in the store, which belongs to the
    // fixture and outlives the model.
    EXPECT_TRUE(stored(work).lastError);
}

} // namespace
} // namespace tessary
