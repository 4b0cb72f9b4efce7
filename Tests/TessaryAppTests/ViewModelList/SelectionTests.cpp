// Single and multi-selection in the list, and the search operations that reset it.
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using Ids = std::unordered_set<std::string>;

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        std::vector<MailMessage> rows;
        for (const char* id : {"a", "b", "c", "d"}) {
            MailMessage row;
            row.id = id;
            row.subject = std::string("subject ") + id;
            row.date = Date::now();
            rows.push_back(row);
        }
        MailViewModelProbe::setMessages(model, rows);
        model.list().rebuildMessageDerivedCaches();
    }
    const MailMessage& row(std::size_t i) const { return model.list().visibleMessages()[i]; }

    RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
};

TEST_F(Selection, PlainClicksInSelectionModeToggleWithoutLeavingIt) {
    model.list().toggleSelectionMode();
    model.list().handleMessageClick(row(1), Qt::NoModifier);
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"b"}));
    model.list().handleMessageClick(row(1), Qt::NoModifier);
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_TRUE(model.list().isSelectionMode());
    EXPECT_FALSE(model.reader().selectedMessageId()); // the single selection does not move
}

TEST_F(Selection, CtrlClickChecksTheOpenRowTooAndUncheckingTheLastLeavesTheMode) {
    MailViewModelProbe::setSelectedMessageId(model, std::string("a"));
    model.list().handleMessageClick(row(2), Qt::ControlModifier);
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"a", "c"}));
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("c"));
    model.list().handleMessageClick(row(2), Qt::ControlModifier);
    model.list().handleMessageClick(row(0), Qt::ControlModifier);
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_FALSE(model.list().isSelectionMode());
}

TEST_F(Selection, ShiftRangesUseTheFirstRowWithoutAnAnchorAndCtrlAddsThem) {
    model.list().handleMessageClick(row(2), Qt::ShiftModifier);
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(model.list().selectionAnchorId(), std::optional<std::string>("a"));
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("c"));

    MailViewModelProbe::setSelectionAnchorId(model, std::string("d"));
    model.list().handleMessageClick(row(3), Qt::ShiftModifier); // replaces
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"d"}));
    MailViewModelProbe::setCheckedMessageIds(model, {"a"});
    model.list().handleMessageClick(row(2), Qt::ShiftModifier | Qt::ControlModifier); // adds
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"a", "c", "d"}));

    // An anchor that is not listed: only the clicked row, which becomes the anchor.
    MailViewModelProbe::setSelectionAnchorId(model, std::string("gone"));
    model.list().handleMessageClick(row(1), Qt::ShiftModifier);
    EXPECT_TRUE(model.list().checkedMessageIds().contains("b"));
    EXPECT_EQ(model.list().selectionAnchorId(), std::optional<std::string>("b"));
}

TEST_F(Selection, KeyboardRangesClampAndAlwaysScroll) {
    MailViewModelProbe::setSelectedMessageId(model, std::string("d"));
    const auto before = model.navigation().keyboardScrollTrigger();
    model.list().extendSelectionByKeyboard(+1);
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("d"));
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"d"}));
    EXPECT_EQ(model.navigation().keyboardScrollTrigger(), before + 1);
    model.list().extendSelectionByKeyboard(-1);
    model.list().extendSelectionByKeyboard(-1);
    EXPECT_EQ(model.list().checkedMessageIds(), (Ids{"b", "c", "d"}));
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("b"));
}

TEST_F(Selection, AdjacentMovesAndTheirLimits) {
    MailViewModelProbe::setSelectedMessageId(model, std::string("a"));
    model.list().toggleSelectionMode();
    MailViewModelProbe::setCheckedMessageIds(model, {"a", "b"});
    const auto before = model.navigation().keyboardScrollTrigger();
    model.list().selectAdjacentMessage(-1);
    EXPECT_FALSE(model.list().isSelectionMode());
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("a"));
    EXPECT_EQ(model.navigation().keyboardScrollTrigger(), before);

    bool done = false;
    [&]() -> QCoro::Task<> {
        co_await model.list().selectAdjacentMessage(+1);
        done = true;
    }();
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_EQ(model.reader().selectedMessageId(), std::optional<std::string>("b"));
    EXPECT_EQ(model.navigation().keyboardScrollTrigger(), before + 1);
    EXPECT_TRUE(model.list().canSelectPreviousMessage());
    EXPECT_TRUE(model.list().canSelectNextMessage());
    MailViewModelProbe::setSelectedMessageId(model, std::string("d"));
    EXPECT_FALSE(model.list().canSelectNextMessage());
    MailViewModelProbe::setSelectedMessageId(model, std::string("elsewhere"));
    EXPECT_FALSE(model.list().canSelectNextMessage());
    EXPECT_FALSE(model.list().canSelectPreviousMessage());
}

TEST_F(Selection, SearchOperationsSetTheQueryTheyDescribe) {
    model.list().filterBySender(QStringLiteral("  ann@example.com "));
    EXPECT_EQ(model.navigation().searchQuery(), QStringLiteral("from:ann@example.com"));
    model.list().filterBySender(QStringLiteral("   "));
    EXPECT_EQ(model.navigation().searchQuery(), QStringLiteral("from:ann@example.com"));

    const Uuid account = Uuid::random();
    model.list().searchMessagesWithAttachments(AttachmentCategory::images, QStringLiteral("  "), account);
    EXPECT_EQ(model.navigation().searchQuery(), QStringLiteral("has:attachment"));
    model.list().searchMessagesWithAttachments(AttachmentCategory::documents, QStringLiteral(" plan "), account);
    EXPECT_EQ(model.navigation().searchQuery(), QStringLiteral("has:attachment plan"));
    EXPECT_EQ(model.list().attachmentReturnContext()->search, QStringLiteral(" plan "));
    EXPECT_EQ(model.navigation().quickFilter(), MessageQuickFilter::attachments);
    EXPECT_EQ(model.navigation().accountFilterId(), account);

    model.list().returnToAttachmentsFromSearch();
    EXPECT_TRUE(model.navigation().searchQuery().isEmpty());
    EXPECT_EQ(model.navigation().quickFilter(), MessageQuickFilter::all);
    EXPECT_EQ(model.list().restoredAttachmentFilter()->category, AttachmentCategory::documents);
    EXPECT_FALSE(model.list().attachmentReturnContext());

    MailViewModelProbe::setCheckedMessageIds(model, {"a"});
    MailViewModelProbe::setIsSelectionMode(model, true);
    model.list().applySavedSearch(SavedSearchView{.id = Uuid::random(), .name = "n", .query = "is:unread"});
    EXPECT_FALSE(model.list().isSelectionMode());
    EXPECT_TRUE(model.list().checkedMessageIds().empty());
    EXPECT_EQ(model.navigation().searchQuery(), QStringLiteral("is:unread"));
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
}

TEST_F(Selection, OpeningTheCorrespondenceOfTheOpenMessageOnlyRaisesTheTrigger) {
    MailViewModelProbe::setSelectedMessageId(model, std::string("b"));
    model.navigation().search(QStringLiteral("  from:ann  "));
    const auto before = model.navigation().expandCorrespondenceTrigger();
    model.list().openCorrespondence(row(1));
    EXPECT_EQ(model.navigation().expandCorrespondenceTrigger(), before + 1);
    EXPECT_EQ(model.reader().correspondenceHighlightedQuery(), QStringLiteral("from:ann"));
}

} // namespace
} // namespace tessary
