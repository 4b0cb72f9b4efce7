// Navigating between mailboxes and tool pages, and the reader's focus triggers.
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestAreaContext.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::ListAreas;
using testing::TestAreaContext;
using Kind = SidebarSelection::Kind;

// One id for the whole file, so that the case tables and the filter set by `enterSelectionMode`
// mean the same account. The filter tests never store an account under it; the filter holds the id
// alone.
const Uuid accountId = Uuid::random();

// Navigation with the list and the areas they read, over a store of their own (empty: the reloads
// the intents start find nothing); each test waits out the last of those reloads.
class NavigationAreas {
protected:
    // The destructor body runs before `areas` and `context` are destroyed, so reloads still under
    // way finish while both exist. It has to be an EXPECT, because gtest's ASSERT macros cannot be
    // used in a destructor.
    ~NavigationAreas() { EXPECT_TRUE(context.finishStoreWork()); }

    // A list in multi-selection mode with ticked rows and an account filter.
    void enterSelectionMode() {
        areas.navigation.filterByAccount(accountId);
        // The store holds no such messages; ticking works on the ids alone. The second call adds
        // to the first, which leaves two checked rows, the number `ShowOptions` counts on.
        areas.list.startSelectionWith("F::1");
        areas.list.startSelectionWith("F::2");
    }

    // Must stay above `areas`, which is built from it and is destroyed before it.
    TestAreaContext context;
    ListAreas areas{context};
    tessary::Navigation& navigation = areas.navigation;
    MessageListArea& list = areas.list;
};

// `keepsAccountFilter` tells whether the filter set by `enterSelectionMode` survives a `show`
// called with the target alone.
struct NavigationCase {
    const char* name;
    SidebarSelection target;
    bool keepsAccountFilter;
};

// Within this unnamed namespace the fixture hides the class under test, so the code from here on
// has to write `tessary::Navigation` for the real one.
class Navigation : public ::testing::TestWithParam<NavigationCase>, protected NavigationAreas {};

