// Single and multi-selection in the list, and the search operations that reset it.
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::ListAreas;
using testing::TestAreaContext;
using Ids = std::unordered_set<std::string>;

// The list of four inbox messages a, b, c and d (newest first) read from a store of its own, with
// none of them open; each test waits out the reloads and selections its intents start.
class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's members are already constructed when `SetUp` runs, so clearing the
        // settings affects what is read from here on, not what `context` and `areas` read while
        // being built.
        QSettings().clear();
        const MailAccount account = testing::makeAccount();
        const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
        const Date now = Date::now();
        std::vector<MailMessage> rows;
        std::uint32_t uid = 0;
        for (const char* id : {"a", "b", "c", "d"}) {
            MailMessage row = testing::makeMessage(inbox, ++uid, std::string("subject ") + id);
            row.id = id;
            // Each row is one second older than the one before: a is now minus 1 s and d is now
            // minus 4 s. Newest first therefore gives a, b, c, d, and `row(0)` to `row(3)` stand
            // for those ids throughout the tests.
            row.date = now.addingSeconds(-double(uid));
            rows.push_back(row);
        }
        context.seed({account}, {inbox}, rows);
        list.reloadMessages();
        settle();
        // `row` indexes the list without a bounds check, so a short list has to stop the setup
        // here.
        ASSERT_EQ(list.visibleMessages().size(), 4u);
        // The reload opens the first row; the tests start with none open.
        open(std::nullopt);
    }
    // Reloads and selections that a test leaves running are finished here, while `areas` and
    // `context` still exist; both are destroyed right after.
    void TearDown() override { settle(); }

    // A failed `ASSERT` returns from this helper alone. The failure is recorded, but the calling
    // test goes on with its next line.
    void settle() { ASSERT_TRUE(context.finishStoreWork()); }
    // The message shown in the reader, as the list's selection opens it.
    void open(std::optional<std::string> id) {
        list.selectMessage(std::move(id), false);
        settle();
    }
    // The index is a position in the list as it stands at the call, so after a reload the same
    // number can mean another message.
    const MailMessage& row(std::size_t i) const { return list.visibleMessages()[i]; }

    // Declaration order matters: `areas` is built from `context`, and the three references below
    // are bound into `areas`. Destruction runs the other way, so `areas` goes before the context
    // it uses.
    TestAreaContext context;
    ListAreas areas{context};
    MessageListArea& list = areas.list;
    ReaderArea& reader = areas.reader;
    tessary::Navigation& navigation = areas.navigation;
};

TEST_F(Selection, PlainClicksInSelectionModeToggleWithoutLeavingIt) {
    // With no message open, the mode starts with nothing checked, which is why the first click
    // below yields b alone.
    list.toggleSelectionMode();
    list.handleMessageClick(row(1), Qt::NoModifier);
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"b"}));
    list.handleMessageClick(row(1), Qt::NoModifier);
    EXPECT_TRUE(list.checkedMessageIds().empty());
    // An emptied set does not end a mode that was switched on explicitly and worked with plain
    // clicks. The Ctrl-click test below has the opposite ending.
    EXPECT_TRUE(list.isSelectionMode());
    EXPECT_FALSE(reader.selectedMessageId()); // the single selection does not move
}

TEST_F(Selection, CtrlClickChecksTheOpenRowTooAndUncheckingTheLastLeavesTheMode) {
    open("a");
    // This click starts the selection itself. The open row a joins the clicked c, so the set has
    // two members after one click, and the reader moves on to c.
    list.handleMessageClick(row(2), Qt::ControlModifier);
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"a", "c"}));
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("c"));
    list.handleMessageClick(row(2), Qt::ControlModifier);
    // The set shrinks from a and c to a, then to nothing; it is this last uncheck that switches
    // the mode off.
    list.handleMessageClick(row(0), Qt::ControlModifier);
    EXPECT_TRUE(list.checkedMessageIds().empty());
    EXPECT_FALSE(list.isSelectionMode());
}

TEST_F(Selection, ShiftRangesUseTheFirstRowWithoutAnAnchorAndCtrlAddsThem) {
    // With no anchor and nothing open, the range runs from row 0 to the clicked row 2, giving a, b
    // and c, and row 0 becomes the anchor.
    list.handleMessageClick(row(2), Qt::ShiftModifier);
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(list.selectionAnchorId(), std::optional<std::string>("a"));
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("c"));

    list.toggleChecked("d"); // the anchor
    // Anchor and clicked row are both d, so the range is one row long. It replaces the four rows
    // checked so far, leaving d.
    list.handleMessageClick(row(3), Qt::ShiftModifier); // replaces
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"d"}));
    list.toggleChecked("a");
    // Unchecking a row moves the anchor to it just as checking does. That leaves a checked and the
    // anchor on the unchecked d.
    list.toggleChecked("d"); // a alone checked, the anchor back on d
    // The range from d up to c is joined to the checked a. Without Ctrl, a would have been
    // dropped, as the replacing click above shows.
    list.handleMessageClick(row(2), Qt::ShiftModifier | Qt::ControlModifier); // adds
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"a", "c", "d"}));

    // An anchor that is not listed: only the clicked row, which becomes the anchor.
    context.store()->deleteMessage("d"); // the anchored message leaves the store
    list.reloadMessages();
    settle();
    // The anchor is held as an id and survives the reload that removes its row. If it had been
    // reset, the next click would be the case without an anchor, and the anchor would end on a
    // instead of b.
    ASSERT_EQ(list.selectionAnchorId(), std::optional<std::string>("d"));
    ASSERT_EQ(list.visibleMessages().size(), 3u);
    list.handleMessageClick(row(1), Qt::ShiftModifier);
    EXPECT_TRUE(list.checkedMessageIds().contains("b"));
    EXPECT_EQ(list.selectionAnchorId(), std::optional<std::string>("b"));
}

