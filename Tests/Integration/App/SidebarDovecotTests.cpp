// The sidebar driven by its own controls over the view model against the Dovecot rig: a live sync
// with its spinner, IDLE push and the green dot, a wrong password and its error popover, custom
// folders and emptying the Trash reaching the server, and renames that must not reach it.
#include "DovecotRig.h"
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "Protocols/ModifiedUTF7.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/MailStore.h"
#include "SyncRig.h"
#include "ViewAreas.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SyncArea.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/CustomAccountSidebarItem.h"
#include "Views/Sidebar/SidebarControls.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarFolderRow.h"
#include "Views/Sidebar/SidebarView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::DovecotRig;
using testing::waitUntil;

// Drives a view model coroutine to its end from a plain test body. The wait of up to 120 seconds
// records a failure when it runs out, but being an EXPECT it doesn't return, and QCoro::waitFor
// then goes on waiting, since there is no value to hand back before the task ends.
template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(waitUntil([&] { return task.isReady(); }, 120s));
    return QCoro::waitFor(task);
}

// Counts the IMAP connections the engine opens: a command that makes none never reached the server.
struct CountingIMAP {
    // Atomic, so a test can read the count without a lock even if the factory is called on another
    // thread.
    std::atomic<int> clients{0};
    // The returned lambda keeps a pointer to this object, so the object must outlive the engine
    // that holds the lambda.
    MailSyncEngine::IMAPClientFactory factory() {
        return [this](const MailAccount& account, double timeout) {
            // Counted before the transport exists, so an attempt that later fails to connect or
            // log in counts too. The wrong-password test relies on that.
            ++clients;
            auto transport = std::make_unique<AsyncSocketTransport>(account.imapHost, account.imapPort,
                                                                    account.imapSecurity, timeout);
            return std::make_unique<IMAPClient>(std::move(transport), account.imapSecurity);
        };
    }
};