TEST_P(Navigation, LeavesSelectionModeAndClearsTheFilterOnlyForTheUnifiedInbox) {
    const NavigationCase& c = GetParam();
    enterSelectionMode();
    // Zen focus is switched on first because mailbox navigation must leave it on, unlike opening a
    // tool page, which ends it (see `ToolPages`).
    navigation.setZenFocus(true);

    navigation.show(c.target);
    EXPECT_EQ(navigation.selection(), c.target);
    EXPECT_FALSE(list.isSelectionMode());
    EXPECT_TRUE(list.checkedMessageIds().empty());
    // For "Starred" the expected value is the account's id, for the unified inbox it is no filter
    // at all.
    EXPECT_EQ(navigation.accountFilterId(), c.keepsAccountFilter ? std::optional<Uuid>(accountId) : std::nullopt);
    EXPECT_TRUE(navigation.isZenFocusMode());
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, Navigation,
    ::testing::Values(
        // Navigation starts on the unified inbox: navigating there again still does it all.
        NavigationCase{"UnifiedInboxAlreadyShown", SidebarSelection::mailbox(Kind::unifiedInbox), false},
        NavigationCase{"Unread", SidebarSelection::mailbox(Kind::unread), true},
        NavigationCase{"Starred", SidebarSelection::mailbox(Kind::starred), true},
        NavigationCase{"UnifiedTrash", SidebarSelection::mailbox(Kind::unifiedTrash), true},
        NavigationCase{"Account", SidebarSelection::account(accountId), true},
        NavigationCase{"Folder", SidebarSelection::folder(accountId.string() + "::INBOX"), true}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

// `filter` and `checked` are passed straight to `show`; the two booleans say what must be left of
// the filter and the ticked rows afterwards.
struct ShowCase {
    const char* name;
    SidebarSelection target;
    tessary::Navigation::AccountFilter filter;
    tessary::Navigation::Checked checked;
    bool keepsAccountFilter;
    bool keepsSelectionMode;
};

class ShowOptions : public ::testing::TestWithParam<ShowCase>, protected NavigationAreas {};

TEST_P(ShowOptions, DecideTheAccountFilterAndTheCheckedRows) {
    const ShowCase& c = GetParam();
    // This comes before `enterSelectionMode`, since a plain `show` would clear the ticked rows
    // again. It also means that the "StarredKeepingTheCheckedRows" case shows the mailbox that is
    // already selected, while the others move away from it.
    navigation.show(SidebarSelection::mailbox(Kind::starred));
    enterSelectionMode();

    navigation.show(c.target, c.filter, c.checked);
    EXPECT_EQ(navigation.selection(), c.target);
    EXPECT_EQ(navigation.accountFilterId(), c.keepsAccountFilter ? std::optional<Uuid>(accountId) : std::nullopt);
    EXPECT_EQ(list.isSelectionMode(), c.keepsSelectionMode);
    // Either both ticks from `enterSelectionMode` remain or none does.
    EXPECT_EQ(list.checkedMessageIds().size(), c.keepsSelectionMode ? 2u : 0u);
}

using Filter = tessary::Navigation::AccountFilter;
using Checked = tessary::Navigation::Checked;
// The first two cases share a target and differ only in the filter option: `byTarget` drops the
// filter for the unified inbox, `keep` overrules that. "AccountClearingTheFilter" is the opposite:
// by target an account would keep the filter, and `clear` removes it all the same. The last two
// cases are the ones that keep the ticked rows, on the same mailbox and on a different one.
INSTANTIATE_TEST_SUITE_P(
    Navigation, ShowOptions,
    ::testing::Values(
        ShowCase{"InboxByTarget", SidebarSelection::mailbox(Kind::unifiedInbox), Filter::byTarget, Checked::clear, false, false},
        ShowCase{"InboxKeepingTheFilter", SidebarSelection::mailbox(Kind::unifiedInbox), Filter::keep, Checked::clear, true, false},
        ShowCase{"UnreadByTarget", SidebarSelection::mailbox(Kind::unread), Filter::byTarget, Checked::clear, true, false},
        ShowCase{"AccountClearingTheFilter", SidebarSelection::account(accountId), Filter::clear, Checked::clear, false, false},
        ShowCase{"StarredKeepingTheCheckedRows", SidebarSelection::mailbox(Kind::starred), Filter::byTarget, Checked::keep, true, true},
        ShowCase{"FolderKeepingBoth", SidebarSelection::folder(accountId.string() + "::INBOX"), Filter::keep, Checked::keep, true, true}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// The list header's intents change only what they name.
class ListHeaderIntents : public ::testing::Test, protected NavigationAreas {};

TEST_F(ListHeaderIntents, ShowAllLeavesTheUnreadMailboxAndClearFiltersKeepsTheMailbox) {
    enterSelectionMode();

    // Both are kept here so that the filter and the ticks are still there when `showAll` runs; the
    // checks below then speak for `showAll` alone.
    navigation.show(SidebarSelection::mailbox(Kind::unread), Filter::keep, Checked::keep);
    navigation.filterBy(MessageQuickFilter::starred);
    // The unread mailbox is itself a filter, so `showAll` goes to the unified inbox as well as
    // resetting the quick filter. The account filter and selection mode must survive, although a
    // plain `show` of that inbox would clear both.
    navigation.showAll();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);
    EXPECT_EQ(navigation.accountFilterId(), accountId);
    EXPECT_TRUE(list.isSelectionMode());

    navigation.show(SidebarSelection::mailbox(Kind::starred), Filter::keep, Checked::keep);
    navigation.filterBy(MessageQuickFilter::attachments);
    // From the starred mailbox `showAll` resets the quick filter and stays where it is.
    navigation.showAll();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::starred));
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);

    navigation.search(QStringLiteral("from:ann"));
    navigation.filterBy(MessageQuickFilter::unread);
    // The account filter from `enterSelectionMode` is still set at this point, so this call has
    // three things to drop: the search, the quick filter and the account filter.
    navigation.clearFilters();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::starred));
    EXPECT_TRUE(navigation.searchQuery().isEmpty());
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);
    EXPECT_FALSE(navigation.accountFilterId());
}

