// The data directory seen through the view model: moving it with and without the data, refusals,
// putting the previous directory back after a failure, compaction, backup into and restore from the
// chosen backup folder, the automatic-backup switch and the figures.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScopedEnvironment.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/StorageArea.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDesktop;
using testing::ScopedEnvironment;
using testing::waitUntil;

// Runs storage operations of a view model to their end and checks them from three sides: the
// banner, the saved configuration, and what a separately opened store finds on disk. A test seeds
// directories with seedDirectory, starts an operation on the model owned by Fixture, awaits it
// through finish, then reads back with accountsIn and configuredDirectory. A true result from
// finish means that the task ended, not that the operation succeeded; the banner tells that. The
// interface language is process-wide, so tests that change it set it back.
bool finish(QCoro::Task<> task) {
    // The flag is shared with the coroutine below, so a task that outlasts the wait still writes
    // to memory it co-owns and not to a stack frame that is gone.
    auto done = std::make_shared<bool>(false);
    // Task and flag come in as parameters, which live in the coroutine frame. Captures would die
    // with this temporary lambda at the end of the statement, while the coroutine may still be
    // suspended.
    [](QCoro::Task<> running, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(running);
        *flag = true;
    }(std::move(task), done);
    // A task that ends by an exception leaves the flag unset, so finish reports false for it too.
    return waitUntil([&] { return *done; });
}

// Without a banner this is an empty string, so a comparison with an expected text also fails when
// nothing was shown.
QString bannerText(const MailViewModel& model) {
    return model.presentation().bannerNotice() ? model.presentation().bannerNotice()->message : QString();
}
// False also when there is no banner at all; a test that needs a success message has to check the
// text as well.
bool bannerIsError(const MailViewModel& model) {
    return model.presentation().bannerNotice() && model.presentation().bannerNotice()->isError;
}

fs::path defaultDirectory() { return StorageLocationManager::defaultApplicationSupportDirectory(); }

// Reads the saved configuration and not the model, which shows that a switch was persisted. No
// value stands for the default directory.
std::optional<std::string> configuredDirectory() { return StorageLocationManager::loadConfig().customDataDirectory; }

// A data directory holding one account with its password, written as an earlier run would have.
MailAccount seedDirectory(const fs::path& directory, int n = 1) {
    MailAccount account = testing::makeAccount(n);
    // The file name has to match the one the view model opens in its data directory, or the seed
    // would go unnoticed.
    MailStore store(directory / "tessary.sqlite");
    store.upsertAccount(account);
    // The number ends up in the password: n = 1 stores "secret-1", which later checks look for
    // under the account's id.
    LocalEncryptedSecretStore(directory, false).savePassword("secret-" + std::to_string(n), account.id);
    return account;
}

// Opens its own store on the directory, so the answer comes from the files and not from anything
// the model holds in memory.
std::vector<MailAccount> accountsIn(const fs::path& directory) {
    MailStore store(directory / "tessary.sqlite");
    return store.fetchAccounts();
}

// The model is declared last and therefore destroyed first, while the scratch directory and the
// desktop it was given still exist.
struct Fixture {
    QTemporaryDir scratch;
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;

