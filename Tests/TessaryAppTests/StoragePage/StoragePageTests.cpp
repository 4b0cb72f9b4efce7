// The storage page over the real view model: the folder already in use, the migration prompt's
// choices, the backup card over a folder the person chooses (backup and restore through it), the
// reveal through a file manager of the test's own on a private bus, and the page's screenshots
// light and dark.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScreenshotChecks.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/Workspace/StorageAndICloudView.h"

#include <QApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// Works the storage page by clicking its buttons, then checks the outcome in the widgets, in the
// storage area of the view model, and in the files and settings on disk. The fixture starts each
// test from empty settings and folders; open() puts a new page into a host window and stores it in
// page. The lookups child(), promptButton() and choose() read that pointer, so open() has to come
// before them. A folder choice is answered by the recording desktop from folderChoice, and the
// page replies with a banner or a migration prompt. Switches, backups and restores finish later,
// so the tests wait for a visible result before they read it.
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager that records what it was asked to show.
class RecordingFileManager : public QDBusVirtualObject {
public:
    // One entry per ShowItems call in order of arrival, holding the URIs of that call. The reveal
    // test waits on the size to learn that a call has come in.
    std::vector<QStringList> shown;

    QString introspect(const QString&) const override { return {}; }
    // Anything but ShowItems is answered with an UnknownMethod error and leaves shown untouched,
    // so a page that called another method would fail the waits of the test instead of passing
    // unnoticed. The returned value tells Qt whether the message has been dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("ShowItems"))
            return connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        // value(0) yields an empty variant when the call has no arguments, so such a call is
        // recorded as an empty list and nothing is read out of range. Later arguments are not
        // kept.
        shown.push_back(message.arguments().value(0).toStringList());
        return connection.send(message.createReply());
    }
};

// Gives a folder the two things a migration or a restore has to carry: an account row in
// tessary.sqlite and the password "secret-1", filed under the account's id in the secret store of
// the same folder. The returned account supplies the id needed to look the password up again after
// the data has moved.
MailAccount seedDirectory(const fs::path& directory) {
    MailAccount account = testing::makeAccount(1);
    MailStore store(directory / "tessary.sqlite");
    store.upsertAccount(account);
    LocalEncryptedSecretStore(directory, false).savePassword("secret-1", account.id);
    return account;
}

// Opens a store of its own for the length of the call, so the answer comes from the database file
// in that folder and not from what the view model holds in memory.
std::vector<MailAccount> accountsIn(const fs::path& directory) { return MailStore(directory / "tessary.sqlite").fetchAccounts(); }

// Removes a folder even while a closing store takes its own files away beneath the walk.
void removeTree(const fs::path& folder) {
    // Twenty tries with a pause of 50 ms after each failed one give a closing store about a second
    // to finish with its files.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code error;
        // The overload with an error_code reports a failure instead of throwing, which is what
        // allows another try. A folder that does not exist is no error, so it ends the loop at
        // once.
        fs::remove_all(folder, error);
        if (!error) return;
        QThread::msleep(50);
    }
    // The last try uses the throwing overload, so a folder that still cannot be removed fails the
    // test and is not silently left for the next one.
    fs::remove_all(folder);
}

class StoragePageTest : public ::testing::Test {
protected:
    // Settings and folders are cleared before the view model is built, because a new storage area
    // takes its backup folder from the settings and would otherwise start with the choice of an
    // earlier test.
    void SetUp() override {
        QSettings().clear();
        // The lookups compare captions character for character and most of them are Chinese, so
        // the language is pinned. Tests that change it set it back at their end.
        L10n::shared().setPreference(AppLanguage::zhHans);
        fs::remove_all(iCloudRoot());
        fs::remove_all(StorageLocationManager::defaultApplicationSupportDirectory());
        fs::remove_all(scratch());
        fs::create_directories(scratch());
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    // The order is part of the cleanup: the window goes first because its page was built on
    // references to the model, then the model, then the background work is waited for, and the
    // folders follow last.
    void TearDown() override {
        host.reset();
        model.reset();
        // Cancelled work of the page may still hold the store open until it resumes on the event
        // loop; the store's last close removes its write-ahead log, so the folders go only then.
        viewModelWorkerPool().waitForDone(10'000);
        // An object handed to deleteLater() goes away when its DeferredDelete event is delivered.
        // The null receiver sends those events for all objects, and doing it inside the condition
        // repeats it at every check until the pool is idle.
        waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return viewModelWorkerPool().activeThreadCount() == 0;
        });
        testing::spinFor(std::chrono::milliseconds(100));
        for (const fs::path& folder :
             {iCloudRoot(), scratch(), StorageLocationManager::defaultApplicationSupportDirectory()})
            removeTree(folder);
        // The palette belongs to the application and not to the window, so the dark one of the
        // screenshot test would stay on for later tests in the same process.
        qApp->setPalette(ColorSchemeController::lightPalette());
        QSettings().clear();
    }

