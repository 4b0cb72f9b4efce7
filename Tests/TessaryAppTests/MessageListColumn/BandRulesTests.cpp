// Which bands the column shows for a given state of its areas: the header strips, the account
// pills, the Empty Trash bar and the celebration in place of the body. The areas are made through
// their constructors over a store of the test's own, and the state through Navigation's intents.
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MessageList/AccountFilterPills.h"
#include "Views/MessageList/BatchActionBar.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListAreas.h"
#include "Views/MessageList/MessageListBody.h"
#include "Views/MessageList/MessageListView.h"

#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

// The folder of the first account that holds the test's two messages.
enum class Shown { inbox, archive, trash, junk, none };

// The areas the column works on (ActionAreas), with the accessors `listAreasOf` reads.
class ColumnAreas {
public:
    // The tests declare the context before the areas, so it is destroyed after them.
    explicit ColumnAreas(TestAreaContext& context) : m_areas(context) {}

    // This and the accessors below return references into m_areas, valid only as long as this
    // object lives.
    Navigation& navigation() { return m_areas.navigation; }
    MessageListArea& list() { return m_areas.list; }
    PreferencesArea& preferences() { return m_areas.preferences; }
    AccountsArea& accountsArea() { return m_areas.accounts; }
    ReaderArea& reader() { return m_areas.reader; }
    PresentationArea& presentation() { return m_areas.presentation; }
    Windows& windows() { return m_areas.windows; }
    MessageActions& actions() { return m_areas.actions; }

private:
    ActionAreas m_areas;
};

// One row of the table below. The fields up to `messages` are the input, and the five flags after
// it are what the column must show. Rows are filled by position, so swapping two neighbouring
// flags compiles without complaint and changes what is tested.
struct BandCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    SidebarSelection selection;
    // At least 1 whenever `messages` is not none or `accountFilter` is set, since both use
    // accounts.front().
    int accountCount;
    QString query;
    MessageQuickFilter quickFilter;
    bool accountFilter;
    // Where the two messages are stored, and so also how many the list must hold: two, or zero for
    // none.
    Shown messages;
    bool matchBar;
    bool pills;
    bool trashBar;
    bool celebration;
    // Not the same as matchBar: a query of one blank shows the match count, yet does not count as
    // an active filter.
    bool filtersActive;
};

