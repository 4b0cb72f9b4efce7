// The batch action bar: its count and select-all texts, the seven actions greyed out while
// nothing is checked, deselect-all leaving multi-select mode, and the actions on the store.
#include "Demo/DemoDataSeeder.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/BatchActionBar.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <memory>

namespace tessary::testing {
namespace {

// Shows a batch action bar over a message list and checks its texts, its buttons and what they do
// to the messages. The bar works on the list and the actions in ActionAreas, which stand on a
// TestAreaContext with its store. A test usually seeds the demo mails, enters selection mode,
// shows the bar and calls refresh() before it reads texts or button states. Results are read from
// the list, with a wait where they pass through the store.
class MessageListBatchBar : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        context = std::make_unique<TestAreaContext>();
        areas = std::make_unique<ActionAreas>(*context);
    }
    void TearDown() override {
        bar.reset();
        // Store work has to end while the areas still exist. The order runs from user to used: the
        // bar, then the areas it works on, then the context they were built on.
        EXPECT_TRUE(context->finishStoreWork());
        areas.reset();
        context.reset();
        // L10n::shared() outlives the test, and some tests leave it in English.
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }
    MessageListArea& list() { return areas->list; }
    // The demo workspace in the store, its unified inbox loaded into the list.
    MessageListArea& startDemo() {
        DemoDataSeeder::seedDemoAccounts(*context->store());
        list().reloadMessages();
        // Both conditions count: the store may be idle before the mails have come into the list.
        EXPECT_TRUE(waitUntil([&] { return context->storeWorkEnded() && !list().messages().empty(); }));
        return list();
    }
    BatchActionBar& showBar() {
        bar = std::make_unique<BatchActionBar>(list(), areas->actions);
        bar->resize(380, 90);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        return *bar;
    }
    // The demo workspace in selection mode, in `language`, with the bar shown over it.
    MessageListArea& showBarOnTheDemo(AppLanguage language) {
        MessageListArea& l = startDemo();
        // Set before the bar is built, so it starts in this language.
        L10n::shared().setPreference(language);
        l.toggleSelectionMode();
        showBar();
        return l;
    }
    void refresh() {
        spinFor(std::chrono::milliseconds(20));
        // Called directly so that the texts are up to date on return, whatever the bar has
        // scheduled for itself.
        bar->refreshNow();
    }
    std::unique_ptr<TestAreaContext> context;
    std::unique_ptr<ActionAreas> areas; // the list and the message actions the bar works on
    std::unique_ptr<BatchActionBar> bar;
};

TEST_F(MessageListBatchBar, NothingCheckedGreysEverythingOut) {
    MessageListArea& m = showBarOnTheDemo(AppLanguage::en);
    refresh();
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("0 selected"));
    // The number counts the visible mails, not the ticked ones: with 12 listed it reads "Select
    // All (12)" while nothing is ticked.
    EXPECT_EQ(bar->selectAllToggle()->text(),
              QStringLiteral("Select All (") + QString::number(m.visibleMessages().size()) + QStringLiteral(")"));
    ASSERT_EQ(bar->actionButtons().size(), 7u);
    QStringList titles;
    for (BatchActionButton* button : bar->actionButtons()) {
        EXPECT_FALSE(button->isEnabled());
        // A theme colour depends on the palette, so it is resolved with the button's own.
        EXPECT_EQ(button->backgroundColor(), VelinTheme::subtleFill.resolve(button->palette()));
        titles << button->title();
    }
    // Fixes the order as well as the words; the tests below reach Star as button 3 and Label as
    // button 4.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Read"), QStringLiteral("Unread"), QStringLiteral("Archive"),
                                   QStringLiteral("Star"), QStringLiteral("Label"), QStringLiteral("Export"),
                                   QStringLiteral("Delete")}));
    // The label menu does not open.
    QTest::mouseClick(bar->actionButtons()[4], Qt::LeftButton);
    // A menu that wrongly opened would need a moment to show, hence the wait before the check.
    spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(bar->labelMenu()->isVisible());
}

