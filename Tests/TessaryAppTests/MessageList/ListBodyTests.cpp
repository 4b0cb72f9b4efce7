// The list body: which rows and bands exist (sections, dividers, the load-older button, the
// empty state and its one action), updates by difference that keep hover and scroll, and
// keyboard scrolling.
#include "MessageListTestSupport.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/MessageList/MessageCardDelegate.h"
#include "Views/MessageList/MessageListTexts.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

namespace tessary::testing {
namespace {

using Kind = MessageListItem::Kind;

// Tests which rows the list builds from the stored mail and how it changes them on screen. The
// fixture's tests start the view model, show the body and then change the navigation, the
// preferences or the store. Where new mail or filters must be read in, reloaded() or shown() comes
// first, and settle() lets the list catch up before its rows are inspected. Rows are read from the
// body's model as items with a kind, positions from the list view. The last test drives
// MessageListModel alone, without a store or window.
class MessageListBodyTest : public MessageListTest {
protected:
    // One ordinary account whose inbox holds `count` messages.
    MailAccount seedAccount(int count) {
        const MailAccount account = makeAccount(1);
        seed->upsertAccount(account);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox, "Inbox");
        seed->upsertFolders({inbox, makeFolder(account, "Archive", FolderRole::archive, "Archive")});
        std::vector<MailMessage> messages;
        // Uids start at 1 and the subject repeats the uid, so every seeded message contains the
        // word "Message" that the search tests look for.
        for (int uid = 1; uid <= count; ++uid)
            messages.push_back(makeMessage(inbox, std::uint32_t(uid), "Message " + std::to_string(uid)));
        seed->upsertMessages(messages);
        return account;
    }
    // A snapshot of the moment: call it again after each change rather than keeping the result.
    std::vector<Kind> kinds() {
        std::vector<Kind> result;
        for (const MessageListItem& item : body->model()->items())
            result.push_back(item.kind);
        return result;
    }
    bool hasLoadOlder() {
        const auto k = kinds();
        return std::find(k.begin(), k.end(), Kind::loadOlder) != k.end();
    }
    bool reloaded() { return finish([&] { return model->list().reloadMessages(); }); }
    // Shows the mailbox through Navigation, to the end of the reload it starts.
    bool shown(SidebarSelection selection) {
        return finish([&] { return model->navigation().show(std::move(selection)); });
    }
    // The reader on the message, as selecting it without marking it read does.
    bool selected(const std::string& id) { return finish([&] { return model->list().selectMessage(id, false); }); }

