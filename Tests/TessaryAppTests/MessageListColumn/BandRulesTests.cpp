// Which bands the column shows for a given state of the view model: the header strips, the
// account pills, the Empty Trash bar and the celebration in place of the body. The view model
// has no store here, so nothing reloads behind the table's back.
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ViewAreas.h"
#include "ViewModels/MailViewModel.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MessageList/AccountFilterPills.h"
#include "Views/MessageList/BatchActionBar.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListBody.h"
#include "Views/MessageList/MessageListView.h"

#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

enum class Shown { inbox, trash, junk, none };

struct BandCase {
    const char* name;
    SidebarSelection selection;
    int accountCount;
    QString query;
    MessageQuickFilter quickFilter;
    bool accountFilter;
    Shown messages;
    bool matchBar;
    bool pills;
    bool trashBar;
    bool celebration;
    bool filtersActive;
};

class BandRules : public ::testing::TestWithParam<BandCase> {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
    RecordingDesktop desktop;
};

TEST_P(BandRules, ShowExactlyTheBandsTheStateCallsFor) {
    const BandCase& c = GetParam();
    MailViewModel model(desktop.services());
    std::vector<MailAccount> accounts;
    FoldersByAccount folders;
    FolderIndex byId;
    for (int n = 1; n <= c.accountCount; ++n) {
        const MailAccount account = makeAccount(n);
        accounts.push_back(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        const MailFolder trash = makeFolder(account, "Trash", FolderRole::trash);
        const MailFolder junk = makeFolder(account, "Junk", FolderRole::junk);
        folders[account.id] = {inbox, trash, junk};
        for (const MailFolder& folder : folders[account.id]) byId[folder.id] = folder;
    }
    MailViewModelProbe::setAccounts(model, accounts);
    MailViewModelProbe::setFoldersByAccount(model, folders);
    MailViewModelProbe::setFoldersById(model, byId);
    MailViewModelProbe::setSelection(model, c.selection);
    model.navigation().search(c.query);
    MailViewModelProbe::setQuickFilter(model, c.quickFilter);
    if (c.accountFilter) MailViewModelProbe::setAccountFilterId(model, accounts.front().id);
    if (c.messages != Shown::none) {
        const std::string imapName = c.messages == Shown::inbox ? "INBOX" : c.messages == Shown::trash ? "Trash" : "Junk";
        const FolderRole role = c.messages == Shown::inbox ? FolderRole::inbox
                                : c.messages == Shown::trash ? FolderRole::trash : FolderRole::junk;
        const MailFolder folder = makeFolder(accounts.front(), imapName, role);
        MailViewModelProbe::setMessages(model, {makeMessage(folder, 1, "one"), makeMessage(folder, 2, "two")});
        const auto& loaded = model.list().messages();
        MailViewModelProbe::setVisibleMessages(model, std::vector<MailMessage>(loaded.begin(), loaded.end()));
    }

    MessageListView column(listAreas(model));
    column.resize(360, 700);
    column.show();
    column.refresh();

    EXPECT_EQ(column.matchCountBar()->isVisibleTo(&column), c.matchBar);
    EXPECT_EQ(column.accountPills()->isVisibleTo(&column), c.pills);
    EXPECT_EQ(column.emptyTrashBar()->isVisibleTo(&column), c.trashBar);
    EXPECT_EQ(column.celebration()->isVisibleTo(&column), c.celebration);
    EXPECT_EQ(column.body()->isVisibleTo(&column), !c.celebration);
    EXPECT_EQ(MessageListView::areFiltersActive(model.navigation()), c.filtersActive);
    // A query of blanks is a query: save and clear show whenever the text is not empty.
    EXPECT_EQ(column.toolbar()->searchBox()->saveButton()->isVisibleTo(&column), !c.query.isEmpty());
    EXPECT_EQ(column.toolbar()->searchBox()->clearButton()->isVisibleTo(&column), !c.query.isEmpty());
    if (c.pills) {
        EXPECT_EQ(column.accountPills()->pills().size(), size_t(c.accountCount + 1));
    }
}

const Uuid firstAccount = makeAccount(1).id;
const std::string trashFolder = makeFolder(makeAccount(1), "Trash", FolderRole::trash).id;
const std::string junkFolder = makeFolder(makeAccount(1), "Junk", FolderRole::junk).id;
const std::string inboxFolder = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox).id;
const QString none;
constexpr auto all = MessageQuickFilter::all;
constexpr auto unread = MessageQuickFilter::unread;

