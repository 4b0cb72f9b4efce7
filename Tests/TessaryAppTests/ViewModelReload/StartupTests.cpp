// Start-up: the lock at launch, one store however often it is asked, a workspace given open, the
// failure that leaves the view model without a store, and what starts after the first load.
#include "Storage/InMemorySecretStore.h"
#include "StoredWorkspace.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace tessary {
namespace {

using testing::waitUntil;

// Starts MailViewModel with bootstrap() over a seeded data folder, over a store passed in already
// open, and over a database path that cannot be opened, then checks what the desktop services
// recorded. Bootstrap finishes asynchronously, so the tests spin with waitUntil until
// hasBootstrapped() turns true, or until a later desktop call when that flag is no use. QSettings
// values and the state of the database path must be in place before bootstrap() runs, because
// start-up acts on them. The lock is the exception to the waiting: it is checked as soon as the
// call returns.
class Startup : public testing::StoredWorkspace {};

// The second call arrives while the first is still running and the third after it has finished, so
// both ways of asking again are covered.
TEST_F(Startup, OverlappingCallsOpenTheStoreOnceAndFinishAfterTheFirstLoad) {
    seed->upsertAccount(testing::makeAccount(1));
    MailViewModel& model = makeModel();
    // Takes its value at the first signal sent with hasBootstrapped() true and keeps it. Had the
    // flag been raised before the accounts were loaded, it would hold 0 instead of 1.
    std::optional<size_t> accountsWhenBootstrapped;
    QObject::connect(&model.accountsArea(), &AccountsArea::syncStateChanged, &model, [&] {
        if (model.accountsArea().hasBootstrapped() && !accountsWhenBootstrapped)
            accountsWhenBootstrapped = model.accountsArea().accounts().size();
    });
    model.bootstrap();
    model.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    model.bootstrap();
    // A surplus reload or permission request would come late, so the counts are read only after
    // time for one has passed.
    testing::spinFor(std::chrono::milliseconds(300));

    EXPECT_EQ(accountsWhenBootstrapped, 1u);
    // One reload, one permission request: the later calls returned at once.
    EXPECT_EQ(desktop.notifications->badges.size(), 1u);
    EXPECT_EQ(desktop.notifications->authorizationRequests, 1);
    EXPECT_TRUE(desktop.notifications->clickHandler);
    EXPECT_FALSE(model.presentation().bannerNotice());
}

// A workspace given open: start-up loads from its store and opens nothing of the data folder's.
TEST_F(Startup, AWorkspaceGivenOpenIsTheOneLoaded) {
    seed->upsertAccount(testing::makeAccount(1));
    // The data folder holds account 1 and the given store account 2, so the id of the single
    // loaded account tells which store was read.
    const MailAccount given = testing::makeAccount(2);
    auto store = std::make_shared<MailStore>(MailStore::InMemory{});
    store->upsertAccount(given);
    model = std::make_unique<MailViewModel>(
        MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), desktop.services());
    model->bootstrap();
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().hasBootstrapped(); }));

    ASSERT_EQ(model->accountsArea().accounts().size(), 1u);
    EXPECT_EQ(model->accountsArea().accounts()[0].id, given.id);
    // The rest of start-up follows as over the data folder: one reload, the permission, the clicks.
    EXPECT_EQ(desktop.notifications->badges.size(), 1u);
    EXPECT_EQ(desktop.notifications->authorizationRequests, 1);
    EXPECT_TRUE(desktop.notifications->clickHandler);
    EXPECT_FALSE(model->presentation().bannerNotice());
}

// Every desktop call of start-up in one log, with whether start-up had finished at that moment.
struct OrderedDesktop {
    struct Notifications final : DesktopNotificationService {
        // A plain pointer back to the log, not an owner: the OrderedDesktop has to outlive the
        // services it hands out. The test declares it before the view model for that reason.
        OrderedDesktop* log;
        explicit Notifications(OrderedDesktop* owner) : log(owner) {}
        void requestAuthorizationIfNeeded() override { log->note("authorization"); }
        void installClickHandler(std::function<void(const QString&)>) override { log->note("click handler"); }
        void updateDockBadge(std::int64_t, bool) override { log->note("badge"); }
    };
    struct Wake final : WakeObserver {
        OrderedDesktop* log;
        explicit Wake(OrderedDesktop* owner) : log(owner) {}
        std::shared_ptr<void> observeWake(std::function<void()>) override {
            log->note("wake observer");
            // The token is non-null like that of a real registration, but the callback is dropped,
            // so no wake is ever reported here.
            return std::make_shared<int>(0);
        }
    };
    void note(const char* what) {
        // The null check matters while the view model is being constructed: a call made then is
        // logged as before the end of start-up.
        entries.emplace_back(what, model && model->accountsArea().hasBootstrapped());
    }
    DesktopServices services() {
        DesktopServices services;
        services.notifications = std::make_shared<Notifications>(this);
        services.wake = std::make_shared<Wake>(this);
        return services;
    }
    // Can only be set after construction, since the view model's constructor already takes
    // services() from this object.
    MailViewModel* model = nullptr;
    std::vector<std::pair<std::string, bool>> entries;
};