    // Set by seedAccount and empty until then, so a test must seed before it selects this folder
    // or builds messages for it.
    MailFolder inbox;
};

// Takes one inbox through the states that show or hide the button. Its 12 messages fit well within
// the first 200 rows, so the button here stands for older mail on the server, not for rows still
// in the store.
TEST_F(MessageListBodyTest, LoadOlderButtonExistsOnlyForAPageableFolderWithoutFilters) {
    const MailAccount account = seedAccount(12);
    // A starred message, so that the starred filter still lists a row.
    MailMessage starred = makeMessage(inbox, 1, "Message 1");
    starred.isStarred = true;
    seed->upsertMessages({starred});
    MailViewModel& m = started();
    showBody();
    EXPECT_FALSE(hasLoadOlder()); // the unified inbox pages nothing

    ASSERT_TRUE(shown(SidebarSelection::account(account.id)));
    settle();
    // Makes sure there is a folder to page before the button is expected.
    ASSERT_TRUE(m.list().activeFolderForPagination().has_value());
    EXPECT_TRUE(hasLoadOlder());
    // The padding stays the last item, below the button.
    EXPECT_EQ(kinds().back(), Kind::bottomPadding);

    // No reload is asked for here: the query by itself has to take the button away.
    m.navigation().search(QStringLiteral(" ")); // blanks count
    settle();
    EXPECT_FALSE(hasLoadOlder());
    // The query goes before the filter is set, so that only the filter can be what hides the
    // button next.
    m.navigation().search(QString());
    m.navigation().filterBy(MessageQuickFilter::starred);
    ASSERT_TRUE(reloaded());
    settle();
    EXPECT_FALSE(hasLoadOlder());
    m.navigation().filterBy(MessageQuickFilter::all);
    ASSERT_TRUE(reloaded());
    settle();
    EXPECT_TRUE(hasLoadOlder());
    ASSERT_TRUE(shown(SidebarSelection::folder(inbox.id)));
    settle();
    EXPECT_TRUE(hasLoadOlder());
}

// Past the first 200 rows the store still holds more: the button pages them in wherever they are,
// in a unified view and under a search too, and goes once the store has no more to give there.
TEST_F(MessageListBodyTest, LoadOlderButtonPagesStoredRowsInUnifiedViewsAndUnderASearch) {
    // 230 messages fill the first page of 200 and leave 30 for the button to bring in.
    seedAccount(230);
    MailViewModel& m = started();
    showBody();
    ASSERT_EQ(m.list().messages().size(), 200u);
    ASSERT_TRUE(hasLoadOlder());
    // Finds the button's row anew on every call, because its position depends on how many rows are
    // loaded. A failed ASSERT in here leaves only the lambda, and the test then goes on to its
    // wait.
    const auto clickLoadOlder = [&] {
        const auto& items = body->model()->items();
        const auto found = std::find_if(items.begin(), items.end(), [](const MessageListItem& item) { return item.kind == Kind::loadOlder; });
        ASSERT_NE(found, items.end());
        const QModelIndex index = body->model()->index(int(found - items.begin()));
        // A row outside the view has its rectangle outside the viewport too, so without scrolling
        // the click would miss it.
        list().scrollTo(index);
        QCoreApplication::processEvents();
        // The button is part of the row and not a widget of its own, so the delegate works out its
        // place from the row's rectangle.
        const QPoint at = MessageCardDelegate::loadOlderButtonRect(list().visualRect(index)).center().toPoint();
        QTest::mouseMove(viewport(), at);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    };
    clickLoadOlder();
    // Waits for the loading flag as well as the count, so that the button is not judged while a
    // load is still running.
    ASSERT_TRUE(waitUntil([&] { return m.list().messages().size() == 230u && !m.list().isLoadingOlderMessages(); }));
    settle();
    EXPECT_FALSE(hasLoadOlder()); // the unified inbox has no server to ask

    ASSERT_TRUE(shown(SidebarSelection::folder(inbox.id)));
    // The word matches all 230 subjects, so the search again gives one full page and 30 rows more.
    m.navigation().search(QStringLiteral("Message"));
    ASSERT_TRUE(reloaded());
    settle();
    ASSERT_EQ(m.list().messages().size(), 200u);
    EXPECT_TRUE(hasLoadOlder());
    clickLoadOlder();
    ASSERT_TRUE(waitUntil([&] { return m.list().messages().size() == 230u && !m.list().isLoadingOlderMessages(); }));
    settle();
    EXPECT_FALSE(hasLoadOlder()); // the server pages a folder only without a search
}

TEST_F(MessageListBodyTest, SectionsHeadersAndDividers) {
    seedAccount(6);
    MailViewModel& m = started();
    showBody();
    // The header checks below mean something only while grouping is on, so the test stops here if
    // it is not.
    ASSERT_TRUE(m.preferences().groupListByDate());
    const auto& items = body->model()->items();
    // One header per section, each followed by its rows; the last row of a section has no divider.
    std::size_t headers = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == Kind::sectionHeader) {
            // Counted before it is used, which is why the group is taken at headers - 1: the first
            // header belongs to group 0.
            ++headers;
            EXPECT_EQ(items[i].headerText,
                      m.list().localizedSectionTitle(m.list().groupedMessages()[headers - 1].title,
                                              std::int64_t(m.list().groupedMessages()[headers - 1].items.size())));
        }
        if (items[i].kind == Kind::message) {
            // A message ends its section when nothing follows it or when the next item is of
            // another kind, such as a header or the padding.
            const bool lastOfSection = i + 1 == items.size() || items[i + 1].kind != Kind::message;
            EXPECT_EQ(items[i].divider.present, !lastOfSection) << i;
        }
    }
    // The loop checks only the headers it meets, so this catches a group that got none.
    EXPECT_EQ(headers, m.list().groupedMessages().size());
    EXPECT_TRUE(list().pinnedHeader()->isVisible());

    // The sections go without a reload, as grouping changes only how the loaded messages are laid
    // out.
    m.preferences().setGroupListByDate(false);
    settle();
    for (const MessageListItem& item : body->model()->items())
        EXPECT_NE(item.kind, Kind::sectionHeader);
    EXPECT_FALSE(list().pinnedHeader()->isVisible());
}

