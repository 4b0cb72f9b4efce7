// The main menu's commands driven with real key presses: the gate of the mail commands, the keys
// they hand back to a focused text, the reader window's navigation, the enabled states, the
// guide's one action and the uniqueness of every shortcut in the application.
#include "CommandsTestSupport.h"

#include "Desktop/LaunchAtLoginService.h"
#include "LockIntents.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

#include <map>
#include <set>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Keys sent with press() go to the focus widget or, without one, to the active window. A test
// therefore settles the focus first: focusWindowItself() leaves the chords to the menu,
// focusedField() puts a text in their way.
class MenuCommands : public CommandsTest {
protected:
    // A field in the main window holding "hello world" with the cursor in the middle.
    QLineEdit* focusedField() {
        // The central widget owns the field, so it lives until the window is torn down and needs
        // no delete.
        auto* field = new QLineEdit(window->centralWidget());
        field->setGeometry(300, 20, 200, 24);
        field->show();
        field->setText(QStringLiteral("hello world"));
        // Position 5 lies right after "hello", so a move to the start (0) and one to the end (11)
        // both show.
        field->setCursorPosition(5);
        field->setFocus();
        // press() looks up the focus widget at the moment of the call; returning earlier could
        // send the next key somewhere else.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
        return field;
    }
    std::size_t composed() const { return desktop.openedComposers.size(); }
};

TEST_F(MenuCommands, GatedCommandsActOnTheShownMessageWhenNoTextHasTheFocus) {
    // A copy, because showMessage() returns a reference into the reader's current detail, and the
    // commands below change or replace that detail.
    const MailMessage shown = showMessage(0);
    focusWindowItself();

    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return composed() == 1; }));
    EXPECT_EQ(desktop.openedComposers.back().defaultAccountId, shown.accountId);

    press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    // Checked without a wait, unlike the reply above: the reader request has to be recorded by the
    // time the key press returns.
    ASSERT_EQ(desktop.openedReaders, std::vector<std::string>{shown.id});

    // The star is compared with its earlier state, so the test does not care whether the seeded
    // message starts out starred.
    const bool starred = shown.isStarred;
    press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return model->reader().selectedMessageDetail() && model->reader().selectedMessageDetail()->isStarred != starred; }));

    // The shown message is at index 0, so one step down must select the one at index 1.
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil(
        [&] { return model->reader().selectedMessageId() == model->list().visibleMessages().at(1)->id; }));
}

TEST_F(MenuCommands, AFocusedFieldKeepsItsTypingAndGetsTheHandedBackKeys) {
    showMessage(0);
    // The count of listed messages is the witness that no chord below removed a message behind the
    // field's back.
    const std::size_t listed = model->list().visibleMessages().size();
    QLineEdit* field = focusedField();

    // Commands without a hand-back do nothing.
    for (const Qt::Key key : {Qt::Key_R, Qt::Key_F, Qt::Key_O, Qt::Key_U, Qt::Key_L})
        press(key, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_E, Qt::ControlModifier);
    // When nothing should happen there is no condition to wait for. The pause gives a command that
    // slipped through the time to show its effect.
    spinFor(200ms);
    EXPECT_EQ(composed(), 0u);
    EXPECT_TRUE(desktop.openedReaders.empty());
    EXPECT_EQ(model->list().visibleMessages().size(), listed);
    EXPECT_EQ(field->text(), QStringLiteral("hello world"));

    // Ctrl+Down and Ctrl+Up move to the end and the start of the text.
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 11);
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 0);

    // Ctrl+Backspace deletes to the start of the line, not a word, and not the message.
    field->setCursorPosition(8);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    // Position 8 lies after "hello wo", so deleting to the start leaves "rld". Deleting just the
    // word part would have left "hello rld".
    EXPECT_EQ(field->text(), QStringLiteral("rld"));
    EXPECT_EQ(model->list().visibleMessages().size(), listed);
    EXPECT_FALSE(model->actions().canUndoLastDelete());
}