    Fixture() {
        // Comes before the model is built, because most expected banners are Chinese literals.
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    // Composes a path without creating anything, which lets a test check that a refused switch
    // left its target absent.
    fs::path path(const char* name) const { return fs::path(scratch.filePath(QString::fromUtf8(name)).toStdString()); }
    // A view model with an open store over an empty custom directory.
    void openEmptyStore() {
        // A failed assertion here returns from this helper alone; the calling test goes on.
        // Callers rely on the directory being named "live".
        ASSERT_TRUE(finish(model->switchStorageDirectory(path("live"), false)));
        // Looked up in place of a literal, because some tests change the language before they call
        // this. The banner stays up, and later steps compare against it to show that a silent
        // operation said nothing.
        ASSERT_EQ(bannerText(*model), L10n::shared().t(QStringLiteral("已切换至新保存目录（未迁移旧数据）")));
    }
};

TEST(StorageSwitch, WithMigrationTheTargetHoldsTheDataAndTheVault) {
    Fixture f;
    // The model has no store open yet, so seeding through a second store cannot disturb it.
    const MailAccount account = seedDirectory(defaultDirectory());
    const fs::path target = f.path("moved");
    // Mailbox, account filter and selected message are all moved off their starting values, so
    // that the resets checked at the end can be seen.
    ASSERT_TRUE(finish(f.model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::starred))));
    f.model->navigation().filterByAccount(account.id);
    // No message with this id was seeded; the selection is just an id, which is enough to see it
    // cleared later.
    ASSERT_TRUE(finish(f.model->list().selectMessage(std::string("m-1"))));
    ASSERT_EQ(f.model->reader().selectedMessageId(), std::optional<std::string>("m-1"));
    ASSERT_FALSE(f.model->storage().isUsingCustomStorage());

    ASSERT_TRUE(finish(f.model->switchStorageDirectory(target, true)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已迁移全部数据并切换保存目录"));
    EXPECT_FALSE(bannerIsError(*f.model));
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
    EXPECT_EQ(f.model->storage().activeStorageDirectory(), target);
    EXPECT_TRUE(f.model->storage().isUsingCustomStorage());
    EXPECT_EQ(configuredDirectory(), target.string());

    const std::vector<MailAccount> moved = accountsIn(target);
    // Stops the test here if the list is empty, since the next line indexes into it.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].id, account.id);
    // A new secret store over the target can decrypt the password, so whatever the vault needs to
    // be read has arrived with it.
    EXPECT_EQ(LocalEncryptedSecretStore(target, false).loadPassword(account.id), "secret-1");
    // The reader starts over on the unified inbox.
    EXPECT_EQ(f.model->navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_EQ(f.model->navigation().accountFilterId(), std::nullopt);
    EXPECT_EQ(f.model->reader().selectedMessageId(), std::nullopt);
}

TEST(StorageSwitch, WithoutMigrationTheTargetStartsEmptyAndTheOldFilesStay) {
    Fixture f;
    const MailAccount account = seedDirectory(defaultDirectory());
    const fs::path target = f.path("fresh");

    ASSERT_TRUE(finish(f.model->switchStorageDirectory(target, false)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已切换至新保存目录（未迁移旧数据）"));
    EXPECT_EQ(f.model->storage().activeStorageDirectory(), target);
    // Checked ahead of accountsIn, which opens a store in the target itself and so could create
    // the very file being looked for.
    EXPECT_TRUE(fs::exists(target / "tessary.sqlite"));
    EXPECT_TRUE(accountsIn(target).empty());
    // The switch leaves the old directory as it was: the account is still listed there and its
    // vault is still in place.
    EXPECT_EQ(accountsIn(defaultDirectory()).size(), 1u);
    EXPECT_TRUE(fs::exists(defaultDirectory() / "vault.enc"));
}

TEST(StorageSwitch, BackToTheDefaultFolderClearsTheCustomDirectory) {
    Fixture f;
    // Starts from a custom directory, so that there is an entry to clear.
    f.openEmptyStore();
    ASSERT_TRUE(finish(f.model->switchStorageDirectory(defaultDirectory(), false)));
    // The default directory is saved as the absence of an entry and not as its path.
    EXPECT_EQ(configuredDirectory(), std::nullopt);
    EXPECT_FALSE(f.model->storage().isUsingCustomStorage());
    EXPECT_FALSE(f.model->storage().isUsingICloudAsLiveDirectory());
}

TEST(StorageSwitch, TheBackupFolderAsDataDirectoryIsBothCustomAndTheBackupFolder) {
    Fixture f;
    f.model->storage().setBackupFolder(f.path("backup"));
    // Both flags hold together here: the directory is not the default one, and it equals the
    // chosen backup folder.
    ASSERT_TRUE(finish(f.model->switchStorageDirectory(f.path("backup"), false)));
    EXPECT_TRUE(f.model->storage().isUsingCustomStorage());
    EXPECT_TRUE(f.model->storage().isUsingICloudAsLiveDirectory());
    // The second flag compares the data directory with the current backup folder, so choosing
    // another folder flips it without a switch.
    f.model->storage().setBackupFolder(f.path("elsewhere"));
    EXPECT_FALSE(f.model->storage().isUsingICloudAsLiveDirectory());
}

TEST(StorageSwitch, ASecondOperationWhileOneRunsDoesNothing) {
    Fixture f;
    seedDirectory(defaultDirectory());
    // Started but not awaited. The coroutine runs up to its first suspension inside this call,
    // which is why the busy flag can be checked straight after it.
    auto first = f.model->switchStorageDirectory(f.path("first"), true);
    ASSERT_TRUE(f.model->storage().isBusyStorageOperation());
    // The refused calls still end normally, so finish returns true for them; that they did nothing
    // is shown by the checks below.
    ASSERT_TRUE(finish(f.model->switchStorageDirectory(f.path("second"), true)));
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    // Refusals made while busy are silent, and the first switch has not reported yet.
    EXPECT_FALSE(f.model->presentation().bannerNotice());
    ASSERT_TRUE(finish(std::move(first)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已迁移全部数据并切换保存目录"));
    EXPECT_EQ(configuredDirectory(), f.path("first").string());
    // The refused target was not even created.
    EXPECT_FALSE(fs::exists(f.path("second")));
}

TEST(StorageSwitch, RefusedWhileTheEnvironmentNamesTheDirectory) {
    struct Case {
        AppLanguage language;
        QString banner;
    };
    const Case cases[] = {
        {AppLanguage::zhHans, QStringLiteral("数据目录由环境变量 TESSARY_STORAGE_DIR 指定，无法在应用内切换")},
        {AppLanguage::en, QStringLiteral("The data folder is set by TESSARY_STORAGE_DIR and cannot be changed here")},
        {AppLanguage::ja,
         QStringLiteral("データフォルダーは TESSARY_STORAGE_DIR で指定されているため、ここでは変更できません")},
    };
    // Declared before the variable that names it, so the directory outlives the override.
    QTemporaryDir pinned;
    // Set ahead of the loop, so that it is in force when each fixture builds its model.
    const ScopedEnvironment pinnedDirectory("TESSARY_STORAGE_DIR", pinned.path().toStdString());
    for (const Case& c : cases) {
        Fixture f;
        // Has to follow the fixture, whose constructor sets Chinese; the other way round all three
        // cases would run in Chinese.
        L10n::shared().setPreference(c.language);
        ASSERT_TRUE(finish(f.model->switchStorageDirectory(f.path("elsewhere"), true)));
        EXPECT_EQ(bannerText(*f.model), c.banner);
        EXPECT_TRUE(bannerIsError(*f.model));
        EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
        // The refusal comes before any effect: nothing is saved and the target is not created.
        EXPECT_EQ(configuredDirectory(), std::nullopt);
        EXPECT_FALSE(fs::exists(f.path("elsewhere")));
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST(StorageSwitch, AFailedMigrationKeepsTheStoreInUse) {
    Fixture f;
    f.openEmptyStore();
    // Asks for a migration of "live" into itself, which fails before the open store has been given
    // up.
    ASSERT_TRUE(finish(f.model->switchStorageDirectory(f.path("live"), true)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("切换目录失败：选择的目录与当前数据目录相同"));
    EXPECT_TRUE(bannerIsError(*f.model));
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
    // Compaction does nothing without an open store, so a new banner without an error shows that
    // the store is still in use.
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    EXPECT_FALSE(bannerIsError(*f.model));
    EXPECT_TRUE(bannerText(*f.model).startsWith(QStringLiteral("数据库已"))) << bannerText(*f.model).toStdString();
}

TEST(StorageSwitch, ATargetThatCannotBeOpenedPutsThePreviousDirectoryBack) {
    struct Case {
        AppLanguage language;
        QString prefix;
        QString suffix;
    };
    // The text between prefix and suffix is the underlying error, which is left out of the
    // comparison.
    const Case cases[] = {
        {AppLanguage::zhHans, QStringLiteral("切换目录失败："), QStringLiteral("；已恢复原来的数据目录")},
        {AppLanguage::en, QStringLiteral("Could not switch the data folder: "), QStringLiteral("; The previous data folder was restored")},
        {AppLanguage::ja, QStringLiteral("データフォルダーを切り替えられませんでした："), QStringLiteral("。元のデータフォルダーに戻しました")},
    };
    for (const Case& c : cases) {
        Fixture f;
        L10n::shared().setPreference(c.language);
        // The language is already the one of the case, which is why the helper looks its expected
        // banner up.
        f.openEmptyStore();
        const fs::path live = f.path("live");
        const MailAccount account = seedDirectory(live);
        const fs::path broken = f.path("broken");
        fs::create_directories(broken);
        // 8192 bytes of "x" lack the header of an SQLite database, so the file exists but cannot
        // be opened as one. The temporary stream closes at the end of the statement, which puts
        // the bytes on disk before the switch.
        std::ofstream(broken / "tessary.sqlite") << std::string(8192, 'x');

        // Without migration nothing is copied, so the failure comes from opening the target.
        ASSERT_TRUE(finish(f.model->switchStorageDirectory(broken, false)));
        EXPECT_TRUE(bannerIsError(*f.model));
        EXPECT_TRUE(bannerText(*f.model).startsWith(c.prefix)) << bannerText(*f.model).toStdString();
        EXPECT_TRUE(bannerText(*f.model).endsWith(c.suffix)) << bannerText(*f.model).toStdString();
        EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
        // The configuration names the previous directory again and its store is open and usable.
        EXPECT_EQ(configuredDirectory(), live.string());
        EXPECT_EQ(f.model->storage().activeStorageDirectory(), live);
        ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
        EXPECT_FALSE(bannerIsError(*f.model)) << bannerText(*f.model).toStdString();
        // A later switch still copies the previous directory's data and vault.
        ASSERT_TRUE(finish(f.model->switchStorageDirectory(f.path("after"), true)));
        ASSERT_EQ(accountsIn(f.path("after")).size(), 1u);
        EXPECT_EQ(LocalEncryptedSecretStore(f.path("after"), false).loadPassword(account.id), "secret-1");
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST(StorageCompaction, WordingFollowsTheReclaimedSpace) {
    Fixture f;
    f.openEmptyStore();
    // The first pass folds the new database's write-ahead log in; the second has nothing left.
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    // Only the text around the size is compared, because the size itself depends on the database
    // file.
    EXPECT_TRUE(bannerText(*f.model).startsWith(QStringLiteral("数据库已完成 WAL 合并与优化（当前 "))) << bannerText(*f.model).toStdString();
    EXPECT_TRUE(bannerText(*f.model).endsWith(QStringLiteral(" KB）"))) << bannerText(*f.model).toStdString();

    {
        // A megabyte of mail written and removed again leaves free pages behind.
        MailStore writer(f.path("live") / "tessary.sqlite");
        const MailAccount account = testing::makeAccount(1);
        // Account, folder and messages go in this order because each is built from the one before
        // and refers to it.
        writer.upsertAccount(account);
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        writer.upsertFolders({inbox});
        std::vector<MailMessage> messages;
        // 200 bodies of 5000 bytes make 1,000,000 bytes, enough for the reclaimed space to show up
        // in the wording.
        for (std::uint32_t uid = 1; uid <= 200; ++uid) {
            MailMessage message = testing::makeMessage(inbox, uid, "subject " + std::to_string(uid));
            // The letter changes with the uid: 1 gives "b", 25 gives "z" and 26 gives "a" again.
            message.textBody = std::string(5000, static_cast<char>('a' + uid % 26));
            message.isBodyLoaded = true;
            messages.push_back(message);
        }
        writer.upsertMessages(messages);
        // The writer goes out of scope right after this, so its connection is closed before the
        // compaction runs.
        writer.deleteAccount(account.id);
    }
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    EXPECT_TRUE(bannerText(*f.model).startsWith(QStringLiteral("Database compacted, reclaimed "))) << bannerText(*f.model).toStdString();
    EXPECT_FALSE(bannerIsError(*f.model));
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST(StorageCompaction, BackupAndCompactionNeedAStore) {
    Fixture f;
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    // No backup folder is chosen either, and this call is not silent. That no banner asks for a
    // folder shows that the missing store is noticed first.
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(false)));
    EXPECT_FALSE(f.model->presentation().bannerNotice());
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
}

TEST(StorageBackupFolder, WithoutAChosenFolderBackupAndRestoreSaySoAndTouchNothing) {
    Fixture f;
    f.openEmptyStore();

    // True makes the backup silent: the missing folder goes unreported and the banner of the
    // earlier switch stays.
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(true)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已切换至新保存目录（未迁移旧数据）"));
    EXPECT_EQ(f.model->storage().iCloudBackupSummary(), std::nullopt);

    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(false)));
    EXPECT_TRUE(bannerIsError(*f.model));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("请先选择备份文件夹"));
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    EXPECT_TRUE(bannerIsError(*f.model));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("请先选择备份文件夹"));
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
    // The same refusals in English.
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(false)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("Choose a backup folder first"));
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("Choose a backup folder first"));
    L10n::shared().setPreference(AppLanguage::zhHans);
    // A successful compaction shows that the refusals left the store open.
    ASSERT_TRUE(finish(f.model->storage().compactLocalDatabase()));
    EXPECT_FALSE(bannerIsError(*f.model)) << bannerText(*f.model).toStdString();

    // A folder without a backup: the restore closes the store first; the failure opens the same
    // directory again.
    f.model->storage().setBackupFolder(f.path("empty backup"));
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    EXPECT_TRUE(bannerIsError(*f.model));
    EXPECT_EQ(bannerText(*f.model),
              QStringLiteral("从备份文件夹恢复失败：备份文件夹中尚未找到 Tessary 备份数据；已恢复原来的数据目录"));
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    EXPECT_TRUE(bannerText(*f.model).startsWith(QStringLiteral("Restore from the backup folder failed: ")))
        << bannerText(*f.model).toStdString();
    EXPECT_TRUE(bannerText(*f.model).endsWith(QStringLiteral("; The previous data folder was restored")))
        << bannerText(*f.model).toStdString();
    L10n::shared().setPreference(AppLanguage::zhHans);

    // A folder that cannot be written.
    std::ofstream(f.path("a file").string()) << "not a folder";
    // An ordinary file stands where the folder should be, so nothing can be created below it.
    f.model->storage().setBackupFolder(f.path("a file"));
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(false)));
    EXPECT_TRUE(bannerIsError(*f.model));
    EXPECT_TRUE(bannerText(*f.model).startsWith(QStringLiteral("备份失败："))) << bannerText(*f.model).toStdString();
}

// The chosen folder: backup and restore run their full course there, as the cloud drive's do.
TEST(StorageBackupFolder, BackupAndRestoreThroughTheChosenFolder) {
    Fixture f;
    f.openEmptyStore();
    const fs::path live = f.path("live");
    const MailAccount kept = seedDirectory(live, 1);
    f.model->storage().setBackupFolder(f.path("backup"));

    // The silent backup does write: the old banner stays, but the summary and the manifest appear.
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(true)));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已切换至新保存目录（未迁移旧数据）"));
    ASSERT_TRUE(f.model->storage().iCloudBackupSummary());
    EXPECT_EQ(f.model->storage().iCloudBackupSummary()->accountCount, 1);
    EXPECT_TRUE(fs::exists(f.path("backup") / "iCloudSync" / "manifest.json"));

    // A second account makes this backup differ from the silent one, so the count in the banner
    // has to come from a new run.
    seedDirectory(live, 2);
    ASSERT_TRUE(finish(f.model->storage().backupNowToICloud(false)));
    EXPECT_FALSE(bannerIsError(*f.model));
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已备份 2 个邮箱账号、0 封邮件与模板至备份文件夹"));
    // Copied by value, to be compared with the summary after the restore.
    const ICloudBackupSummary backedUp = *f.model->storage().iCloudBackupSummary();

    // Whatever came after the backup is replaced by it; the reader starts over.
    MailStore(live / "tessary.sqlite").upsertAccount(testing::makeAccount(3));
    ASSERT_TRUE(finish(f.model->list().selectMessage(std::string("m-1"))));
    ASSERT_EQ(f.model->reader().selectedMessageId(), std::optional<std::string>("m-1"));
    ASSERT_TRUE(finish(f.model->restoreNowFromICloud()));
    EXPECT_FALSE(bannerIsError(*f.model)) << bannerText(*f.model).toStdString();
    EXPECT_EQ(bannerText(*f.model), QStringLiteral("已从备份文件夹恢复 2 个邮箱账号与 0 封邮件"));
    // Accounts 1 and 2 come from the backup; account 3 was added after it and is gone.
    EXPECT_EQ(accountsIn(live).size(), 2u);
    EXPECT_EQ(LocalEncryptedSecretStore(live, false).loadPassword(kept.id), "secret-1");
    EXPECT_EQ(f.model->reader().selectedMessageId(), std::nullopt);
    // Restoring reads the backup without rewriting it, so its summary is unchanged.
    EXPECT_EQ(f.model->storage().iCloudBackupSummary(), backedUp);
    EXPECT_FALSE(f.model->storage().isBusyStorageOperation());

    // The figures read the chosen folder's manifest; another folder has none.
    f.model->storage().setBackupFolder(f.path("other"));
    // The summary follows the folder at once, without a refresh.
    EXPECT_EQ(f.model->storage().iCloudBackupSummary(), std::nullopt);
    f.model->storage().setBackupFolder(f.path("backup"));
    f.model->storage().refreshStorageStats();
    // The manifest keeps whole seconds.
    ASSERT_TRUE(waitUntil([&] {
        return f.model->storage().iCloudBackupSummary() ==
               StorageLocationManager::inspectICloudBackup(f.path("backup"));
    }));
    EXPECT_EQ(f.model->storage().iCloudBackupSummary()->accountCount, 2);
}

