// The Settings window as a person uses it: opened from the File menu with its chord, the
// mailboxes with their badges and buttons (a signature button with nothing to apply to), the
// preferences card, launch at login, the language, the privacy lock hiding it, and screenshots of
// the whole screen in light and dark.
#include "LockIntents.h"
#include "QtTestSupport.h"
#include "ScreenshotChecks.h"
#include "StoredWorkspace.h"
#include "TestSupport.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Localization/L10n.h"
#include "Platform/Files.h"
#include "Shell/SettingsWindowManager.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/AccountSignaturePopoverButton.h"
#include "Views/DesignSystem/AnchoredPopover.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Settings/AccountSettingsRow.h"
#include "Views/Settings/AccountsSettingsView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QKeySequence>
#include <QTest>

namespace tessary::testing {
namespace {

// Drives the real Settings window over a stored workspace, with mouse clicks and key presses sent
// through Qt and the results read back from the widgets, the view model, the store and the
// autostart entry on disk. Each test calls start() with its accounts and then opens the window
// with the chord; tab() works only once that window is open. The language, the palette, the shared
// launch service and the autostart folder outlive a single test, so the fixture resets what it
// touches before or after each one.
class SettingsWindow : public StoredWorkspace {
protected:
    // The expected texts are mostly Chinese literals, so the language is fixed here instead of
    // being taken from the system. Removing the stored start-silently choice and the autostart
    // entry makes each test begin with launch at login off and the choice at its default.
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().remove(QLatin1String(LaunchAtLoginService::launchMinimizedKey));
        QFile::remove(autostartEntry());
    }
    // The manager and the main window were both given the model that the base class holds, so they
    // go before the base tears down. The language and palette belong to the whole process and
    // would otherwise carry over into the next test.
    void TearDown() override {
        settings.reset();
        mainWindow.reset();
        StoredWorkspace::TearDown();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QApplication::setPalette(QPalette());
        QFile::remove(autostartEntry());
    }

    // Needs XDG_CONFIG_HOME to be set: when unset it reads as an empty string, and the path would
    // start at the file system's root.
    static QString autostartEntry() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
               QLatin1String(LaunchAtLoginService::entryFileName);
    }

    // A started view model over `accounts`, its main window and the Settings window's manager.
    void start(const std::vector<MailAccount>& accounts) {
        // Accounts are stored before the model is built and started, so they are there from its
        // first look at the store.
        for (const MailAccount& account : accounts) seed->upsertAccount(account);
        DesktopServices services = desktop.services();
        settings = std::make_unique<SettingsWindowManager>();
        // The callback looks up the manager when it is called, so it may run only while the
        // manager exists. It has to be set before the model is constructed from these services.
        services.openSettings = [this] { settings->open(); };
        model = std::make_unique<MailViewModel>(services);
        settings->attach(*model);
        started();
        mainWindow = std::make_unique<MainWindow>(*model);
        mainWindow->resize(1100, 720);
        mainWindow->show();
        // ASSERT_TRUE needs a function that returns void; openWithTheChord() returns a reference
        // and so has to use EXPECT_TRUE.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
    }
    // Opens the window the way a person does: Ctrl+, in the main window.
    AccountsSettingsView& openWithTheChord() {
        // A window shortcut fires only in the active window. When the window is opened a second
        // time, the focus must first come back to the main window, so the wait matters there as
        // well.
        mainWindow->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == mainWindow.get(); }));
        QTest::keyClick(mainWindow.get(), Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return settings->window() && settings->window()->isVisible(); }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(settings->window()));
        // The reference is good for this opening only: after a close, window() becomes null and a
        // later opening has to be asked for its content again.
        return *settings->content();
    }
    // Looked up afresh on each call, so a test can go on using tab() after closing and reopening
    // the window.
    AccountsSettingsTab& tab() { return *settings->content()->accountsTab(); }

    // Picks the entry `index` of a combo box from its open list, with the mouse.
    static void choose(QComboBox* picker, int index) {
        // The index counts from 0 in the list's own order. Clicking instead of calling
        // setCurrentIndex also exercises the path a person's choice takes.
        QTest::mouseClick(picker, Qt::LeftButton);
        QAbstractItemView* list = picker->view();
        EXPECT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // The open list takes no release that comes as quickly as a double click's.
        spinFor(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
        const QRect item = list->visualRect(list->model()->index(index, 0));
        // visualRect() answers in the viewport's coordinates, so the click goes to the viewport
        // and not to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }

    // Captures the root window with ImageMagick's import and cuts the Settings window out of it,
    // so the picture holds what the display really shows, frame included. The frame's coordinates
    // are used directly as pixels of the capture, which holds at a display scale of 1.
    void screenshot(const QString& name, bool dark) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/settings");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        spinFor(std::chrono::milliseconds(300));
        // execute() returns a negative number when the program cannot be started or crashes, so a
        // missing import command fails here and not later as an empty image.
        ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
        const QImage screen(path);
        const QRect frame = settings->window()->frameGeometry();
        // QImage::copy() fills whatever lies outside the image with blank pixels. Cutting the
        // frame to the screen first keeps those out of the drawing and scheme checks.
        const QImage window = screen.copy(frame.intersected(screen.rect()));
        expectDrawn(window, name);
        expectScheme(window, dark, name);
    }

    // Its window() is null whenever no Settings window is open, which the tests use to tell a
    // closed window from a hidden one.
    std::unique_ptr<SettingsWindowManager> settings;
    std::unique_ptr<MainWindow> mainWindow;
};