// Fixture for the tests below: SetUp builds a bootstrapped model, saveAccountOf adds a rig account
// and waits for its first sync, and open() puts a real window over the model's areas. Results are
// then read from the widgets, from the recorded banners, or from the server over a separate
// connection.
class SidebarOnDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clearSettingsWithoutBackgroundSync();
        // The tests find menu entries, status texts and banners by their Chinese wording, so the
        // language is fixed before a model or view is built.
        L10n::shared().setPreference(AppLanguage::zhHans);
        // The data folder's store and vault, under an engine whose connections are counted.
        MailWorkspace workspace = MailWorkspace::ofActiveDataFolder();
        workspace.store = std::make_shared<MailStore>();
        // The engine shares the workspace's store and vault: what a sync writes must be what the
        // model reads, and the engine must find the password that saving an account puts away.
        workspace.engine = MailViewModelProbe::makeEngine(workspace.store, workspace.secretStore,
                                                          {.makeIMAPClient = imap.factory()});
        model = std::make_unique<MailViewModel>(std::move(workspace), desktop.services());
        // Connected before bootstrap so that early banners are recorded too. A change that leaves
        // no notice is skipped, so banners.back() stays the last message shown even after the
        // banner has gone.
        QObject::connect(&model->presentation(), &PresentationArea::bannerChanged, model.get(), [this] {
            if (const auto& notice = model->presentation().bannerNotice()) banners.push_back(notice->message);
        });
        finish(model->bootstrap());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a model
        // that isn't ready.
        ASSERT_TRUE(model->accountsArea().hasBootstrapped());
    }
    void TearDown() override {
        // The view goes first because it is built on the model's areas. Background work is stopped
        // while the model still exists, and the settings are cleared last so that values written
        // during the teardown don't reach the next test.
        sidebar.reset();
        model->sync().stopBackgroundSyncTasks();
        model.reset();
        QSettings().clear();
    }

    // Saves through the view model, which also starts a first sync. The account is read back from
    // the model instead of returning the local copy, because the sync adds to it: the
    // wrong-password test needs the lastError found there. The account must therefore be listed
    // even when its login fails.
    MailAccount saveAccountOf(const std::string& user, const std::string& password) {
        MailAccount account = testing::dovecotAccount(user);
        account.displayName = "Rig " + user;
        finish(model->accountsArea().saveAccount(account, QString::fromStdString(password)));
        // The first sync goes on after the save returns.
        EXPECT_TRUE(testing::waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); },
                                       std::chrono::seconds(60)));
        return *model->accountsArea().account(account.id);
    }
    // To be called before settle() or any use of the sidebar, which is null until then. The tests
    // save their accounts first, so the opening refresh already has them.
    SidebarView& open() {
        sidebar = std::make_unique<SidebarView>(testing::sidebarAreas(*model));
        sidebar->resize(260, 760);
        sidebar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
        settle();
        return *sidebar;
    }
    // Pending events run first so that changes they bring are in the model's areas before the view
    // is refreshed from them. Tests call this inside their waits, since a poll without it could
    // keep reading an old view.
    void settle() {
        QCoreApplication::processEvents();
        sidebar->refreshNow();
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    static QMenu* contextMenu(QWidget* widget) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
        // sendEvent returns only when the widget's handler does, so this works with a menu that
        // opens without blocking. The menu isn't handed back by the event, hence the search
        // through the visible top-level widgets; after 2 seconds without one the result is null.
        QApplication::sendEvent(widget, &event);
        QMenu* shown = nullptr;
        waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) shown = menu;
            return shown != nullptr;
        }, 2s);
        return shown;
    }
    // The text must match exactly, including the on or off mark some entries carry. A null menu or
    // a missing entry is a fatal failure, but that leaves only this helper: the calling test runs
    // on to its next check.
    static void choose(QMenu* menu, const QString& text) {
        ASSERT_TRUE(menu);
        for (QAction* item : menu->actions())
            if (item->text() == text) {
                // Clicking the entry's rectangle, instead of triggering the action, takes the
                // user's path through the menu, which closes it as well.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                return;
            }
        FAIL() << "no menu entry " << text.toStdString();
    }
    // Compares the name as the server spells it, so callers pass non-ASCII names through
    // ModifiedUTF7::encode. Null means the row isn't there, which the tests use to poll for it.
    SidebarFolderRow* folderRow(CustomAccountSidebarItem* item, const std::string& imapName) {
        for (SidebarFolderRow* row : item->folderRows())
            if (row->folder().imapName == imapName) return row;
        return nullptr;
    }
    // Asks the server over the rig's own client, so the call doesn't raise imap.clients. EXAMINE
    // opens the mailbox read-only, and its EXISTS number still includes messages marked deleted
    // but not expunged, so 0 means that they are really gone.
    static std::int64_t serverCount(const std::string& user, const std::string& mailbox) {
        auto client = DovecotRig::loggedIn(user);
        const std::int64_t exists = client->examine(mailbox).exists;
        client->logout();
        return exists;
    }
    // Compares decoded names, so callers pass readable text here, unlike in folderRow. The login
    // is the rig's own and doesn't count in imap.clients.
    static bool hasMailbox(const std::string& user, const std::string& name) {
        auto client = DovecotRig::loggedIn(user);
        bool found = false;
        for (const IMAPMailboxInfo& mailbox : client->listMailboxes()) found = found || mailbox.decodedName == name;
        client->logout();
        return found;
    }

    testing::RecordingDesktop desktop;
    // Declared before the model so that it is destroyed after it: the engine's factory points
    // here.
    CountingIMAP imap;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<SidebarView> sidebar;
    std::vector<QString> banners;
};