TEST_F(MenuCommands, UndoGoesToTheFocusedFieldWhileTheUndoItemIsEnabled) {
    const MailMessage shown = showMessage(0);
    focusWindowItself();
    // With no text in focus this chord deletes the shown message and leaves the undo record the
    // rest of the test needs.
    press(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return model->actions().canUndoLastDelete(); }));
    // Counted after the delete, so a successful undo shows as listed + 1.
    const std::size_t listed = model->list().visibleMessages().size();

    QLineEdit* field = focusedField();
    // The cursor goes to the end without selecting, so the "!" is appended. Setting the text
    // cleared the field's undo history, so this typing is all that Ctrl+Z can take back.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("!"));
    ASSERT_EQ(field->text(), QStringLiteral("hello world!"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("hello world"));
    spinFor(200ms);
    // The record must survive: the key was used up by the field and did not also restore the
    // message.
    EXPECT_TRUE(model->actions().canUndoLastDelete());
    EXPECT_EQ(model->list().visibleMessages().size(), listed);

    // Without text in focus the same key undoes the delete.
    focusWindowItself();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !model->actions().canUndoLastDelete() && model->list().visibleMessages().size() == listed + 1; }));
    const auto& restored = model->list().visibleMessages();
    // The count alone would accept a wrong message, so the deleted one is looked up by its id.
    EXPECT_TRUE(std::any_of(restored.begin(), restored.end(), [&](const MailMessage& m) { return m.id == shown.id; }));
}

TEST_F(MenuCommands, ATextEditorGetsDocumentMovesAndLineDeletes) {
    showMessage(0);
    auto* editor = new QTextEdit(window->centralWidget());
    editor->setGeometry(300, 20, 300, 120);
    // Two lines tell a move through the document from one within a line, and a line delete from
    // clearing everything.
    editor->setPlainText(QStringLiteral("first line\nsecond line"));
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; }));

    press(Qt::Key_Down, Qt::ControlModifier);
    // The end is position 22: 10 characters, the line break and 11 more.
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
    press(Qt::Key_Backspace, Qt::ControlModifier);
    // The delete stops at the start of the second line, so the line break before it stays.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first line\n"));
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().position(), 0);
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    spinFor(200ms);
    EXPECT_EQ(composed(), 0u);
}

TEST_F(MenuCommands, TheMessageWebViewIsNoTextForTheMenu) {
    showMessage(0);
    // The web view really holds the keyboard focus here, yet it shows a mail and is no place to
    // type. Reply must therefore still run, where a line edit or text edit would have stopped it.
    focusedWebView(window->centralWidget(), QRect(300, 20, 300, 200));

    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return composed() == 1; }));
}

// Lock, tool page and modal dialog are tried one after the other, and the gate is seen open again
// in between, so each is shown to close it by itself.
TEST_F(MenuCommands, LockToolPageAndModalDialogCloseTheGate) {
    showMessage(0);
    focusWindowItself();
    const std::string first = *model->reader().selectedMessageId();

    model->lock().lockNow();
    EXPECT_FALSE(menu().canExecuteMainWindowMailShortcut());
    press(Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    spinFor(200ms);
    EXPECT_EQ(model->reader().selectedMessageId(), first);
    EXPECT_TRUE(desktop.openedReaders.empty());
    // Find and quick reply do nothing while locked.
    const auto finds = model->navigation().focusInEmailFindTrigger();
    press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    // An unchanged trigger means the find command made no request to the reader.
    EXPECT_EQ(model->navigation().focusInEmailFindTrigger(), finds);
    unlocked(*model);
    EXPECT_TRUE(menu().canExecuteMainWindowMailShortcut());

    model->navigation().openTool(WorkspaceToolPage::rules);
    EXPECT_FALSE(menu().canExecuteMainWindowMailShortcut());
    model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    ASSERT_TRUE(waitUntil([&] { return menu().canExecuteMainWindowMailShortcut(); }));

    // The dialog is on the stack although the window is its parent. It goes out of scope before
    // TearDown destroys the window, so it takes itself off the parent's list and is not deleted
    // twice.
    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &sheet; }));
    EXPECT_FALSE(menu().canExecuteMainWindowMailShortcut());
    press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    spinFor(200ms);
    EXPECT_TRUE(desktop.openedReaders.empty());
}

TEST_F(MenuCommands, ArrowChordsStepAKeyReaderWindowOverAToolPage) {
    // An open tool page closes the gate of the mail commands, so the steps recorded below must
    // come from the reader window's own path.
    model->navigation().openTool(WorkspaceToolPage::templates);
    QWidget reader;
    reader.resize(400, 300);
    ASSERT_TRUE(activate(reader));
    // The plain widget above only holds the active state; this flag is what tells the menu that a
    // reader window has the keyboard.
    desktop.readers->keyWindowStandalone = true;

    press(Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_Up, Qt::ControlModifier);
    // Down is +1 and Up is -1, in the order pressed.
    EXPECT_EQ(desktop.readers->navigations, (std::vector<int>{1, -1}));

    // Not while locked.
    model->lock().lockNow();
    press(Qt::Key_Down, Qt::ControlModifier);
    // The count stays at the two steps from before the lock.
    EXPECT_EQ(desktop.readers->navigations.size(), 2u);
}

