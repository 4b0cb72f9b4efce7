// The list header's first two bands: the toolbar row (search box, multi-select toggle, display
// options button with its popover) and the search chips row. The search field's text is the
// navigation's search query itself; nothing here reloads the list (the main window debounces that).
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QLabel;

namespace tessary {

class GlyphButton;
class MessageActions;
class MessageListArea;
class MessageListDisplayOptionsPopover;
class Navigation;
class PreferencesArea;
class SquareModeButton;
class CapsuleChipButton;

// The rounded search box; its border shows whether the field has keyboard focus.
class SearchBox : public QWidget {
    Q_OBJECT

public:
    SearchBox(Navigation& navigation, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    GlyphButton* saveButton() const { return m_save; }
    GlyphButton* clearButton() const { return m_clear; }
    bool isFieldFocused() const { return m_focused; }

    // Takes the query and the language in effect.
    void refresh();

signals:
    void focusChanged(bool focused);
    void saveSearchRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Navigation& m_navigation;
    QLineEdit* m_field;
    GlyphButton* m_save;
    GlyphButton* m_clear;
    bool m_focused = false;
};

class ListToolbar : public QWidget {
    Q_OBJECT

public:
    // The display options popover changes the preferences and marks the list read through `actions`.
    ListToolbar(Navigation& navigation, MessageListArea& list, PreferencesArea& preferences, MessageActions& actions,
                QWidget* parent = nullptr);

    SearchBox* searchBox() const { return m_searchBox; }
    SquareModeButton* selectionModeButton() const { return m_selectionMode; }
    SquareModeButton* displayOptionsButton() const { return m_displayOptions; }
    // The popover while it is shown, else null.
    MessageListDisplayOptionsPopover* displayOptionsPopover() const;
    bool isShowingDisplayOptions() const;

    void refresh();

signals:
    void saveSearchRequested();

private:
    void toggleDisplayOptions();

    MessageListArea& m_list;
    PreferencesArea& m_preferences;
    MessageActions& m_actions;
    SearchBox* m_searchBox;
    SquareModeButton* m_selectionMode;
    SquareModeButton* m_displayOptions;
    QPointer<MessageListDisplayOptionsPopover> m_popover;
};

class SearchChipsRow : public QWidget {
    Q_OBJECT

public:
    SearchChipsRow(Navigation& navigation, QWidget* parent = nullptr);

    CapsuleChipButton* chip(int index) const { return m_chips[index]; }
    QLabel* hint() const { return m_hint; }
    void refresh();

private:
    Navigation& m_navigation;
    CapsuleChipButton* m_chips[3];
    QLabel* m_hint;
};

} // namespace tessary