// All cases run on one model and one store, so what a case seeds stays for the next. The case with
// three reminders has to come last, since the others expect a count of 0.
TEST_F(MessageListBodyTest, EmptyStateSaysWhyAndOffersTheOneAction) {
    started();
    showBody();
    MailViewModel& m = *model;
    using Todo = SidebarSelection::Kind;
    const struct {
        const char* name;
        SidebarSelection selection;
        QString query;
        MessageQuickFilter filter;
        // The number of reminders the store must hold for this case, checked against the view
        // model's own count.
        std::int64_t todoCount;
        const char* symbol;
        QString title;
        QString caption;
        QString button; // empty: no button
    } cases[] = {
        {"no messages", SidebarSelection::mailbox(Todo::unifiedInbox), {}, MessageQuickFilter::all, 0, "tray",
         QStringLiteral("No Messages"), QStringLiteral("Press Ctrl+R to sync all accounts or switch filters"), {}},
        {"a search", SidebarSelection::mailbox(Todo::unifiedInbox), QStringLiteral("zzz"), MessageQuickFilter::all, 0,
         "magnifyingglass", QStringLiteral("No Matching Messages"),
         QStringLiteral("Try another keyword or clear active filters"), QStringLiteral("Clear Search")},
        {"a query of blanks", SidebarSelection::mailbox(Todo::starred), QStringLiteral(" "), MessageQuickFilter::all, 0,
         "magnifyingglass", QStringLiteral("No Matching Messages"),
         QStringLiteral("Try another keyword or clear active filters"), QStringLiteral("Clear Search")},
        {"to-do view without filters", SidebarSelection::mailbox(Todo::todoReminders), {}, MessageQuickFilter::all, 0,
         "bell.badge", QStringLiteral("No To-Do Reminders"),
         QStringLiteral("Right-click any email to Snooze or add a color label to track it here."), {}},
        {"to-do view, blanks are no filter", SidebarSelection::mailbox(Todo::todoReminders), QStringLiteral("  "),
         MessageQuickFilter::all, 0, "bell.badge", QStringLiteral("No To-Do Reminders"),
         QStringLiteral("Right-click any email to Snooze or add a color label to track it here."), {}},
        {"to-do view filtered, none at all", SidebarSelection::mailbox(Todo::todoReminders), {},
         MessageQuickFilter::unread, 0, "magnifyingglass", QStringLiteral("No To-Do items match your current filter"),
         QStringLiteral("No reminders match the active search or filter."), QStringLiteral("View All To-Dos")},
        {"to-do view filtered, three hidden", SidebarSelection::mailbox(Todo::todoReminders), {},
         MessageQuickFilter::unread, 3, "magnifyingglass", QStringLiteral("No To-Do items match your current filter"),
         QStringLiteral("You have 3 reminders, none matching the active search."), QStringLiteral("View All To-Dos")},
    };
    // The expected texts are English, so the language is set before the first case reads a label.
    L10n::shared().setPreference(AppLanguage::en);
    // The reminders the store holds: read messages with a colour label, which the unread filter hides.
    std::int64_t reminders = 0;
    const MailAccount account = makeAccount(1);
    const MailFolder reminderInbox = makeFolder(account, "INBOX", FolderRole::inbox);
    for (const auto& c : cases) {
        ASSERT_TRUE(shown(c.selection)) << c.name;
        m.navigation().search(c.query);
        m.navigation().filterBy(c.filter);
        // Seeds only what is missing. For the last case reminders goes from 0 to 3, which stores
        // uids 1, 2 and 3; cases that want 0 skip the block.
        if (reminders < c.todoCount) {
            seed->upsertAccount(account);
            seed->upsertFolders({reminderInbox});
            for (; reminders < c.todoCount; ++reminders) {
                MailMessage reminder = makeMessage(reminderInbox, std::uint32_t(reminders + 1), "Reminder");
                reminder.isRead = true;
                reminder.colorLabel = MailLabelColor::green;
                seed->upsertMessages({reminder});
            }
            ASSERT_TRUE(reload()) << c.name;
        }
        ASSERT_TRUE(reloaded()) << c.name;
        // Checked before the texts, because the caption repeats this number, as in "You have 3
        // reminders".
        ASSERT_EQ(m.accountsArea().todoReminderCount(), c.todoCount) << c.name;
        settle();
        // Ends the test if rows are listed, since the labels below would then not describe the
        // current state.
        ASSERT_TRUE(body->showsEmptyState()) << c.name;
        MessageListEmptyState* empty = body->emptyState();
        EXPECT_STREQ(empty->symbolName(), c.symbol) << c.name;
        EXPECT_EQ(empty->titleLabel()->text(), c.title) << c.name;
        EXPECT_EQ(empty->captionLabel()->text(), c.caption) << c.name;
        // A case without a button text requires the button to be hidden, and its text is then not
        // compared.
        EXPECT_EQ(empty->actionButton()->isVisible(), !c.button.isEmpty()) << c.name;
        if (!c.button.isEmpty()) {
            EXPECT_EQ(empty->actionButton()->text(), c.button) << c.name;
        }
    }
}