TEST_F(Startup, LoadsFirstThenAsksPermissionAndWiresClicks) {
    seed->upsertAccount(testing::makeAccount(1));
    OrderedDesktop ordered;
    MailViewModel model(ordered.services());
    ordered.model = &model;
    model.bootstrap();
    // The last of the four calls comes after hasBootstrapped() turns true, so waiting for that
    // flag would read the log too early.
    ASSERT_TRUE(waitUntil([&] { return ordered.entries.size() == 4; }));
    // The badge belongs to the first reload and carries false; the three true entries show that
    // permission, clicks and wake wait until loading is over.
    const std::vector<std::pair<std::string, bool>> expected{
        {"badge", false}, {"authorization", true}, {"click handler", true}, {"wake observer", true}};
    EXPECT_EQ(ordered.entries, expected);
}

// The data folder's database is a directory: SQLite cannot open it.
class UnopenableStore : public testing::StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        ASSERT_TRUE(folder.isValid());
        ::setenv("TESSARY_STORAGE_DIR", folder.path().toLocal8Bit().constData(), 1);
        // Asked only after the variable is set, so that the path lies in the temporary folder and
        // not in the user's data.
        database = StorageLocationManager::activeDatabaseURL();
        // Creates the last path component as a directory too, so the database's own name is taken
        // by something that is not a file.
        std::filesystem::create_directories(database);
        // A direct attempt fetches the store's own error text. The banner is compared with it
        // later, so no wording is fixed here.
        try {
            MailStore probe(database);
        } catch (const std::exception& error) {
            expected = QString::fromUtf8(error.what());
        }
        // An empty text means the probe opened, and then the tests built on this fixture would not
        // be testing a failure.
        ASSERT_FALSE(expected.isEmpty());
    }
    // The variable belongs to the whole process and would redirect the storage of tests that run
    // later.
    void TearDown() override {
        ::unsetenv("TESSARY_STORAGE_DIR");
        StoredWorkspace::TearDown();
    }
    QTemporaryDir folder;
    std::filesystem::path database;
    QString expected;
};

TEST_F(UnopenableStore, OneErrorBannerNothingStartsAndALaterCallTriesAgain) {
    MailViewModel& model = makeModel();
    // Each change is recorded, a cleared banner as an empty entry, so a size of 1 means one banner
    // was raised and neither replaced nor cleared.
    std::vector<std::optional<BannerNotice>> banners;
    QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model,
                     [&] { banners.push_back(model.presentation().bannerNotice()); });
    model.bootstrap();
    // The flag turns true after a failed start as well: it says that the attempt is over, not that
    // a store exists.
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    testing::spinFor(std::chrono::milliseconds(300));

    ASSERT_EQ(banners.size(), 1u);
    ASSERT_TRUE(banners[0]);
    EXPECT_EQ(banners[0]->message, expected);
    EXPECT_TRUE(banners[0]->isError);
    EXPECT_TRUE(desktop.notifications->badges.empty());
    EXPECT_EQ(desktop.notifications->authorizationRequests, 0);
    EXPECT_FALSE(desktop.notifications->clickHandler);
    EXPECT_EQ(desktop.wake->registrations, 0);

    // Nothing retries by itself; the next call starts over.
    std::filesystem::remove_all(database);
    // The flag is still true from the failed attempt, so this second start is awaited by its click
    // handler, which the failure left unset.
    model.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return bool(desktop.notifications->clickHandler); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(database));
    EXPECT_EQ(desktop.notifications->badges.size(), 1u);
    // The successful start did not touch the banner: the old error was neither cleared nor
    // followed by another.
    EXPECT_EQ(banners.size(), 1u);
}

// The first three flags and lockedAtExit set the scene; locked is the outcome expected from them.
struct LockCase {
    const char* name;
    bool appLockEnabled;
    bool lockOnLaunch;
    bool storeOpens;
    bool locked;
    // The lock was in force when the program last ended (locked and never unlocked).
    bool lockedAtExit = false;
};