INSTANTIATE_TEST_SUITE_P(
    Column, BandRules,
    ::testing::Values(
        //        name                                   selection                                 accts query  quick  filter mail          match  pills  trash  party  active
        BandCase{"UnifiedInboxWithTwoAccounts", SidebarSelection::mailbox(Kind::unifiedInbox), 2, none, all, false, Shown::inbox, false, true, false, false, false},
        BandCase{"OneAccountHasNoPills", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"AccountViewHasNoPills", SidebarSelection::account(firstAccount), 3, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"FolderViewHasNoPills", SidebarSelection::folder(inboxFolder), 3, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"EveryUnifiedMailboxHasPills", SidebarSelection::mailbox(Kind::unifiedArchive), 2, none, all, false, Shown::inbox, false, true, false, false, false},
        BandCase{"BlankQueryIsAQueryButNoFilter", SidebarSelection::mailbox(Kind::unread), 1, QStringLiteral(" "), all, false, Shown::none, true, false, false, false, false},
        BandCase{"EmptyUnreadMailboxCelebrates", SidebarSelection::mailbox(Kind::unread), 1, none, all, false, Shown::none, false, false, false, true, false},
        BandCase{"UnreadFilterInAnEmptyFolderCelebrates", SidebarSelection::folder(inboxFolder), 1, none, unread, false, Shown::none, true, false, false, true, true},
        BandCase{"EmptyInboxShowsTheEmptyState", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, all, false, Shown::none, false, false, false, false, false},
        BandCase{"UnifiedTrashWithMail", SidebarSelection::mailbox(Kind::unifiedTrash), 1, none, all, false, Shown::trash, false, false, true, false, false},
        BandCase{"UnifiedTrashWithoutMail", SidebarSelection::mailbox(Kind::unifiedTrash), 1, none, all, false, Shown::none, false, false, false, false, false},
        BandCase{"TrashFolderWithMail", SidebarSelection::folder(trashFolder), 1, none, all, false, Shown::trash, false, false, true, false, false},
        BandCase{"JunkFolderWithMail", SidebarSelection::folder(junkFolder), 1, none, all, false, Shown::junk, false, false, true, false, false},
        BandCase{"AccountViewNeverOffersToEmpty", SidebarSelection::account(firstAccount), 1, none, all, false, Shown::trash, false, false, false, false, false},
        BandCase{"AccountFilterShowsTheMatchCount", SidebarSelection::mailbox(Kind::unifiedInbox), 2, none, all, true, Shown::inbox, true, true, false, false, true},
        BandCase{"QuickFilterShowsTheMatchCount", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, MessageQuickFilter::starred, false, Shown::inbox, true, false, false, false, true}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(ColumnConditions, AllVisibleSelectedComparesCountsAndIsFalseForAnEmptyList) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    EXPECT_FALSE(MessageListView::allVisibleSelected(model.list()));
    const MailFolder inbox = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox);
    MailViewModelProbe::setVisibleMessages(model, {makeMessage(inbox, 1, "a"), makeMessage(inbox, 2, "b")});
    MailViewModelProbe::setCheckedMessageIds(model, {"x", "y"}); // counts, not ids
    EXPECT_TRUE(MessageListView::allVisibleSelected(model.list()));
    MailViewModelProbe::setCheckedMessageIds(model, {"x"});
    EXPECT_FALSE(MessageListView::allVisibleSelected(model.list()));
}

} // namespace
} // namespace tessary::testing