// Sets the same three filters in two mailboxes and presses the empty state's button in each. In
// the to-do view all three go; in the inbox the quick filter and the account filter stay.
TEST_F(MessageListBodyTest, ViewAllTodosClearsEveryFilterAndClearSearchOnlyTheQuery) {
    started();
    showBody();
    MailViewModel& m = *model;
    ASSERT_TRUE(shown(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders)));
    m.navigation().search(QStringLiteral("invoice"));
    m.navigation().filterBy(MessageQuickFilter::starred);
    // This test seeds no account or mail, so the list is empty and the button is there to be
    // clicked.
    m.navigation().filterByAccount(fixedUuid(5));
    ASSERT_TRUE(reloaded());
    settle();
    // The navigation is read right after the click, so the filters have to be cleared while it is
    // handled.
    QTest::mouseClick(body->emptyState()->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(m.navigation().searchQuery().isEmpty());
    EXPECT_EQ(m.navigation().quickFilter(), MessageQuickFilter::all);
    EXPECT_FALSE(m.navigation().accountFilterId().has_value());

    ASSERT_TRUE(shown(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox)));
    // The first button cleared everything, so all three filters have to be set again for the
    // second half.
    m.navigation().search(QStringLiteral("invoice"));
    m.navigation().filterBy(MessageQuickFilter::starred);
    m.navigation().filterByAccount(fixedUuid(5));
    ASSERT_TRUE(reloaded());
    settle();
    QTest::mouseClick(body->emptyState()->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(m.navigation().searchQuery().isEmpty());
    EXPECT_EQ(m.navigation().quickFilter(), MessageQuickFilter::starred);
    EXPECT_TRUE(m.navigation().accountFilterId().has_value());
}