class ToolPages : public ::testing::Test, protected NavigationAreas {};

TEST_F(ToolPages, OpeningOneLeavesSelectionAndZenModeAndKeepsTheFilter) {
    enterSelectionMode();
    // `show` leaves zen focus alone, so it has to be `openTool` that ends it.
    navigation.setZenFocus(true);

    navigation.openTool(WorkspaceToolPage::rules);
    EXPECT_EQ(navigation.selection(), SidebarSelection::tool(WorkspaceToolPage::rules));
    EXPECT_FALSE(list.isSelectionMode());
    EXPECT_TRUE(list.checkedMessageIds().empty());
    EXPECT_FALSE(navigation.isZenFocusMode());
    EXPECT_EQ(navigation.accountFilterId(), accountId);
}

// `raisedBy` is what a single trigger call adds to its counter, and also how many signals it
// sends: 0 or 1.
struct TriggerCase {
    const char* name;
    bool messageOpen;
    bool standaloneReaderIsKey;
    int raisedBy;
};

class FocusTriggers : public ::testing::TestWithParam<TriggerCase>, protected NavigationAreas {
protected:
    // A stored message with its body, opened in the reader as the list's selection opens it.
    void openStoredMessage() {
        const MailAccount account = testing::makeAccount();
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        MailMessage message = testing::makeMessage(inbox, 7, "Hello");
        message.isBodyLoaded = true;
        message.textBody = "Hello there";
        // The message has to be in the store and its account loaded into the accounts area before
        // the list selects it.
        context.seed({account}, {inbox}, {message});
        context.loadAccounts(areas.accounts);
        list.selectMessage(message.id, false);
        // The reader fills through store work, so that has to end before the detail is checked. A
        // failing ASSERT in here ends only this helper; the test that called it goes on.
        ASSERT_TRUE(context.finishStoreWork());
        ASSERT_TRUE(areas.reader.selectedMessageDetail());
    }
};

TEST_P(FocusTriggers, RaiseOnlyWithAMessageInTheReaderOrAStandaloneReaderInFront) {
    const TriggerCase& c = GetParam();
    context.recording().readers->keyWindowStandalone = c.standaloneReaderIsKey;
    if (c.messageOpen) openStoredMessage();
    int findSignals = 0;
    int replySignals = 0;
    // Connected after the message is opened, so the counts cover only the three trigger calls
    // below.
    QObject::connect(&navigation, &tessary::Navigation::focusInEmailFindTriggered, [&] { ++findSignals; });
    QObject::connect(&navigation, &tessary::Navigation::focusQuickReplyTriggered, [&] { ++replySignals; });

    navigation.triggerInEmailFind();
    navigation.triggerQuickReplyFocus();
    // The second call shows that the trigger counts up instead of switching on once: with
    // `raisedBy` 1 the find trigger ends at 1 and this one at 2.
    navigation.triggerQuickReplyFocus();
    EXPECT_EQ(navigation.focusInEmailFindTrigger(), c.raisedBy);
    EXPECT_EQ(navigation.focusQuickReplyTrigger(), 2 * c.raisedBy);
    EXPECT_EQ(findSignals, c.raisedBy);
    EXPECT_EQ(replySignals, 2 * c.raisedBy);
}

INSTANTIATE_TEST_SUITE_P(FocusTriggers, FocusTriggers,
                         ::testing::Values(TriggerCase{"NothingOpen", false, false, 0},
                                           TriggerCase{"MessageInReader", true, false, 1},
                                           TriggerCase{"StandaloneReaderInFront", false, true, 1}),
                         [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessary
