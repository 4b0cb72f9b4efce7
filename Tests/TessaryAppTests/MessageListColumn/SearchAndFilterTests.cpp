// The header driven with real clicks over the started view model: the search field and its
// chips, the quick-filter tabs, the sort menu, the account pills and the match-count reset.
#include "ListColumnTestSupport.h"

#include "PaintCounts.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/PaletteButtons.h"
#include "Views/MessageList/AccountFilterPills.h"
#include "Views/MessageList/ListBanners.h"
#include "Views/MessageList/ListToolbar.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PresentationArea.h"
#include "Views/MessageList/QuickFilterRow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>


namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

// Looks at the loaded messages, not at the visible ones, and compares the whole subject. A match
// therefore means that a reload has brought the message in from the store.
bool lists(const MailViewModel& model, const std::string& subject) {
    return std::any_of(model.list().messages().begin(), model.list().messages().end(),
                       [&](const MailMessage& m) { return m.subject == subject; });
}

// Follows one chip from focus to result: the click writes the query at once, the column catches up
// when the queued refresh runs, and the store is asked only after the debounce. The generation
// counter tells these stages apart.
TEST_F(ListColumnTest, FocusingTheEmptyFieldOffersChipsAndAChipReloadsOnceAfterTheDebounce) {
    MessageListView& column = open();
    QLineEdit* field = column.toolbar()->searchBox()->field();
    EXPECT_FALSE(column.chipsRow()->isVisible());

    // The focus request of the window's search command puts the caret into the field.
    model->navigation().raiseFocusSearchTrigger();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && column.chipsRow()->isVisible(); }));
    EXPECT_EQ(column.chipsRow()->chip(0)->text(), QStringLiteral("未读"));
    EXPECT_EQ(column.chipsRow()->hint()->text(), QStringLiteral("from: / subject:"));

    // The baseline comes before the click, so the checks below can show both that the click itself
    // starts no reload and that exactly one follows.
    const std::uint64_t before = generation();
    click(column.chipsRow()->chip(0));
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral("is:unread ")); // with its trailing blank
    // Nothing reloads at once; one reload follows the pause, and only one.
    EXPECT_EQ(generation(), before);
    // Model state can be checked right after the click, but the field's text, the chips and the
    // save button change with the queued refresh, which needs the event loop to run.
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("is:unread "));
    EXPECT_FALSE(column.chipsRow()->isVisible());
    EXPECT_TRUE(column.toolbar()->searchBox()->saveButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return generation() > before; }));
    // The wait above ends at the first reload. Spinning on for half a second gives a second one
    // time to show up, which the exact count below would catch.
    spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(generation(), before + 1);
    EXPECT_TRUE(std::all_of(model->list().messages().begin(), model->list().messages().end(), [](const MailMessage& m) { return !m.isRead; }));

    // Clearing while the field keeps focus brings the chips back.
    click(column.toolbar()->searchBox()->clearButton());
    settle();
    EXPECT_TRUE(model->navigation().searchQuery().isEmpty());
    // Either focus state is accepted here; what has to hold is that the chips are visible exactly
    // when the empty field has the focus.
    EXPECT_TRUE(column.chipsRow()->isVisible() == field->hasFocus());
}

TEST_F(ListColumnTest, TypingWritesTheQueryAndBlanksOnlyCountAsAQuery) {
    // Stored before open(), so the first load already includes it: 3 accounts with 4 inbox
    // messages each, plus this one, make 13. It is the only message whose subject holds "invoice".
    seed->upsertMessage(makeMessage(inboxes[1], 555, "Quarterly invoice"));
    MessageListView& column = open();
    QLineEdit* field = column.toolbar()->searchBox()->field();
    click(field);
    ASSERT_TRUE(waitUntil([&] { return column.chipsRow()->isVisible(); }));
    const std::uint64_t before = generation();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral(" "));
    settle();
    // Blanks hide the chips, show save and clear and the match count, but filter nothing.
    EXPECT_FALSE(column.chipsRow()->isVisible());
    EXPECT_TRUE(column.toolbar()->searchBox()->clearButton()->isVisible());
    EXPECT_TRUE(column.matchCountBar()->isVisible());
    EXPECT_FALSE(MessageListView::areFiltersActive(model->navigation()));
    // The blank changes the query and so leads to a reload even though it filters nothing. Waiting
    // for that reload makes the count below a result of the blank query, not a leftover of the
    // first load.
    ASSERT_TRUE(waitUntil([&] { return generation() > before; }));
    settleReload();
    EXPECT_EQ(model->list().messages().size(), size_t(kAccounts * kInboxPerAccount + 1));

    // These keys are added behind the blank already in the field, so the query becomes " invoice",
    // and the leading blank must not keep it from matching.
    QTest::keyClicks(field, QStringLiteral("invoice"));
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral(" invoice"));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == 1; }));
    EXPECT_EQ(model->list().messages().front()->subject, "Quarterly invoice");
    EXPECT_EQ(column.matchCountBar()->countLabel()->text(), QStringLiteral("已筛选出 1 封匹配邮件"));
}