TEST_F(MessageListBodyTest, AReloadKeepsRowsHoverAndScroll) {
    seedAccount(60);
    MailViewModel& m = started();
    // The small window makes sure that 60 rows don't fit, which gives the scroll bar a range.
    showBody(380, 500);
    QScrollBar* bar = list().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway down, a jump to either end would show as a changed value.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    const QModelIndex under = list().indexAt(QPoint(100, 200));
    ASSERT_TRUE(under.isValid());
    QTest::mouseMove(viewport(), QPoint(100, 200));
    settle();
    // The hovered row is remembered by key and not by number, so it can be recognised after rows
    // above it have gone.
    const QString hovered = list().pointer().hoveredKey;
    ASSERT_FALSE(hovered.isEmpty());

    // The spies start after the list is filled, so they count only what the reloads below change.
    QSignalSpy inserted(body->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(body->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(body->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(body->model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(reloaded());
    settle();
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(list().pointer().hoveredKey, hovered);

    // One message fewer: one row goes, the others stay where they were.
    const std::string gone = m.list().orderedListMessages().front()->id;
    const int rowsBefore = body->model()->rowCount();
    seed->deleteMessage(gone);
    ASSERT_TRUE(reloaded());
    settle();
    // The spies are not cleared between the two reloads. These are totals, and the first reload
    // must have added nothing to them.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count() + moved.count() + reset.count(), 0);
    EXPECT_EQ(body->model()->rowCount(), rowsBefore - 1);
    // -1 means that the model has no row for the message.
    EXPECT_EQ(body->model()->rowOfMessage(gone), -1);
    EXPECT_EQ(list().pointer().hoveredKey, hovered);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Watches from outside as an event filter and does not own the widget. Counting starts with
    // the construction.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the widget still paints as usual.
        return false;
    }
};

TEST_F(MessageListBodyTest, ARefreshRepaintsTheListOnlyWhenARowChanged) {
    seedAccount(5);
    MailViewModel& m = started();
    showBody();
    settle();
    // Installed only after the list has settled, so the paints of its first showing are not
    // counted.
    PaintCounter paints(viewport());
    // The counts and a reload of the same mail tell the list to refresh; its rows are as they were.
    emit m.accountsArea().countsChanged();
    settle();
    ASSERT_TRUE(reloaded());
    settle();
    // A repaint asked for with update() is posted, not done at once, so pending events are run
    // before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);

    // A row that changes is painted again.
    MailMessage starred = m.list().orderedListMessages().front();
    // Flipped rather than set to true, so the row changes whatever its star was.
    starred.isStarred = !starred.isStarred;
    seed->upsertMessages({starred});
    ASSERT_TRUE(reloaded());
    settle();
    // More than 0 is enough, since the number of paints for one change is not fixed.
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }));
}

TEST_F(MessageListBodyTest, KeyboardScrollingShowsTheSelectedRowByTheLeastMovement) {
    seedAccount(60);
    MailViewModel& m = started();
    showBody(380, 500);
    QScrollBar* bar = list().verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    // Without a selection a trigger does nothing.
    m.navigation().raiseKeyboardScrollTrigger();
    settle();
    // Leaves time for a scroll that starts late or moves gradually, which a check made at once
    // would miss.
    spinFor(std::chrono::milliseconds(250));
    EXPECT_EQ(bar->value(), 0);

    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    // Row 30 of 60 starts out below the visible part, so showing it needs a real scroll.
    const std::string target = rows.at(30)->id;
    ASSERT_TRUE(selected(target));
    m.navigation().raiseKeyboardScrollTrigger();
    EXPECT_TRUE(waitUntil([&] {
        const QRect rect = list().rowRect(target);
        // QRect::bottom() is the last pixel line inside the rectangle, so a row that just fits a
        // view 500 high has its bottom at 499.
        return rect.bottom() < list().viewport()->height() && rect.top() >= 0 && bar->value() > 0;
    }));
    // It came in at the bottom edge: the least movement.
    EXPECT_TRUE(waitUntil([&] { return list().rowRect(target).bottom() == list().viewport()->height() - 1; }));
    // A row already visible does not move the list.
    const int value = bar->value();
    // Taken from the screen and not by number, because the scroll position now decides which rows
    // are visible.
    const QModelIndex top = list().indexAt(QPoint(100, 120));
    const std::string visibleId = body->model()->item(top.row()).row.message->id;
    ASSERT_TRUE(selected(visibleId));
    m.navigation().raiseKeyboardScrollTrigger();
    settle();
    spinFor(std::chrono::milliseconds(250));
    EXPECT_EQ(bar->value(), value);
}

