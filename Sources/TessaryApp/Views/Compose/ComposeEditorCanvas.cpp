/*
 * Shows one body in three interchangeable forms and keeps them in step with the shared
 * `ComposeSheetState`. Edits and clicks are written to the state, and its `changed` and
 * `bodyChanged` signals drive `showForm`, `updateQuotePane`, `syncMarkdownSource` and
 * `refreshPreview`, which update the widgets. Writes in the other direction block the widget's
 * signals where they would come back as user input. The rich editor lives only while it is shown,
 * whereas the Markdown source and the preview are built once. The quote pane exists only when the
 * context has a quoted block.
 */
#include "Views/Compose/ComposeEditorCanvas.h"

#include "Content/MarkdownEmailRenderer.h"
#include "Localization/L10n.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/Compose/ComposeFormParts.h"
#include "Views/Compose/ComposeSheetState.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int previewInsetHorizontal = 14;
constexpr int previewInsetVertical = 8;
// The Markdown source lines up with the form's rows: its text stands as far in as their labels,
// counting the document's own margin.
constexpr int markdownInsetHorizontal = composeform::rowInset;
constexpr int markdownInsetVertical = 12;
constexpr qreal markdownPixelSize = 14.5;
constexpr int quoteBarSpacing = 8;
constexpr int quoteBarInsetHorizontal = 14;
constexpr int quoteBarInsetVertical = 7;
constexpr int quotePreviewInsetHorizontal = 12;

// The colour is resolved against the widget's own palette. A plain child widget does not paint its
// Window colour by itself, so auto-fill has to be turned on.
void fill(QWidget* widget, const ThemeToken& token) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, token.resolve(widget->palette()));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPixmap symbolPixmap(std::string_view name, const QColor& color, int side) {
    return SystemSymbol::icon(name, color, side).pixmap(side, side);
}

} // namespace

