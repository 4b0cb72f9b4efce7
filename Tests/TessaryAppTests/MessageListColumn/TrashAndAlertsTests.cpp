// The Empty Trash bar with its confirmation, the save-search alert and the attachment centre's
// way back, driven with real clicks over the started view model.
#include "ListColumnTestSupport.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/ListToolbar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

// These tests open the message list column, bring a trash mailbox or a search into view, then
// press the buttons a person would press. Results are read in two places: the view model for
// notices, rows and navigation, and the mail store for what was really deleted. Deleting,
// reloading and closing an alert finish later, so each step waits for its own sign before the next
// check. Buttons in an alert are found by caption, which ties the lookups to the current language.
QAbstractButton* buttonTitled(QWidget* dialog, const QString& title) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == title) return button;
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

class TrashAndAlerts : public ListColumnTest {
protected:
    // Counts in the store rather than in the list, so a row that merely left the screen does not
    // pass for a deleted mail. The limit caps the result at 1000, far above the two mails each
    // trash holds here.
    std::size_t storedCount(const MailFolder& folder) {
        MailStore::MessageQuery query;
        query.folderId = folder.id;
        query.limit = 1000;
        return seed->fetchMessages(query).size();
    }
    // Shows the mailbox and waits for its rows.
    void show(const SidebarSelection& selection, std::size_t rows) {
        // A failed ASSERT in this helper ends the helper only; the calling test goes on. The row
        // count is awaited as well because the mailbox can be selected before its rows have
        // arrived.
        ASSERT_TRUE(finish([&] { return model->navigation().show(selection); }));
        ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == rows; }));
        settle();
    }
    // Clicks the bar's button and returns the alert without answering it, so each test chooses its
    // own button. The result is null when no alert came up, which is why callers check it before
    // use.
    QMessageBox* confirmEmptying(MessageListView& column) {
        EXPECT_TRUE(column.emptyTrashBar()->isVisible());
        click(column.emptyTrashBar()->emptyButton());
        QMessageBox* alert = nullptr;
        // The pointer is fetched anew on each poll, since the alert may not exist yet right after
        // the click.
        EXPECT_TRUE(waitUntil([&] { return (alert = column.emptyTrashAlert()) && alert->isVisible(); }));
        return alert;
    }
};

TEST_F(TrashAndAlerts, TheBarCountsTheMailAndCancelDeletesNothing) {
    MessageListView& column = open();
    show(SidebarSelection::mailbox(Kind::unifiedTrash), kAccounts * kTrashPerAccount);
    // Three accounts with two trashed mails each give 3 * 2 = 6.
    EXPECT_EQ(column.emptyTrashBar()->countLabel()->text(), QStringLiteral("废纸篓共 6 封邮件"));
    QMessageBox* alert = confirmEmptying(column);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("确定永久清空废纸篓吗？"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("将同时清除本地和邮箱服务器上的废纸篓邮件，无法撤销。"));
    click(buttonTitled(alert, QStringLiteral("取消")));
    // The column reports no alert once it is closed, so a null pointer is the sign that Cancel was
    // taken.
    ASSERT_TRUE(waitUntil([&] { return column.emptyTrashAlert() == nullptr; }));
    // Nothing signals a deletion that does not happen. The pause gives one started by mistake time
    // to reach the store before the counts are read.
    spinFor(std::chrono::milliseconds(300));
    for (const MailFolder& trash : trashes) EXPECT_EQ(storedCount(trash), size_t(kTrashPerAccount));
}