TEST_F(SidebarOnDovecot, SyncAllFromTheFooterShowsTheSpinnerThenTheNewCount) {
    testing::appendMessages("u120", "INBOX", "sidebar-first", 2);
    const MailAccount account = saveAccountOf("u120", DovecotRig::password("u120"));
    open();
    CustomAccountSidebarItem* item = sidebar->accountItem(account.id);
    ASSERT_TRUE(item);
    // The starting count is read, not assumed to be 2, because the rig's mailbox may hold other
    // mail. If it is 2, the header must later show 5.
    const std::int64_t before =
        CustomAccountSidebarItem::inboxUnread(model->accountsArea().foldersByAccount().at(account.id));
    // Appended after the first sync has ended, so these three exist only on the server until the
    // menu command fetches them.
    testing::appendMessages("u120", "INBOX", "sidebar-more", 3);

    // What the column shows at each change of the sync state.
    bool footerSpun = false;
    // Both flags latch: a spinner can come and go between two polls of a wait, so it is caught at
    // the state change itself, after a forced refresh.
    bool itemSpun = false;
    QObject::connect(&model->accountsArea(), &AccountsArea::syncStateChanged, sidebar.get(), [&] {
        sidebar->refreshNow();
        footerSpun = footerSpun || sidebar->syncStatusButton()->showsSpinner();
        itemSpun = itemSpun || item->accessory() == CustomAccountSidebarItem::Accessory::spinner;
    });
    click(sidebar->syncStatusButton());
    ASSERT_TRUE(waitUntil([&] { return sidebar->syncMenu() && sidebar->syncMenu()->isVisible(); }));
    choose(sidebar->syncMenu(), QStringLiteral("立即同步全部邮箱 (Ctrl+R)"));

    ASSERT_TRUE(waitUntil([&] {
        settle();
        // Both conditions are needed. Before the sync begins no spinner shows either, so its
        // absence alone would end the wait at once, while the count alone could be right with the
        // spinner still turning.
        return !sidebar->syncStatusButton()->showsSpinner() &&
               item->header()->countText() == QString::number(before + 3);
    }, 60s));
    EXPECT_TRUE(footerSpun);
    EXPECT_TRUE(itemSpun);
    EXPECT_TRUE(sidebar->syncStatusButton()->statusText().startsWith(QStringLiteral("刚刚同步 · ")))
        << sidebar->syncStatusButton()->statusText().toStdString();
    EXPECT_EQ(item->accessory(), CustomAccountSidebarItem::Accessory::count);
}

TEST_F(SidebarOnDovecot, IdlePushTurnsTheDotGreenAndOffAgain) {
    const MailAccount account = saveAccountOf("u121", DovecotRig::password("u121"));
    open();
    click(sidebar->syncStatusButton());
    ASSERT_TRUE(waitUntil([&] { return sidebar->syncMenu() && sidebar->syncMenu()->isVisible(); }));
    // The entry's text carries the present state, so the one marked off (关) is what turns push on.
    // Below, the same entry is found under its on mark (开).
    choose(sidebar->syncMenu(), QStringLiteral("IMAP IDLE 实时秒推（关）"));
    EXPECT_TRUE(model->preferences().enableIMAPIdlePush());
    // The preference flips at once, but the dot depends on a live IDLE connection, so the test
    // waits for the account to be reported as connected.
    ASSERT_TRUE(
        waitUntil([&] { return model->accountsArea().idleConnectedAccountIds().contains(account.id); }, 60s));
    settle();
    SyncStatusButton* status = sidebar->syncStatusButton();
    // The expected green is worked out from the sidebar's own palette, so the check holds in a
    // light or a dark scheme.
    EXPECT_EQ(status->dotColor(), systemGreen(colorScheme(sidebar->palette())));
    EXPECT_TRUE(status->statusText().startsWith(QStringLiteral("IDLE 实时推送 · "))) << status->statusText().toStdString();

    click(status);
    ASSERT_TRUE(waitUntil([&] { return sidebar->syncMenu() && sidebar->syncMenu()->isVisible(); }));
    choose(sidebar->syncMenu(), QStringLiteral("IMAP IDLE 实时秒推（开）"));
    // Switching push off has to end the open connection too; only when no account is left in the
    // set is the dot expected to fade to half-opaque grey.
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().idleConnectedAccountIds().empty(); }, 30s));
    settle();
    EXPECT_TRUE(status->statusText().endsWith(QStringLiteral(" · 手动收信"))) << status->statusText().toStdString();
    EXPECT_EQ(status->dotColor(), withOpacity(secondaryLabel(sidebar->palette()), 0.5));
}

