/*
 * Sorts the focused widget into a kind and runs a few editing actions on it directly. The actions
 * ask QApplication for the focus widget at the time of the call and try each supported editor
 * class in turn; a failed or null cast falls through to nothing. Web views are recognised by class
 * name along the parent chain, so no web engine header is needed here.
 */
#include "Views/MainWindow/FocusKind.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace tessary {
namespace {

// Both editors offer the same cursor calls under different classes.
template <typename Editor> void deleteToLineStart(Editor* editor) {
    if (editor->isReadOnly()) return;
    QTextCursor cursor = editor->textCursor();
    // An existing selection is deleted as it is. Otherwise KeepAnchor selects from the cursor back
    // to the start of the line, which in wrapped text is the visible line, not the paragraph.
    if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // textCursor() returns a copy, so the editor's own cursor moves only when this one is set
    // back.
    editor->setTextCursor(cursor);
}

} // namespace

FocusKind focusKind(const QWidget* widget) {
    if (!widget) return FocusKind::none;
    // A spin box takes the focus itself on behalf of its inner line edit, so testing for line
    // edits alone would miss it.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return FocusKind::textField;
    // A combo box that is not editable takes no typing and goes on to the later tests.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        return FocusKind::textField;
    if (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return FocusKind::textEditor;
    // The web view takes its keys in an inner widget, its focus proxy.
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget())
        if (ancestor->inherits("QWebEngineView")) return FocusKind::webView;
    return FocusKind::other;
}

FocusKind activeFocusKind() { return focusKind(QApplication::focusWidget()); }

void undoInFocusedText() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) line->undo();
    else if (auto* text = qobject_cast<QTextEdit*>(focus)) text->undo();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) plain->undo();
}

void deleteToBeginningOfLineInFocusedText() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (line->isReadOnly()) return;
        if (!line->hasSelectedText()) {
            // del() without a selection removes the character after the cursor, so at position 0
            // it must not be reached.
            if (line->cursorPosition() == 0) return;
            // Selects back to the start: in "hello world" with the cursor at 5, "hello" goes and "
            // world" stays.
            line->home(true);
        }
        line->del();
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        deleteToLineStart(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        deleteToLineStart(plain);
    }
}

void moveToEndOfDocumentInFocusedText() {
    QWidget* focus = QApplication::focusWidget();
    // The argument false moves the cursor without selecting; in a one-line field the end of the
    // line is the end of the document.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) line->end(false);
    else if (auto* text = qobject_cast<QTextEdit*>(focus)) text->moveCursor(QTextCursor::End);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) plain->moveCursor(QTextCursor::End);
}

void moveToBeginningOfDocumentInFocusedText() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) line->home(false);
    else if (auto* text = qobject_cast<QTextEdit*>(focus)) text->moveCursor(QTextCursor::Start);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) plain->moveCursor(QTextCursor::Start);
}

} // namespace tessary
