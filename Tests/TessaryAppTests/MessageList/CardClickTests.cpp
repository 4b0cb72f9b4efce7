// Clicks on the cards: the double-click rule with its timing, the modifier resets, the platform
// click count of a triple click, and the real gestures on the list.
#include "MessageListTestSupport.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/MessageList/CardClickTracker.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QStyleHints>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;
using Outcome = CardClickTracker::Outcome;

// Tests the click rule on its own with made-up times, then with mouse and context-menu events on
// the shown list. The rule tests pass each time to CardClickTracker and ClickCounter as an
// argument, so they wait for nothing. The gesture tests start the demo mail, show the list, send
// events to its viewport and then wait for the view models or desktop.openedReaders to change.
// Clicks are joined by time, so a gesture that must start afresh first lets the double-click
// interval run out.
TEST(MessageListClickRule, DoubleClickTimingAndModifierResets) {
    // The base lies 1000 s past the clock's zero, so no click time here equals a
    // default-constructed time point.
    const auto t0 = CardClickTracker::Clock::time_point{} + 1000s;
    struct Click {
        // Offset from t0, not from the click before: 150 ms and 300 ms are two gaps of 150 ms.
        std::chrono::milliseconds at;
        Qt::KeyboardModifiers modifiers;
        bool selectionMode;
        // A count of 2 or 3 opens without regard to the tracker's own timing, as the click at 400
        // ms shows. With a count of 1 the gap decides: 200 ms opens, 500 ms only selects. A
        // modifier or selection mode overrules both.
        int clickCount;
        Outcome expected;
    };
    const struct {
        const char* name;
        std::vector<Click> clicks;
    } cases[] = {
        {"two clicks 0.2 s apart", {{0ms, {}, false, 1, Outcome::select}, {200ms, {}, false, 1, Outcome::openInNewWindow}}},
        {"two clicks 0.5 s apart", {{0ms, {}, false, 1, Outcome::select}, {500ms, {}, false, 1, Outcome::select}}},
        {"the platform counts the second click",
         {{0ms, {}, false, 1, Outcome::select}, {400ms, {}, false, 2, Outcome::openInNewWindow}}},
        {"third click of a triple click",
         {{0ms, {}, false, 1, Outcome::select},
          {150ms, {}, false, 2, Outcome::openInNewWindow},
          {300ms, {}, false, 3, Outcome::openInNewWindow}}},
        {"single click right after a double click starts afresh",
         {{0ms, {}, false, 1, Outcome::select},
          {150ms, {}, false, 1, Outcome::openInNewWindow},
          {300ms, {}, false, 1, Outcome::select}}},
        {"Ctrl-click twice", {{0ms, Qt::ControlModifier, false, 1, Outcome::select},
                              {100ms, Qt::ControlModifier, false, 2, Outcome::select}}},
        {"Shift-click twice", {{0ms, Qt::ShiftModifier, false, 1, Outcome::select},
                               {100ms, Qt::ShiftModifier, false, 2, Outcome::select}}},
        {"a modifier click resets the last tap",
         {{0ms, {}, false, 1, Outcome::select},
          {100ms, Qt::ControlModifier, false, 1, Outcome::select},
          {200ms, {}, false, 1, Outcome::select}}},
        {"selection mode never opens", {{0ms, {}, true, 1, Outcome::select}, {100ms, {}, true, 2, Outcome::select}}},
        {"selection mode leaves the last tap alone",
         {{0ms, {}, false, 1, Outcome::select},
          {100ms, {}, true, 1, Outcome::select},
          {200ms, {}, false, 1, Outcome::openInNewWindow}}},
    };
    // Each case gets a new tracker, because they all click the card "m" and a last tap left over
    // would turn the next case's first click into a double click.
    for (const auto& c : cases) {
        CardClickTracker tracker;
        int n = 0;
        for (const Click& click : c.clicks)
            EXPECT_EQ(tracker.click("m", click.modifiers, click.selectionMode, click.clickCount, t0 + click.at),
                      click.expected)
                << c.name << ", click " << ++n;
    }
    // Each card keeps its own last tap.
    CardClickTracker tracker;
    // On one card 100 ms would be close enough to open. The second click selects because it falls
    // on another card.
    EXPECT_EQ(tracker.click("a", {}, false, 1, t0), Outcome::select);
    EXPECT_EQ(tracker.click("b", {}, false, 1, t0 + 100ms), Outcome::select);
    // retain drops the taps of cards that are not in the given set, so "a" is forgotten while "b"
    // keeps its tap.
    tracker.retain({"b"});
    EXPECT_FALSE(tracker.hasLastTap("a"));
    EXPECT_TRUE(tracker.hasLastTap("b"));
}