// Both clicks choose what is already chosen, so no filter changes and only an explicit reload can
// bring in the new mail. Each message is written straight to the store after the window has
// opened, and its arrival in the list is the proof.
TEST_F(ListColumnTest, ReTappingTheSelectedTabOrTheAllPillReloadsFromTheStore) {
    MessageListView& column = open();
    const MailFolder& inbox = inboxes.front();

    // Mail that arrived behind the view model's back shows only after a reload.
    seed->upsertMessage(makeMessage(inbox, 7001, "Arrived later"));
    EXPECT_EQ(model->navigation().quickFilter(), MessageQuickFilter::all);
    click(column.quickFilterRow()->tab(MessageQuickFilter::all));
    ASSERT_TRUE(waitUntil([&] { return lists(*model, "Arrived later"); }));

    seed->upsertMessage(makeMessage(inbox, 7002, "Arrived even later"));
    ASSERT_FALSE(model->navigation().accountFilterId().has_value());
    ASSERT_TRUE(column.accountPills()->isVisible());
    // The first pill stands for all accounts; those of the single accounts come after it.
    click(column.accountPills()->pills().front());
    ASSERT_TRUE(waitUntil([&] { return lists(*model, "Arrived even later"); }));
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
}

// Covers a tab's whole path: the click sets the filter, the reload narrows the list from 12 to 6
// messages, and the refresh moves the selection, the underline and the count. The reset then takes
// the same path back.
TEST_F(ListColumnTest, TabsNarrowWhatTheStoreReturnsAndMoveTheOneUnderline) {
    MessageListView& column = open();
    QuickFilterRow* row = column.quickFilterRow();
    click(row->tab(MessageQuickFilter::unread));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kAccounts * kInboxPerAccount / 2); }));
    settle();
    EXPECT_EQ(model->navigation().quickFilter(), MessageQuickFilter::unread);
    EXPECT_TRUE(row->tab(MessageQuickFilter::unread)->isSelected());
    EXPECT_FALSE(row->tab(MessageQuickFilter::all)->isSelected());
    // The underline ends under the chosen tab.
    const QRect target = row->tab(MessageQuickFilter::unread)->geometry();
    // The underline slides to its place, so its left edge is polled; the width is compared once
    // the edge has arrived.
    ASSERT_TRUE(waitUntil([&] { return row->underline()->geometry().left() == target.left(); }));
    EXPECT_EQ(row->underline()->width(), target.width());
    EXPECT_EQ(row->countLabel()->text(), QString::number(model->list().visibleMessages().size()));

    // The match-count reset puts every filter back and reloads.
    ASSERT_TRUE(column.matchCountBar()->isVisible());
    click(column.matchCountBar()->resetButton());
    // The filter is back as soon as the click returns, while the 12 messages come later with the
    // reload and have to be waited for.
    EXPECT_EQ(model->navigation().quickFilter(), MessageQuickFilter::all);
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kAccounts * kInboxPerAccount); }));
    settle();
    EXPECT_FALSE(column.matchCountBar()->isVisible());
}

