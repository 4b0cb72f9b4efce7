// What a click in the sidebar changes in the view model: the selection, the account filter, the
// multi-selection, the reload and the one on-demand sync of an empty folder.
#include "SidebarFixture.h"

#include "MailViewModelProbe.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

class SidebarSelection_ : public SidebarFixture {
protected:
    // Counts the syncs of the account that start from now on.
    void countSyncs() {
        QObject::connect(&model->accountsArea(), &AccountsArea::syncStateChanged, sidebar.get(), [this] {
            const bool syncing = model->accountsArea().syncingAccountIds().contains(account.id);
            if (syncing && !wasSyncing) ++syncsStarted;
            wasSyncing = syncing;
        });
    }
    // Waits until the list shows the chosen view (the reload after the click has landed).
    bool listed(std::size_t count) {
        return waitUntil([&] { return model->list().messages().size() == count; });
    }

    int syncsStarted = 0;
    bool wasSyncing = false;
};

TEST_F(SidebarSelection_, AnEmptyFolderStartsExactlyOneOnDemandSync) {
    open();
    expand();
    countSyncs();

    click(folderRow(projects.id));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::folder(projects.id));
    // The sync fails against the closed port, which ends it with an error banner.
    ASSERT_TRUE(waitUntil([&] {
        return model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError;
    }));
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().syncingAccountIds().empty(); }));
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(syncsStarted, 1);
}

TEST_F(SidebarSelection_, FoldersWithMailMailboxesAndAccountsStartNoSync) {
    open();
    expand();
    countSyncs();

    click(folderRow(inbox.id));
    ASSERT_TRUE(waitUntil([&] {
        return model->list().messages().size() == 2 && model->list().messages().front()->folderId == inbox.id;
    }));
    spinFor(std::chrono::milliseconds(200));
    click(mailboxRow(Kind::unifiedTrash));
    ASSERT_TRUE(listed(0));
    click(item()->header(), item()->header()->selectableRect().center());
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::account(account.id));
    ASSERT_TRUE(listed(2));
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(syncsStarted, 0);
}

TEST_F(SidebarSelection_, AFolderLeftBeforeItsReloadEndsNeverReplacesTheNextChoice) {
    // A longer inbox, so that its reload is the slower one, and one message in the trash.
    std::vector<MailMessage> more;
    for (std::uint32_t uid = 10; uid < 310; ++uid) more.push_back(makeMessage(inbox, uid, "Update " + std::to_string(uid)));
    seed->upsertMessages(more);
    const MailMessage old = makeMessage(trash, 1, "Old news");
    seed->upsertMessage(old);
    open();
    expand();
    const auto shows = [](const std::vector<MessageRow>& rows, const MailFolder& folder) {
        return std::any_of(rows.begin(), rows.end(), [&](const MailMessage& row) { return row.folderId == folder.id; });
    };
    const auto trashShown = [&] { return model->list().messages().size() == 1 && shows(model->list().messages(), trash); };
    // Each round starts from the trash, so that any list with inbox rows is the inbox's reload.
    click(mailboxRow(Kind::unifiedTrash));
    ASSERT_TRUE(waitUntil(trashShown));
    ASSERT_TRUE(waitUntil([&] { return MailViewModelProbe::storeWork(*model).inFlight() == 0; }));
    for (int round = 0; round < 5; ++round) {
        // Every list shown from the first click on.
        int inboxShown = 0;
        const auto watch = QObject::connect(&model->list(), &MessageListArea::changed, sidebar.get(), [&] {
            if (shows(model->list().messages(), inbox)) ++inboxShown;
        });
        // Both choices in one turn of the event loop: the folder's reload is still out.
        click(folderRow(inbox.id));
        click(mailboxRow(Kind::unifiedTrash));
        EXPECT_GT(MailViewModelProbe::storeWork(*model).inFlight(), 0);
        // Both reloads, and the reader's load after the one that counts, have ended.
        ASSERT_TRUE(waitUntil([&] { return MailViewModelProbe::storeWork(*model).inFlight() == 0; }));
        QObject::disconnect(watch);
        EXPECT_EQ(inboxShown, 0) << round;
        EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedTrash));
        ASSERT_EQ(model->list().messages().size(), 1u);
        EXPECT_EQ(model->list().messages().front()->id, old.id);
        EXPECT_EQ(model->reader().selectedMessageId(), std::optional<std::string>(old.id));
    }
}