TEST_F(MenuCommands, EnabledStatesFollowTheReaderTheWindowsAndTheUndoRecord) {
    // Selecting nothing empties the reader, which is the starting point for the disabled states.
    ASSERT_TRUE(finish(model->list().selectMessage(std::nullopt, false)));
    menu().refresh();
    for (MenuCommand command : {MenuCommand::reply, MenuCommand::deleteMessage, MenuCommand::findInMessage,
                                MenuCommand::focusQuickReply, MenuCommand::undoDelete})
        EXPECT_FALSE(item(command)->isEnabled()) << item(command)->text().toStdString();
    EXPECT_TRUE(item(MenuCommand::nextMessage)->isEnabled());

    // An open reader window is enough for find and quick reply, but reply still needs a message in
    // the main window's reader.
    desktop.readers->openWindows = true;
    menu().refresh();
    EXPECT_TRUE(item(MenuCommand::findInMessage)->isEnabled());
    EXPECT_TRUE(item(MenuCommand::focusQuickReply)->isEnabled());
    EXPECT_FALSE(item(MenuCommand::reply)->isEnabled());

    showMessage(0);
    focusWindowItself();
    // No refresh() is called from here on: the items have to follow the message and the undo
    // record by themselves.
    EXPECT_TRUE(waitUntil([&] { return item(MenuCommand::reply)->isEnabled(); }));
    EXPECT_FALSE(item(MenuCommand::undoDelete)->isEnabled());
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return item(MenuCommand::undoDelete)->isEnabled(); }));
}

TEST_F(MenuCommands, TitlesFollowTheLanguageAndTheFocusMode) {
    EXPECT_EQ(menu().mailMenu()->title(), QStringLiteral("邮件"));
    EXPECT_EQ(item(MenuCommand::zenFocus)->text(), QStringLiteral("进入沉浸专注阅读"));
    press(Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(model->navigation().isZenFocusMode());
    // The title names what the next press will do, so it turns around with the mode.
    EXPECT_TRUE(waitUntil([&] { return item(MenuCommand::zenFocus)->text() == QStringLiteral("退出沉浸专注阅读"); }));

    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_TRUE(waitUntil([&] { return menu().fileMenu()->title() == QStringLiteral("File"); }));
    EXPECT_EQ(menu().goMenu()->title(), QStringLiteral("Go"));
    // Just the seven characters of the prefix are compared, which leaves the theme's own name free
    // to change.
    EXPECT_EQ(menu().themeAction(VisualVibe::inkBamboo)->text().left(7), QStringLiteral("Theme: "));
    EXPECT_NE(item(MenuCommand::launchAtLogin)->text(), QString());
}

TEST_F(MenuCommands, GoAndViewChordsRunTheirCalls) {
    focusWindowItself();
    const std::pair<Qt::Key, SidebarSelection::Kind> destinations[] = {
        {Qt::Key_2, SidebarSelection::Kind::unread},        {Qt::Key_3, SidebarSelection::Kind::starred},
        {Qt::Key_4, SidebarSelection::Kind::unifiedSent},   {Qt::Key_5, SidebarSelection::Kind::unifiedDrafts},
        {Qt::Key_6, SidebarSelection::Kind::todoReminders}, {Qt::Key_1, SidebarSelection::Kind::unifiedInbox},
    };
    // The inbox stands last in the table, so its chord has to move there from another selection
    // instead of finding it already chosen.
    for (const auto& [key, kind] : destinations) {
        press(key, Qt::ControlModifier);
        EXPECT_EQ(model->navigation().selection().kind(), kind);
    }

    press(Qt::Key_F1);
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::help));
    menu().action(MenuCommand::themeGallery)->trigger();
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::themes));

    // 1.3 + 0.1 would be 1.4, so this step also shows the upper limit of 1.35 at work through the
    // real key.
    model->preferences().setReaderFontScale(1.3);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->preferences().readerFontScale(), 1.35);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->preferences().readerFontScale(), 1.0);

    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(model->presentation().showingCommandPalette());
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(model->presentation().showingCommandPalette());

    menu().themeAction(VisualVibe::cyberMono)->trigger();
    EXPECT_EQ(model->preferences().visualVibe(), VisualVibe::cyberMono);

    // Locking comes last because a locked model turns other commands away.
    press(Qt::Key_L, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_TRUE(model->lock().isLocked());
}