    static fs::path iCloudRoot() { return StorageLocationManager::iCloudDriveRootDirectory(); }
    // Lies below the home folder, so the page shortens it: scratch() / "elsewhere" is shown as
    // ~/storage-page/elsewhere, which the tests compare with.
    static fs::path scratch() { return fs::path(QDir::homePath().toStdString()) / "storage-page"; }

    // A second call replaces the host and so deletes the earlier page with it; references from the
    // first call must not be used afterwards. With showPageHeader false the page takes the form
    // used in the settings tab.
    StorageAndICloudView& open(bool showPageHeader = true) {
        host = std::make_unique<QWidget>();
        host->resize(1000, 760);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new StorageAndICloudView(*model, model->storage(), {}, showPageHeader, host.get());
        layout->addWidget(page);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *page;
    }
    // Returns the first descendant of type T whose text is exactly the given UTF-8 text, or null.
    // Hidden widgets are found too, so a test that cares whether the person sees the widget has to
    // check isVisible() as well.
    template <typename T> T* child(const char* text) const {
        for (T* candidate : page->findChildren<T*>())
            if (candidate->text() == QString::fromUtf8(text)) return candidate;
        return nullptr;
    }
    // No banner reads as an empty string, so a comparison with QString() checks that nothing is
    // being announced.
    QString bannerText() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }
    // Null means either that no prompt is up or that the prompt has no button with this caption;
    // an ASSERT_NE on the result covers both.
    QPushButton* promptButton(const char* text) const {
        if (!page->migrationPrompt()) return nullptr;
        for (QAbstractButton* button : page->migrationPrompt()->buttons())
            if (button->text() == QString::fromUtf8(text)) return static_cast<QPushButton*>(button);
        return nullptr;
    }
    // The answer is set before the click because the chooser is asked during it. The folder need
    // not exist. The caption is the Chinese one, so tests running in English click their button
    // themselves. An ASSERT in here ends this helper, not the test that called it.
    void choose(const fs::path& folder) {
        desktop.folderChoice = QString::fromStdString(folder.string());
        ShapeButton* button = child<ShapeButton>("选择目录…");
        ASSERT_NE(button, nullptr);
        button->click();
    }
    // Also true before an operation has started, so the waits combine it with a result such as the
    // new active folder, a backup summary or a banner.
    bool settled() const { return !model->storage().isBusyStorageOperation(); }

    // Declared before the model, which receives its services, and therefore destroyed after it.
    testing::RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QWidget> host;
    // Borrowed from host, which owns the page as its parent; valid only while that window lives.
    StorageAndICloudView* page = nullptr;
};

