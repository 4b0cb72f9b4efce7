// The palette over the main window, driven with key presses and clicks: focus, the wrapping
// highlight, Return and clicks running an entry after the palette has closed, the ways it closes
// without running anything, and the lock overlay above it.
#include "CommandPaletteTestSupport.h"

#include "LockIntents.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/DesignSystem/ShortcutGuideOverlay.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/PrivacyLockOverlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tessary::testing {
namespace {

// Puts a real MainWindow over the fixture's model, drives it with simulated keys and clicks, and
// reads the outcome back from both the model and the widgets. Most tests start with openPalette(),
// which builds the window on its first call and reuses it afterwards, so one test can close and
// reopen the same overlay. press() and type() send to whichever widget has the focus, so they
// depend on openPalette() having waited for the search field to get it. Tests that expect nothing
// to happen let the event loop run for a fixed time before they look.
class PaletteOverlayTest : public CommandPaletteTest {
protected:
    // The window is built over *model, so it goes before the base fixture tears down its own
    // state.
    void TearDown() override {
        window.reset();
        CommandPaletteTest::TearDown();
    }

    // Failures here are EXPECTs because a gtest ASSERT needs a function returning void, and this
    // one returns the overlay. The first call also stores a single account, which accounts for one
    // of the listed entries.
    CommandPaletteOverlay& openPalette() {
        if (!window) {
            stored({makeAccount(1)});
            window = std::make_unique<MainWindow>(*model);
            window->resize(1260, 780);
            window->show();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        CommandPaletteOverlay& palette = *window->commandPalette();
        model->presentation().showCommandPalette(true);
        EXPECT_TRUE(waitUntil([&] { return palette.isVisible() && palette.searchField()->hasFocus(); }));
        return palette;
    }
    // Checks the model's flag and the widget together, since one may change before the other. The
    // result is handed back so that the caller decides whether a palette that stays open ends the
    // test (ASSERT_TRUE) or only marks it failed (EXPECT_TRUE).
    bool closed(CommandPaletteOverlay& palette) {
        return waitUntil(
            [&] { return !model->presentation().showingCommandPalette() && !palette.isVisible(); });
    }
    // A key press where the keyboard focus is, as the keyboard delivers it.
    static void press(Qt::Key key) {
        // With no focus widget the ASSERT leaves only this helper: the test is marked failed but
        // carries on with its next line.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }
    static void type(const QString& text) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
    }
    // Reads the highlight from the row widgets instead of selectedIndex(), so a test can compare
    // what is drawn with what the palette holds. Gives -1 when no row is highlighted; with two, it
    // records a failure and returns the later one.
    static int highlightedRow(CommandPaletteOverlay& palette) {
        const auto rows = palette.visibleRows();
        int found = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->isHighlighted()) {
                EXPECT_EQ(found, -1) << "two rows highlighted";
                found = int(i);
            }
        return found;
    }

