/*
 * Turns single key presses in the main window into mail commands on the list, the reader and the
 * windows. An application-wide event filter picks out the first delivery of a key, handleKeyPress
 * checks the gate and the focus and answers modifiers and named keys, and handleCharacter takes
 * the remaining one-letter keys. A result of true consumes the key, while false lets it travel on
 * to the widget as usual. No state is kept between keys: the selection, the ticked messages and
 * the shown message are read from the areas each time.
 */
#include "Views/MainWindow/KeyboardListMonitor.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/Windows.h"
#include "Views/MainWindow/FocusKind.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tessary {

KeyboardListMonitor::KeyboardListMonitor(const MessageListAreas& areas, const LockArea& lock,
                                         QWidget& mainWindow, QObject* parent)
    : QObject(parent ? parent : &mainWindow), m_areas(areas), m_lock(lock), m_window(mainWindow) {
    // The filter sits on the application and so sees events for every window, which is why the
    // target and the active window are checked before acting.
    qApp->installEventFilter(this);
}

bool KeyboardListMonitor::eventFilter(QObject* watched, QEvent* event) {
    // Key events also pass through the native window object, which is not a widget; skipping it
    // avoids answering the same press twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // A key goes to the focus widget (the window itself without one), then up its parents while
    // unhandled: answer its first delivery only.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (watched != target) return false;
    return handleKeyPress(*static_cast<QKeyEvent*>(event));
}

bool KeyboardListMonitor::passesGate() const {
    // Only the main window's own keys: in a reader or compose window they would act on the main
    // window's selection, not on what that window shows.
    if (QApplication::activeWindow() != &m_window) return false;
    // An open dialog, menu or other popup keeps its keys, even though the main window may still
    // count as active.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const PresentationArea& presented = m_areas.presentation;
    return !m_lock.isLocked() && !presented.showingCommandPalette() &&
           !presented.showingShortcutGuide() && !presented.showingAddAccount() &&
           !presented.editingAccount() && !presented.previewingEMLMessage() &&
           m_areas.navigation.selection().kind() != SidebarSelection::Kind::tool &&
           !m_areas.accounts.accounts().empty();
}

bool KeyboardListMonitor::handleKeyPress(const QKeyEvent& event) {
    if (!passesGate()) return false;
    const FocusKind focus = activeFocusKind();
    // Typing must win over shortcuts: otherwise a "j" in the search field would move the
    // selection. The web view handles keys itself.
    if (isTextInput(focus) || focus == FocusKind::webView) return false;

    // Caps Lock and the keypad never count.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();

    // An exact match, so Control with Shift and A is not taken here and is passed on below.
    if (modifiers == Qt::ControlModifier && key == Qt::Key_A) {
        m_areas.list.selectAllVisibleMessages();
        return true;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Tested by text and before the Shift branch, because many layouts type "?" with Shift and
    // that branch would turn it away.
    if (event.text() == QStringLiteral("?")) {
        m_areas.presentation.showShortcutGuide(true);
        return true;
    }
    if (modifiers == Qt::ShiftModifier) {
        // Other shifted keys stop here, so a capital "J" typed with Shift does not act as "j".
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        m_areas.list.extendSelectionByKeyboard(key == Qt::Key_Up ? -1 : 1);
        return true;
    }

    const std::optional<MailMessage> shown = m_areas.reader.selectedMessageDetail();
    // Both conditions count: selection mode with nothing ticked still acts on the shown message.
    const bool hasCheckedInSelectionMode =
        m_areas.list.isSelectionMode() && !m_areas.list.checkedMessageIds().empty();
    switch (key) {
    case Qt::Key_Return:
        if (!shown) return false;
        m_areas.windows.openMessageInStandaloneWindow(*shown);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Ticked messages come before the shown one; with neither, the key is passed on.
        if (hasCheckedInSelectionMode) m_areas.actions.batchDeleteChecked();
        else if (shown) m_areas.actions.deleteMessage(*shown);
        else return false;
        return true;
    case Qt::Key_Escape:
        // Escape is taken if either the mode is on or something is ticked; otherwise it stays free
        // for others.
        if (!m_areas.list.isSelectionMode() && m_areas.list.checkedMessageIds().empty()) return false;
        m_areas.list.clearCheckedMessages();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        m_areas.list.selectAdjacentMessage(key == Qt::Key_Down ? 1 : -1);
        return true;
    default: break;
    }

    // Shift was dealt with above, so lowering the case makes "J" typed under Caps Lock act as "j".
    // Keys that yield no text, such as function keys, fail the length check.
    const QString text = event.text().toLower();
    if (text.size() != 1) return false;
    return handleCharacter(text.front());
}

// Expects a lower-case character. Commands that need a message return false without one, so the
// key is not swallowed for nothing.
bool KeyboardListMonitor::handleCharacter(QChar character) {
    const std::optional<MailMessage> shown = m_areas.reader.selectedMessageDetail();
    const bool hasCheckedInSelectionMode =
        m_areas.list.isSelectionMode() && !m_areas.list.checkedMessageIds().empty();
    switch (character.unicode()) {
    case u'j': m_areas.list.selectAdjacentMessage(1); return true;
    case u'k': m_areas.list.selectAdjacentMessage(-1); return true;
    case u'e':
        if (hasCheckedInSelectionMode) m_areas.actions.batchArchiveChecked();
        else if (shown) m_areas.actions.archiveMessage(*shown);
        else return false;
        return true;
    case u's':
        // In selection mode "s" stars every ticked message; it never removes stars.
        if (hasCheckedInSelectionMode) m_areas.actions.batchStarChecked(true);
        else if (shown) m_areas.actions.toggleStarred(*shown);
        else return false;
        return true;
    case u'u':
        if (!shown) return false;
        m_areas.actions.toggleRead(*shown);
        return true;
    case u'r':
    case u'a':
        if (!shown) return false;
        // The two reply keys differ only in this flag, which is true for "a".
        m_areas.windows.openReply(*shown, character == u'a', QString());
        return true;
    case u'f':
        if (!shown) return false;
        m_areas.windows.openForward(*shown);
        return true;
    // Composing and searching need no message, so these two keys are always consumed here.
    case u'c': m_areas.windows.openCompose(); return true;
    case u'/': m_areas.navigation.raiseFocusSearchTrigger(); return true;
    default: return false;
    }
}

} // namespace tessary