// The count goes up while a press is both soon enough after the previous press and close enough to
// it. If either fails, it starts again at 1.
TEST(MessageListClickRule, ClickCountFollowsThePlatformInterval) {
    const auto t0 = CardClickTracker::Clock::time_point{} + 1000s;
    ClickCounter counter;
    EXPECT_EQ(counter.press({10, 10}, t0, 400ms), 1);
    // One pixel of movement is tolerated, and 300 ms is within the 400 ms interval.
    EXPECT_EQ(counter.press({11, 10}, t0 + 300ms, 400ms), 2);
    EXPECT_EQ(counter.press({11, 11}, t0 + 600ms, 400ms), 3); // counted from the previous click
    // 500 ms after the previous press, so the interval has run out although the pointer did not
    // move.
    EXPECT_EQ(counter.press({11, 11}, t0 + 1100ms, 400ms), 1);
    // Only 100 ms later, but 49 pixels to the right, so distance alone resets the count.
    EXPECT_EQ(counter.press({60, 11}, t0 + 1200ms, 400ms), 1); // moved away
}

class MessageListGestures : public MessageListTest {};

// Uses a different message for each gesture, so that the selection or check seen at the end of a
// step can't come from the step before.
TEST_F(MessageListGestures, ClickSelectsDoubleClickOpensCtrlClickChecks) {
    MailViewModel& m = startDemo();
    showBody();
    // An ordinary (not draft) message of the inbox.
    const MailMessage first = visible(0);
    ASSERT_NE(first.folderRole, FolderRole::drafts);
    click(first.id);
    EXPECT_TRUE(waitUntil([&] { return m.reader().selectedMessageId() == first.id; }));
    EXPECT_TRUE(desktop.openedReaders.empty());

    // A double click as the window system delivers it: press, release, the double-click press
    // in place of the second press, release.
    spinFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50));
    const MailMessage second = visible(1);
    // The point is taken once and used for every press, which keeps all of them on the same spot
    // of the same card.
    const QPoint at = pointOf(second.id, CardArea::card);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    // Comparing the whole vector also shows that the double click opened one reader and not two.
    EXPECT_TRUE(waitUntil([&] { return desktop.openedReaders == std::vector<std::string>{second.id}; }));
    EXPECT_EQ(m.reader().selectedMessageId(), second.id); // its first click selected it
    // A third quick click counts as a double click again.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    // Read straight after the click without waiting, so the opening has to happen while the click
    // is handled.
    EXPECT_EQ(desktop.openedReaders.size(), 2u);

    // Waits 50 ms longer than the platform's double-click interval, or the next click could still
    // be counted with the three before it.
    spinFor(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50));
    const MailMessage third = visible(2);
    click(third.id, CardArea::card, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(m.list().isSelectionMode());
    EXPECT_TRUE(m.list().checkedMessageIds().contains(third.id));
    // In selection mode the cards show the tick circle; a tick there unchecks.
    click(third.id, CardArea::tickCircle);
    settle();
    EXPECT_FALSE(m.list().checkedMessageIds().contains(third.id));
    // Still the two readers from before: neither the Ctrl-click nor the tick opened one.
    EXPECT_EQ(desktop.openedReaders.size(), 2u);
}

TEST_F(MessageListGestures, ReadMarkerAndStarControlActOnTheStore) {
    MailViewModel& m = startDemo();
    showBody();
    // A copy from before the clicks, so it keeps the old read and star state that the live row is
    // compared with.
    const MailMessage target = visible(0);
    click(target.id, CardArea::readMarker);
    // The row is looked up by position, so this relies on the message staying first when its state
    // changes.
    EXPECT_TRUE(waitUntil([&] { return m.list().orderedListMessages().at(0)->isRead != target.isRead; }));
    settle();
    click(target.id, CardArea::starControl);
    EXPECT_TRUE(waitUntil([&] { return m.list().orderedListMessages().at(0)->isStarred != target.isStarred; }));
    EXPECT_TRUE(desktop.openedReaders.empty());
    EXPECT_FALSE(m.reader().selectedMessageId() == target.id && m.list().isSelectionMode());
}

