#include "Views/MainWindow/KeyboardListMonitor.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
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

KeyboardListMonitor::KeyboardListMonitor(MailViewModel& viewModel, MessageActions& actions, QWidget& mainWindow,
                                         QObject* parent)
    : QObject(parent ? parent : &mainWindow), m_viewModel(viewModel), m_actions(actions), m_window(mainWindow) {
    qApp->installEventFilter(this);
}

bool KeyboardListMonitor::eventFilter(QObject* watched, QEvent* event) {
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
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const MailViewModel& model = m_viewModel;
    const PresentationArea& presented = model.presentation();
    return !model.lock().isLocked() && !presented.showingCommandPalette() &&
           !presented.showingShortcutGuide() && !presented.showingAddAccount() &&
           !presented.editingAccount() && !presented.previewingEMLMessage() &&
           model.navigation().selection().kind() != SidebarSelection::Kind::tool &&
           !model.accountsArea().accounts().empty();
}

bool KeyboardListMonitor::handleKeyPress(const QKeyEvent& event) {
    if (!passesGate()) return false;
    const FocusKind focus = activeFocusKind();
    if (isTextInput(focus) || focus == FocusKind::webView) return false;

    MailViewModel& model = m_viewModel;
    // Caps Lock and the keypad never count.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();

    if (modifiers == Qt::ControlModifier && key == Qt::Key_A) {
        model.list().selectAllVisibleMessages();
        return true;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (event.text() == QStringLiteral("?")) {
        model.presentation().showShortcutGuide(true);
        return true;
    }
    if (modifiers == Qt::ShiftModifier) {
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        model.list().extendSelectionByKeyboard(key == Qt::Key_Up ? -1 : 1);
        return true;
    }

    const std::optional<MailMessage> shown = model.reader().selectedMessageDetail();
    const bool hasCheckedInSelectionMode =
        model.list().isSelectionMode() && !model.list().checkedMessageIds().empty();
    switch (key) {
    case Qt::Key_Return:
        if (!shown) return false;
        model.windows().openMessageInStandaloneWindow(*shown);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (hasCheckedInSelectionMode) m_actions.batchDeleteChecked();
        else if (shown) m_actions.deleteMessage(*shown);
        else return false;
        return true;
    case Qt::Key_Escape:
        if (!model.list().isSelectionMode() && model.list().checkedMessageIds().empty()) return false;
        model.list().clearCheckedMessages();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        model.list().selectAdjacentMessage(key == Qt::Key_Down ? 1 : -1);
        return true;
    default: break;
    }

    const QString text = event.text().toLower();
    if (text.size() != 1) return false;
    return handleCharacter(text.front());
}

bool KeyboardListMonitor::handleCharacter(QChar character) {
    MailViewModel& model = m_viewModel;
    const std::optional<MailMessage> shown = model.reader().selectedMessageDetail();
    const bool hasCheckedInSelectionMode =
        model.list().isSelectionMode() && !model.list().checkedMessageIds().empty();
    switch (character.unicode()) {
    case u'j': model.list().selectAdjacentMessage(1); return true;
    case u'k': model.list().selectAdjacentMessage(-1); return true;
    case u'e':
        if (hasCheckedInSelectionMode) m_actions.batchArchiveChecked();
        else if (shown) m_actions.archiveMessage(*shown);
        else return false;
        return true;
    case u's':
        // In selection mode "s" stars every ticked message; it never removes stars.
        if (hasCheckedInSelectionMode) m_actions.batchStarChecked(true);
        else if (shown) m_actions.toggleStarred(*shown);
        else return false;
        return true;
    case u'u':
        if (!shown) return false;
        m_actions.toggleRead(*shown);
        return true;
    case u'r':
    case u'a':
        if (!shown) return false;
        model.windows().openReply(*shown, character == u'a', QString());
        return true;
    case u'f':
        if (!shown) return false;
        model.windows().openForward(*shown);
        return true;
    case u'c': model.windows().openCompose(); return true;
    case u'/': model.navigation().raiseFocusSearchTrigger(); return true;
    default: return false;
    }
}

} // namespace tessary