// The chip needs a query with more than blanks and a list that is not in selection mode. An empty
// rectangle in the card's geometry means there is no chip.
TEST_F(MessageListBodyTest, CorrespondenceChipShowsForATrimmedQueryOnly) {
    seedAccount(4);
    MailViewModel& m = started();
    showBody();
    const std::string id = m.list().orderedListMessages().front()->id;
    EXPECT_TRUE(list().cardGeometry(id)->chip.isEmpty());
    m.navigation().search(QStringLiteral("  "));
    settle();
    EXPECT_TRUE(list().cardGeometry(id)->chip.isEmpty());
    // Every seeded subject contains this word, so the card stays in the list while the search is
    // on.
    m.navigation().search(QStringLiteral("Message"));
    settle();
    ASSERT_FALSE(list().cardGeometry(id)->chip.isEmpty());
    click(id, CardArea::correspondenceChip);
    EXPECT_TRUE(waitUntil([&] { return m.reader().selectedMessageId() == id; }));
    // The chip does more than select: it also hands the query to the reader for highlighting.
    EXPECT_EQ(m.reader().correspondenceHighlightedQuery(), QStringLiteral("Message"));
    // The query is still set, so it is selection mode alone that takes the chip away.
    m.list().toggleSelectionMode();
    settle();
    EXPECT_TRUE(list().cardGeometry(id)->chip.isEmpty());
}

// Rows by key, applied by difference: a run of new rows arrives as one insertion (the view lays
// the list out once per change), and the rows end in the new order whatever moved.
TEST(MessageListModelApply, RunsOfNewRowsGoInAsOneInsertionEach) {
    using namespace Qt::StringLiterals;
    // The text repeats the key, so rows with equal keys are equal in content and count as
    // unchanged when they are kept.
    const auto rows = [](std::initializer_list<const char*> keys) {
        std::vector<MessageListItem> items;
        for (const char* key : keys) {
            MessageListItem item;
            item.key = QString::fromLatin1(key);
            item.headerText = item.key;
            items.push_back(item);
        }
        return items;
    };
    const auto keysOf = [](const MessageListModel& model) {
        QStringList keys;
        for (const MessageListItem& item : model.items())
            keys << item.key;
        return keys;
    };
    MessageListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // apply tells whether the list changed: true here, and false at the end, where the same three
    // rows come again.
    ASSERT_TRUE(model.apply(rows({"a", "b", "c"})));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.lastApplyStats().inserted, 3);

    // New rows before, between and after the kept ones, one of which also moves.
    inserted.clear();
    // Of a, b, c only b goes, and c moves ahead of a. The new rows form three runs: x y, then z,
    // then p q r.
    ASSERT_TRUE(model.apply(rows({"x", "y", "c", "z", "a", "p", "q", "r"})));
    EXPECT_EQ(keysOf(model), QStringList({u"x"_s, u"y"_s, u"c"_s, u"z"_s, u"a"_s, u"p"_s, u"q"_s, u"r"_s}));
    EXPECT_EQ(inserted.count(), 3);
    ASSERT_EQ(inserted[0].at(1).toInt(), 0);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, so x and y arrive together
    // as rows 0 to 1.
    EXPECT_EQ(inserted[0].at(2).toInt(), 1);
    // The statistics count rows where the signal counts runs: 2 + 1 + 3 = 6. They cover the latest
    // apply only.
    EXPECT_EQ(model.lastApplyStats().inserted, 6);
    EXPECT_EQ(model.lastApplyStats().removed, 1);

    // A whole new list: the old rows go, the new ones come in one piece.
    inserted.clear();
    // No key is shared with the eight rows before, so nothing can be kept and the new rows form a
    // single run.
    ASSERT_TRUE(model.apply(rows({"m", "n", "o"})));
    EXPECT_EQ(keysOf(model), QStringList({u"m"_s, u"n"_s, u"o"_s}));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_FALSE(model.apply(rows({"m", "n", "o"})));
}

} // namespace
} // namespace tessary::testing