// The folder in use has to be recognised in four spellings. With /home/u/data active they are
// /home/u/data, /home/u/data/, /home/u/data/./ and /home/u/data/../data, so a plain comparison of
// strings would accept just the first.
TEST_F(StoragePageTest, PickingTheFolderInUseGivesTheSameFolderBannerAndNoPrompt) {
    StorageAndICloudView& view = open();
    const QString active = QString::fromStdString(model->storage().activeStorageDirectory().string());
    // An empty path would turn the forms into "/" and the like, and the loop would then test a
    // different folder.
    ASSERT_FALSE(active.isEmpty());
    const QString sameForms[] = {active, active + QStringLiteral("/"), active + QStringLiteral("/./"),
                                 active + QStringLiteral("/../") + QDir(active).dirName()};
    for (const QString& form : sameForms) {
        SCOPED_TRACE(form.toStdString());
        // The four rounds expect the same text, so the banner of the round before has to be gone
        // or it could pass for this one.
        model->presentation().dismissBanner();
        // A path object keeps its text as given, dots and trailing slash included, so the spelling
        // reaches the page without being tidied on the way.
        choose(fs::path(form.toStdString()));
        EXPECT_EQ(bannerText(), QStringLiteral("所选目录与当前保存目录相同"));
        EXPECT_FALSE(model->presentation().bannerNotice()->isError);
        EXPECT_EQ(view.migrationPrompt(), nullptr);
    }
    // The chooser opens at the folder in use.
    ASSERT_FALSE(desktop.folderChooserStarts.empty());
    EXPECT_EQ(desktop.folderChooserStarts.back(), active);

    // Another folder is offered in the prompt, named with the home folder as "~".
    model->presentation().dismissBanner();
    // This folder has not been created; the prompt is expected for it all the same.
    choose(scratch() / "elsewhere");
    ASSERT_NE(view.migrationPrompt(), nullptr);
    EXPECT_TRUE(view.migrationPrompt()->informativeText().startsWith(QStringLiteral("新目录：~/storage-page/elsewhere\n\n")));
    EXPECT_EQ(view.pendingTargetDirectory(), scratch() / "elsewhere");
    EXPECT_EQ(bannerText(), QString());
    // Answering the prompt leaves no question open when TearDown deletes the window.
    promptButton("取消")->click();
}

// The cases share one view model and each starts from the folder the previous one left:
// "cancelled" stays at the default, "moved" carries the seeded account along, "fresh" leaves it
// behind. The order matters. With "fresh" ahead of "moved", the move would start from an empty
// store and the expected count of 1 would fail.
TEST_F(StoragePageTest, TheMigrationChoicesSwitchTheRealViewModel) {
    const fs::path original = model->storage().activeStorageDirectory();
    const MailAccount account = seedDirectory(original);
    // switches says whether the active folder changes, migrates whether the account is expected in
    // the new one. The banner column is not read for a case that does not switch, since that
    // branch ends earlier.
    const struct {
        const char* name;
        const char* button;
        bool switches;
        bool migrates;
        const char* banner;
    } cases[] = {
        {"cancelled", "取消", false, false, ""},
        {"moved", "迁移数据并切换（推荐）", true, true, "已迁移全部数据并切换保存目录"},
        {"fresh", "仅切换目录（不迁移）", true, false, "已切换至新保存目录（未迁移旧数据）"},
    };
    StorageAndICloudView& view = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path before = model->storage().activeStorageDirectory();
        const fs::path target = scratch() / c.name;
        model->presentation().dismissBanner();
        choose(target);
        QPushButton* button = promptButton(c.button);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_TRUE(waitUntil([&] { return view.migrationPrompt() == nullptr; }));
        if (!c.switches) {
            // Nothing signals that a cancelled prompt had no effect, so the event loop runs for
            // 100 ms to let a switch started by mistake show itself.
            testing::spinFor(std::chrono::milliseconds(100));
            EXPECT_EQ(model->storage().activeStorageDirectory(), before);
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(bannerText(), QString());
            continue;
        }
        // Both halves are needed: settled() is already true before the switch begins, and the new
        // path alone does not say that the operation has ended.
        ASSERT_TRUE(waitUntil([&] { return settled() && model->storage().activeStorageDirectory() == target; }));
        EXPECT_EQ(bannerText(), QString::fromUtf8(c.banner));
        const std::vector<MailAccount> accounts = accountsIn(target);
        EXPECT_EQ(accounts.size(), c.migrates ? 1u : 0u);
        if (c.migrates) {
            // The password went in through the secret store, so the account count says nothing
            // about it. Reading it under the same id shows that the migration brought it along.
            EXPECT_EQ(LocalEncryptedSecretStore(target, false).loadPassword(account.id), "secret-1");
        }
        // The page stays and shows the new folder with its tag.
        EXPECT_NE(child<QLabel>(c.name), nullptr);
        EXPECT_EQ(view.locationTag(), QStringLiteral("自定义目录"));
        EXPECT_NE(child<ShapeButton>("恢复默认"), nullptr);
        EXPECT_TRUE(child<ShapeButton>("恢复默认")->isVisible());
    }
    // The default folder comes back through the same prompt, and then Reset Defaults is gone.
    child<ShapeButton>("恢复默认")->click();
    ASSERT_NE(view.migrationPrompt(), nullptr);
    // Reset goes through the prompt like a chosen folder, so at this point the default folder is
    // merely pending and the active one is still "fresh".
    EXPECT_EQ(view.pendingTargetDirectory(), StorageLocationManager::defaultApplicationSupportDirectory());
    promptButton("仅切换目录（不迁移）")->click();
    ASSERT_TRUE(waitUntil([&] { return settled() && model->storage().activeStorageDirectory() == original; }));
    EXPECT_EQ(view.locationTag(), QStringLiteral("系统默认"));
    // The button is hidden and not removed, which is why child() still finds it here.
    EXPECT_FALSE(child<ShapeButton>("恢复默认")->isVisible());
    // This is the account seeded at the start: the move copied it and left the original in place,
    // and the return without migrating did not replace it with the empty data of "fresh".
    EXPECT_EQ(accountsIn(original).size(), 1u);
}