TEST_F(Selection, KeyboardRangesClampAndAlwaysScroll) {
    open("d");
    // The trigger is a running counter that earlier steps may have raised, so the tests compare it
    // with a value taken just before the step.
    const auto before = navigation.keyboardScrollTrigger();
    // d is the last row, so the step down stays on it. It still checks d and raises the scroll
    // trigger, although the selection has not moved.
    list.extendSelectionByKeyboard(+1);
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("d"));
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"d"}));
    EXPECT_EQ(navigation.keyboardScrollTrigger(), before + 1);
    // d stays the fixed end while the moving end goes to c and then to b, so the range grows to
    // three rows and the reader follows the moving end.
    list.extendSelectionByKeyboard(-1);
    list.extendSelectionByKeyboard(-1);
    EXPECT_EQ(list.checkedMessageIds(), (Ids{"b", "c", "d"}));
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("b"));
}

TEST_F(Selection, AdjacentMovesAndTheirLimits) {
    open("a");
    list.toggleSelectionMode();
    list.startSelectionWith("a");
    list.startSelectionWith("b");
    const auto before = navigation.keyboardScrollTrigger();
    // The results are read without `settle`, so leaving the mode, emptying the checked set and
    // opening a must be done by the time the call returns.
    list.selectAdjacentMessage(-1);
    EXPECT_FALSE(list.isSelectionMode());
    EXPECT_TRUE(list.checkedMessageIds().empty());
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("a"));
    EXPECT_EQ(navigation.keyboardScrollTrigger(), before);

    bool done = false;
    [&]() -> QCoro::Task<> {
        co_await list.selectAdjacentMessage(+1);
        done = true;
    }();
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_EQ(reader.selectedMessageId(), std::optional<std::string>("b"));
    // Unlike the step up before it, this completed step from a to b counts as one keyboard scroll.
    EXPECT_EQ(navigation.keyboardScrollTrigger(), before + 1);
    EXPECT_TRUE(list.canSelectPreviousMessage());
    EXPECT_TRUE(list.canSelectNextMessage());
    open("d");
    EXPECT_FALSE(list.canSelectNextMessage());
    // A message outside the list has no position to step from, so both directions are refused, not
    // just the one past an end.
    open("elsewhere"); // a message the list does not hold
    EXPECT_FALSE(list.canSelectNextMessage());
    EXPECT_FALSE(list.canSelectPreviousMessage());
}

TEST_F(Selection, SearchOperationsSetTheQueryTheyDescribe) {
    list.filterBySender(QStringLiteral("  ann@example.com "));
    EXPECT_EQ(navigation.searchQuery(), QStringLiteral("from:ann@example.com"));
    // Blank input is ignored. It does not clear the query, so the sender set just before is still
    // there.
    list.filterBySender(QStringLiteral("   "));
    EXPECT_EQ(navigation.searchQuery(), QStringLiteral("from:ann@example.com"));

    const Uuid account = Uuid::random();
    list.searchMessagesWithAttachments(AttachmentCategory::images, QStringLiteral("  "), account);
    EXPECT_EQ(navigation.searchQuery(), QStringLiteral("has:attachment"));
    list.searchMessagesWithAttachments(AttachmentCategory::documents, QStringLiteral(" plan "), account);
    EXPECT_EQ(navigation.searchQuery(), QStringLiteral("has:attachment plan"));
    // The query gets the trimmed text, while the return context keeps it as typed, spaces
    // included.
    EXPECT_EQ(list.attachmentReturnContext()->search, QStringLiteral(" plan "));
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::attachments);
    EXPECT_EQ(navigation.accountFilterId(), account);

    // Going back undoes the query and the quick filter, hands the category over through
    // `restoredAttachmentFilter` and uses up the return context.
    list.returnToAttachmentsFromSearch();
    EXPECT_TRUE(navigation.searchQuery().isEmpty());
    EXPECT_EQ(navigation.quickFilter(), MessageQuickFilter::all);
    EXPECT_EQ(list.restoredAttachmentFilter()->category, AttachmentCategory::documents);
    EXPECT_FALSE(list.attachmentReturnContext());

    // Puts the list into selection mode with a checked, so that the saved search has a selection
    // to reset.
    list.startSelectionWith("a");
    list.applySavedSearch(SavedSearchView{.id = Uuid::random(), .name = "n", .query = "is:unread"});
    EXPECT_FALSE(list.isSelectionMode());
    EXPECT_TRUE(list.checkedMessageIds().empty());
    EXPECT_EQ(navigation.searchQuery(), QStringLiteral("is:unread"));
    EXPECT_EQ(navigation.selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
}

TEST_F(Selection, OpeningTheCorrespondenceOfTheOpenMessageOnlyRaisesTheTrigger) {
    open("b");
    navigation.search(QStringLiteral("  from:ann  "));
    const auto before = navigation.expandCorrespondenceTrigger();
    // `row(1)` is b, the message already open, so the call raises the trigger by one. The reader's
    // highlight takes the search text without its outer spaces.
    list.openCorrespondence(row(1));
    EXPECT_EQ(navigation.expandCorrespondenceTrigger(), before + 1);
    EXPECT_EQ(reader.correspondenceHighlightedQuery(), QStringLiteral("from:ann"));
}

} // namespace
} // namespace tessary