// The row holds one tab a quick filter, in the enumeration's order, and each click selects its own.
TEST_F(ListColumnTest, EveryQuickFilterHasItsOwnTabInOrder) {
    MessageListView& column = open();
    QuickFilterRow* row = column.quickFilterRow();
    const auto filters = allCases<MessageQuickFilter>();
    // Counting the row's children catches a surplus or doubled tab, which the lookup by filter in
    // the loop below could not notice.
    ASSERT_EQ(row->findChildren<QuickFilterTab*>().size(), qsizetype(filters.size()));
    // Starts below zero so that a first tab at the very left edge, at 0, still passes the strict
    // comparison. From then on each tab must begin further right than the one before it.
    int left = -1;
    for (const MessageQuickFilter filter : filters) {
        SCOPED_TRACE(std::string(rawValue(filter)));
        QuickFilterTab* tab = row->tab(filter);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->text(), localizedTitle(filter));
        EXPECT_GT(tab->geometry().left(), left);
        left = tab->geometry().left();
    }
    for (const MessageQuickFilter filter : filters) {
        SCOPED_TRACE(std::string(rawValue(filter)));
        click(row->tab(filter));
        settle();
        EXPECT_EQ(model->navigation().quickFilter(), filter);
        // All tabs are checked after each click, so a tab that stays selected beside the new one
        // fails the test too.
        for (const MessageQuickFilter other : filters) EXPECT_EQ(row->tab(other)->isSelected(), other == filter);
    }
}

// Sorting must work on the messages already in memory. Three things would betray a query: a raised
// generation, a changed list of loaded messages, or an error banner, since the table is gone by
// then.
TEST_F(ListColumnTest, SortingRearrangesTheLoadedMailWithoutAskingTheStore) {
    MessageListView& column = open();
    QuickFilterRow* row = column.quickFilterRow();
    EXPECT_EQ(row->sortButton()->toolTip(), QStringLiteral("排序方式：最新优先"));
    const std::uint64_t before = generation();
    // A copy, not a reference, so that the comparison at the end is with the list as it was before
    // the sort.
    const std::vector<MessageRow> loaded = model->list().messages();
    // The store cannot answer any more: a query would end in an error banner.
    takeAwayTable("messages");

    click(row->sortButton());
    QMenu* menu = nullptr;
    // The menu is polled for after the click on the button, and the condition stores the pointer
    // for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (menu = row->sortMenu()) != nullptr; }));
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("最新优先"));
    QAction* largest = menu->actions()[4];
    EXPECT_EQ(largest->text(), QStringLiteral("邮件大小"));
    // A menu entry is an action without a widget of its own, so the click goes to the menu at the
    // centre of the entry's rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(largest).center());

    EXPECT_EQ(model->preferences().sortOrder(), MessageSortOrder::largestFirst);
    // Sizes run from 1000 to 4000 within each inbox, so the front message must have 1000 * 4 =
    // 4000. Only visibleMessages() is reordered; messages() keeps the order it was loaded in, as
    // the comparison with the copy below shows.
    EXPECT_EQ(model->list().visibleMessages().front()->size, 1000 * kInboxPerAccount);
    // A reload could also start after a pause, so the event loop runs for a while before the
    // generation is compared.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(generation(), before);
    EXPECT_EQ(model->list().messages(), loaded);
    EXPECT_FALSE(model->presentation().bannerNotice().has_value());
    // The choice is also written to the settings, as the same Chinese text the menu entry shows
    // here.
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.sortOrder")).toString(), QStringLiteral("邮件大小"));
    settle();
    EXPECT_EQ(row->sortButton()->toolTip(), QStringLiteral("排序方式：邮件大小"));
}

