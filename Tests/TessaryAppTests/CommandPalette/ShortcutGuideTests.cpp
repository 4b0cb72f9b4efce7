// The shortcut guide: its two tables in their grids, titles in the language in effect (and
// following a change while open), the Linux key captions, and its three ways to close.
#include "CommandPaletteTestSupport.h"

#include "Localization/KeyCaption.h"
#include "Views/DesignSystem/ShortcutGuideOverlay.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QTest>

namespace tessary::testing {
namespace {

// Tests the guide by itself in a plain host widget, without a main window or a model. The close
// callback only counts, so the guide stays on screen after a request to close and one test can try
// several ways in a row. SetUp() fixes the language to English, and tests that change it read the
// rows again through rowsOf(). The last test needs no widget: it checks the function that rewrites
// key captions.
class ShortcutGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setPreference(AppLanguage::en);
        host.resize(1100, 760);
        guide = new ShortcutGuideOverlay([this] { ++closes; }, &host);
        host.show();
        host.activateWindow();
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can count on a
        // visible, focused guide.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        guide->present(true);
        ASSERT_TRUE(waitUntil([&] { return guide->isVisible() && guide->hasFocus(); }));
    }
    // The language belongs to an object shared by the whole process, so it is set back for the
    // tests that follow.
    void TearDown() override { L10n::shared().setPreference(AppLanguage::zhHans); }

    // Walks each row from left to right and then the next one down, so the result has the order of
    // the table. rowCount counts only rows with something in them, since QGridLayout::rowCount()
    // may include empty ones.
    static std::vector<ShortcutGuideRow*> rowsOf(QGridLayout* grid, int& rowCount) {
        std::vector<ShortcutGuideRow*> rows;
        rowCount = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            bool any = false;
            for (int c = 0; c < 2; ++c)
                if (QLayoutItem* item = grid->itemAtPosition(r, c)) {
                    // The cast requires every filled cell to hold a ShortcutGuideRow.
                    rows.push_back(static_cast<ShortcutGuideRow*>(item->widget()));
                    any = true;
                }
            rowCount += any ? 1 : 0;
        }
        return rows;
    }

    QWidget host;
    // Owned by host, its Qt parent, and deleted along with it.
    ShortcutGuideOverlay* guide = nullptr;
    int closes = 0;
};

TEST_F(ShortcutGuideTest, TablesFillTheirGridsLeftToRightInOrder) {
    const auto single = ShortcutGuideOverlay::singleKeyShortcuts();
    const auto modifier = ShortcutGuideOverlay::modifierShortcuts();
    ASSERT_EQ(single.size(), 10u);
    ASSERT_EQ(modifier.size(), 16u);
    struct Section {
        QGridLayout* grid;
        const std::vector<ShortcutGuideOverlay::Entry>& entries;
        int rows;
    };
    // Two columns halve the entries: 10 make 5 rows and 16 make 8.
    for (const Section& section : {Section{guide->singleKeyGrid(), single, 5}, Section{guide->modifierGrid(), modifier, 8}}) {
        int rowCount = 0;
        const auto rows = rowsOf(section.grid, rowCount);
        EXPECT_EQ(rowCount, section.rows);
        ASSERT_EQ(rows.size(), section.entries.size());
        // Entry i belongs in row i / 2, column i % 2; entry 3, for example, is on the right of the
        // second row.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->keys(), section.entries[i].keys);
            EXPECT_EQ(rows[i]->title(), section.entries[i].title);
        }
        // Two equal columns side by side.
        EXPECT_EQ(rows[0]->width(), rows[1]->width());
        EXPECT_LT(rows[0]->geometry().right(), rows[1]->geometry().left());
        EXPECT_EQ(rows[0]->y(), rows[1]->y());
    }
    EXPECT_EQ(single.front().title, QStringLiteral("Next / Previous Message"));
    EXPECT_EQ(modifier[3].keys, QStringLiteral("Ctrl+K"));
    EXPECT_EQ(guide->card()->width(), ShortcutGuideOverlay::kCardWidth);
}

TEST_F(ShortcutGuideTest, TitlesFollowTheLanguageWhileOpen) {
    EXPECT_EQ(guide->headerLabel()->text(), QStringLiteral("Tessary Keyboard Shortcuts"));
    L10n::shared().setPreference(AppLanguage::ja);
    int rowCount = 0;
    // Fetched again after each change of language, in case the guide replaces its row widgets.
    auto rows = rowsOf(guide->singleKeyGrid(), rowCount);
    EXPECT_EQ(rows[0]->title(), QStringLiteral("次 / 前のメッセージ"));
    // Only the title is translated; the key caption stays the same.
    EXPECT_EQ(rows[0]->keys(), QStringLiteral("J / K"));
    EXPECT_EQ(guide->headerLabel()->text(), L10n::shared().t(QStringLiteral("Tessary 键盘流快捷键")));
    L10n::shared().setPreference(AppLanguage::zhHans);
    rows = rowsOf(guide->modifierGrid(), rowCount);
    // Index 15 is the last of the 16 entries, so the change has reached the end of the table.
    EXPECT_EQ(rows[15]->title(), QStringLiteral("在独立窗口打开当前邮件"));
    EXPECT_EQ(guide->headerLabel()->text(), QStringLiteral("Tessary 键盘流快捷键"));
}