TEST(StorageSettings, EveryAutoBackupAssignmentRewritesTheConfiguration) {
    Fixture f;
    f.openEmptyStore();
    // Loads the file anew on each call, so that the waits below see a write as soon as it lands.
    const auto flagInFile = [] { return StorageLocationManager::loadConfig().autoBackupToICloud; };

    f.model->storage().setAutoBackupToICloud(true);
    // The setter returns before the file is known to be written, hence the wait.
    ASSERT_TRUE(waitUntil(flagInFile));
    // The rest of the file is kept.
    EXPECT_EQ(configuredDirectory(), f.path("live").string());

    // The file is turned back to false behind the model, which still holds true. Assigning true
    // again is no change for the model, so a setter that skipped equal values would leave false in
    // the file.
    TessaryStorageConfig edited = StorageLocationManager::loadConfig();
    edited.autoBackupToICloud = false;
    StorageLocationManager::saveConfig(edited);
    f.model->storage().setAutoBackupToICloud(true);
    EXPECT_TRUE(waitUntil(flagInFile));

    f.model->storage().setAutoBackupToICloud(false);
    f.model->storage().setAutoBackupToICloud(true);
    f.model->storage().setAutoBackupToICloud(false);
    // The first of the three assignments can already satisfy this wait, so it does not prove that
    // the last one won.
    EXPECT_TRUE(waitUntil([&] { return !flagInFile(); }));
    // Leaves time for a late write of the middle value, true, which would then show up in the
    // file.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(flagInFile());
    EXPECT_FALSE(f.model->storage().autoBackupToICloud());
    // A new view model starts from the saved value.
    EXPECT_EQ(MailViewModel(f.desktop.services()).storage().autoBackupToICloud(), false);
}

TEST(StorageSettings, FiguresDescribeTheDataDirectory) {
    Fixture f;
    // Before a store is open the usage is zero, so a positive figure later must come from the
    // refresh.
    ASSERT_EQ(f.model->storage().storageUsageBytes(), 0);
    f.openEmptyStore();
    f.model->storage().refreshStorageStats();
    ASSERT_TRUE(waitUntil([&] { return f.model->storage().storageUsageBytes() > 0; }));
    EXPECT_EQ(f.model->storage().activeStorageDirectory(), f.path("live"));
    EXPECT_EQ(f.model->storage().iCloudBackupSummary(), std::nullopt);
}

} // namespace
} // namespace tessary