TEST_F(TrashAndAlerts, UnifiedTrashUnderAnAccountFilterEmptiesOnlyThatAccountsTrash) {
    MessageListView& column = open();
    // The filter is set before the mailbox is shown, so the wait below expects one account's 2
    // rows instead of all 6.
    model->navigation().filterByAccount(accounts[1].id);
    show(SidebarSelection::mailbox(Kind::unifiedTrash), kTrashPerAccount);
    // The bar counts that account's mail only, so confirming empties that account's trash only.
    EXPECT_EQ(column.emptyTrashBar()->countLabel()->text(), QStringLiteral("废纸篓共 2 封邮件"));
    QMessageBox* alert = confirmEmptying(column);
    ASSERT_NE(alert, nullptr);
    click(buttonTitled(alert, QStringLiteral("永久清空")));
    // Store, notice and list are awaited one after the other, because the test does not rely on
    // their changing in the same turn.
    ASSERT_TRUE(waitUntil([&] { return storedCount(trashes[1]) == 0; }));
    // The notice is optional: this wait must succeed before the next line dereferences it.
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已清空「Account 2 · 废纸篓」"));
    // The accounts on either side of the filtered one keep both mails, so a loop over all the
    // trashes would be caught here.
    EXPECT_EQ(storedCount(trashes[0]), size_t(kTrashPerAccount));
    EXPECT_EQ(storedCount(trashes[2]), size_t(kTrashPerAccount));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().empty(); }));
    settle();
    EXPECT_FALSE(column.emptyTrashBar()->isVisible());
}

TEST_F(TrashAndAlerts, UnifiedTrashWithoutAFilterEmptiesEveryAccountsTrash) {
    MessageListView& column = open();
    show(SidebarSelection::mailbox(Kind::unifiedTrash), kAccounts * kTrashPerAccount);
    QMessageBox* alert = confirmEmptying(column);
    ASSERT_NE(alert, nullptr);
    click(buttonTitled(alert, QStringLiteral("永久清空")));
    // The text is part of the condition, so an earlier notice with other words does not end the
    // wait. The stores are then read with no further wait: this notice must not appear before
    // every trash is empty.
    ASSERT_TRUE(waitUntil([&] {
        return model->presentation().bannerNotice() &&
               model->presentation().bannerNotice()->message == QStringLiteral("已清空全部废纸篓");
    }));
    for (const MailFolder& trash : trashes) EXPECT_EQ(storedCount(trash), 0u);
}

TEST_F(TrashAndAlerts, AFolderIsEmptiedAloneEvenWhenASearchHidesPartOfIt) {
    // The captions looked up and compared below are the English ones.
    L10n::shared().setPreference(AppLanguage::en);
    MessageListView& column = open();
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::folder(trashes[2].id)); }));
    // The folder's own rows are shown already: the search's reload is the one to wait for.
    const std::uint64_t before = generation();
    // Both mails of the folder match this query, so the list has 2 rows before and after. The row
    // count alone could not tell that the search's reload has ended, hence the generation taken
    // beforehand.
    model->navigation().search(QStringLiteral("Trash"));
    ASSERT_TRUE(waitUntil([&] { return generation() > before && storeWorkEnded(); }));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kTrashPerAccount); }));
    settle();
    EXPECT_EQ(column.emptyTrashBar()->countLabel()->text(), QStringLiteral("2 messages in Trash"));
    QMessageBox* alert = confirmEmptying(column);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Permanently empty Trash?"));
    click(buttonTitled(alert, QStringLiteral("Empty Permanently")));
    ASSERT_TRUE(waitUntil([&] { return storedCount(trashes[2]) == 0; }));
    // The bar was opened on a single folder, so another account's trash must keep its mail.
    EXPECT_EQ(storedCount(trashes[0]), size_t(kTrashPerAccount));
}