    // Null until the first openPalette() of a test, which is how that method knows it has to build
    // the window.
    std::unique_ptr<MainWindow> window;
};

TEST_F(PaletteOverlayTest, OpensWithTheFieldFocusedAndTheFirstEntryHighlighted) {
    CommandPaletteOverlay& palette = openPalette();
    EXPECT_EQ(QApplication::focusWidget(), palette.searchField());
    EXPECT_TRUE(palette.searchField()->text().isEmpty());
    EXPECT_EQ(palette.selectedIndex(), 0);
    EXPECT_EQ(highlightedRow(palette), 0);
    EXPECT_EQ(palette.visibleRows().size(), 42u); // 29 + 4 + 8 + one account
    EXPECT_EQ(palette.card()->width(), CommandPaletteOverlay::kPanelWidth);
    // The list's height has only an upper bound here, while the card's width is exact.
    EXPECT_LE(palette.resultList()->height(), CommandPaletteOverlay::kMaxListHeight);
    // The expected text goes through the same lookup as the field's, so the check does not depend
    // on the language in effect.
    EXPECT_EQ(palette.searchField()->placeholderText(),
              L10n::shared().t(QStringLiteral("输入命令、邮件关键词或切换邮箱…（↑↓ 选择，↩ 执行）")));
}

TEST_F(PaletteOverlayTest, ArrowsWrapAroundAndTypingPutsTheHighlightBackOnTheFirst) {
    CommandPaletteOverlay& palette = openPalette();
    const int count = int(palette.items().size());
    // With 42 entries, Up from index 0 lands on 41, and the Down further below steps from 41 back
    // to 0.
    press(Qt::Key_Up);
    EXPECT_EQ(palette.selectedIndex(), count - 1);
    EXPECT_EQ(highlightedRow(palette), count - 1);
    // The highlighted entry is scrolled into the middle of the list: the last one sits at the end.
    QScrollBar* bar = palette.resultList()->verticalScrollBar();
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    press(Qt::Key_Down);
    EXPECT_EQ(palette.selectedIndex(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(palette.selectedIndex(), 2);
    // The highlight stands at 2 before typing, so a 0 afterwards shows that the new query reset
    // it.
    type(QStringLiteral("go"));
    EXPECT_EQ(palette.selectedIndex(), 0);
    EXPECT_EQ(highlightedRow(palette), 0);
    EXPECT_EQ(palette.items().front().id, QStringLiteral("nav-inbox"));
}

TEST_F(PaletteOverlayTest, ReturnClosesThePaletteBeforeTheEntryRuns) {
    CommandPaletteOverlay& palette = openPalette();
    std::vector<std::pair<bool, bool>> states; // (palette, guide) at every change
    // Connected only once the palette is open, so the change made by opening it is not among the
    // recorded states.
    QObject::connect(&model->presentation(), &PresentationArea::changed, [&] {
        states.emplace_back(model->presentation().showingCommandPalette(),
                            model->presentation().showingShortcutGuide());
    });
    type(QStringLiteral("shortcut guide"));
    ASSERT_FALSE(palette.items().empty());
    EXPECT_EQ(palette.items().front().id, QStringLiteral("shortcut-guide"));
    press(Qt::Key_Return);
    // The first change has the palette closed and no guide yet, the second has the guide showing.
    // An entry run before the close would have recorded (true, true) first. There is no wait
    // before this comparison, so both changes have to happen while the key press is handled.
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}}));
    EXPECT_TRUE(closed(palette));
    ShortcutGuideOverlay* guide = window->shortcutGuide();
    // The guide must also end up with the focus, so the closing palette may not keep it or hand it
    // elsewhere.
    EXPECT_TRUE(waitUntil([&] { return guide->isVisible() && guide->hasFocus(); }));
}

TEST_F(PaletteOverlayTest, ReturnRunsTheEntryOnceAndAReturnAfterClosingRunsNothing) {
    CommandPaletteOverlay& palette = openPalette();
    // The entry switches between two densities, so the starting value matters: one run turns
    // comfortable into compact, and a second run would turn it back. Compact at the end therefore
    // stands for a single run.
    model->preferences().setListDensity(ListDensity::comfortable);
    type(QStringLiteral("density"));
    press(Qt::Key_Down); // past the end of the one-entry list and back to it
    press(Qt::Key_Return);
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
    ASSERT_TRUE(closed(palette));
    // Return goes once to the window and once to the focused widget, if there is one, to cover
    // both places where a late key could land.
    QTest::keyClick(window.get(), Qt::Key_Return);
    if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, Qt::Key_Return);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
    EXPECT_FALSE(model->presentation().showingCommandPalette());
}

