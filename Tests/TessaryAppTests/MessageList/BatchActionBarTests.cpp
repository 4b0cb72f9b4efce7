// The batch action bar: its count and select-all texts, the seven actions greyed out while
// nothing is checked, deselect-all leaving multi-select mode, and the actions on the store.
#include "MessageListTestSupport.h"

#include "ViewModels/MessageListArea.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/BatchActionBar.h"

#include <QLabel>

namespace tessary::testing {
namespace {

class MessageListBatchBar : public MessageListTest {
protected:
    BatchActionBar& showBar() {
        bar = std::make_unique<BatchActionBar>(model->list(), model->actions());
        bar->resize(380, 90);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        return *bar;
    }
    // The demo workspace in selection mode, in `language`, with the bar shown over it.
    MailViewModel& showBarOnTheDemo(AppLanguage language) {
        MailViewModel& m = startDemo();
        L10n::shared().setPreference(language);
        m.list().toggleSelectionMode();
        showBar();
        return m;
    }
    void TearDown() override {
        bar.reset();
        MessageListTest::TearDown();
    }
    void refresh() {
        spinFor(std::chrono::milliseconds(20));
        bar->refreshNow();
    }
    std::unique_ptr<BatchActionBar> bar;
};

TEST_F(MessageListBatchBar, NothingCheckedGreysEverythingOut) {
    MailViewModel& m = showBarOnTheDemo(AppLanguage::en);
    refresh();
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("0 selected"));
    EXPECT_EQ(bar->selectAllToggle()->text(),
              QStringLiteral("Select All (") + QString::number(m.list().visibleMessages().size()) + QStringLiteral(")"));
    ASSERT_EQ(bar->actionButtons().size(), 7u);
    QStringList titles;
    for (BatchActionButton* button : bar->actionButtons()) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->backgroundColor(), VelinTheme::subtleFill.resolve(button->palette()));
        titles << button->title();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Read"), QStringLiteral("Unread"), QStringLiteral("Archive"),
                                   QStringLiteral("Star"), QStringLiteral("Label"), QStringLiteral("Export"),
                                   QStringLiteral("Delete")}));
    // The label menu does not open.
    QTest::mouseClick(bar->actionButtons()[4], Qt::LeftButton);
    spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(bar->labelMenu()->isVisible());
}

TEST_F(MessageListBatchBar, TheLabelMenuIsMadeAgainOnlyForAnotherLanguage) {
    MailViewModel& m = showBarOnTheDemo(AppLanguage::zhHans);
    refresh();
    const QList<QAction*> made = bar->labelMenu()->actions();
    ASSERT_EQ(made.size(), 7); // five colours, a separator, the clearing item
    EXPECT_EQ(made.at(2)->text(), QStringLiteral("财务"));

    // Checking rows changes the count, not the menu: its items stay the ones it had.
    m.list().toggleChecked(m.list().visibleMessages().front()->id);
    refresh();
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("已选 1 封"));
    EXPECT_EQ(bar->labelMenu()->actions(), made);

    L10n::shared().setPreference(AppLanguage::en);
    refresh();
    ASSERT_EQ(bar->labelMenu()->actions().size(), 7);
    EXPECT_EQ(bar->labelMenu()->actions().at(2)->text(), QStringLiteral("Finance"));
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(MessageListBatchBar, SelectAllThenDeselectAllLeavesTheMode) {
    MailViewModel& m = showBarOnTheDemo(AppLanguage::en);
    QTest::mouseClick(bar->selectAllToggle(), Qt::LeftButton);
    refresh();
    EXPECT_TRUE(m.list().isSelectionMode());
    EXPECT_EQ(m.list().checkedMessageIds().size(), m.list().visibleMessages().size());
    EXPECT_TRUE(BatchActionBar::allVisibleSelected(m.list()));
    EXPECT_EQ(bar->selectAllToggle()->text(), QStringLiteral("Deselect All"));
    EXPECT_EQ(bar->countLabel()->text(), QString::number(m.list().visibleMessages().size()) + QStringLiteral(" selected"));
    for (BatchActionButton* button : bar->actionButtons())
        EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(bar->selectAllToggle(), Qt::LeftButton);
    EXPECT_FALSE(m.list().isSelectionMode());
    EXPECT_TRUE(m.list().checkedMessageIds().empty());
}

TEST_F(MessageListBatchBar, AnEmptyListIsNeverAllSelected) {
    started();
    model->list().toggleSelectionMode();
    showBar();
    refresh();
    EXPECT_FALSE(BatchActionBar::allVisibleSelected(model->list()));
    EXPECT_EQ(bar->selectAllToggle()->text(), QStringLiteral("全选当前 (0)"));
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("已选 0 封"));
}

TEST_F(MessageListBatchBar, StarAndLabelActOnEveryCheckedMessage) {
    MailViewModel& m = startDemo();
    const std::vector<MessageRow> rows = m.list().orderedListMessages();
    ASSERT_GE(rows.size(), 3u);
    for (const MessageRow& row : {rows[0], rows[1], rows[2]})
        m.list().startSelectionWith(row->id);
    showBar();
    refresh();
    const auto all = [&](const std::function<bool(const MailMessage&)>& test) {
        int n = 0;
        for (const MailMessage& message : m.list().messages())
            if (message.id == rows[0]->id || message.id == rows[1]->id || message.id == rows[2]->id)
                n += test(message) ? 1 : 0;
        return n == 3;
    };
    QTest::mouseClick(bar->actionButtons()[3], Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return all([](const MailMessage& message) { return message.isStarred; }); }));
    EXPECT_TRUE(waitUntil([&] { return !m.list().isSelectionMode(); }));

    for (const MessageRow& row : {rows[0], rows[1], rows[2]})
        m.list().startSelectionWith(row->id);
    refresh();
    QTest::mouseClick(bar->actionButtons()[4], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar->labelMenu()->isVisible(); }));
    QMenu* menu = bar->labelMenu();
    QAction* green = menu->actions().at(2);
    EXPECT_EQ(green->text(), QStringLiteral("财务"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(green).center());
    EXPECT_TRUE(waitUntil([&] {
        return all([](const MailMessage& message) { return message.colorLabel == MailLabelColor::green; });
    }));
}

} // namespace
} // namespace tessary::testing
