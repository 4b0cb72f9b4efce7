// A sidebar over a started view model whose store holds one real-looking account (its server is
// a closed loopback port, so any sync fails at once) with an inbox of mail and an empty custom
// folder, and the real gestures the tests drive it with.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "StoredWorkspace.h"
#include "ViewAreas.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/CustomAccountSidebarItem.h"
#include "Views/Sidebar/SidebarControls.h"
#include "Views/Sidebar/SidebarDialogs.h"
#include "Views/Sidebar/SidebarFolderRow.h"
#include "Views/Sidebar/SidebarNavRow.h"
#include "Views/Sidebar/SidebarView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

// Saves the widget's picture and returns it for the test to check.
inline QImage saveSidebarScreenshot(QWidget& widget, const QString& name) {
    // The folder lies under the build tree, so the pictures of a run stay out of the sources;
    // save() does not create folders, hence the mkpath before it.
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/sidebar");
    QDir().mkpath(folder);
    // grab() renders the widget itself rather than copying the display, so windows lying over it
    // do not get into the picture.
    const QPixmap shot = widget.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    return shot.toImage();
}

// Texts written as UTF-8 literals.
inline QStringList texts(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) list << QString::fromUtf8(item);
    return list;
}

// The entries of a menu by their text, separators left out.
inline QStringList menuTexts(const QMenu* menu) {
    // A null menu gives an empty list, so a caller can compare the result without checking the
    // pointer first.
    QStringList texts;
    if (!menu) return texts;
    for (const QAction* item : menu->actions())
        if (!item->isSeparator() && !item->text().isEmpty()) texts << item->text();
    return texts;
}

// Takes the first entry whose text matches exactly, in the language now set. A null menu and a
// missing entry both record a failure and give null, so the caller must check the result before
// using it.
inline QAction* menuAction(const QMenu* menu, const QString& text) {
    if (menu)
        for (QAction* item : menu->actions())
            if (item->text() == text) return item;
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

// SetUp() only fills the store and builds no sidebar. A test calls open() once, and settle(),
// mailboxRow(), item(), folderRow() and expand() dereference `sidebar`, so they may be used only
// after it.
class SidebarFixture : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        account = makeAccount(1);
        account.imapHost = "127.0.0.1";
        account.imapPort = 1; // nothing listens: a sync fails at once
        account.imapSecurity = SecurityMode::none;
        inbox = makeFolder(account, "INBOX", FolderRole::inbox, "收件箱");
        projects = makeFolder(account, "Projects", FolderRole::custom);
        trash = makeFolder(account, "Trash", FolderRole::trash, "Trash");
        // Written from owner to owned: the folders are built from the account and the messages
        // from the inbox. Tests can still add to the store before open() starts the model.
        seed->upsertAccount(account);
        seed->upsertFolders({inbox, projects, trash});
        seed->upsertMessages({makeMessage(inbox, 1, "Quarterly report"), makeMessage(inbox, 2, "Lunch")});
    }
    void TearDown() override {
        // The sidebar was built over the model's areas, so it goes before the base class takes
        // down what lies beneath it.
        sidebar.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    // Waits until both account and messages have reached the model, so the first refresh already
    // has rows to build. A second call in one test would replace the sidebar and connect the
    // banner recorder again, recording each banner twice.
    SidebarView& open() {
        MailViewModel& m = started();
        EXPECT_TRUE(waitUntil([&] { return !m.accountsArea().accounts().empty() && !m.list().messages().empty(); }));
        // Connected before the sidebar exists, so no banner it causes is missed. A change that
        // clears the banner carries no notice and adds nothing to the list.
        QObject::connect(&m.presentation(), &PresentationArea::bannerChanged, &m, [this] {
            if (const auto& notice = model->presentation().bannerNotice()) banners.push_back(notice->message);
        });
        sidebar = std::make_unique<SidebarView>(sidebarAreas(m));
        sidebar->resize(260, 760);
        sidebar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
        sidebar->refreshNow();
        return *sidebar;
    }
    // Lets the coalesced refresh run.
    void settle() {
        // Events already queued are delivered first, so that refreshNow() works from their
        // results.
        QCoreApplication::processEvents();
        sidebar->refreshNow();
    }

    // A null point stands for the centre, so the corner pixel (0, 0) itself cannot be clicked
    // through this helper.
    static void click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    // A secondary click as the window system reports it: the context menu event.
    static QMenu* contextMenu(QWidget* widget) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(),
                                widget->mapToGlobal(widget->rect().center()));
        // The event's handler hands back no menu, so the open one is looked for among the
        // top-level widgets. If none shows within two seconds the result is null.
        QApplication::sendEvent(widget, &event);
        QMenu* shown = nullptr;
        waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) shown = menu;
            return shown != nullptr;
        }, std::chrono::seconds(2));
        return shown;
    }
    static void choose(QMenu* menu, const QString& text) {
        // Clicks where the entry is drawn instead of triggering the action, so the menu handles
        // the choice and closes as it does for a user. The assertion leaves only this helper; the
        // calling test runs on.
        QAction* item = menuAction(menu, text);
        ASSERT_TRUE(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // The numeric value of the kind is the index of its row, so the enumeration and the sidebar's
    // mailbox rows must keep the same order.
    SidebarNavRow* mailboxRow(SidebarSelection::Kind kind) const {
        return sidebar->mailboxRows().at(std::size_t(kind));
    }
    CustomAccountSidebarItem* item() const { return sidebar->accountItem(account.id); }
    // Null when the account has no row for that id. The account's item must exist, since it is
    // used unchecked.
    SidebarFolderRow* folderRow(const std::string& folderId) const {
        for (SidebarFolderRow* row : item()->folderRows())
            if (row->folder().id == folderId) return row;
        return nullptr;
    }
    // The chevron toggles, so it is clicked only while the item is collapsed; a blind click would
    // close an open one.
    void expand() {
        if (!item()->inputs().isExpanded) click(item()->chevron());
        settle();
        ASSERT_TRUE(item()->inputs().isExpanded);
    }

    MailAccount account;
    MailFolder inbox;
    MailFolder projects;
    MailFolder trash;
    std::unique_ptr<SidebarView> sidebar;
    std::vector<QString> banners; // every banner shown since open()
};

} // namespace tessary::testing