// Tests call this again just to compare ids, so it relies on makeAccount(2) giving the same id
// each time. The sign-in method, the IMAP ID flag and the demo flag account for the three badges
// the first test expects.
MailAccount oauthDemoAccount() {
    MailAccount account = makeAccount(2);
    account.displayName = "Work";
    account.providerId = "no-such-preset";
    account.authMethod = AuthMethod::oauth2;
    account.requiresIMAPID = true;
    account.isDemo = true;
    account.imapHost = "imap.example.com";
    account.imapPort = 993;
    account.smtpHost = "smtp.example.com";
    account.smtpPort = 465;
    return account;
}

TEST_F(SettingsWindow, ListsEachMailboxWithItsBadgesAndRemovesOneWithoutAQuestion) {
    MailAccount plain = makeAccount(1);
    plain.displayName = "Work";
    start({plain, oauthDemoAccount()});
    openWithTheChord();
    EXPECT_GE(settings->window()->width(), AccountsSettingsView::kMinimumWidth);
    EXPECT_GE(settings->window()->height(), AccountsSettingsView::kMinimumHeight);

    const auto rows = tab().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->badgeTexts().isEmpty());
    // The badges in their order; the two rows of one name differ by their address lines only.
    EXPECT_EQ(rows[1]->badgeTexts(),
              (QStringList{QStringLiteral("OAuth 2.0"), QStringLiteral("IMAP ID"), QStringLiteral("演示账号")}));
    EXPECT_EQ(rows[1]->addressLine()->text(),
              QStringLiteral("user2@example.com · IMAP imap.example.com:993 · SMTP smtp.example.com:465"));
    EXPECT_NE(rows[0]->addressLine()->text(), rows[1]->addressLine()->text());

    // Edit and add set the view model's state; the main window answers with the account sheet.
    QTest::mouseClick(rows[1]->editButton(), Qt::LeftButton);
    ASSERT_TRUE(model->presentation().editingAccount().has_value());
    EXPECT_EQ(model->presentation().editingAccount()->id, oauthDemoAccount().id);
    // The editing state stays set until it is dismissed, so it is cleared before the add button is
    // tried.
    model->presentation().dismissAccountSheet();
    QTest::mouseClick(tab().addButton(), Qt::LeftButton);
    EXPECT_TRUE(model->presentation().showingAddAccount());
    model->presentation().dismissAccountSheet();

    QTest::mouseClick(rows[0]->removeButton(), Qt::LeftButton);
    // The row list is fetched again after the removal, because `rows` still holds the pointers
    // from before it.
    EXPECT_TRUE(waitUntil([&] { return tab().rows().size() == 1; }));
    EXPECT_EQ(tab().rows()[0]->account().id, oauthDemoAccount().id);
    // The store is checked besides the list: a row that only vanished from view would leave two
    // accounts here.
    EXPECT_EQ(seed->fetchAccounts().size(), 1u);

    QTest::mouseClick(tab().rows()[0]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return tab().showsEmptyState(); }));
    EXPECT_TRUE(seed->fetchAccounts().empty());
}