TEST_F(TrashAndAlerts, SaveSearchStartsWithTheQueryAsTypedAndABlankNameSavesNothing) {
    MessageListView& column = open();
    // The blank at the end is deliberate: the alert must show it, while the saved search must not
    // contain it.
    model->navigation().search(QStringLiteral("is:unread "));
    settle();
    click(column.toolbar()->searchBox()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return column.saveSearchAlert() && column.saveSearchAlert()->isVisible(); }));
    QLineEdit* name = column.saveSearchNameField();
    EXPECT_EQ(name->text(), QStringLiteral("is:unread ")); // trailing blank and operator kept
    EXPECT_EQ(name->placeholderText(), QStringLiteral("筛选名称（例如：电子发票）"));
    bool sawMessage = false;
    // The message is looked for among all the labels of the alert, and one exact match is enough.
    for (QLabel* label : column.saveSearchAlert()->findChildren<QLabel*>())
        sawMessage |= label->text() == QStringLiteral("搜索条件「is:unread 」将常驻左侧边栏，随时一键筛选。");
    EXPECT_TRUE(sawMessage);

    // A blank name: Save is a silent no-op.
    name->selectAll();
    // The old text is selected, so typing replaces it. The name becomes three blanks rather than
    // an empty text, which also tests that blanks do not count as a name.
    QTest::keyClicks(name, QStringLiteral("   "));
    click(buttonTitled(column.saveSearchAlert(), QStringLiteral("保存")));
    ASSERT_TRUE(waitUntil([&] { return column.saveSearchAlert() == nullptr; }));
    // Time for a wrongly started save to show up, as neither a saved search nor a notice is
    // expected.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(model->workspace().savedSearches().empty());
    EXPECT_FALSE(model->presentation().bannerNotice().has_value());

    click(column.toolbar()->searchBox()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return column.saveSearchAlert() && column.saveSearchAlert()->isVisible(); }));
    // The second alert starts from the query again, not from the blanks typed into the first.
    EXPECT_EQ(column.saveSearchNameField()->text(), QStringLiteral("is:unread "));
    click(buttonTitled(column.saveSearchAlert(), QStringLiteral("保存")));
    ASSERT_TRUE(waitUntil([&] { return model->workspace().savedSearches().size() == 1; }));
    // Saving trims both values: "is:unread " in the field and in the search box is stored as
    // "is:unread".
    EXPECT_EQ(model->workspace().savedSearches().front().name, "is:unread");
    EXPECT_EQ(model->workspace().savedSearches().front().query, "is:unread");
}

TEST_F(TrashAndAlerts, TheWayBackToAttachmentsStaysUntilBackOrClose) {
    MessageListView& column = open();
    // An account is passed so that Reset has an account filter to clear further down.
    model->list().searchMessagesWithAttachments(AttachmentCategory::all, QString(), accounts[0].id);
    settle();
    ASSERT_TRUE(column.attachmentReturnBanner()->isVisible());
    EXPECT_TRUE(column.matchCountBar()->isVisible());
    // Banner first, then the match count.
    EXPECT_LT(column.attachmentReturnBanner()->y(), column.matchCountBar()->y());
    EXPECT_EQ(column.attachmentReturnBanner()->textLabel()->text(), QStringLiteral("来自附件中心 · 搜索含附件邮件"));

    // Reset clears the search and the filters but keeps the way back.
    click(column.matchCountBar()->resetButton());
    settle();
    EXPECT_TRUE(column.attachmentReturnBanner()->isVisible());
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());

    // Another mailbox keeps it too; close removes it and leaves the list alone.
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unifiedTrash)); }));
    settle();
    EXPECT_TRUE(column.attachmentReturnBanner()->isVisible());
    // A search is put in place before closing, so the check after it can show that closing the
    // banner leaves the query alone.
    model->navigation().search(QStringLiteral("Trash"));
    click(column.attachmentReturnBanner()->closeButton());
    settle();
    EXPECT_FALSE(column.attachmentReturnBanner()->isVisible());
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral("Trash"));

    // The banner was closed above, so a new attachment search has to bring it back before Back can
    // be pressed.
    model->list().searchMessagesWithAttachments(AttachmentCategory::all, QString(), std::nullopt);
    settle();
    click(column.attachmentReturnBanner()->backButton());
    // Read straight after the click: Back must change the selection and clear the query before the
    // click returns.
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::attachments));
    EXPECT_TRUE(model->navigation().searchQuery().isEmpty());
}

} // namespace
} // namespace tessary::testing