// Every text on the page, buttons, labels and tooltips, as the person sees it.
QStringList shownTexts(const QWidget& page) {
    QStringList texts;
    // A label or button adds two entries, its text and its tooltip, even when one is empty. More
    // than 20 texts therefore means at least 11 widgets. Hidden widgets are included.
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text() << label->toolTip();
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) texts << button->text() << button->toolTip();
    return texts;
}

// Takes one page through three states in a row: no folder, a chosen folder without a backup, and a
// chosen folder that has disappeared. Each part relies on the state the one before it left.
TEST_F(StoragePageTest, TheBackupCardWaitsForAChosenFolderAndSaysWhy) {
    StorageAndICloudView& view = open();
    // Looks the button up at each use, so the checks do not depend on the same widget surviving a
    // refresh of the card.
    const auto backUp = [&] { return child<ShapeButton>("立即备份"); };
    ASSERT_NE(backUp(), nullptr);
    EXPECT_NE(child<QLabel>("尚未选择备份文件夹"), nullptr);
    EXPECT_NE(child<QLabel>("备份文件夹中尚无备份"), nullptr);
    // Off, each with the reason beside it.
    EXPECT_FALSE(backUp()->isEnabled());
    EXPECT_EQ(backUp()->toolTip(), QStringLiteral("请先选择备份文件夹"));
    EXPECT_FALSE(child<ShapeButton>("从备份恢复")->isEnabled());
    EXPECT_EQ(child<ShapeButton>("从备份恢复")->toolTip(), QStringLiteral("请先选择备份文件夹"));
    EXPECT_FALSE(child<ShapeButton>("设为实时目录")->isEnabled());
    // The switch is found by type alone, as the first one below the page. A second ToggleSwitch on
    // the page could change which one is tested.
    EXPECT_FALSE(view.findChild<ToggleSwitch*>()->isEnabled());
    EXPECT_NE(child<QLabel>("请先选择备份文件夹"), nullptr);
    // The local operations stay usable.
    EXPECT_TRUE(child<ShapeButton>("选择目录…")->isEnabled());
    EXPECT_TRUE(child<ShapeButton>("立即压缩优化")->isEnabled());

    // The folder is chosen through the chooser, shown with its path and kept in the settings.
    const fs::path folder = scratch() / "synced" / "Tessary Backup";
    // The folder is created first because the page reports a chosen folder that is missing as not
    // found, as the end of this test shows.
    fs::create_directories(folder);
    // choose() does not fit here, since it clicks the button for the data folder and not the one
    // for the backup folder.
    desktop.folderChoice = QString::fromStdString(folder.string());
    child<ShapeButton>("选择备份文件夹…")->click();
    EXPECT_EQ(desktop.folderChooserStarts.back(), QString::fromStdString(model->storage().activeStorageDirectory().string()));
    // The choice is looked at in three places: the running storage area, the stored setting, and a
    // second StorageArea that had no part in the click and so shows that the choice is picked up
    // again.
    EXPECT_EQ(model->storage().backupFolder(), folder);
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.backupFolder")).toString().toStdString(), folder.string());
    EXPECT_EQ(StorageArea(*model).backupFolder(), folder);
    EXPECT_NE(child<QLabel>("备份文件夹已就绪"), nullptr);
    EXPECT_NE(child<QLabel>("Tessary Backup"), nullptr);
    EXPECT_NE(child<QLabel>("~/storage-page/synced/Tessary Backup"), nullptr);
    EXPECT_TRUE(backUp()->isEnabled());
    EXPECT_EQ(backUp()->toolTip(), QString());
    EXPECT_TRUE(child<ShapeButton>("设为实时目录")->isEnabled());
    EXPECT_TRUE(view.findChild<ToggleSwitch*>()->isEnabled());
    // No backup yet: nothing to restore.
    EXPECT_FALSE(child<ShapeButton>("从备份恢复")->isEnabled());
    EXPECT_EQ(child<ShapeButton>("从备份恢复")->toolTip(), QStringLiteral("备份文件夹中尚无备份"));

    // The live-folder choice offers the backup folder through the migration prompt.
    child<ShapeButton>("设为实时目录")->click();
    ASSERT_NE(view.migrationPrompt(), nullptr);
    EXPECT_EQ(view.pendingTargetDirectory(), folder);
    EXPECT_TRUE(view.migrationPrompt()->informativeText().startsWith(QStringLiteral("新目录：~/storage-page/synced/Tessary Backup\n\n")));
    promptButton("取消")->click();

    // A chosen folder that has gone away turns the operations off again, saying so.
    fs::remove_all(folder);
    // Hiding and showing the window gives the page a new show event, after which it is expected to
    // notice that the folder is gone.
    host->hide();
    host->show();
    ASSERT_TRUE(waitUntil([&] { return child<QLabel>("找不到备份文件夹") != nullptr; }));
    EXPECT_FALSE(backUp()->isEnabled());
    EXPECT_EQ(backUp()->toolTip(), QStringLiteral("找不到备份文件夹，请重新选择"));
}