TEST_F(SettingsWindow, EachMailboxHasTheSignatureButtonOfItsOwnAccountWithNothingToApplyTo) {
    const MailAccount plain = makeAccount(1);
    const MailAccount work = oauthDemoAccount();
    // The signature refers to this account, so the account is stored first. start() stores it
    // again under the same id, which is why two rows are expected and not three.
    seed->upsertAccount(work);
    seed->upsertSignature(MailSignature{.id = Uuid::random(), .accountId = work.id, .name = "Formal",
                                        .content = "Ann Lee\nExample Ltd", .isDefault = true, .updatedAt = Date(100)});
    start({plain, work});
    openWithTheChord();
    const auto rows = tab().rows();
    ASSERT_EQ(rows.size(), 2u);
    for (AccountSettingsRow* row : rows) {
        const bool isWork = row->account().id == work.id;
        SCOPED_TRACE(isWork ? "work" : "plain");
        const auto buttons = row->findChildren<AccountSignaturePopoverButton*>();
        ASSERT_EQ(buttons.size(), 1);
        AccountSignaturePopoverButton& button = *buttons.front();
        EXPECT_EQ(button.account().id, row->account().id);
        // Only the work account has a signature.
        EXPECT_EQ(button.text(), isWork ? QStringLiteral("签名档 (1)") : QStringLiteral("签名档"));

        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return button.isPopoverShown(); }));
        // The plain account's editor starts empty, so the sample button fills it below. Both
        // accounts then reach the visibility checks with text, and a hidden apply button cannot be
        // put down to an empty editor.
        EXPECT_EQ(button.contentEditor()->toPlainText(), isWork ? QStringLiteral("Ann Lee\nExample Ltd") : QString());
        // With a signature written, a compose window would offer it for the message; here nothing does.
        if (button.contentEditor()->toPlainText().isEmpty()) QTest::mouseClick(button.sampleButton(), Qt::LeftButton);
        ASSERT_FALSE(button.contentEditor()->toPlainText().isEmpty());
        EXPECT_TRUE(button.saveButton()->isVisible());
        EXPECT_FALSE(button.applyButton()->isVisible());
        EXPECT_FALSE(button.noSignatureButton()->isVisible());
        button.popover()->hide();
    }
}

TEST_F(SettingsWindow, PickersAndTogglesStoreTheirChoiceAtOnceAndShowItWhenReopened) {
    start({makeAccount(1)});
    openWithTheChord();
    // Entry 4 is fifteen minutes; the language test finds three minutes at entry 2 of the same
    // list.
    choose(tab().syncIntervalPicker(), 4);
    EXPECT_EQ(model->preferences().autoSyncInterval(), AutoSyncInterval::fifteenMinutes);
    choose(tab().undoSendPicker(), 0);
    EXPECT_EQ(model->preferences().undoSendDelay(), UndoSendDelay::off);
    // The toggles are compared with the value read just before the click, so the test does not
    // depend on what the defaults are.
    const bool notified = model->preferences().enableNewMailNotifications();
    QTest::mouseClick(tab().notificationToggle(), Qt::LeftButton);
    EXPECT_EQ(model->preferences().enableNewMailNotifications(), !notified);
    const bool badge = model->preferences().showDockUnreadBadge();
    QTest::mouseClick(tab().badgeToggle(), Qt::LeftButton);
    EXPECT_EQ(model->preferences().showDockUnreadBadge(), !badge);

    settings->window()->close();
    // Waiting for null makes sure the second opening is a new window, whose controls must take
    // their values from the stored preferences.
    EXPECT_TRUE(waitUntil([&] { return settings->window() == nullptr; }));
    openWithTheChord();
    EXPECT_EQ(tab().syncIntervalPicker()->currentText(), QStringLiteral("每 15 分钟"));
    EXPECT_EQ(tab().undoSendPicker()->currentText(), QStringLiteral("关闭（立即发送）"));
    EXPECT_EQ(tab().notificationToggle()->isChecked(), !notified);
    EXPECT_EQ(tab().badgeToggle()->isChecked(), !badge);
}

