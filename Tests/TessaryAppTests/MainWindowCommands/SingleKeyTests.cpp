// The main window's single keys with real key presses: what each key does, when the gate passes
// every key on (overlays, sheets, the lock, tool pages, no account, another window active), and
// the focus test that leaves typing in fields, editors and the web view alone.
#include "CommandsTestSupport.h"
#include "LockIntents.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"


#include <QLineEdit>
#include <QTextEdit>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Sends keys to a real main window and checks which of them its KeyboardListMonitor acts on. There
// are three ways in: type() and press() send a key, takes() hands an event straight to the monitor
// and reports whether it was taken, and pressOnDisplay() starts from the display. What a key did
// is read from the model's areas or from the recording desktop, which lists the composers and
// readers opened. Tests begin with showMessage(0), so that a message is selected, and mostly give
// the focus to the window itself before the first key.
class SingleKeys : public CommandsTest {
protected:
    KeyboardListMonitor& monitor() const { return *window->findChild<KeyboardListMonitor*>(); }
    // Whether the monitor takes the key, asked as the event filter asks.
    bool takes(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) const {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        // More than a question: a key that is taken also does its work. The shortcut guide further
        // down opens through a takes() call alone.
        return monitor().handleKeyPress(event);
    }
    std::size_t composed() const { return desktop.openedComposers.size(); }
    // Needs a selected message, as the result is dereferenced unchecked.
    const std::string& selectedId() const { return *model->reader().selectedMessageId(); }
};

TEST_F(SingleKeys, LettersActOnTheShownMessage) {
    const MailMessage shown = showMessage(0);
    focusWindowItself();

    type('r');
    // Each composer is awaited before the next key, so that entry 0 is surely the answer to "r"
    // and entry 1 the one to "a".
    ASSERT_TRUE(waitUntil([&] { return composed() == 1; }));
    type('a');
    ASSERT_TRUE(waitUntil([&] { return composed() == 2; }));
    EXPECT_NE(desktop.openedComposers[0].title, desktop.openedComposers[1].title); // reply, then reply all
    type('f');
    ASSERT_TRUE(waitUntil([&] { return composed() == 3; }));
    type('c');
    EXPECT_EQ(composed(), 4u);

    // The trigger is a counter, so a request shows as one step up from the value read before.
    const auto searches = model->navigation().focusSearchTrigger();
    type('/');
    EXPECT_EQ(model->navigation().focusSearchTrigger(), searches + 1);
    // "/" put the caret into the list's search field; the next keys are the window's again.
    spinFor(std::chrono::milliseconds(50));
    focusWindowItself();

    press(Qt::Key_Return);
    // Comparing the whole list also proves that Return opened one reader and no second.
    EXPECT_EQ(desktop.openedReaders, std::vector<std::string>{shown.id});

    // "u" and "s" toggle, so the state is read first and the test holds whichever way the message
    // starts.
    const bool read = model->reader().selectedMessageDetail()->isRead;
    type('u');
    EXPECT_TRUE(waitUntil([&] { return model->reader().selectedMessageDetail()->isRead != read; }));
    const bool starred = model->reader().selectedMessageDetail()->isStarred;
    type('s');
    EXPECT_TRUE(waitUntil([&] { return model->reader().selectedMessageDetail()->isStarred != starred; }));

    type('j');
    // The selection starts at row 0: "j" goes to 1, Down to 2, and "k" back to 1.
    EXPECT_TRUE(waitUntil([&] { return selectedId() == model->list().visibleMessages().at(1)->id; }));
    press(Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return selectedId() == model->list().visibleMessages().at(2)->id; }));
    type('k');
    EXPECT_TRUE(waitUntil([&] { return selectedId() == model->list().visibleMessages().at(1)->id; }));

    const std::size_t listed = model->list().visibleMessages().size();
    type('e');
    // Both parts are needed: the mail has left the list, and the removal can be undone.
    EXPECT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() == listed - 1 && model->actions().canUndoLastDelete(); }));
}

TEST_F(SingleKeys, ShiftArrowsExtendEscapeClearsAndDeleteRemovesTheTicked) {
    showMessage(0);
    focusWindowItself();
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(model->list().isSelectionMode());
    // The first press ticks the row it starts from as well as the next one, so two presses make
    // three.
    EXPECT_EQ(model->list().checkedMessageIds().size(), 3u);
    press(Qt::Key_Escape);
    EXPECT_FALSE(model->list().isSelectionMode());
    EXPECT_TRUE(model->list().checkedMessageIds().empty());

    const std::size_t listed = model->list().visibleMessages().size();
    press(Qt::Key_Down, Qt::ShiftModifier);
    // Read from the list instead of assumed, for the subtraction below: with 10 mails listed and 2
    // ticked, 8 have to remain.
    const std::size_t ticked = model->list().checkedMessageIds().size();
    ASSERT_GE(ticked, 2u);
    press(Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return model->list().visibleMessages().size() == listed - ticked; }));

    press(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A ticks the rows left after the deletion, so both sizes are read anew.
    EXPECT_EQ(model->list().checkedMessageIds().size(), model->list().visibleMessages().size());
}