TEST_F(PaletteOverlayTest, ReturnWithNoMatchKeepsThePaletteOpen) {
    CommandPaletteOverlay& palette = openPalette();
    type(QStringLiteral("zzqx"));
    EXPECT_TRUE(palette.items().empty());
    EXPECT_TRUE(palette.emptyLabel()->isVisible());
    EXPECT_EQ(palette.emptyLabel()->text(), L10n::shared().t(QStringLiteral("没有匹配的快捷指令或邮件")));
    // Arrows are not taken with nothing listed: they pass on to the overlay.
    int arrowsPassedOn = 0;
    // Watches the events that reach the overlay itself. A key press the search field does not
    // accept travels up to its parent widgets, so it shows up here; returning false lets the event
    // continue as if nobody were watching.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                // The cast is valid because the event type has just been checked to be KeyPress.
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Up || key == Qt::Key_Down) ++*count;
            }
            return false;
        }
    } counter(&arrowsPassedOn);
    palette.installEventFilter(&counter);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    // One for each arrow: a field that took the keys would leave the count at 0.
    EXPECT_EQ(arrowsPassedOn, 2);
    press(Qt::Key_Return);
    // There is no condition to wait for when nothing should happen, so the loop runs for a fixed
    // time to let a delayed close show itself.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(model->presentation().showingCommandPalette());
    EXPECT_TRUE(palette.isVisible());
}

TEST_F(PaletteOverlayTest, EscapeAndTheBackdropCloseWithoutRunningAnything) {
    // Comfortable is the value the density entry would change, so finding it unchanged at the end
    // shows that neither way of closing ran the entry.
    model->preferences().setListDensity(ListDensity::comfortable);
    // A pointer, because it is set again by the second openPalette() below.
    CommandPaletteOverlay* palette = &openPalette();
    type(QStringLiteral("density"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(closed(*palette));

    palette = &openPalette();
    EXPECT_TRUE(palette->searchField()->text().isEmpty());
    // Inside the panel but outside any row: stays open.
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->card()->geometry().topLeft() + QPoint(6, 6));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(model->presentation().showingCommandPalette());
    // A point 20 pixels in from the overlay's lower left corner, away from the card, counts as the
    // backdrop.
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(20, palette->height() - 20));
    EXPECT_TRUE(closed(*palette));
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::comfortable);
}

TEST_F(PaletteOverlayTest, AClickRunsTheClickedRowWhateverIsHighlighted) {
    CommandPaletteOverlay& palette = openPalette();
    // openPalette() stores its own account when it builds the window, so the messages go in after
    // it.
    storedInbox(inboxMessages(8));
    type(QStringLiteral("report"));
    const auto rows = palette.visibleRows();
    // Eight messages are loaded but at most five are listed, so the rows here are all messages and
    // rows[3] is the fourth of them.
    ASSERT_EQ(palette.items().size(), 5u);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(highlightedRow(palette), 0);
    // Copied before the click, since the row widget need not outlive the closing of the palette.
    const QString wanted = rows[3]->itemId();
    // The list shows only part of its rows at a time, so the row is scrolled into view before it
    // is clicked.
    palette.resultList()->ensureWidgetVisible(rows[3]);
    QTest::mouseClick(rows[3], Qt::LeftButton, {}, rows[3]->rect().center());
    EXPECT_TRUE(closed(palette));
    // The selected id is optional and is tested before it is read. A message row's id is the
    // message id behind "mail-", so the prefix is added before comparing.
    EXPECT_TRUE(waitUntil([&] { return model->reader().selectedMessageId() && QStringLiteral("mail-") + QString::fromStdString(*model->reader().selectedMessageId()) == wanted; }));
}

TEST_F(PaletteOverlayTest, ReopeningStartsWithAnEmptyFieldAndTheFirstEntry) {
    CommandPaletteOverlay* palette = &openPalette();
    // Leaves a query and a moved highlight behind, so that the reopened palette has something to
    // forget.
    type(QStringLiteral("theme"));
    press(Qt::Key_Down);
    // Closes through the model instead of a key, so the fresh start cannot depend on how Escape or
    // Return close it.
    model->presentation().showCommandPalette(false);
    ASSERT_TRUE(closed(*palette));
    palette = &openPalette();
    EXPECT_TRUE(palette->searchField()->text().isEmpty());
    EXPECT_EQ(palette->selectedIndex(), 0);
    EXPECT_EQ(palette->items().size(), 42u);
    EXPECT_EQ(palette->resultList()->verticalScrollBar()->value(), 0);
}

