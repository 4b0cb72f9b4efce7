// The compose window's editor area: the body as rich text, as Markdown source or as its rendered
// preview, and for a reply or forward the quoted original below a draggable divider, with the
// switch that decides whether it goes out.
#pragma once

#include "ViewModels/ViewModelRecords.h"
#include "Views/Compose/RichTextComposeEditor.h"

#include <QPointer>

#include <array>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStackedLayout;

namespace tessary {

class ComposeSheetState;
class MailWebView;
class PreferencesArea;

class ComposeEditorCanvas final : public QWidget {
    Q_OBJECT

public:
    // Smallest heights of the two panes, and the quote pane's height while only its bar shows.
    static constexpr int canvasMinimumHeight = 150;
    static constexpr int quotePaneMinimumHeight = 140;
    static constexpr int quoteBarHeight = 34;

    // The reading preferences of `preferences` (text size, remote images) apply to the panes.
    ComposeEditorCanvas(ComposeSheetState& state, const PreferencesArea& preferences, const ComposeContext& context,
                        QWidget* parent = nullptr);
    ~ComposeEditorCanvas() override;

    // The window's one controller; its text view is the rich editor while that is shown.
    RichTextEditorController& controller() { return m_controller; }
    // The shown form's widgets; null while another form is shown.
    RichTextComposeEditor* richEditor() const { return m_richEditor; }
    QPlainTextEdit* markdownEditor() const { return m_markdownEditor; }
    MailWebView* markdownPreview() const { return m_preview; }
    // The quote pane's pieces; null without a quoted block.
    QSplitter* splitter() const { return m_splitter; }
    QWidget* quotePane() const { return m_quotePane; }
    QAbstractButton* expandButton() const { return m_expandButton; }
    QCheckBox* includeSwitch() const { return m_includeSwitch; }
    MailWebView* quotePreview() const { return m_quotePreview; }
    QLabel* quoteTitle() const { return m_quoteTitle; }

private:
    void showForm();
    void syncMarkdownSource();
    void refreshPreview();
    void updateQuotePane();
    QWidget* buildQuotePane(const QString& quotedHTML);
    void applyViewPreferences();

    ComposeSheetState& m_state;
    const PreferencesArea& m_preferences;
    ComposeContext m_context;
    RichTextEditorController m_controller;

    QWidget* m_surface = nullptr;
    QStackedLayout* m_forms = nullptr;
    QPointer<RichTextComposeEditor> m_richEditor;
    QPlainTextEdit* m_markdownEditor = nullptr;
    QWidget* m_markdownHolder = nullptr;
    MailWebView* m_preview = nullptr;
    QWidget* m_previewHolder = nullptr;

    QSplitter* m_splitter = nullptr;
    QWidget* m_quotePane = nullptr;
    QAbstractButton* m_expandButton = nullptr;
    QLabel* m_chevron = nullptr;
    QLabel* m_quoteTitle = nullptr;
    QCheckBox* m_includeSwitch = nullptr;
    QWidget* m_quoteDivider = nullptr;
    QWidget* m_quoteHolder = nullptr;
    MailWebView* m_quotePreview = nullptr;
    std::array<bool, 4> m_shownFor{}; // the fields the form and the pane were last set up for
};

} // namespace tessary