TEST_F(SingleKeys, KeysThatArePassedOn) {
    showMessage(0);
    focusWindowItself();
    // Shift with a letter, other modifiers, the keypad's Enter.
    EXPECT_FALSE(takes(Qt::Key_J, Qt::ShiftModifier, QStringLiteral("J")));
    EXPECT_FALSE(takes(Qt::Key_E, Qt::ShiftModifier, QStringLiteral("E")));
    EXPECT_FALSE(takes(Qt::Key_J, Qt::AltModifier, QStringLiteral("j")));
    EXPECT_FALSE(takes(Qt::Key_J, Qt::MetaModifier, QStringLiteral("j")));
    EXPECT_FALSE(takes(Qt::Key_N, Qt::ControlModifier));
    EXPECT_FALSE(takes(Qt::Key_Enter, Qt::KeypadModifier));
    // No modifier is involved here: "x" goes on because it has no action, even with a message
    // shown.
    EXPECT_FALSE(takes(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    // Caps Lock's capital counts as the letter; "?" with Shift opens the guide.
    EXPECT_TRUE(takes(Qt::Key_C, Qt::NoModifier, QStringLiteral("C")));
    EXPECT_TRUE(takes(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?")));
    EXPECT_TRUE(model->presentation().showingShortcutGuide());
    // The guide is open now: "?" is no longer ours.
    EXPECT_FALSE(takes(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?")));
    // Has to be closed again: an open guide makes the monitor pass keys on, and the checks below
    // would then fail or pass for the wrong reason.
    model->presentation().showShortcutGuide(false);

    // Without a message in the reader the message keys go on; j, k and the arrows never do.
    ASSERT_TRUE(finish(model->list().selectMessage(std::nullopt, false)));
    // The list still holds its mails and only the reader is empty. Escape belongs to the group
    // because nothing is ticked that it could clear.
    for (const auto& [key, text] : std::initializer_list<std::pair<Qt::Key, const char*>>{
             {Qt::Key_Return, "\r"}, {Qt::Key_Backspace, "\b"}, {Qt::Key_E, "e"}, {Qt::Key_S, "s"},
             {Qt::Key_U, "u"}, {Qt::Key_R, "r"}, {Qt::Key_A, "a"}, {Qt::Key_F, "f"}, {Qt::Key_Escape, "\x1b"}})
        EXPECT_FALSE(takes(key, Qt::NoModifier, QString::fromLatin1(text))) << text;
    // A search nothing matches empties the list.
    model->navigation().search(QStringLiteral("zzqx-no-such-mail"));
    ASSERT_TRUE(finish(model->list().reloadMessages()));
    ASSERT_TRUE(model->list().visibleMessages().empty());
    // Taken even though there is no row to move to, so the key does not reach another widget.
    EXPECT_TRUE(takes(Qt::Key_J, Qt::NoModifier, QStringLiteral("j")));
    EXPECT_TRUE(takes(Qt::Key_Up));
}

TEST_F(SingleKeys, TheGatePassesEveryKeyWhileSomethingCoversTheList) {
    showMessage(0);
    focusWindowItself();
    // The baseline: without it a "c" refused under a cover would prove nothing about the cover.
    ASSERT_TRUE(takes(Qt::Key_C, Qt::NoModifier, QStringLiteral("c")));
    // Each entry names a cover and holds a function that puts it up for true and takes it away for
    // false.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> covers = {
        {"palette", [&](bool on) { model->presentation().showCommandPalette(on); }},
        {"guide", [&](bool on) { model->presentation().showShortcutGuide(on); }},
        {"add account",
         [&](bool on) {
             if (on) model->presentation().showAddAccount();
             else model->presentation().dismissAccountSheet();
         }},
        {"edit account",
         [&](bool on) {
             if (on) model->presentation().editAccount(model->accountsArea().accounts().front());
             else model->presentation().dismissAccountSheet();
         }},
        {"eml preview",
         [&](bool on) {
             if (on) model->presentation().previewEML(*model->reader().selectedMessageDetail());
             else model->presentation().closeEMLPreview();
         }},
        {"lock",
         [&](bool on) {
             if (on) model->lock().lockNow();
             else unlocked(*model);
         }},
        {"tool page",
         [&](bool on) {
             // An ASSERT inside the lambda leaves only the lambda; the loop goes on, and the check
             // after cover(false) reports the failure under the cover's name.
             if (on) model->navigation().openTool(WorkspaceToolPage::rules);
             else ASSERT_TRUE(finish(model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox))));
         }},
    };
    for (const auto& [name, cover] : covers) {
        cover(true);
        // Two kinds of key are tried: "c" writes a new mail and needs no row, "j" moves in the
        // list.
        EXPECT_FALSE(takes(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"))) << name;
        EXPECT_FALSE(takes(Qt::Key_J, Qt::NoModifier, QStringLiteral("j"))) << name;
        cover(false);
        // Under a window manager the lock overlay's field keeps the focus it had; the user clicks
        // the window again after unlocking.
        if (std::string_view(name) == "lock") focusWindowItself();
        // Shows that the cover alone was the reason, and that the next one starts with the gate
        // open.
        EXPECT_TRUE(takes(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"))) << name;
    }
    // The demo workspace cleared leaves no account.
    ASSERT_TRUE(finish(model->accountsArea().clearDemoWorkspace()));
    ASSERT_TRUE(model->accountsArea().accounts().empty());
    // The gate looks at the accounts too: "c", which needs no message, is refused once there are
    // none.
    EXPECT_FALSE(takes(Qt::Key_C, Qt::NoModifier, QStringLiteral("c")));
}

TEST_F(SingleKeys, KeysInAnotherWindowDoNothing) {
    showMessage(0);
    const std::string first = selectedId();
    // Without a parent the widget is a window of its own, so activating it takes the active state
    // from the main window.
    QWidget reader;
    reader.resize(400, 300);
    ASSERT_TRUE(activate(reader));
    type('j');
    type('c');
    press(Qt::Key_Down);
    // Nothing is expected to happen, so there is no condition to wait for; a late effect gets 200
    // ms to appear.
    spinFor(200ms);
    EXPECT_EQ(selectedId(), first);
    EXPECT_EQ(composed(), 0u);
}

TEST_F(SingleKeys, FieldsEditorsAndTheWebViewKeepTheirKeys) {
    showMessage(0);
    const std::string first = selectedId();

    // A child of the main window, which stays active: only the focus can be the reason that the
    // keys are left alone. The parent deletes it.
    auto* field = new QLineEdit(window->centralWidget());
    field->setGeometry(300, 20, 200, 24);
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_EQ(activeFocusKind(), FocusKind::textField);
    for (char character : {'j', 'k', 'c', '/', 'e'}) type(character);
    // The exact text proves that every key arrived once and in order, "/" included, which
    // elsewhere moves to the search field.
    EXPECT_EQ(field->text(), QStringLiteral("jkc/e"));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("jkc/e"));
    // Ctrl+A marked the field's text and ticked no mails.
    EXPECT_FALSE(model->list().isSelectionMode());

    auto* editor = new QTextEdit(window->centralWidget());
    editor->setGeometry(300, 60, 200, 80);
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; }));
    EXPECT_EQ(activeFocusKind(), FocusKind::textEditor);
    for (char character : {'s', 'u', 'j'}) type(character);
    press(Qt::Key_Return);
    // Return became a line break; the empty openedReaders at the end shows that it opened no
    // reader as well.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("suj\n"));

    focusedWebView(window->centralWidget(), QRect(520, 20, 300, 200));
    // Asked of the monitor directly first, then tried with keys from the display.
    EXPECT_FALSE(takes(Qt::Key_J, Qt::NoModifier, QStringLiteral("j")));
    pressOnDisplay(QStringLiteral("j"));
    pressOnDisplay(QStringLiteral("Down"));
    spinFor(300ms);

    // Checked once for all three widgets: a single "j" or Down that leaked through would have
    // moved the selection.
    EXPECT_EQ(selectedId(), first);
    EXPECT_EQ(composed(), 0u);
    EXPECT_TRUE(desktop.openedReaders.empty());
}

TEST_F(SingleKeys, KeysFromTheDisplayReachTheMonitor) {
    showMessage(0);
    focusWindowItself();
    pressOnDisplay(QStringLiteral("j"));
    EXPECT_TRUE(waitUntil([&] { return selectedId() == model->list().visibleMessages().at(1)->id; }));
    // Sent as the physical combination, so the "?" has to come out of the key and its modifier,
    // where takes() above was given the finished text.
    pressOnDisplay(QStringLiteral("shift+slash"));
    EXPECT_TRUE(waitUntil([&] { return model->presentation().showingShortcutGuide(); }));
}

} // namespace
} // namespace tessary::testing