TEST_F(SettingsWindow, LaunchAtLoginShowsTheServicesStateAndReportsEachOutcome) {
    start({makeAccount(1)});
    openWithTheChord();
    LaunchAtLoginService& service = LaunchAtLoginService::shared();
    // The service is shared by the whole process and SetUp deleted its entry on disk directly, so
    // it has to read the state again before it is tested.
    service.refreshStatus();
    ASSERT_FALSE(service.isEnabled());
    QCheckBox* launch = tab().launchAtLoginToggle();
    QCheckBox* silent = tab().startSilentlyToggle();
    EXPECT_FALSE(silent->isEnabled());

    QTest::mouseClick(launch, Qt::LeftButton);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_TRUE(QFile::exists(autostartEntry()));
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(silent->isEnabled());
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已开启开机自动启动"));

    // The start-silently choice keeps its value while launch at login is off.
    QTest::mouseClick(silent, Qt::LeftButton);
    // SetUp removed the stored choice, and one click turns it off, so the choice is on by default.
    EXPECT_FALSE(service.launchMinimized());
    QTest::mouseClick(launch, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(autostartEntry()));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已关闭开机自动启动"));
    EXPECT_FALSE(silent->isEnabled());
    // Unchecked here is the choice made above, still shown while the box is disabled.
    EXPECT_FALSE(silent->isChecked());

    // A failure: a file stands where the autostart folder belongs. The toggle shows off again.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
    // The folder must go first, since a file cannot take its path while it exists. With a file
    // there, the entry cannot be written.
    QDir(folder).removeRecursively();
    files::atomicWrite(folder.toStdString(), std::string_view("not a folder"));
    QTest::mouseClick(launch, Qt::LeftButton);
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(service.isEnabled());
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(model->presentation().bannerNotice()->message.startsWith(QStringLiteral("设置开机启动失败：")));
    // The message must be longer than its fixed prefix, so some cause has to follow it.
    EXPECT_GT(model->presentation().bannerNotice()->message.size(), QStringLiteral("设置开机启动失败：").size());
    // Clears the path so that later tests can have an autostart folder there again.
    QFile::remove(folder);
}

TEST_F(SettingsWindow, FollowsTheLanguageWithoutReopening) {
    start({});
    openWithTheChord();
    EXPECT_TRUE(tab().showsEmptyState());
    // Changed while the window is open, so the texts checked below come from controls that were
    // already built in Chinese.
    L10n::shared().setPreference(AppLanguage::en);
    QTabWidget& tabs = *settings->content();
    // A tab shows its text with each doubled "&" as one, and no "&" as a mnemonic's mark.
    const auto shownTabText = [&tabs](int index) {
        // For example "Accounts && Sync" has no mnemonic and is shown as "Accounts & Sync". With a
        // single "&" the tab would take the next character as a shortcut, and this check would
        // fail.
        EXPECT_TRUE(QKeySequence::mnemonic(tabs.tabText(index)).isEmpty()) << tabs.tabText(index).toStdString();
        return QString(tabs.tabText(index)).replace(QLatin1String("&&"), QLatin1String("&"));
    };
    EXPECT_EQ(shownTabText(0), QStringLiteral("Accounts & Sync"));
    EXPECT_EQ(shownTabText(2), QStringLiteral("Storage & Backup"));
    EXPECT_EQ(tab().syncIntervalPicker()->itemText(2), QStringLiteral("Every 3 Minutes (Recommended)"));
    EXPECT_EQ(tab().launchAtLoginToggle()->text(), QStringLiteral("Launch Tessary at login"));
    EXPECT_EQ(tab().startSilentlyToggle()->text(), QStringLiteral("Start silently in the system tray"));
    EXPECT_EQ(settings->window()->windowTitle(), QStringLiteral("Settings"));
}

TEST_F(SettingsWindow, HidesUnderThePrivacyLockAndComesBackAtTheUnlock) {
    start({makeAccount(1)});
    openWithTheChord();
    // Kept so the checks follow this very window through lock and unlock: it is hidden, not closed
    // and built anew.
    QWidget* window = settings->window();
    model->lock().lockNow();
    // Checked without waiting: the window has to be gone by the time lockNow() returns.
    EXPECT_FALSE(window->isVisible());
    // Asked for while locked, it stays hidden.
    model->desktop().openSettings();
    EXPECT_FALSE(window->isVisible());
    unlocked(*model);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));

    // A window the person had closed does not come back at the unlock.
    window->close();
    EXPECT_TRUE(waitUntil([&] { return settings->window() == nullptr; }));
    model->lock().lockNow();
    unlocked(*model);
    // Asks the manager and not `window`, which may no longer be used once the close has gone
    // through.
    EXPECT_EQ(settings->window(), nullptr);
}

TEST_F(SettingsWindow, ScreenshotsInLightAndDark) {
    MailAccount plain = makeAccount(1);
    plain.displayName = "Personal";
    start({plain, oauthDemoAccount()});
    for (const bool dark : {false, true}) {
        // The palette is set before the window opens, and each round opens a new one, so light and
        // dark are each drawn from the start.
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        openWithTheChord();
        screenshot(dark ? QStringLiteral("accounts-dark") : QStringLiteral("accounts-light"), dark);
        settings->window()->close();
        EXPECT_TRUE(waitUntil([&] { return settings->window() == nullptr; }));
    }
}

} // namespace
} // namespace tessary::testing