// Three languages, two header forms and two folder states make 12 pages. The words are searched as
// parts of a text, so one inside a longer sentence or path is caught as well.
TEST_F(StoragePageTest, NoTextOfThePageNamesTheCloudDriveOrItsMacPath) {
    fs::create_directories(scratch() / "backup");
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        L10n::shared().setPreference(language);
        for (bool header : {true, false}) {
            for (bool chosen : {false, true}) {
                SCOPED_TRACE(std::string(rawValue(language)) + (header ? " page" : " settings tab") + (chosen ? ", chosen" : ""));
                // The page goes before the model it was built on. Removing the setting before the
                // new model is made keeps the folder chosen in one round from reaching the next,
                // which expects none.
                host.reset();
                QSettings().remove(QStringLiteral("tessary.backupFolder"));
                model = std::make_unique<MailViewModel>(desktop.services());
                // Set directly on the storage area, because the button that opens the chooser has
                // a different caption in each language.
                if (chosen) model->storage().setBackupFolder(scratch() / "backup");
                const QStringList texts = shownTexts(open(header));
                // Without this check an empty page would pass, as the loop below would have
                // nothing to look at.
                EXPECT_GT(texts.size(), 20);
                for (const QString& text : texts) {
                    for (const char* word : {"iCloud", "Mobile Documents", "Finder", "访达"})
                        EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
                }
            }
        }
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

// Follows one account and its password from a live folder into a backup and from there into a
// folder that held neither. Both are read from the last folder on disk, so finding them there
// shows that the backup carried them.
TEST_F(StoragePageTest, BackUpThroughThePageAndRestoreIntoAFreshDataFolderKeepsTheVaultSecret) {
    L10n::shared().setPreference(AppLanguage::en);
    const fs::path live = scratch() / "live";
    const MailAccount account = seedDirectory(live);
    const fs::path backupFolder = scratch() / "backup";
    fs::create_directories(backupFolder);
    bool switched = false;
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // after this statement, while the coroutine keeps its parameters in its own frame. The path is
    // passed by value for the same reason.
    [](MailViewModel& m, fs::path target, bool& done) -> QCoro::Task<> {
        co_await m.switchStorageDirectory(target, false);
        done = true;
    }(*model, live, switched);
    ASSERT_TRUE(waitUntil([&] { return switched; }));

    StorageAndICloudView& view = open();
    desktop.folderChoice = QString::fromStdString(backupFolder.string());
    child<ShapeButton>("Choose Backup Folder…")->click();
    ShapeButton* backUp = child<ShapeButton>("Back Up Now");
    ASSERT_NE(backUp, nullptr);
    ASSERT_TRUE(backUp->isEnabled());
    EXPECT_FALSE(child<ShapeButton>("Restore from Backup")->isEnabled());
    backUp->click();
    // Restore was still disabled before the click, so a summary that appears now comes from the
    // backup just made.
    ASSERT_TRUE(waitUntil([&] { return settled() && model->storage().iCloudBackupSummary().has_value(); }));
    EXPECT_EQ(bannerText(), QStringLiteral("Backed up 1 accounts, 0 messages and templates to the backup folder"));
    // The backup goes into a subfolder of the chosen folder, with the vault in a file beside the
    // database. Both are checked, because a database without its vault would bring accounts back
    // without their passwords.
    EXPECT_TRUE(fs::exists(backupFolder / "iCloudSync" / "tessary-backup.sqlite"));
    EXPECT_TRUE(fs::exists(backupFolder / "iCloudSync" / "vault.enc"));
    const ICloudBackupSummary summary = *model->storage().iCloudBackupSummary();
    // Plain counts, no singular forms.
    const QString counts = QStringLiteral("Backed up 1 accounts · %1 messages · %2 templates")
                               .arg(summary.messageCount)
                               .arg(summary.templateCount);
    EXPECT_EQ(summary.accountCount, 1);
    EXPECT_NE(child<QLabel>(counts.toUtf8().constData()), nullptr) << counts.toStdString();
    QLabel* vault = child<QLabel>("· Includes AES-256 Vault");
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(vault->isVisible());
    EXPECT_TRUE(child<ShapeButton>("Restore from Backup")->isEnabled());

    // The restore asks first; Cancel starts nothing.
    child<ShapeButton>("Restore from Backup")->click();
    ASSERT_NE(view.restoreConfirmation(), nullptr);
    EXPECT_EQ(view.restoreConfirmation()->text(), QStringLiteral("Restore all data from the backup folder?"));
    EXPECT_TRUE(view.restoreConfirmation()->informativeText().contains(QStringLiteral("~/storage-page/backup")));
    // promptButton() looks in the migration prompt alone, so the buttons of this confirmation are
    // gone through by hand.
    for (QAbstractButton* button : view.restoreConfirmation()->buttons())
        if (button->text() == QStringLiteral("Cancel")) button->click();
    EXPECT_TRUE(waitUntil([&] { return view.restoreConfirmation() == nullptr; }));
    EXPECT_FALSE(model->storage().isBusyStorageOperation());

    // A fresh, empty data folder, then the restore through the page brings the account and its secret.
    const fs::path fresh = scratch() / "fresh";
    desktop.folderChoice = QString::fromStdString(fresh.string());
    child<ShapeButton>("Choose Folder…")->click();
    ASSERT_NE(view.migrationPrompt(), nullptr);
    for (QAbstractButton* button : view.migrationPrompt()->buttons())
        if (button->text() == QStringLiteral("Switch Without Migrating")) button->click();
    ASSERT_TRUE(waitUntil([&] { return settled() && model->storage().activeStorageDirectory() == fresh; }));
    // Checked ahead of the restore; otherwise the account found at the end might have come along
    // with the switch.
    ASSERT_TRUE(accountsIn(fresh).empty());
    ASSERT_TRUE(waitUntil([&] { return child<ShapeButton>("Restore from Backup")->isEnabled(); }));
    child<ShapeButton>("Restore from Backup")->click();
    ASSERT_NE(view.restoreConfirmation(), nullptr);
    for (QAbstractButton* button : view.restoreConfirmation()->buttons())
        if (button->text() == QStringLiteral("Restore & Replace Current Data")) button->click();
    // Waiting for the first word and comparing the whole text afterwards makes a wrong count fail
    // with both texts printed and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return settled() && bannerText().startsWith(QStringLiteral("Restored")); }));
    EXPECT_EQ(bannerText(), QStringLiteral("Restored 1 accounts and 0 messages from the backup folder"));
    const std::vector<MailAccount> restored = accountsIn(fresh);
    ASSERT_EQ(restored.size(), 1u);
    // The id has to survive the restore too: the password is filed under it, so an account with a
    // new id could not reach its secret.
    EXPECT_EQ(restored[0].id, account.id);
    EXPECT_EQ(LocalEncryptedSecretStore(fresh, false).loadPassword(account.id), "secret-1");
    L10n::shared().setPreference(AppLanguage::zhHans);
}

// Covers both ways a reveal can go: with the service on the bus it is asked and no folder is
// opened, without it the function passed in receives the folder's URL. The private bus keeps a
// file manager of the running desktop out of the test.
TEST_F(StoragePageTest, RevealAsksTheFileManagerOnTheBusAndOpensTheFolderWithoutOne) {
    testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // Two connections share the bus: this one plays the file manager, the one handed to the page
    // below is the caller.
    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    RecordingFileManager fileManager;
    // The object is registered before the service name, so that whoever finds the name also finds
    // something answering at the path.
    ASSERT_TRUE(server.registerVirtualObject(fileManagerPath, &fileManager));
    ASSERT_TRUE(server.registerService(fileManagerService));
    std::vector<QUrl> opened;
    // Only scratch() exists so far; neither "backup" nor "Tessary" has been created by the test.
    const fs::path backupFolder = scratch() / "backup" / "Tessary";
    model->storage().setBackupFolder(backupFolder);

    StorageAndICloudView& view = open();
    // Replaces the page's own reveal before the first click. The function records the URL and
    // returns true to report that the folder was opened.
    view.setFileManagerReveal(FileManagerReveal{bus.connect(QStringLiteral("storage-page")), [&](const QUrl& url) {
                                                    opened.push_back(url);
                                                    return true;
                                                }});
    const auto revealButtons = view.findChildren<SubtleIconButton*>();
    // The buttons are told apart by position, 0 for the data folder and 1 for the backup folder.
    // The count is checked first, so that a further icon button stops the test here before the
    // positions can be mixed up.
    ASSERT_EQ(revealButtons.size(), 2);
    const QString active = QString::fromStdString(model->storage().activeStorageDirectory().string());
    fs::create_directories(model->storage().activeStorageDirectory());

    revealButtons[0]->click();
    ASSERT_TRUE(waitUntil([&] { return fileManager.shown.size() == 1; }));
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(active).toString()});

    // The backup folder is made before it is shown.
    revealButtons[1]->click();
    ASSERT_TRUE(waitUntil([&] { return fileManager.shown.size() == 2; }));
    const QString chosen = QString::fromStdString(backupFolder.string());
    EXPECT_EQ(fileManager.shown[1], QStringList{QUrl::fromLocalFile(QDir::cleanPath(chosen)).toString()});
    EXPECT_TRUE(fs::is_directory(backupFolder));
    EXPECT_TRUE(opened.empty());

    // Without a file manager on the bus the folder itself is opened.
    ASSERT_TRUE(server.unregisterService(fileManagerService));
    revealButtons[0]->click();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].toString().toStdString(), QUrl::fromLocalFile(active).toString().toStdString());
    EXPECT_EQ(fileManager.shown.size(), 2u);
}

// A shot needs one row in the table, and its name becomes the file name, as in
// storage/storage-dark.png below the build's screenshots folder. The header column selects between
// the page and its settings tab form.
TEST_F(StoragePageTest, ScreenshotsLightAndDark) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/storage");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        bool header;
    } shots[] = {{"storage-light", false, true}, {"storage-dark", true, true}, {"storage-settings-tab-dark", true, false}};
    for (const auto& shot : shots) {
        // Set before open(), so the page is built under the palette it is photographed in.
        qApp->setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        open(shot.header);
        testing::spinFor(std::chrono::milliseconds(600)); // the backdrop's glow settles
        const QImage image = host->grab().toImage();
        const QString name = QString::fromUtf8(shot.name);
        testing::expectDrawn(image, name, host->size());
        testing::expectScheme(image, shot.dark, name);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace tessary