// Builds on the failing fixture, so a case has an unopenable store unless it removes the directory
// first.
class LockAtLaunch : public UnopenableStore, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockAtLaunch, LocksBeforeTheStoreIsOpenedWhenBothPreferencesAreOn) {
    const LockCase& c = GetParam();
    QSettings().setValue(QStringLiteral("tessary.appLockEnabled"), c.appLockEnabled);
    QSettings().setValue(QStringLiteral("tessary.lockOnLaunch"), c.lockOnLaunch);
    if (c.lockedAtExit) {
        // The last run locked and ended without an unlock.
        testing::RecordingDesktop earlier;
        // Goes out of scope still locked, so the view model under test finds whatever lockNow()
        // left in the settings.
        MailViewModel lastRun(earlier.services());
        lastRun.lock().lockNow();
    } else {
        // A mark left by an earlier case would lock this one too, whatever its two preferences
        // say.
        QSettings().remove(QStringLiteral("tessary.privacyLockInForce"));
    }
    if (c.storeOpens) std::filesystem::remove_all(database);
    MailViewModel& model = makeModel();
    // Construction alone does not lock, so the lock seen below comes from bootstrap().
    ASSERT_FALSE(model.lock().isLocked());

    model.bootstrap();
    // Synchronously, before the store is opened on the pool.
    EXPECT_EQ(model.lock().isLocked(), c.locked);
    EXPECT_FALSE(model.accountsArea().hasBootstrapped());
    // The readers are told once when start-up locks and not at all otherwise; an unlocked start
    // sends no false.
    EXPECT_EQ(desktop.readers->privacyLockCalls, c.locked ? std::vector<bool>{true} : std::vector<bool>{});
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    EXPECT_EQ(model.lock().isLocked(), c.locked);
    EXPECT_EQ(desktop.notifications->badges.size(), c.storeOpens ? 1u : 0u);
}

// Without a lock at exit, the result is appLockEnabled and lockOnLaunch together: true with false
// gives false. With a lock at exit it is true even when both are off. A store that fails to open
// changes neither answer.
INSTANTIATE_TEST_SUITE_P(
    Startup, LockAtLaunch,
    ::testing::Values(LockCase{"BothOn", true, true, true, true},
                      LockCase{"BothOnStoreFails", true, true, false, true},
                      LockCase{"LockWithoutLaunchLock", true, false, true, false},
                      LockCase{"LaunchLockWithoutLock", false, true, true, false},
                      LockCase{"LockedAtExitWithoutLaunchLock", true, false, true, true, true},
                      LockCase{"LockedAtExitWithNeitherPreference", false, false, true, true, true},
                      LockCase{"LockedAtExitStoreFails", false, false, false, true, true}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

struct PermissionCase {
    const char* name;
    bool notificationsOn;
    int requests;
};

class NotificationPermission : public testing::StoredWorkspace,
                               public ::testing::WithParamInterface<PermissionCase> {};

// The preference is written before started() runs, because the permission is asked for during
// start-up and not when the setting changes.
TEST_P(NotificationPermission, IsAskedOnlyWithNewMailNotificationsOn) {
    QSettings().setValue(QStringLiteral("tessary.enableNotifications"), GetParam().notificationsOn);
    started();
    EXPECT_EQ(desktop.notifications->authorizationRequests, GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(Startup, NotificationPermission,
                         ::testing::Values(PermissionCase{"On", true, 1}, PermissionCase{"Off", false, 0}),
                         [](const ::testing::TestParamInfo<PermissionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Startup, AClickedNotificationOpensItsMessage) {
    const MailAccount account = testing::makeAccount(1);
    seed->upsertAccount(account);
    const MailFolder archive = testing::makeFolder(account, "Archive", FolderRole::archive);
    seed->upsertFolders({archive});
    MailMessage message = testing::makeMessage(archive, 4, "Quarterly report");
    // Stored with its body marked as loaded, so the text is already at hand when the message is
    // opened.
    message.textBody = "Numbers";
    message.isBodyLoaded = true;
    seed->upsertMessage(message);

    MailViewModel& model = started();
    ASSERT_TRUE(desktop.notifications->clickHandler);
    // Plays the desktop's part: a click hands back the message's id as a string. The selection
    // follows asynchronously, hence the wait.
    desktop.notifications->clickHandler(QString::fromStdString(message.id));
    ASSERT_TRUE(waitUntil([&] { return model.reader().selectedMessageId() == message.id; }));
    EXPECT_GE(desktop.activations, 1);
}

} // namespace
} // namespace tessary