TEST_F(MenuCommands, LaunchAtLoginTurnsOnAndOffWithABannerEachTime) {
    QAction* launch = item(MenuCommand::launchAtLogin);
    // The starting state depends on the machine the test runs on. It is noted first, and two
    // rounds bring the setting back to it.
    const bool wasOn = LaunchAtLoginService::shared().isEnabled();
    for (int round = 0; round < 2; ++round) {
        launch->trigger();
        const bool on = LaunchAtLoginService::shared().isEnabled();
        // Round 0 must end opposite to wasOn and round 1 equal to it.
        EXPECT_NE(on, round == 0 ? wasOn : !wasOn);
        ASSERT_TRUE(model->presentation().bannerNotice().has_value());
        EXPECT_EQ(model->presentation().bannerNotice()->message,
                  on ? QStringLiteral("已开启开机自动启动") : QStringLiteral("已关闭开机自动启动"));
        EXPECT_FALSE(model->presentation().bannerNotice()->isError);
        // The item carries an icon exactly while the service is on, as its tick.
        EXPECT_TRUE(waitUntil([&] { return launch->icon().isNull() != on; }));
    }
}

// The menu's chords step as the reader's own menu does: along tenths, so 1.0 stays reachable.
TEST(ReaderTextScale, StepsAlongTenthsAndStopAtTheLimits) {
    // A step goes to the next tenth in its direction and is then held between 0.85 and 1.35. So
    // 1.005 goes up to 1.1, 1.35 comes down to 1.3 and not 1.25, and 0.9 stops at 0.85 instead of
    // 0.8.
    const struct {
        double from, step, expected;
    } cases[] = {
        {1.0, 0.1, 1.1},  {1.1, 0.1, 1.2},   {1.2, 0.1, 1.3},  {1.3, 0.1, 1.35},   {1.35, 0.1, 1.35}, {1.25, 0.1, 1.3},
        {1.0, -0.1, 0.9}, {0.9, -0.1, 0.85}, {0.85, -0.1, 0.85}, {1.005, 0.1, 1.1}, {1.35, -0.1, 1.3}, {0.85, 0.1, 0.9},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MainMenuBar::steppedReaderFontScale(c.from, c.step), c.expected) << c.from << " " << c.step;
}

TEST_F(MenuCommands, TheGuideIsOneActionInViewAndHelpAndItsChordTogglesItOnce) {
    // Both menus hold the same action object, so the chord has a single owner; two actions with
    // the same chord would be ambiguous.
    QAction* guide = menu().shortcutGuideAction();
    EXPECT_TRUE(menu().viewMenu()->actions().contains(guide));
    EXPECT_TRUE(menu().helpMenu()->actions().contains(guide));

    focusWindowItself();
    // Sent through the display, the chord passes the keyboard layout, where Shift can turn the
    // slash into another character. A key event made by Qt's test functions would skip that step.
    pressOnDisplay(QStringLiteral("ctrl+shift+slash"));
    ASSERT_TRUE(waitUntil([&] { return model->presentation().showingShortcutGuide(); }));
    spinFor(200ms);
    pressOnDisplay(QStringLiteral("ctrl+shift+slash"));
    EXPECT_TRUE(waitUntil([&] { return !model->presentation().showingShortcutGuide(); }));
}

// Qt fires neither action of an ambiguous pair, so every chord has exactly one owner.
TEST_F(MenuCommands, NoTwoActionsShareAShortcut) {
    // A set of pointers, because one action can be found several times: on more than one widget
    // and again as a child of its owner.
    std::set<QAction*> actions;
    for (QWidget* widget : QApplication::allWidgets()) {
        for (QAction* action : widget->actions()) actions.insert(action);
        // Children are searched too, since an action can belong to a widget without having been
        // added to it.
        for (QAction* action : widget->findChildren<QAction*>()) actions.insert(action);
    }
    std::map<QString, QAction*> owners;
    int chords = 0;
    for (QAction* action : actions)
        for (const QKeySequence& shortcut : action->shortcuts()) {
            ++chords;
            // The portable form is the same in every language, so equal chords give equal keys.
            const QString key = shortcut.toString(QKeySequence::PortableText);
            // emplace() keeps the first owner and returns it when the chord is already taken, so
            // the message can name both actions. An action that lists one chord twice is no clash.
            const auto [owner, fresh] = owners.emplace(key, action);
            EXPECT_TRUE(fresh || owner->second == action)
                << key.toStdString() << ": " << action->text().toStdString() << " and " << owner->second->text().toStdString();
        }
    // Without a minimum the test would also pass if the search found no actions at all.
    EXPECT_GE(chords, 30);
}

} // namespace
} // namespace tessary::testing
