// The display options popover opened from the toolbar: every control writes its preference at
// once, the reset leaves the read-on-select choice, the mark-all action exists only while the
// list holds unread mail, and a language change while it is open re-labels everything.
#include "ListColumnTestSupport.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListDisplayOptionsPopover.h"

#include <QLabel>
#include <QPushButton>

namespace tessary::testing {
namespace {

using Popover = MessageListDisplayOptionsPopover;

// Drives the popover with mouse clicks, as a user would, and then reads the preferences, the list
// or the controls to see the effect. The popover is reached through the toolbar, which returns
// null while none is open.
class DisplayOptions : public ListColumnTest {
protected:
    // Returns null when the popover does not appear in time. The EXPECT records the failure but
    // does not stop the test, so callers have to check the pointer before using it.
    Popover* openPopover(MessageListView& column) {
        ListToolbar* toolbar = column.toolbar();
        click(toolbar->displayOptionsButton());
        Popover* popover = nullptr;
        // The lambda assigns the captured local as well as testing it, so the pointer found by the
        // last poll is the one returned.
        EXPECT_TRUE(waitUntil([&] { return (popover = toolbar->displayOptionsPopover()) != nullptr; }));
        settle();
        return popover;
    }
    // Clicks the middle of a segment. The index counts from 0 and must be one the picker has.
    static void choose(SegmentedPicker* picker, int index) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
    }
};

// Moves every control away from its default, checks the preferences, resets, and checks them
// again.
TEST_F(DisplayOptions, ControlsWriteTheirPreferencesAndResetLeavesAutoRead) {
    MessageListView& column = open();
    Popover* popover = openPopover(column);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(column.toolbar()->displayOptionsButton()->isActive());
    EXPECT_EQ(popover->width(), Popover::kWidth);

    choose(popover->densityPicker(), 1);
    choose(popover->previewPicker(), 0);
    choose(popover->primaryLinePicker(), 1);
    choose(popover->autoReadPicker(), 3);
    // Each switch is clicked once and so flips from its default; the five expectations on switches
    // below are the reverse of those after the reset. The loop needs the Switch values to run from
    // 0 without gaps.
    for (int i = 0; i < Popover::switchCount; ++i) click(popover->switchButton(Popover::Switch(i)));

    // No wait stands between the clicks and these checks, so each control has to write its
    // preference within the click itself.
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
    EXPECT_EQ(model->preferences().listPreviewLines(), 0);
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.listPreviewLines")).toInt(), 0);
    EXPECT_TRUE(model->preferences().listSubjectFirst());
    EXPECT_EQ(model->preferences().autoMarkReadDelay(), AutoMarkReadDelay::manual);
    EXPECT_FALSE(model->preferences().groupListByDate());
    EXPECT_TRUE(model->preferences().groupByConversation());
    EXPECT_TRUE(model->preferences().showListAvatars());
    EXPECT_TRUE(model->preferences().showListSmartHighlights());
    EXPECT_FALSE(model->preferences().showListAccountBadge());
    // The labels are Chinese here because this test sets no language. Segment 0 is the "off"
    // label, which agrees with zero preview lines.
    EXPECT_EQ(popover->previewPicker()->segments()[popover->previewPicker()->selectedIndex()], QStringLiteral("关"));

    click(popover->resetButton());
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::comfortable);
    EXPECT_EQ(model->preferences().listPreviewLines(), 1);
    EXPECT_FALSE(model->preferences().listSubjectFirst());
    EXPECT_TRUE(model->preferences().groupListByDate());
    EXPECT_FALSE(model->preferences().groupByConversation());
    EXPECT_FALSE(model->preferences().showListAvatars());
    EXPECT_FALSE(model->preferences().showListSmartHighlights());
    EXPECT_TRUE(model->preferences().showListAccountBadge());
    // The one choice the reset must keep: still manual, as picked above, while the others are back
    // at their defaults.
    EXPECT_EQ(model->preferences().autoMarkReadDelay(), AutoMarkReadDelay::manual);
    settle();
    // The controls follow the stored values; the popover stays open through all of it.
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->densityPicker()->selectedIndex(), 0);
    EXPECT_EQ(popover->autoReadPicker()->selectedIndex(), 3);
    EXPECT_TRUE(popover->switchButton(Popover::groupByDate)->isChecked());

    // The button that opened it closes it.
    click(column.toolbar()->displayOptionsButton());
    // Once the toolbar reports null, the `popover` pointer must not be used again.
    ASSERT_TRUE(waitUntil([&] { return column.toolbar()->displayOptionsPopover() == nullptr; }));
    settle();
    EXPECT_FALSE(column.toolbar()->displayOptionsButton()->isActive());
}