TEST_F(SidebarOnDovecot, AWrongPasswordShowsTheErrorPopoverAndRetryTriesAgain) {
    const MailAccount account = saveAccountOf("u122", "not-the-password");
    // Saving succeeds although the login fails; the failure shows up as text on the account, which
    // the popover must repeat word for word.
    ASSERT_TRUE(account.lastError && !account.lastError->empty());
    open();
    CustomAccountSidebarItem* item = sidebar->accountItem(account.id);
    ASSERT_EQ(item->accessory(), CustomAccountSidebarItem::Accessory::errorButton);

    click(item->errorButton());
    ASSERT_TRUE(waitUntil([&] { return item->showingErrorPopover(); }));
    EXPECT_EQ(item->errorPopover()->findChild<QLabel*>(QStringLiteral("error"))->text().toStdString(), *account.lastError);
    // Taken once the first sync is over, so a higher number later stands for a new attempt.
    const int connectionsBefore = imap.clients;
    click(item->errorPopover()->retryButton());
    EXPECT_TRUE(waitUntil([&] { return !item->showingErrorPopover(); }));
    // The retry reached the server and failed the same way.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        // The error button and the empty syncing set already hold before the retry, so the risen
        // connection count is what proves that a new attempt was made; the other two then show
        // that it ended in failure again.
        return imap.clients > connectionsBefore && model->accountsArea().syncingAccountIds().empty() &&
               item->accessory() == CustomAccountSidebarItem::Accessory::errorButton;
    }, 60s));

    click(item->errorButton());
    ASSERT_TRUE(waitUntil([&] { return item->showingErrorPopover(); }));
    click(item->errorPopover()->editButton());
    ASSERT_TRUE(model->presentation().editingAccount().has_value());
    EXPECT_EQ(model->presentation().editingAccount()->id, account.id);
}

