// Navigating between mailboxes and tool pages, and the reader's focus triggers.
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using Kind = SidebarSelection::Kind;

const Uuid accountId = Uuid::random();

// A list in multi-selection mode with ticked rows and an account filter.
void enterSelectionMode(MailViewModel& model) {
    MailViewModelProbe::setIsSelectionMode(model, true);
    MailViewModelProbe::setCheckedMessageIds(model, {"F::1", "F::2"});
    MailViewModelProbe::setAccountFilterId(model, accountId);
}

struct NavigationCase {
    const char* name;
    SidebarSelection target;
    bool keepsAccountFilter;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, LeavesSelectionModeAndClearsTheFilterOnlyForTheUnifiedInbox) {
    const NavigationCase& c = GetParam();
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    enterSelectionMode(model);
    MailViewModelProbe::setIsZenFocusMode(model, true);

    model.navigation().show(c.target);
    EXPECT_EQ(model.navigation().selection(), c.target);
    EXPECT_FALSE(model.list().isSelectionMode());
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_EQ(model.navigation().accountFilterId(), c.keepsAccountFilter ? std::optional<Uuid>(accountId) : std::nullopt);
    EXPECT_TRUE(model.navigation().isZenFocusMode());
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, Navigation,
    ::testing::Values(
        // The view model starts on the unified inbox: navigating there again still does it all.
        NavigationCase{"UnifiedInboxAlreadyShown", SidebarSelection::mailbox(Kind::unifiedInbox), false},
        NavigationCase{"Unread", SidebarSelection::mailbox(Kind::unread), true},
        NavigationCase{"Starred", SidebarSelection::mailbox(Kind::starred), true},
        NavigationCase{"UnifiedTrash", SidebarSelection::mailbox(Kind::unifiedTrash), true},
        NavigationCase{"Account", SidebarSelection::account(accountId), true},
        NavigationCase{"Folder", SidebarSelection::folder(accountId.string() + "::INBOX"), true}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

struct ShowCase {
    const char* name;
    SidebarSelection target;
    tessary::Navigation::AccountFilter filter;
    tessary::Navigation::Checked checked;
    bool keepsAccountFilter;
    bool keepsSelectionMode;
};

class ShowOptions : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowOptions, DecideTheAccountFilterAndTheCheckedRows) {
    const ShowCase& c = GetParam();
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    MailViewModelProbe::setSelection(model, SidebarSelection::mailbox(Kind::starred));
    enterSelectionMode(model);

    model.navigation().show(c.target, c.filter, c.checked);
    EXPECT_EQ(model.navigation().selection(), c.target);
    EXPECT_EQ(model.navigation().accountFilterId(), c.keepsAccountFilter ? std::optional<Uuid>(accountId) : std::nullopt);
    EXPECT_EQ(model.list().isSelectionMode(), c.keepsSelectionMode);
    EXPECT_EQ(model.list().checkedMessageIds().size(), c.keepsSelectionMode ? 2u : 0u);
}

using Filter = tessary::Navigation::AccountFilter;
using Checked = tessary::Navigation::Checked;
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
TEST(ListHeaderIntents, ShowAllLeavesTheUnreadMailboxAndClearFiltersKeepsTheMailbox) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    tessary::Navigation& navigation = model.navigation();
    enterSelectionMode(model);

    MailViewModelProbe::setSelection(model, SidebarSelection::mailbox(Kind::unread));
    MailViewModelProbe::setQuickFilter(model, MessageQuickFilter::starred);
    navigation.showAll();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);
    EXPECT_EQ(navigation.accountFilterId(), accountId);
    EXPECT_TRUE(model.list().isSelectionMode());

    MailViewModelProbe::setSelection(model, SidebarSelection::mailbox(Kind::starred));
    MailViewModelProbe::setQuickFilter(model, MessageQuickFilter::attachments);
    navigation.showAll();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::starred));
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);

    navigation.search(QStringLiteral("from:ann"));
    navigation.filterBy(MessageQuickFilter::unread);
    navigation.clearFilters();
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(Kind::starred));
    EXPECT_TRUE(navigation.searchQuery().isEmpty());
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);
    EXPECT_FALSE(navigation.accountFilterId());
}

TEST(ToolPages, OpeningOneLeavesSelectionAndZenModeAndKeepsTheFilter) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    enterSelectionMode(model);
    MailViewModelProbe::setIsZenFocusMode(model, true);

    model.navigation().openTool(WorkspaceToolPage::rules);
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::rules));
    EXPECT_FALSE(model.list().isSelectionMode());
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_FALSE(model.navigation().isZenFocusMode());
    EXPECT_EQ(model.navigation().accountFilterId(), accountId);
}

struct TriggerCase {
    const char* name;
    bool messageOpen;
    bool standaloneReaderIsKey;
    int raisedBy;
};

class FocusTriggers : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(FocusTriggers, RaiseOnlyWithAMessageInTheReaderOrAStandaloneReaderInFront) {
    const TriggerCase& c = GetParam();
    RecordingDesktop desktop;
    desktop.readers->keyWindowStandalone = c.standaloneReaderIsKey;
    MailViewModel model(desktop.services());
    if (c.messageOpen) MailViewModelProbe::setSelectedMessageDetail(model, MailMessage{.id = "F::7", .subject = "Hello"});
    int findSignals = 0;
    int replySignals = 0;
    QObject::connect(&model.navigation(), &tessary::Navigation::focusInEmailFindTriggered, [&] { ++findSignals; });
    QObject::connect(&model.navigation(), &tessary::Navigation::focusQuickReplyTriggered, [&] { ++replySignals; });

    model.navigation().triggerInEmailFind();
    model.navigation().triggerQuickReplyFocus();
    model.navigation().triggerQuickReplyFocus();
    EXPECT_EQ(model.navigation().focusInEmailFindTrigger(), c.raisedBy);
    EXPECT_EQ(model.navigation().focusQuickReplyTrigger(), 2 * c.raisedBy);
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