// Titles follow the state while the palette is open.
TEST_F(PaletteOverlayTest, AnOpenPaletteFollowsTheState) {
    CommandPaletteOverlay& palette = openPalette();
    type(QStringLiteral("distraction-free"));
    ASSERT_EQ(palette.visibleRows().size(), 1u);
    // Kept as a copy of the text, because the row may be replaced when the state changes.
    const QString before = palette.visibleRows()[0]->title();
    model->navigation().setZenFocus(true);
    // The rows are fetched anew on every poll, and their number is checked before index 0 is read,
    // as the list may be rebuilt in between.
    EXPECT_TRUE(waitUntil([&] { return palette.visibleRows().size() == 1 && palette.visibleRows()[0]->title() != before; }));
    EXPECT_EQ(palette.visibleRows()[0]->title(), L10n::shared().t(QStringLiteral("退出沉浸专注阅读")));
}

// A preference chosen elsewhere (the menu, the display options) reaches an open palette as well.
TEST_F(PaletteOverlayTest, AnOpenPaletteFollowsThePreferences) {
    model->preferences().setListDensity(ListDensity::comfortable);
    CommandPaletteOverlay& palette = openPalette();
    // The word is in both titles, "Switch to Compact Density" and "Switch to Comfortable Density",
    // so the entry still matches after its title changes.
    type(QStringLiteral("Density"));
    ASSERT_EQ(palette.visibleRows().size(), 1u);
    ASSERT_EQ(palette.visibleRows()[0]->title(), QStringLiteral("Switch to Compact Density"));
    model->preferences().setListDensity(ListDensity::compact);
    EXPECT_TRUE(waitUntil([&] {
        return palette.visibleRows().size() == 1 &&
               palette.visibleRows()[0]->title() == QStringLiteral("Switch to Comfortable Density");
    }));
}

// The window's own chord opens and closes it; while it is open, single keys are typed into its field.
TEST_F(PaletteOverlayTest, TheChordTogglesThePaletteAndItsFieldTakesSingleKeys) {
    CommandPaletteOverlay& palette = openPalette();
    // openPalette() served only to build the window; the chord has to start from a closed palette.
    model->presentation().showCommandPalette(false);
    ASSERT_TRUE(closed(palette));
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return palette.isVisible() && palette.searchField()->hasFocus(); }));
    // The checks below show that "?" opened no guide and "c" no composer: both ended up as text.
    type(QStringLiteral("?c"));
    EXPECT_EQ(palette.searchField()->text(), QStringLiteral("?c"));
    EXPECT_FALSE(model->presentation().showingShortcutGuide());
    EXPECT_TRUE(desktop.openedComposers.empty());
    // This time the chord goes to the focused search field, which must let it through to close the
    // palette.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(closed(palette));
}

TEST_F(PaletteOverlayTest, TheLockCoversAnOpenPalette) {
    CommandPaletteOverlay& palette = openPalette();
    model->lock().lockNow();
    PrivacyLockOverlay* lock = window->lockOverlay();
    ASSERT_TRUE(waitUntil([&] { return lock->isVisible(); }));
    QWidget* host = palette.parentWidget();
    // childAt() gives the topmost, deepest widget at the point, which may be the lock itself or
    // something inside it; either way the lock lies above the palette in their common parent.
    EXPECT_EQ(host->childAt(host->rect().center()) == lock || lock->isAncestorOf(host->childAt(host->rect().center())), true);
    // Keys go to the lock, not to the palette's field; once unlocked, the field has them again.
    EXPECT_FALSE(palette.searchField()->hasFocus());
    unlocked(*model);
    EXPECT_TRUE(waitUntil([&] { return !lock->isVisible() && palette.searchField()->hasFocus(); }));
    // Locking only covers the palette: its open flag stays set throughout.
    EXPECT_TRUE(model->presentation().showingCommandPalette());
}

} // namespace
} // namespace tessary::testing
