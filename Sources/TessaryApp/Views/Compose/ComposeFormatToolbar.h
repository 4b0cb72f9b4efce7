// The row of formatting controls above the compose body: rich-text formatting through the
// window's controller, or Markdown snippets appended to the body, the preview toggle and the
// switch between the two editors.
#pragma once

#include "Localization/AppLanguage.h"

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace tessary {

class ComposeSheetState;
class PreferencesArea;

enum class MarkdownSnippet { bold, italic, inlineCode, listItem, quote, link };

// `body` with the snippet appended in `language`; the list item and the quote start a new line.
QString appendingMarkdownSnippet(const QString& body, MarkdownSnippet snippet, ResolvedLanguage language);

// The icon button of the row: a symbol, a tooltip, no shortcut of its own.
class ComposeFormatButton final : public QToolButton {
    Q_OBJECT

public:
    ComposeFormatButton(const QString& icon, const QString& helpText, std::function<void()> action,
                        QWidget* parent = nullptr);
    QString icon() const { return m_icon; }

private:
    QString m_icon;
};

class ComposeFormatToolbar final : public QWidget {
    Q_OBJECT

public:
    // `pickInlineImage` runs the image chooser of the attachments (the inline-image button); the
    // editor chosen is remembered in `preferences`.
    ComposeFormatToolbar(ComposeSheetState& state, PreferencesArea& preferences, std::function<void()> pickInlineImage,
                         QWidget* parent = nullptr);

    // The control with the given tooltip key's text, for the tests and the sheet's layout.
    QToolButton* control(const QString& tooltipKey) const;
    QPushButton* modeSwitch() const { return m_modeSwitch; }
    QPushButton* previewToggle() const { return m_previewToggle; }
    // The link popover's pieces while it is open.
    QWidget* linkPopover() const { return m_linkPopover; }
    QLineEdit* linkTitleField() const { return m_linkTitle; }
    QLineEdit* linkURLField() const { return m_linkURL; }
    QPushButton* linkInsertButton() const { return m_linkInsert; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildRichControls();
    void buildMarkdownControls();
    void addButton(const QString& icon, const QString& tooltipKey, std::function<void()> action);
    void addMenu(const QString& icon, const QString& tooltipKey,
                 const std::vector<std::pair<QString, std::function<void()>>>& items);
    void addSeparator();
    void openLinkPopover(QWidget* anchor);
    void updateLinkInsertEnabled();
    void switchMode();

    ComposeSheetState& m_state;
    PreferencesArea& m_preferences;
    std::function<void()> m_pickInlineImage;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_group = nullptr;
    QPushButton* m_previewToggle = nullptr;
    QPushButton* m_modeSwitch = nullptr;
    bool m_builtRich = false;
    bool m_built = false;
    QWidget* m_linkPopover = nullptr;
    QLineEdit* m_linkTitle = nullptr;
    QLineEdit* m_linkURL = nullptr;
    QPushButton* m_linkInsert = nullptr;
};

} // namespace tessary
