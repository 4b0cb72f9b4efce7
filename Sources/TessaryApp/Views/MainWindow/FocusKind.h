// What kind of widget holds the keyboard focus, for the menu commands and the single keys that
// must leave typing alone.
#pragma once

class QWidget;

namespace tessary {

enum class FocusKind {
    none,       // no focus widget
    textField,  // a one-line field (line edits, spin boxes, editable combo boxes)
    textEditor, // a multi-line editor (rich or plain text)
    webView,    // the mail web view's focus proxy or anything inside a web view
    other,
};

FocusKind focusKind(const QWidget* widget);

// The focus widget of the active window (QApplication::focusWidget) classified.
FocusKind activeFocusKind();

inline bool isTextInput(FocusKind kind) { return kind == FocusKind::textField || kind == FocusKind::textEditor; }

// The focused widget's own editing actions, for commands that hand their key back to the text.
// Each does nothing when the focus widget is not a text field or editor (or is read-only where
// the action edits).
void undoInFocusedText();
void deleteToBeginningOfLineInFocusedText();
void moveToEndOfDocumentInFocusedText();
void moveToBeginningOfDocumentInFocusedText();

} // namespace tessary
