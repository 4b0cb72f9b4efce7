// The focus chord over the real windows: the main window with its reader and a standalone reader
// window opened by the window manager of the application; Ctrl+Shift+E reaches the quick reply of
// the window in front only.
#include "../StandaloneWindows/StandaloneWindowsTestSupport.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/Reader/InlineQuickReplyBar.h"

#include <QPlainTextEdit>

namespace tessary::testing {
namespace {

using QuickReplyWindows = StandaloneWindowsTest;

TEST_F(QuickReplyWindows, ControlShiftEFocusesTheQuickReplyOfTheWindowInFront) {
    seedInbox(2);
    MainWindow& main = showMainWindow();
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(listed(0).id, false); }));
    InlineQuickReplyBar* mainBar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mainBar = main.findChild<InlineQuickReplyBar*>();
        return mainBar && mainBar->isVisible();
    }));
    const Uuid id = openReader(listed(1));
    settle(id);
    QWidget* reader = readers().window(id);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == reader; }));
    InlineQuickReplyBar* readerBar = reader->findChild<InlineQuickReplyBar*>();
    ASSERT_NE(readerBar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return readerBar->isVisible(); }));

    QTest::keyClick(reader, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return readerBar->field()->hasFocus(); }));
    EXPECT_NE(main.focusWidget(), mainBar->field());

    activate(&main);
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return mainBar->field()->hasFocus(); }));
    // The reader window keeps its own focus where it was; the chord did not move it.
    EXPECT_EQ(reader->focusWidget(), readerBar->field());

    // Typed in front, the draft belongs to the main window's message alone.
    QTest::keyClicks(mainBar->field(), QStringLiteral("On my way"));
    EXPECT_EQ(model->reader().quickReplyDrafts().size(), 1u);
    EXPECT_EQ(model->reader().quickReplyDrafts().count(listed(0).id), 1u);
}

} // namespace
} // namespace tessary::testing