TEST_F(MessageListGestures, DeleteFromACheckedRowDeletesAllChecked) {
    MailViewModel& m = startDemo();
    showBody();
    std::vector<std::string> ids{visible(0).id, visible(1).id, visible(2).id};
    for (const std::string& id : ids) {
        // Each point is worked out again after settle(), since the first check switches the list
        // to selection mode.
        click(id, CardArea::card, Qt::ControlModifier);
        settle();
    }
    ASSERT_EQ(m.list().checkedMessageIds().size(), 3u);
    // Asked for on the middle row, which is itself checked, so the menu speaks for all three
    // messages and not for that row alone.
    QMenu* menu = list().makeContextMenu(ids[1], nullptr);
    ASSERT_NE(menu, nullptr);
    QAction* remove = menu->actions().back();
    EXPECT_EQ(remove->text(), QStringLiteral("删除已选 3 封邮件"));
    remove->trigger();
    // One checked message still in the list is enough to keep waiting.
    EXPECT_TRUE(waitUntil([&] {
        for (const MailMessage& message : m.list().messages())
            if (std::find(ids.begin(), ids.end(), message.id) != ids.end())
                return false;
        return true;
    }));
    delete menu;
}

// Sets a label, clears it by choosing it again, sets another and clears that by the last entry.
// The menu is opened anew each time because its entries depend on the current label.
TEST_F(MessageListGestures, LabelCheckAndClear) {
    MailViewModel& m = startDemo();
    showBody();
    // A message without a label.
    std::optional<MailMessage> target;
    for (const MailMessage& message : m.list().orderedListMessages())
        if (!message.colorLabel) {
            target = message;
            break;
        }
    ASSERT_TRUE(target.has_value());
    // Leaves the popup open and returns its submenu, so callers read and trigger the entries first
    // and call close() afterwards.
    const auto labelMenu = [&]() -> QMenu* {
        // The real menu, opened by the context-menu event a right click on the card makes.
        const QPoint at = pointOf(target->id, CardArea::card);
        QTest::mouseMove(viewport(), at);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &rightClick);
        EXPECT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The EXPECT above records a failure but does not leave the lambda, and ASSERT can't be
        // used in one that returns a value. The caller's ASSERT_NE ends the test on null.
        if (!menu)
            return nullptr;
        for (QAction* item : menu->actions())
            if (item->menu() && item->text() == QStringLiteral("标记颜色标签"))
                return item->menu();
        ADD_FAILURE() << "no colour label submenu";
        return nullptr;
    };
    const auto texts = [](QMenu* menu) {
        QStringList list;
        // A separator is written as a dash, so the comparison covers its place among the entries
        // too.
        for (QAction* item : menu->actions())
            list << (item->isSeparator() ? QStringLiteral("—") : item->text());
        return list;
    };
    const auto close = [] {
        // Loops because closing one popup can leave another active, such as the menu that a
        // submenu belongs to.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };

    QMenu* labels = labelMenu();
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(texts(labels), (QStringList{QStringLiteral("重要"), QStringLiteral("待办"), QStringLiteral("财务"),
                                          QStringLiteral("工作"), QStringLiteral("个人")}));
    labels->actions().at(3)->trigger();
    close();
    const auto labelOf = [&] {
        for (const MailMessage& message : m.list().messages())
            if (message.id == target->id)
                return message.colorLabel;
        // A message that has left the list gives the same empty result as one without a label.
        return std::optional<MailLabelColor>();
    };
    ASSERT_TRUE(waitUntil([&] { return labelOf() == MailLabelColor::blue; }));
    settle();

    labels = labelMenu();
    ASSERT_NE(labels, nullptr);
    // Seven entries now: the five labels with the current one ticked, a separator and the entry
    // that clears.
    EXPECT_EQ(texts(labels), (QStringList{QStringLiteral("重要"), QStringLiteral("待办"), QStringLiteral("财务"),
                                          QStringLiteral("✓ 工作"), QStringLiteral("个人"), QStringLiteral("—"),
                                          QStringLiteral("清除颜色标签")}));
    // Choosing the current label clears it.
    labels->actions().at(3)->trigger();
    close();
    ASSERT_TRUE(waitUntil([&] { return !labelOf().has_value(); }));
    settle();
    labels = labelMenu();
    ASSERT_NE(labels, nullptr);
    // Back to the five plain labels, since the separator and the clearing entry exist only while a
    // label is set.
    EXPECT_EQ(texts(labels).size(), 5);
    labels->actions().at(1)->trigger();
    close();
    ASSERT_TRUE(waitUntil([&] { return labelOf() == MailLabelColor::orange; }));
    settle();
    labels = labelMenu();
    ASSERT_NE(labels, nullptr);
    labels->actions().back()->trigger(); // "清除颜色标签"
    close();
    EXPECT_TRUE(waitUntil([&] { return !labelOf().has_value(); }));
}

} // namespace
} // namespace tessary::testing