// Runs the test once for each BandCase, with the stored settings emptied around every run.
class BandRules : public ::testing::TestWithParam<BandCase> {
protected:
    // Preferences left in QSettings by another test could change which bands show. Clearing again
    // in TearDown keeps this test's own from reaching the next one.
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

// Seeds a store from the case, drives Navigation to the wanted state, waits for the store, and
// only then builds the column and compares each band with the case's flags.
TEST_P(BandRules, ShowExactlyTheBandsTheStateCallsFor) {
    const BandCase& c = GetParam();
    TestAreaContext context;
    std::vector<MailAccount> accounts;
    std::vector<MailFolder> folders;
    // Counts from 1 so that the first account is makeAccount(1), the one the constants above the
    // table are made from.
    for (int n = 1; n <= c.accountCount; ++n) {
        const MailAccount account = makeAccount(n);
        accounts.push_back(account);
        folders.push_back(makeFolder(account, "INBOX", FolderRole::inbox));
        folders.push_back(makeFolder(account, "Archive", FolderRole::archive));
        folders.push_back(makeFolder(account, "Trash", FolderRole::trash));
        folders.push_back(makeFolder(account, "Junk", FolderRole::junk));
    }
    std::vector<MailMessage> mail;
    if (c.messages != Shown::none) {
        // Anything not named falls through to Junk, here and in the role below. A new Shown value
        // needs a branch in both, or its mail lands in Junk.
        const std::string imapName = c.messages == Shown::inbox     ? "INBOX"
                                     : c.messages == Shown::archive ? "Archive"
                                     : c.messages == Shown::trash   ? "Trash"
                                                                    : "Junk";
        const FolderRole role = c.messages == Shown::inbox     ? FolderRole::inbox
                                : c.messages == Shown::archive ? FolderRole::archive
                                : c.messages == Shown::trash   ? FolderRole::trash
                                                               : FolderRole::junk;
        // Built again from the same arguments rather than looked up in `folders`. The messages
        // reach the seeded folder only because equal arguments give an equal id.
        const MailFolder folder = makeFolder(accounts.front(), imapName, role);
        // Taken by value because the elements of an initializer list are const, and the star has
        // to be set on each.
        for (MailMessage message : {makeMessage(folder, 1, "one"), makeMessage(folder, 2, "two")}) {
            message.isStarred = true; // the starred filter keeps them
            mail.push_back(std::move(message));
        }
    }
    context.seed(accounts, folders, mail);
    ColumnAreas areas(context);
    context.loadAccounts(areas.accountsArea());
    Navigation& navigation = areas.navigation();
    navigation.show(c.selection);
    navigation.search(c.query);
    // The last reload reads the search, the quick filter and the account filter together.
    navigation.filterBy(c.quickFilter);
    if (c.accountFilter) navigation.filterByAccount(accounts.front().id);
    ASSERT_TRUE(context.finishStoreWork());
    // Checked before any band, so a wrong band points at the column's rules and not at mail that
    // failed to load. Both messages belong to the first account and are starred, so the account
    // filter and the starred filter each still leave two.
    ASSERT_EQ(areas.list().messages().size(), c.messages == Shown::none ? 0u : 2u);

    MessageListView column(listAreasOf(areas));
    column.resize(360, 700);
    column.show();
    // The state was settled before the column existed, so the bands are brought up to date
    // explicitly rather than by waiting for a change.
    column.refresh();

    // isVisibleTo() asks whether the band would show if the column did, so the result does not
    // depend on the window having appeared on the screen.
    EXPECT_EQ(column.matchCountBar()->isVisibleTo(&column), c.matchBar);
    EXPECT_EQ(column.accountPills()->isVisibleTo(&column), c.pills);
    EXPECT_EQ(column.emptyTrashBar()->isVisibleTo(&column), c.trashBar);
    EXPECT_EQ(column.celebration()->isVisibleTo(&column), c.celebration);
    // The celebration takes the body's place: exactly one of the two shows in every case.
    EXPECT_EQ(column.body()->isVisibleTo(&column), !c.celebration);
    EXPECT_EQ(MessageListView::areFiltersActive(areas.navigation()), c.filtersActive);
    // A query of blanks is a query: save and clear show whenever the text is not empty.
    EXPECT_EQ(column.toolbar()->searchBox()->saveButton()->isVisibleTo(&column), !c.query.isEmpty());
    EXPECT_EQ(column.toolbar()->searchBox()->clearButton()->isVisibleTo(&column), !c.query.isEmpty());
    if (c.pills) {
        // One pill for each account and one more: two accounts give three pills.
        EXPECT_EQ(column.accountPills()->pills().size(), size_t(c.accountCount + 1));
    }
}

// These ids are worked out apart from the seeded data and match it only while the builders return
// the same id for the same arguments. The selections in the table depend on that.
const Uuid firstAccount = makeAccount(1).id;
const std::string trashFolder = makeFolder(makeAccount(1), "Trash", FolderRole::trash).id;
const std::string junkFolder = makeFolder(makeAccount(1), "Junk", FolderRole::junk).id;
const std::string inboxFolder = makeFolder(makeAccount(1), "INBOX", FolderRole::inbox).id;
// A null string, for which isEmpty() is true, so these cases expect no save or clear button.
const QString none;
constexpr auto all = MessageQuickFilter::all;
constexpr auto unread = MessageQuickFilter::unread;

// Neighbouring rows often differ in one input, to pin one rule. The unread mailbox without mail
// celebrates when there is no query; with a query of one blank it shows the match count and the
// two search buttons instead, and no celebration. With two accounts the unified inbox has pills,
// with one it has none, and an account's or a folder's own view has none even with three.
INSTANTIATE_TEST_SUITE_P(
    Column, BandRules,
    ::testing::Values(
        //        name                                   selection                                 accts query  quick  filter mail          match  pills  trash  party  active
        BandCase{"UnifiedInboxWithTwoAccounts", SidebarSelection::mailbox(Kind::unifiedInbox), 2, none, all, false, Shown::inbox, false, true, false, false, false},
        BandCase{"OneAccountHasNoPills", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"AccountViewHasNoPills", SidebarSelection::account(firstAccount), 3, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"FolderViewHasNoPills", SidebarSelection::folder(inboxFolder), 3, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"EveryUnifiedMailboxHasPills", SidebarSelection::mailbox(Kind::unifiedArchive), 2, none, all, false, Shown::archive, false, true, false, false, false},
        BandCase{"BlankQueryIsAQueryButNoFilter", SidebarSelection::mailbox(Kind::unread), 1, QStringLiteral(" "), all, false, Shown::none, true, false, false, false, false},
        BandCase{"EmptyUnreadMailboxCelebrates", SidebarSelection::mailbox(Kind::unread), 1, none, all, false, Shown::none, false, false, false, true, false},
        BandCase{"UnreadFilterInAnEmptyFolderCelebrates", SidebarSelection::folder(inboxFolder), 1, none, unread, false, Shown::none, true, false, false, true, true},
        BandCase{"EmptyInboxShowsTheEmptyState", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, all, false, Shown::none, false, false, false, false, false},
        BandCase{"UnifiedTrashWithMail", SidebarSelection::mailbox(Kind::unifiedTrash), 1, none, all, false, Shown::trash, false, false, true, false, false},
        BandCase{"UnifiedTrashWithoutMail", SidebarSelection::mailbox(Kind::unifiedTrash), 1, none, all, false, Shown::none, false, false, false, false, false},
        BandCase{"TrashFolderWithMail", SidebarSelection::folder(trashFolder), 1, none, all, false, Shown::trash, false, false, true, false, false},
        BandCase{"JunkFolderWithMail", SidebarSelection::folder(junkFolder), 1, none, all, false, Shown::junk, false, false, true, false, false},
        // An account's view lists its inbox: with mail shown, still no Trash bar.
        BandCase{"AccountViewNeverOffersToEmpty", SidebarSelection::account(firstAccount), 1, none, all, false, Shown::inbox, false, false, false, false, false},
        BandCase{"AccountFilterShowsTheMatchCount", SidebarSelection::mailbox(Kind::unifiedInbox), 2, none, all, true, Shown::inbox, true, true, false, false, true},
        BandCase{"QuickFilterShowsTheMatchCount", SidebarSelection::mailbox(Kind::unifiedInbox), 1, none, MessageQuickFilter::starred, false, Shown::inbox, true, false, false, false, true}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(ColumnConditions, AllVisibleSelectedComparesCountsAndIsFalseForAnEmptyList) {
    TestAreaContext context;
    ListAreas areas(context);
    // Nothing is checked and nothing is visible, so comparing 0 with 0 alone would say true. The
    // empty list has to be ruled out separately.
    EXPECT_FALSE(MessageListView::allVisibleSelected(areas.list));
    const MailAccount account = makeAccount(1);
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    context.seed({account}, {inbox}, {makeMessage(inbox, 1, "a"), makeMessage(inbox, 2, "b")});
    areas.list.reloadMessages();
    ASSERT_TRUE(context.finishStoreWork());
    // Two visible rows are what the two toggles below are measured against.
    ASSERT_EQ(areas.list.visibleMessages().size(), 2u);
    // Counts, not ids: rows checked that the list does not hold.
    areas.list.toggleChecked("x");
    areas.list.toggleChecked("y");
    EXPECT_TRUE(MessageListView::allVisibleSelected(areas.list));
    // A second toggle unchecks the row, leaving one checked against two visible.
    areas.list.toggleChecked("y");
    EXPECT_FALSE(MessageListView::allVisibleSelected(areas.list));
}

} // namespace
} // namespace tessary::testing