TEST_F(MessageListBatchBar, TheLabelMenuIsMadeAgainOnlyForAnotherLanguage) {
    MessageListArea& m = showBarOnTheDemo(AppLanguage::zhHans);
    refresh();
    // Keeps the QAction pointers, not their texts. Equal pointers later mean that the very same
    // items are still there.
    const QList<QAction*> made = bar->labelMenu()->actions();
    ASSERT_EQ(made.size(), 7); // five colours, a separator, the clearing item
    EXPECT_EQ(made.at(2)->text(), QStringLiteral("财务"));

    // Checking rows changes the count, not the menu: its items stay the ones it had.
    m.toggleChecked(m.visibleMessages().front()->id);
    refresh();
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("已选 1 封"));
    EXPECT_EQ(bar->labelMenu()->actions(), made);

    L10n::shared().setPreference(AppLanguage::en);
    refresh();
    ASSERT_EQ(bar->labelMenu()->actions().size(), 7);
    // Read from the menu again and not from `made`, whose pointers belong to the items of the
    // former language.
    EXPECT_EQ(bar->labelMenu()->actions().at(2)->text(), QStringLiteral("Finance"));
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(MessageListBatchBar, SelectAllThenDeselectAllLeavesTheMode) {
    MessageListArea& m = showBarOnTheDemo(AppLanguage::en);
    // One toggle does both jobs: this click ticks every visible mail, and the same click further
    // down unticks them and leaves the mode.
    QTest::mouseClick(bar->selectAllToggle(), Qt::LeftButton);
    refresh();
    EXPECT_TRUE(m.isSelectionMode());
    EXPECT_EQ(m.checkedMessageIds().size(), m.visibleMessages().size());
    EXPECT_TRUE(BatchActionBar::allVisibleSelected(m));
    EXPECT_EQ(bar->selectAllToggle()->text(), QStringLiteral("Deselect All"));
    EXPECT_EQ(bar->countLabel()->text(), QString::number(m.visibleMessages().size()) + QStringLiteral(" selected"));
    for (BatchActionButton* button : bar->actionButtons())
        EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(bar->selectAllToggle(), Qt::LeftButton);
    // Read from the list itself, so no refresh() is needed after the click.
    EXPECT_FALSE(m.isSelectionMode());
    EXPECT_TRUE(m.checkedMessageIds().empty());
}

TEST_F(MessageListBatchBar, AnEmptyListIsNeverAllSelected) {
    // No demo is seeded here. With 0 ticked and 0 visible the two counts are equal, so comparing
    // them alone would call the empty list fully selected.
    list().toggleSelectionMode();
    showBar();
    refresh();
    EXPECT_FALSE(BatchActionBar::allVisibleSelected(list()));
    EXPECT_EQ(bar->selectAllToggle()->text(), QStringLiteral("全选当前 (0)"));
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("已选 0 封"));
}

TEST_F(MessageListBatchBar, StarAndLabelActOnEveryCheckedMessage) {
    MessageListArea& m = startDemo();
    const std::vector<MessageRow> rows = m.orderedListMessages();
    ASSERT_GE(rows.size(), 3u);
    // Each call adds its row to the selection, so three rows are ticked at the end.
    for (const MessageRow& row : {rows[0], rows[1], rows[2]})
        m.startSelectionWith(row->id);
    showBar();
    refresh();
    // Goes through m.messages() anew on each call, because the list changes while the store works.
    // A count of exactly 3 also fails when one of the mails has gone from the list.
    const auto all = [&](const std::function<bool(const MailMessage&)>& test) {
        int n = 0;
        for (const MailMessage& message : m.messages())
            if (message.id == rows[0]->id || message.id == rows[1]->id || message.id == rows[2]->id)
                n += test(message) ? 1 : 0;
        return n == 3;
    };
    QTest::mouseClick(bar->actionButtons()[3], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return all([](const MailMessage& message) { return message.isStarred; }); }));
    // The action leaves selection mode once it is done, which is why the rows are ticked again
    // below.
    EXPECT_TRUE(waitUntil([&] { return !m.isSelectionMode(); }));

    for (const MessageRow& row : {rows[0], rows[1], rows[2]})
        m.startSelectionWith(row->id);
    refresh();
    QTest::mouseClick(bar->actionButtons()[4], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar->labelMenu()->isVisible(); }));
    QMenu* menu = bar->labelMenu();
    // Position 2 is the third colour; the message check at the end confirms that it is green.
    QAction* green = menu->actions().at(2);
    EXPECT_EQ(green->text(), QStringLiteral("财务"));
    // Menu items are not widgets, so the click goes to the menu at the middle of the item's
    // rectangle, which actionGeometry() gives in the menu's own coordinates.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(green).center());
    EXPECT_TRUE(waitUntil([&] {
        return all([](const MailMessage& message) { return message.colorLabel == MailLabelColor::green; });
    }));
}

} // namespace
} // namespace tessary::testing