// Widgets are created without a parent and get one from the layout or splitter they are added to.
// The signals report only later changes, so the constructor ends by setting up the form, the pane
// and the view preferences itself.
ComposeEditorCanvas::ComposeEditorCanvas(ComposeSheetState& state, const PreferencesArea& preferences,
                                         const ComposeContext& context, QWidget* parent)
    : QWidget(parent), m_state(state), m_preferences(preferences), m_context(context) {
    setObjectName(QStringLiteral("composeEditorCanvas"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_surface = new QWidget;
    m_surface->setObjectName(QStringLiteral("composeEditorSurface"));
    m_surface->setMinimumHeight(canvasMinimumHeight);
    fill(m_surface, VelinTheme::paperSurface);
    m_forms = new QStackedLayout(m_surface);
    m_forms->setContentsMargins(0, 0, 0, 0);

    m_markdownEditor = new QPlainTextEdit;
    m_markdownEditor->setObjectName(QStringLiteral("markdownSourceEditor"));
    m_markdownEditor->setFrameShape(QFrame::NoFrame);
    m_markdownEditor->setFont(systemFont(markdownPixelSize));
    // Both the viewport and the style sheet are made transparent so that the paper colour of
    // `m_surface` shows through.
    m_markdownEditor->viewport()->setAutoFillBackground(false);
    m_markdownEditor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_markdownHolder = new QWidget;
    auto* markdownLayout = new QVBoxLayout(m_markdownHolder);
    const int documentMargin = int(m_markdownEditor->document()->documentMargin());
    // The document adds its margin inside the editor, so it is taken off here: with Qt's default
    // of 4, the layout insets by 4 less and the text still starts at `markdownInsetHorizontal`.
    markdownLayout->setContentsMargins(markdownInsetHorizontal - documentMargin, markdownInsetVertical,
                                       markdownInsetHorizontal - documentMargin, markdownInsetVertical);
    markdownLayout->addWidget(m_markdownEditor);
    m_forms->addWidget(m_markdownHolder);
    connect(m_markdownEditor, &QPlainTextEdit::textChanged, this, [this] {
        // While the rich editor is in use the body is written by that editor, so a change in the
        // hidden source must not overwrite it.
        if (!m_state.useRichTextEditor()) m_state.setBodyText(m_markdownEditor->toPlainText());
    });

    m_previewHolder = new QWidget;
    auto* previewLayout = new QVBoxLayout(m_previewHolder);
    previewLayout->setContentsMargins(previewInsetHorizontal, previewInsetVertical, previewInsetHorizontal,
                                      previewInsetVertical);
    m_preview = new MailWebView;
    m_preview->setObjectName(QStringLiteral("markdownPreview"));
    previewLayout->addWidget(m_preview);
    m_forms->addWidget(m_previewHolder);

    if (m_context.quotedBlockHTML) {
        m_splitter = new QSplitter(Qt::Vertical);
        m_splitter->setObjectName(QStringLiteral("composeQuoteSplitter"));
        // Dragging the divider can shrink either pane to its minimum height but not make it
        // vanish.
        m_splitter->setChildrenCollapsible(false);
        m_splitter->addWidget(m_surface);
        m_splitter->addWidget(buildQuotePane(*m_context.quotedBlockHTML));
        m_splitter->setStretchFactor(0, 3);
        m_splitter->setStretchFactor(1, 2);
        outer->addWidget(m_splitter);
    } else {
        outer->addWidget(m_surface);
    }

    m_state.setRichController(&m_controller);
    // Most changes are typing: the form and the pane follow only their own four fields.
    connect(&m_state, &ComposeSheetState::changed, this, [this] {
        const std::array<bool, 4> shown{m_state.useRichTextEditor(), m_state.showingMarkdownPreview(),
                                        m_state.includeQuotedOriginal(), m_state.expandQuotedPreview()};
        if (shown == m_shownFor) return;
        // Stored before the widgets are touched, so a nested `changed` with the same four values
        // stops at the comparison above.
        m_shownFor = shown;
        showForm();
        updateQuotePane();
    });
    connect(&m_state, &ComposeSheetState::bodyChanged, this, [this] {
        // The source is synced even while hidden; the preview is rendered only while it is the
        // shown form.
        syncMarkdownSource();
        refreshPreview();
    });
    connect(&m_preferences, &PreferencesArea::readingChanged, this,
            &ComposeEditorCanvas::applyViewPreferences);
    showForm();
    updateQuotePane();
    applyViewPreferences();
}

ComposeEditorCanvas::~ComposeEditorCanvas() {
    // The rich editor holds the controller, a member, which goes before the base class would
    // delete the editor; nothing the state says from here on is for this canvas.
    disconnect(&m_state, nullptr, this, nullptr);
    delete m_richEditor.data();
    // Cleared only if it is still this canvas's controller, so one registered by someone else
    // since then stays in place.
    if (m_state.richController() == &m_controller) m_state.setRichController(nullptr);
}

void ComposeEditorCanvas::applyViewPreferences() {
    const double scale = m_preferences.readerFontScale();
    const ColorScheme scheme = colorScheme(palette());
    for (MailWebView* view : {m_preview, m_quotePreview}) {
        // `m_quotePreview` is null without a quoted block.
        if (!view) continue;
        view->setFontScale(scale);
        view->setColorScheme(scheme);
    }
    // The remote-image preference governs only the quoted original; `refreshPreview` sets the body
    // preview's own rule.
    if (m_quotePreview) m_quotePreview->setAllowRemoteImages(m_preferences.autoLoadRemoteImages());
}

// Can be called repeatedly: an existing rich editor is kept with its formatting, and the other two
// forms are brought up to date before they are shown.
void ComposeEditorCanvas::showForm() {
    if (m_state.useRichTextEditor()) {
        if (!m_richEditor) {
            // A new editor starts from the plain body: formatting does not outlive its editor.
            m_richEditor = new RichTextComposeEditor(
                m_controller, [this] { return m_state.bodyText(); },
                [this](const QString& text) { m_state.setBodyText(text); }, m_state.bodyText());
            m_forms->addWidget(m_richEditor);
        }
        m_forms->setCurrentWidget(m_richEditor);
        return;
    }
    if (m_richEditor) {
        m_forms->removeWidget(m_richEditor);
        // Deleting the editor clears the QPointer, so the next switch to rich text builds a new
        // one from the state's body.
        delete m_richEditor.data();
    }
    if (m_state.showingMarkdownPreview()) {
        // The preview skips updates while hidden, so it has to catch up with the body here.
        refreshPreview();
        m_forms->setCurrentWidget(m_previewHolder);
    } else {
        syncMarkdownSource();
        m_forms->setCurrentWidget(m_markdownHolder);
    }
}

void ComposeEditorCanvas::syncMarkdownSource() {
    // When the user types in this editor, the state already holds the same text. Returning here
    // keeps the cursor and the undo history, both of which `setPlainText` would reset.
    if (m_markdownEditor->toPlainText() == m_state.bodyText()) return;
    // Without the blocker, `textChanged` would write the text straight back to the state.
    const QSignalBlocker quiet(m_markdownEditor);
    m_markdownEditor->setPlainText(m_state.bodyText());
    m_markdownEditor->moveCursor(QTextCursor::End);
}

void ComposeEditorCanvas::refreshPreview() {
    if (m_state.useRichTextEditor() || !m_state.showingMarkdownPreview()) return;
    // The renderer gets a view into these bytes, so they are held in a named variable until the
    // call is done.
    const QByteArray source = m_state.bodyText().toUtf8();
    m_preview->setMessageKey(QString());
    m_preview->setAllowRemoteImages(true);
    m_preview->setHtmlContent(QString::fromStdString(
        MarkdownEmailRenderer::renderHTML(std::string_view(source.constData(), size_t(source.size())))));
}

// Called once, from the constructor, which gives the returned pane to the splitter. The chevron,
// the switch and the visibility set here are provisional until `updateQuotePane` applies the
// state.
QWidget* ComposeEditorCanvas::buildQuotePane(const QString& quotedHTML) {
    m_quotePane = new QWidget;
    m_quotePane->setObjectName(QStringLiteral("composeQuotePane"));
    auto* column = new QVBoxLayout(m_quotePane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("composeQuoteBar"));
    bar->setFixedHeight(quoteBarHeight);
    fill(bar, VelinTheme::windowCanvas);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(quoteBarInsetHorizontal, quoteBarInsetVertical, quoteBarInsetHorizontal,
                            quoteBarInsetVertical);
    row->setSpacing(quoteBarSpacing);

    auto* expand = new QPushButton;
    expand->setObjectName(QStringLiteral("composeQuoteExpand"));
    expand->setFlat(true);
    expand->setCursor(Qt::PointingHandCursor);
    expand->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto* label = new QHBoxLayout(expand);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    m_chevron = new QLabel;
    // A pixmap is needed already now, because the button's minimum width is taken from the labels'
    // size hints; an empty label would make it too narrow.
    m_chevron->setPixmap(symbolPixmap("chevron.down", secondaryLabel(palette()), 10)); // measured below
    auto* quoteMark = new QLabel;
    quoteMark->setPixmap(symbolPixmap("quote.opening", accentColor(palette()), 11));
    m_quoteTitle = new QLabel(m_context.quotedSummaryTitle.value_or(L10n::shared().t(QStringLiteral("原始邮件内容"))));
    m_quoteTitle->setObjectName(QStringLiteral("composeQuoteTitle"));
    m_quoteTitle->setFont(systemFont(12, QFont::DemiBold));
    auto* badge = new QLabel(L10n::shared().t(QStringLiteral("原格式保留")));
    badge->setObjectName(QStringLiteral("composeQuoteBadge"));
    badge->setFont(systemFont(9.5, QFont::DemiBold));
    const QColor green = systemGreen(colorScheme(palette()));
    // `HexArgb` keeps the 12% opacity in the background colour, which a plain `name()` would drop.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 6px; }")
                             .arg(green.name(), withOpacity(green, 0.12).name(QColor::HexArgb)));
    for (QLabel* item : {m_chevron, quoteMark, m_quoteTitle, badge}) {
        // Clicks fall through the labels to the button under them.
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(item);
    }
    // A push button sizes itself from its own text and icon, of which it has none, and ignores the
    // layout placed inside it. The width is therefore set by hand, with 6 pixels to spare.
    expand->setMinimumWidth(label->sizeHint().width() + label->spacing());
    m_expandButton = expand;
    // The click only flips the state; the pane itself follows through `changed`.
    connect(expand, &QPushButton::clicked, this,
            [this] { m_state.setExpandQuotedPreview(!m_state.expandQuotedPreview()); });
    row->addWidget(expand);
    row->addStretch(1);

    m_includeSwitch = new QCheckBox(L10n::shared().t(QStringLiteral("发送时包含原邮件")));
    m_includeSwitch->setObjectName(QStringLiteral("composeIncludeOriginal"));
    m_includeSwitch->setFont(systemFont(11));
    connect(m_includeSwitch, &QCheckBox::toggled, this, [this](bool on) { m_state.setIncludeQuotedOriginal(on); });
    row->addWidget(m_includeSwitch);
    column->addWidget(bar);

    m_quoteDivider = new HairlineDivider;
    column->addWidget(m_quoteDivider);
    auto* holder = new QWidget;
    fill(holder, VelinTheme::paperSurface);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(quotePreviewInsetHorizontal, 0, quotePreviewInsetHorizontal, 0);
    m_quotePreview = new MailWebView;
    m_quotePreview->setObjectName(QStringLiteral("composeQuotePreview"));
    // The key is built from the context's id, so each compose context has its own.
    m_quotePreview->setMessageKey(QStringLiteral("compose-quote-") + QString::fromStdString(m_context.id.string()));
    m_quotePreview->setHtmlContent(quotedHTML);
    holderLayout->addWidget(m_quotePreview);
    // The stretch gives the holder all the height the fixed bar and the divider leave.
    column->addWidget(holder, 1);
    m_quoteHolder = holder;
    return m_quotePane;
}

void ComposeEditorCanvas::updateQuotePane() {
    // The `changed` handler calls this for every canvas, also one without a quoted block.
    if (!m_quotePane) return;
    const bool expanded = m_state.expandQuotedPreview();
    // The original is visible only when it is both included and expanded; otherwise the pane
    // shrinks to its bar.
    const bool shown = m_state.includeQuotedOriginal() && expanded;
    m_chevron->setPixmap(symbolPixmap(expanded ? "chevron.down" : "chevron.right", secondaryLabel(palette()), 10));
    m_chevron->setProperty("symbol", expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    {
        // `setChecked` emits `toggled` when the value changes, which would send the state's own
        // value back to it.
        const QSignalBlocker quiet(m_includeSwitch);
        m_includeSwitch->setChecked(m_state.includeQuotedOriginal());
    }
    m_quoteDivider->setVisible(shown);
    m_quoteHolder->setVisible(shown);
    if (shown) {
        m_quotePane->setMinimumHeight(quotePaneMinimumHeight);
        // `setFixedHeight` below sets the minimum and the maximum to 34. Both must be lifted on
        // reopening, or the pane would stay capped at 34 despite its minimum of 140.
        m_quotePane->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // With the minimum equal to the maximum, the divider cannot be dragged and the editor gets
        // the rest of the height.
        m_quotePane->setFixedHeight(quoteBarHeight);
    }
}

} // namespace tessary