// The account filter has to outlast tabs, search, sorting and a change of unified mailbox. It goes
// away in two ways here: by a second click on the chosen pill, or by the reset of the match-count
// bar.
TEST_F(ListColumnTest, AccountPillsToggleTheFilterAndOnlyTheResetOfTheListClearsIt) {
    MessageListView& column = open();
    AccountFilterPillsRow* pills = column.accountPills();
    // Three accounts and the pill for all make 4, so the pill at index n belongs to accounts[n -
    // 1]: index 2 is accounts[1], and index 3 is accounts[2].
    ASSERT_EQ(pills->pills().size(), size_t(kAccounts + 1));
    EXPECT_EQ(pills->pills()[0]->label(), QStringLiteral("全部"));
    EXPECT_TRUE(pills->pills()[0]->isSelected());

    click(pills->pills()[2]);
    EXPECT_EQ(model->navigation().accountFilterId(), accounts[1].id);
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kInboxPerAccount); }));
    settle();
    EXPECT_TRUE(pills->pills()[2]->isSelected());
    EXPECT_FALSE(pills->pills()[0]->isSelected());

    // The list's own controls keep the filter: tabs, sort, search, and other unified mailboxes.
    click(column.quickFilterRow()->tab(MessageQuickFilter::starred));
    click(column.quickFilterRow()->tab(MessageQuickFilter::all));
    QTest::keyClicks(column.toolbar()->searchBox()->field(), QStringLiteral("Inbox"));
    // The query is set while typing, but the clear button appears only with the refresh, and
    // click() demands a visible widget.
    settle();
    click(column.toolbar()->searchBox()->clearButton());
    model->preferences().setSortOrder(MessageSortOrder::oldest);
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unifiedTrash)); }));
    // The list may still hold inbox mail when the mailbox changes. Waiting for a trash message in
    // front makes sure that the account check below looks at the new mailbox.
    ASSERT_TRUE(waitUntil([&] {
        return !model->list().messages().empty() &&
               model->list().messages().front()->folderRole == FolderRole::trash;
    }));
    EXPECT_EQ(model->navigation().accountFilterId(), accounts[1].id);
    EXPECT_TRUE(std::all_of(model->list().messages().begin(), model->list().messages().end(),
                            [&](const MailMessage& m) { return m.accountId == accounts[1].id; }));
    settle();
    EXPECT_TRUE(pills->pills()[2]->isSelected());

    // Tapping the chosen pill again clears the filter.
    click(pills->pills()[2]);
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
    click(pills->pills()[3]);
    EXPECT_EQ(model->navigation().accountFilterId(), accounts[2].id);
    // Lets the column show the match-count bar for the newly chosen account before its reset
    // button is clicked.
    settle();
    click(column.matchCountBar()->resetButton());
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
    EXPECT_TRUE(model->navigation().searchQuery().isEmpty());
    // The reset drops the filters only: the mailbox stays the unified trash, and the sort order
    // chosen earlier stays as well.
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedTrash));
    EXPECT_EQ(model->preferences().sortOrder(), MessageSortOrder::oldest);
}

TEST_F(ListColumnTest, ClearingFromOutsideTheFieldKeepsTheChipsHidden) {
    MessageListView& column = open();
    // The query is set through the view model, so the text reaches the field without giving it the
    // focus. This is the counterpart of clearing a focused field, after which the chips come back.
    model->navigation().search(QStringLiteral("Inbox"));
    settle();
    EXPECT_EQ(column.toolbar()->searchBox()->field()->text(), QStringLiteral("Inbox"));
    EXPECT_FALSE(column.toolbar()->searchBox()->field()->hasFocus());
    click(column.toolbar()->searchBox()->clearButton());
    settle();
    EXPECT_TRUE(model->navigation().searchQuery().isEmpty());
    EXPECT_FALSE(column.chipsRow()->isVisible());
}

TEST_F(ListColumnTest, TheMultiSelectToggleFollowsTheModeAndAddsOnlyTheBatchBar) {
    // Chosen before the window is built because the tooltips are compared in English; TearDown
    // restores Chinese for the tests that follow.
    L10n::shared().setPreference(AppLanguage::en);
    MessageListView& column = open();
    SquareModeButton* toggle = column.toolbar()->selectionModeButton();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Multi-select messages"));
    EXPECT_FALSE(column.batchBar()->isVisible());
    // Measured with the batch bar hidden. Later the body must be lower while the bar is shown and
    // return to exactly this height, which shows that nothing else takes up room in the mode.
    const int bodyHeight = column.body()->height();

    click(toggle);
    EXPECT_TRUE(model->list().isSelectionMode());
    settle();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Exit multi-select"));
    EXPECT_TRUE(toggle->isActive());
    EXPECT_EQ(toggle->symbol(), "checkmark.circle.fill");
    ASSERT_TRUE(waitUntil([&] { return column.batchBar()->isVisible() && column.body()->height() < bodyHeight; }));
    // One message is checked so that leaving the mode has something to clear.
    model->list().toggleChecked(model->list().visibleMessages().front()->id);

    click(toggle);
    EXPECT_FALSE(model->list().isSelectionMode());
    EXPECT_TRUE(model->list().checkedMessageIds().empty());
    ASSERT_TRUE(waitUntil([&] { return !column.batchBar()->isVisible() && column.body()->height() == bodyHeight; }));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Multi-select messages"));
}