TEST_F(SidebarSelection_, OnlyAccountAndFolderChoicesClearTheAccountFilter) {
    open();
    expand();
    const auto filtered = [&] { return model->navigation().accountFilterId() == std::optional<Uuid>(account.id); };

    model->navigation().filterByAccount(account.id);
    for (Kind mailbox : {Kind::starred, Kind::unread, Kind::unifiedTrash, Kind::unifiedInbox}) {
        click(mailboxRow(mailbox));
        EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(mailbox));
        EXPECT_TRUE(filtered()) << "a unified mailbox keeps the filter";
    }

    click(item()->header(), item()->header()->selectableRect().center());
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());

    model->navigation().filterByAccount(account.id);
    click(folderRow(projects.id));
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
}

TEST_F(SidebarSelection_, ChoosingTheSelectedRowAgainEndsSelectionModeAndReloads) {
    open();
    ASSERT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    model->list().startSelectionWith(model->list().messages().front()->id);
    // The store changes behind the list's back; only a reload shows it.
    seed->upsertMessage(makeMessage(inbox, 3, "Arrived meanwhile"));

    click(mailboxRow(Kind::unifiedInbox));
    EXPECT_FALSE(model->list().isSelectionMode());
    EXPECT_TRUE(model->list().checkedMessageIds().empty());
    EXPECT_TRUE(listed(3));
}

TEST_F(SidebarSelection_, ToolRowsOpenTheirPage) {
    open();
    SidebarNavRow* rules = sidebar->toolRows().at(1);
    click(rules);
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::rules));
    settle();
    EXPECT_TRUE(rules->inputs().isSelected);
    EXPECT_FALSE(mailboxRow(Kind::unifiedInbox)->inputs().isSelected);
}

TEST_F(SidebarSelection_, MarkAllInboxReadSwitchesToEveryAccountsInbox) {
    open();
    model->navigation().filterByAccount(account.id);
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::starred)); }));
    settle();
    choose(contextMenu(mailboxRow(Kind::unifiedInbox)), QStringLiteral("将当前收件箱全部标为已读"));
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().unifiedInboxUnread() == 0 && model->list().messages().size() == 2; }));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
    for (std::uint32_t uid : {1u, 2u}) EXPECT_TRUE(seed->fetchMessageDetail(MailMessage::identifier(inbox.id, uid))->isRead);
}

TEST_F(SidebarSelection_, MarkAllReadOnUnreadKeepsTheAccountFilter) {
    open();
    model->navigation().filterByAccount(account.id);
    choose(contextMenu(mailboxRow(Kind::unread)), QStringLiteral("全部标为已读"));
    ASSERT_TRUE(waitUntil([&] { return model->accountsArea().totalUnread() == 0; }));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unread));
    EXPECT_EQ(model->navigation().accountFilterId(), std::optional<Uuid>(account.id));
}

TEST_F(SidebarSelection_, ExpansionTogglesAndStartsCollapsed) {
    open();
    EXPECT_TRUE(sidebar->expandedAccountIds().empty());
    EXPECT_FALSE(item()->folderList()->isVisible());
    click(item()->chevron());
    settle();
    EXPECT_TRUE(item()->folderList()->isVisible());
    ASSERT_EQ(item()->folderRows().size(), 3u);
    click(item()->chevron());
    settle();
    EXPECT_FALSE(item()->folderList()->isVisible());
    EXPECT_TRUE(sidebar->expandedAccountIds().empty());
}

} // namespace
} // namespace tessary::testing