TEST_F(SidebarOnDovecot, FolderDialogsCreateRenameAndEmptyOnTheServer) {
    testing::appendMessages("u123", "Trash", "sidebar-old", 2);
    const MailAccount account = saveAccountOf("u123", DovecotRig::password("u123"));
    open();
    CustomAccountSidebarItem* item = sidebar->accountItem(account.id);
    // Opens the account's item, so that its folder rows are there for the steps below.
    click(item->chevron());
    settle();

    // Create through the dialog, the name as typed.
    choose(contextMenu(item->header()), QStringLiteral("新建文件夹…"));
    ASSERT_TRUE(waitUntil([&] { return sidebar->newFolderDialog() && sidebar->newFolderDialog()->isVisible(); }));
    // Chinese text arrives committed by the input method, as a whole.
    sidebar->newFolderDialog()->field()->insert(QStringLiteral(" 侧栏 Projekt "));
    click(sidebar->newFolderDialog()->confirmButton());
    // The name was typed with a blank at each end, and the banner must quote it without them: " 侧栏
    // Projekt " becomes "侧栏 Projekt".
    ASSERT_TRUE(waitUntil([&] {
        return !banners.empty() && banners.back() == QStringLiteral("已在「Rig u123」新建文件夹「侧栏 Projekt」");
    }, 60s));
    EXPECT_TRUE(hasMailbox("u123", "侧栏 Projekt"));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return folderRow(item, ModifiedUTF7::encode("侧栏 Projekt")) != nullptr;
    }));

    // Renaming to the same name, or to blanks, never reaches the server.
    const auto renameTo = [&](const std::string& imapName, const QString& typed) {
        choose(contextMenu(folderRow(item, imapName)), QStringLiteral("重命名文件夹…"));
        ASSERT_TRUE(waitUntil([&] { return sidebar->renameDialog() && sidebar->renameDialog()->isVisible(); }));
        QLineEdit* field = sidebar->renameDialog()->field();
        // The field is selected first so that the typed text replaces what it holds instead of
        // being added to it.
        field->selectAll();
        field->insert(typed);
        QTest::keyClick(field, Qt::Key_Return);
        // The pointer turning null tells that the dialog has closed, which must happen before the
        // next context menu is opened.
        ASSERT_TRUE(waitUntil([&] { return !sidebar->renameDialog(); }));
    };
    const int connectionsBefore = imap.clients;
    const std::size_t bannersBefore = banners.size();
    renameTo(ModifiedUTF7::encode("侧栏 Projekt"), QStringLiteral("侧栏 Projekt"));
    renameTo(ModifiedUTF7::encode("侧栏 Projekt"), QStringLiteral("   "));
    // Something that must not happen can't be waited for, so a stray command gets 300 ms to show
    // up as a connection or a banner.
    testing::spinFor(300ms);
    EXPECT_EQ(imap.clients, connectionsBefore);
    EXPECT_EQ(banners.size(), bannersBefore);

    renameTo(ModifiedUTF7::encode("侧栏 Projekt"), QStringLiteral("侧栏 Renamed"));
    ASSERT_TRUE(waitUntil([&] { return hasMailbox("u123", "侧栏 Renamed"); }, 60s));
    EXPECT_FALSE(hasMailbox("u123", "侧栏 Projekt"));

    // Empty the account's Trash through the alert.
    SidebarFolderRow* trashRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settle();
        // Found by role, since the name shown for the folder may differ from the server's.
        for (SidebarFolderRow* row : item->folderRows())
            if (row->folder().role == FolderRole::trash) trashRow = row;
        return trashRow != nullptr;
    }));
    const QString trashName = QString::fromStdString(trashRow->folder().displayName);
    // Shows that both appended messages are there beforehand; without it the final 0 could come
    // from a Trash that was empty all along.
    ASSERT_EQ(serverCount("u123", trashRow->folder().imapName), 2);
    choose(contextMenu(trashRow), SidebarFolderRow::emptyItemText(trashName));
    ASSERT_TRUE(waitUntil([&] { return sidebar->emptyTrashAlert() && sidebar->emptyTrashAlert()->isVisible(); }));
    EXPECT_EQ(sidebar->emptyTrashAlert()->text(), EmptyTrashAlert::folderTitle(trashName));
    click(sidebar->emptyTrashAlert()->confirmButton());
    const QString emptied = QStringLiteral("已清空「Rig u123 · ") + trashName + QStringLiteral("」");
    ASSERT_TRUE(waitUntil([&] { return !banners.empty() && banners.back() == emptied; }, 60s));
    EXPECT_EQ(serverCount("u123", "Trash"), 0);
}

// With an account filter, emptying the unified Trash leaves the other accounts' Trash alone.
TEST_F(SidebarOnDovecot, UnifiedTrashUnderAnAccountFilterEmptiesOnlyThatAccount) {
    testing::appendMessages("u124", "Trash", "sidebar-filtered", 2);
    const MailAccount filtered = saveAccountOf("u124", DovecotRig::password("u124"));
    // Saved step by step because saveAccountOf builds its account from the user name alone.
    MailAccount other = testing::dovecotAccount("u121", "custom", 2);
    other.displayName = "Rig u121 other";
    finish(model->accountsArea().saveAccount(other, QString::fromStdString(DovecotRig::password("u121"))));
    EXPECT_TRUE(testing::waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    testing::appendMessages("u121", "Trash", "sidebar-kept", 1);
    // User u121 serves another test as well, so its Trash may hold older mail. What counts is at
    // least one message now and the same number afterwards.
    const std::int64_t otherBefore = serverCount("u121", "Trash");
    ASSERT_GE(otherBefore, 1);

    // The filter is set before the Trash is shown and emptied, as it decides which accounts the
    // command touches. The sidebar isn't opened here; the view model is called directly.
    model->navigation().filterByAccount(filtered.id);
    finish(model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedTrash)));
    finish(model->actions().emptyUnifiedTrash());
    EXPECT_EQ(serverCount("u124", "Trash"), 0);
    EXPECT_EQ(serverCount("u121", "Trash"), otherBefore);
    ASSERT_FALSE(banners.empty());
    EXPECT_TRUE(banners.back().startsWith(QStringLiteral("已清空「Rig u124 · "))) << banners.back().toStdString();
}

} // namespace
} // namespace tessary
