// Navigating between mailboxes and tool pages, and the reader's focus triggers.
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using Kind = SidebarSelection::Kind;

const Uuid accountId = Uuid::random();

// A list in multi-selection mode with ticked rows and an account filter.
void enterSelectionMode(MailViewModel& model) {
    model.setIsSelectionMode(true);
    model.setCheckedMessageIds({"F::1", "F::2"});
    model.setAccountFilterId(accountId);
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
    model.setIsZenFocusMode(true);

    model.navigate(c.target);
    EXPECT_EQ(model.selection(), c.target);
    EXPECT_FALSE(model.isSelectionMode());
    EXPECT_TRUE(model.checkedMessageIds().empty());
    EXPECT_EQ(model.accountFilterId(), c.keepsAccountFilter ? std::optional<Uuid>(accountId) : std::nullopt);
    EXPECT_TRUE(model.isZenFocusMode());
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

TEST(ToolPages, OpeningOneLeavesSelectionAndZenModeAndKeepsTheFilter) {
    RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    enterSelectionMode(model);
    model.setIsZenFocusMode(true);

    model.openTool(WorkspaceToolPage::rules);
    EXPECT_EQ(model.selection(), SidebarSelection::tool(WorkspaceToolPage::rules));
    EXPECT_FALSE(model.isSelectionMode());
    EXPECT_TRUE(model.checkedMessageIds().empty());
    EXPECT_FALSE(model.isZenFocusMode());
    EXPECT_EQ(model.accountFilterId(), accountId);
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
    if (c.messageOpen) model.setSelectedMessageDetail(MailMessage{.id = "F::7", .subject = "Hello"});
    int findSignals = 0;
    int replySignals = 0;
    QObject::connect(&model, &MailViewModel::focusInEmailFindTriggered, [&] { ++findSignals; });
    QObject::connect(&model, &MailViewModel::focusQuickReplyTriggered, [&] { ++replySignals; });

    model.triggerInEmailFind();
    model.triggerQuickReplyFocus();
    model.triggerQuickReplyFocus();
    EXPECT_EQ(model.focusInEmailFindTrigger(), c.raisedBy);
    EXPECT_EQ(model.focusQuickReplyTrigger(), 2 * c.raisedBy);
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