// The same button acts differently by mailbox. In a folder it lifts the quick filter and stays
// there; in the unread mailbox, which would remain empty with all filters off, it moves to the
// unified inbox.
TEST_F(ListColumnTest, TheCelebrationsShowAllResetsOnlyWhatHidTheMail) {
    MessageListView& column = open();
    // Every unread message of the folder is read now: the unread filter leaves nothing.
    const MailFolder& inbox = inboxes.front();
    for (int i = 0; i < kInboxPerAccount; ++i) {
        // Numbers 100 to 103 and their subjects are those SetUp gave the first account's inbox, so
        // the stored rows are replaced and not added to. The count of 4 further down relies on
        // this.
        MailMessage read = makeMessage(inbox, std::uint32_t(100 + i), "Inbox 1-" + std::to_string(i));
        read.isRead = true;
        seed->upsertMessage(read);
    }
    // The window loaded its list before these rows were rewritten; opening the folder makes the
    // model read them.
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::folder(inbox.id)); }));
    click(column.quickFilterRow()->tab(MessageQuickFilter::unread));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().empty(); }));
    settle();
    ASSERT_TRUE(column.celebration()->isVisible());

    click(column.celebration()->showAllButton());
    EXPECT_EQ(model->navigation().quickFilter(), MessageQuickFilter::all);
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::folder(inbox.id)); // not the unread mailbox: stays
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kInboxPerAccount); }));
    settle();
    EXPECT_FALSE(column.celebration()->isVisible());

    // In the unread mailbox, show-all goes to the unified inbox.
    // Show-all above left the quick filter at all.
    model->navigation().filterByAccount(accounts[0].id);
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unread)); }));
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().empty(); }));
    settle();
    ASSERT_TRUE(column.celebration()->isVisible());
    click(column.celebration()->showAllButton());
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    // Four messages, not 12: the move to the unified inbox keeps the account filter.
    ASSERT_TRUE(waitUntil([&] { return model->list().messages().size() == size_t(kInboxPerAccount); }));
}

// Counts paint events widget by widget. First come refreshes that change nothing and must paint
// nothing, then one change at a time, each of which must reach the widget that shows it.
TEST_F(ListColumnTest, ARefreshRepaintsOnlyTheControlsWhoseLookChanged) {
    MessageListView& column = open();
    QuickFilterRow* row = column.quickFilterRow();
    SortMenuButton* sort = row->sortButton();
    spinFor(std::chrono::milliseconds(400)); // the underline's first motion ends
    // Counting begins only after the opening animation, or its last frames would spoil the
    // expected total of zero.
    PaintCounts paints({&column, column.toolbar(), column.toolbar()->searchBox(), row, sort,
                        row->tab(MessageQuickFilter::all), row->tab(MessageQuickFilter::unread), column.accountPills()});

    // Nothing a control shows moved on: the counts changed, or a refresh came without a cause.
    // Neither the column's fill nor the bands over it, nor the tabs' underline, is painted again.
    emit model->accountsArea().countsChanged();
    settle();
    // Called directly as well, because a refresh without any change in the model must not paint
    // either.
    column.refresh();
    settle();
    EXPECT_EQ(paints.total(), 0);

    // Another sort order repaints the sort button with the order's title.
    model->preferences().setSortOrder(MessageSortOrder::oldest);
    ASSERT_TRUE(waitUntil([&] { return paints.of(sort) > 0; }));
    // Lets paints still under way finish before the counters are reset, so that they are not taken
    // for the effect of the language change.
    settle();

    // The order's title follows the language: the button is laid out and painted again.
    paints.reset();
    // Taken while the title is still Chinese. The English title needs another width, so a changed
    // size hint shows that the button was measured again and not just painted.
    const int chineseWidth = sort->sizeHint().width();
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(waitUntil([&] { return paints.of(sort) > 0; }));
    EXPECT_NE(sort->sizeHint().width(), chineseWidth);

    // Another look changes the column's own fill: the column is painted again.
    paints.reset();
    // Picks a look that differs from the current one whatever that is, since setting the same look
    // again would change nothing to paint.
    model->preferences().setVisualVibe(model->preferences().visualVibe() == VisualVibe::swiss ? VisualVibe::aurora
                                                                                             : VisualVibe::swiss);
    EXPECT_TRUE(waitUntil([&] { return paints.of(&column) > 0; }));
}

} // namespace
} // namespace tessary::testing