// Narrows the list to one unread message, so the count in the button's label is known, then
// changes the language and marks everything read without closing the popover.
TEST_F(DisplayOptions, MarkAllExistsOnlyWithUnreadMailAndFollowsTheLanguage) {
    MessageListView& column = open();
    // One unread message in view.
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::folder(inboxes[0].id)); }));
    model->navigation().search(QStringLiteral("Inbox 1-1"));
    // Both conditions are needed: the unread count alone could be 1 while the list still holds
    // rows from before the search.
    ASSERT_TRUE(waitUntil([&] { return model->list().unreadInCurrentList() == 1 && model->list().messages().size() == 1; }));
    Popover* popover = openPopover(column);
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->markAllButton()->isVisible());
    EXPECT_EQ(popover->markAllButton()->text(), QStringLiteral("将当前 1 封未读全部标为已读"));
    EXPECT_EQ(popover->titleLabel()->text(), QStringLiteral("列表展示选项"));

    // The same popover object is read before and after, so its labels have to change in place;
    // closing and reopening it would not satisfy the test.
    L10n::shared().setPreference(AppLanguage::en);
    settle();
    EXPECT_EQ(popover->markAllButton()->text(), QStringLiteral("Mark All 1 Unread as Read"));
    EXPECT_EQ(popover->titleLabel()->text(), QStringLiteral("List Display Options"));
    EXPECT_EQ(popover->resetButton()->text(), QStringLiteral("Reset Defaults"));
    EXPECT_EQ(popover->switchLabel(Popover::foldConversations)->text(), QStringLiteral("Fold Conversation Threads"));
    EXPECT_EQ(popover->previewPicker()->segments(),
              (QStringList{QStringLiteral("Off"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(popover->densityPicker()->segments(), (QStringList{QStringLiteral("Comfortable"), QStringLiteral("Compact")}));

    click(popover->markAllButton());
    // Marking as read finishes later than the click, so the count is polled. At zero the button
    // has to go while the popover stays.
    ASSERT_TRUE(waitUntil([&] { return model->list().unreadInCurrentList() == 0; }));
    settle();
    EXPECT_FALSE(popover->markAllButton()->isVisible());
    EXPECT_TRUE(popover->isVisible());
}

// Folding is judged by the number of visible rows, before and after one click on the switch.
TEST_F(DisplayOptions, FoldingTakesEffectWhileThePopoverStaysOpen) {
    // Three messages of one conversation in the first inbox.
    for (int i = 0; i < 3; ++i) {
        // Message 0 starts the conversation. Messages 1 and 2 carry the "Re:" subject and name its
        // id in both reply headers, which ties the three together.
        MailMessage message = makeMessage(inboxes[0], std::uint32_t(3000 + i), i == 0 ? "Plans" : "Re: Plans",
                                          "<plans-" + std::to_string(i) + "@example.com>");
        if (i > 0) message.references = "<plans-0@example.com>";
        if (i > 0) message.inReplyTo = "<plans-0@example.com>";
        // Stored before the column opens, so the list can load the conversation with the rest of
        // the inbox.
        seed->upsertMessage(message);
    }
    MessageListView& column = open();
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::folder(inboxes[0].id)); }));
    // Waits for the inbox's usual messages plus these three; a count taken earlier could miss part
    // of the conversation.
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kInboxPerAccount + 3); }));
    Popover* popover = openPopover(column);
    ASSERT_NE(popover, nullptr);
    const std::size_t before = model->list().visibleMessages().size();
    click(popover->switchButton(Popover::foldConversations));
    // Checked straight after the click, so the fold has to act at once. Only a drop is required:
    // three rows folded into one would lower the count by two.
    EXPECT_LT(model->list().visibleMessages().size(), before);
    EXPECT_TRUE(popover->isVisible());
}

} // namespace
} // namespace tessary::testing