// "Follow the system": the language the system resolves to, Japanese when it asks for Japanese.
TEST_F(ShortcutGuideTest, FollowingTheSystemTakesTheSystemLanguage) {
    L10n::shared().setPreference(AppLanguage::system);
    // Worked out from the same detection the guide depends on, so the test passes whatever
    // language the machine uses.
    const QString expected = L10n::pick(detectSystemLanguage(), QStringLiteral("下一封 / 上一封邮件"),
                                        QStringLiteral("Next / Previous Message"), QStringLiteral("次 / 前のメッセージ"));
    EXPECT_EQ(ShortcutGuideOverlay::singleKeyShortcuts().front().title, expected);
    qputenv("LANGUAGE", "ja_JP");
    // Whether Qt takes up the variable depends on the environment, so the test is skipped there
    // and not failed.
    if (detectSystemLanguage() != ResolvedLanguage::japanese) GTEST_SKIP() << "Qt did not pick up LANGUAGE";
    EXPECT_EQ(ShortcutGuideOverlay::singleKeyShortcuts().front().title, QStringLiteral("次 / 前のメッセージ"));
}

TEST_F(ShortcutGuideTest, ClicksOnTheCardKeepItOpen) {
    int rowCount = 0;
    ShortcutGuideRow* row = rowsOf(guide->singleKeyGrid(), rowCount)[2];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Sent to the overlay itself, 8 pixels inside the card's lower right corner, so the overlay
    // has to tell card from backdrop by position.
    QTest::mouseClick(guide, Qt::LeftButton, {}, guide->card()->geometry().bottomRight() - QPoint(8, 8));
    QTest::mouseClick(guide->headerLabel(), Qt::LeftButton);
    EXPECT_EQ(closes, 0);
}

TEST_F(ShortcutGuideTest, BackdropCloseButtonAndEscapeEachCloseOnce) {
    QTest::mouseClick(guide, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(guide->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
    // Escape goes to the focused widget, so the focus must still be within the guide after the two
    // clicks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closes, 3);
}

TEST_F(ShortcutGuideTest, ALongTitleIsCutButTheKeyCapKeepsItsCaption) {
    // The row has no parent and is never shown, so displayedTitle() has to follow the size given
    // by resize() alone.
    ShortcutGuideRow row(QStringLiteral("Ctrl+Shift+E"), false, nullptr);
    row.setTitle(QStringLiteral("A title far too long to fit into the narrow cell it has been given"));
    row.resize(180, row.sizeHint().height());
    EXPECT_NE(row.displayedTitle(), row.title());
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(row.displayedTitle().endsWith(QChar(0x2026)));
    EXPECT_EQ(row.keys(), QStringLiteral("Ctrl+Shift+E"));
    // At its preferred size the whole title comes back, so cutting it must not have changed the
    // stored title.
    row.resize(row.sizeHint());
    EXPECT_EQ(row.displayedTitle(), row.title());
}

TEST(KeyCaption, MacSignsBecomeLinuxKeyNames) {
    // ⌃ turns into Meta because ⌘ already takes Ctrl. Blanks after a sign are dropped, so "⌘ ⌃ L"
    // and "⌘⌃L" agree, while those around "/" and "~" stay. In "Ctrl++" the first plus joins and
    // the second is the key itself. Arrows, ↩ and ⌫ are left as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"⌘N", "Ctrl+N"},
        {"⌘⇧A", "Ctrl+Shift+A"},
        {"⌘⌃L", "Ctrl+Meta+L"},
        {"⌘ ⌃ L", "Ctrl+Meta+L"},
        {"⌘ ⌥ F", "Ctrl+Alt+F"},
        {"⌘\\", "Ctrl+\\"},
        {"⌘ \\", "Ctrl+\\"},
        {"⌘ 点击 / ⌘ A", "Ctrl+点击 / Ctrl+A"},
        {"⌘ 1 ~ 6", "Ctrl+1 ~ 6"},
        {"⌘ + / - / 0", "Ctrl++ / - / 0"},
        {"⇧ 点击 / ↑↓", "Shift+点击 / ↑↓"},
        {"J / K", "J / K"},
        {"↩ / ⌫", "↩ / ⌫"},
        {"?", "?"},
    };
    for (const auto& [mac, expected] : cases) EXPECT_EQ(linuxKeyCaption(QString::fromUtf8(mac)), QString::fromUtf8(expected)) << mac;
}

} // namespace
} // namespace tessary::testing
