/*
 * Shows the message body as one of three stacked pages, chosen by refresh() from the context's
 * current analysis. While a body is loading, the HTML page can already carry its opening;
 * otherwise the loading page stands in. A finished body goes to refreshHTML or refreshPlainText,
 * and the context is then told whether a web view is on show. The web view is made on first need,
 * so code that touches it checks for null or calls ensureWebView first. m_form remembers the page
 * of the last refresh, and m_openingShownFor the message whose opening is in place.
 */
#include "Views/Reader/ReaderBodyArea.h"

#include "Localization/L10n.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QHBoxLayout>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessary {
namespace {

// Caps both the web view and the plain-text column, so the two forms share one reading width.
constexpr int kMaxTextWidth = 880;
constexpr int kWebInsetH = 24;
constexpr int kWebInsetTop = 8;
constexpr int kPlainInsetH = 28;
constexpr int kPlainInsetV = 20;
constexpr int kPlainSpacing = 14;
constexpr int kQuoteSpacing = 10;
// The point sizes are multiplied by the reader's font scale, the line spacings are not: at scale
// 1.2 the body is 17.4 points and still gets 7.5 on top of its font height.
constexpr qreal kBodyPoints = 14.5;
constexpr qreal kBodyLineSpacing = 7.5;
constexpr qreal kQuotePoints = 13;
constexpr qreal kQuoteLineSpacing = 6;
constexpr int kQuoteInset = 12;
constexpr qreal kQuoteBarWidth = 2.5;

// Plain text shown as rich text only to carry the line spacing; the text itself is escaped.
QString spacedParagraphs(const QString& text, qreal lineSpacing) {
    // Despite its name, lineSpacing is the whole line height: a font height of 20 plus 7.5 arrives
    // as 27.5 and is written as 27.5px. pre-wrap keeps the line breaks and runs of spaces that
    // rich text would otherwise fold together.
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap; line-height: %1px;\">").arg(lineSpacing);
    // Mail text may hold angle brackets; unescaped, the label would read them as tags and drop or
    // restyle part of the message.
    html += text.toHtmlEscaped();
    html += QStringLiteral("</div>");
    return html;
}

// The quoted text with the bar along its left edge.
class QuoteBody : public QWidget {
public:
    explicit QuoteBody(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is resolved while painting, so a new palette needs no stored value updated.
        // The layout insets the text by 12, which leaves 9.5 between it and this 2.5 wide bar.
        painter.fillRect(QRectF(0, 0, kQuoteBarWidth, height()), VelinTheme::strongHairline.resolve(palette()));
    }
};

} // namespace

// Counts line feeds and adds one: "a\nb" gives 2, a closing line feed adds another line, and an
// empty text gives 1.
int ReaderBodyArea::quotedLineCount(const QString& quotedHistory) {
    return int(quotedHistory.count(QLatin1Char('\n'))) + 1;
}

ReaderBodyArea::ReaderBodyArea(ReaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_stack(new QStackedLayout(this)) {
    // Loading view.
    m_loading = new QWidget(this);
    // The stack shows the first page added to it, so the loading page stands there until a refresh
    // picks another.
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setSpacing(12);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(m_loading);
    // An empty range turns the bar into a busy indicator, as there is no progress figure to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(m_loading);
    m_loadingText->setFont(systemFont(12));
    loadingLayout->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    // HTML page host: the web view comes with the first HTML body.
    m_htmlPage = new QWidget(this);
    auto* htmlLayout = new QHBoxLayout(m_htmlPage);
    htmlLayout->setContentsMargins(kWebInsetH, kWebInsetTop, kWebInsetH, 0);
    htmlLayout->setSpacing(0);
    m_stack->addWidget(m_htmlPage);

    // Plain text.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent; the scroll area takes ownership in setWidget below.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPlainSpacing);
    auto* inner = new QWidget;
    inner->setLayout(column);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(kPlainInsetH, kPlainInsetV, kPlainInsetH, kPlainInsetV);
    // The column has the one stretch above zero, so it grows first; past its maximum the spare
    // width goes to both sides and centres it. In a viewport 1200 wide, the insets leave 1144, the
    // column takes 880 and about 132 remain on either side.
    outer->addStretch(0);
    inner->setMaximumWidth(kMaxTextWidth);
    outer->addWidget(inner, 1, Qt::AlignTop);
    outer->addStretch(0);

    m_plainText = new QLabel(inner);
    m_plainText->setTextFormat(Qt::RichText);
    m_plainText->setWordWrap(true);
    m_plainText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_plainText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_plainText);

    m_quoteBlock = new QWidget(inner);
    auto* quoteLayout = new QVBoxLayout(m_quoteBlock);
    quoteLayout->setContentsMargins(0, 0, 0, 0);
    quoteLayout->setSpacing(kQuoteSpacing);
    // Starts without text or look: both depend on the collapsed state and are set in
    // refreshPlainText.
    m_expander = new ShapeButton(QString(), {}, m_quoteBlock);
    quoteLayout->addWidget(m_expander, 0, Qt::AlignLeft);
    m_quoteBody = new QuoteBody(m_quoteBlock);
    auto* quoteBodyLayout = new QVBoxLayout(m_quoteBody);
    quoteBodyLayout->setContentsMargins(kQuoteInset, 0, 0, 0);
    m_quotedText = new QLabel(m_quoteBody);
    m_quotedText->setTextFormat(Qt::RichText);
    m_quotedText->setWordWrap(true);
    m_quotedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    quoteBodyLayout->addWidget(m_quotedText);
    quoteLayout->addWidget(m_quoteBody);
    column->addWidget(m_quoteBlock);
    column->addStretch(1);
    // A click just flips the shared flag; the quote opens or closes when refresh() reads it.
    // refreshHTML reads the same flag, so the choice holds for both forms.
    connect(m_expander, &QAbstractButton::clicked, this, [this] {
        m_context.updateState([](ReaderViewState& s) { s.collapseQuotedHistory = !s.collapseQuotedHistory; });
    });
    // Comes after the content has its layout, which QScrollArea needs in order to size the widget.
    m_scroll->setWidget(content);
    makeScrollAreaTransparent(m_scroll);
    m_stack->addWidget(m_scroll);
    // The web view (and with it the web engine) comes with the first HTML body: refreshHTML.
    connect(&m_context.lock(), &LockArea::changed, this, &ReaderBodyArea::applyCover);
}

// The flag is kept even when there is no web view yet; ensureWebView applies it once there is one.
void ReaderBodyArea::setCoveredByOverlay(bool covered) {
    m_coveredByOverlay = covered;
    applyCover();
}

// Works out visibility from both conditions each time, so ending one cannot undo the other:
// unlocking while an overlay is still open leaves the view hidden.
void ReaderBodyArea::applyCover() {
    if (m_webView)
        m_webView->webView()->setVisible(!m_coveredByOverlay && !m_context.lock().isLocked());
}

// Does nothing after the first call, so showsOpening and refreshHTML can both call it without
// knowing which comes first.
void ReaderBodyArea::ensureWebView() {
    if (m_webView)
        return;
    m_webView = new MailWebView(m_htmlPage);
    // The body takes the keyboard when clicked, never when the focus moves on by itself (an
    // overlay closing): the window's single-key shortcuts stay with the window.
    // (The engine makes its focus widget with each page, so every finished page is set too.)
    const auto clickFocusOnly = [view = m_webView] {
        view->setFocusPolicy(Qt::ClickFocus);
        for (QWidget* widget : view->findChildren<QWidget*>())
            widget->setFocusPolicy(Qt::ClickFocus);
    };
    clickFocusOnly();
    // The view is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    connect(m_webView, &MailWebView::loadFinished, m_webView, clickFocusOnly);
    // Covers child widgets added between two finished loads; eventFilter gives them the same focus
    // policy.
    m_webView->webView()->installEventFilter(this);
    m_webView->setMaximumWidth(kMaxTextWidth);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cast relies on the constructor giving this page a QHBoxLayout; change the two together.
    auto* layout = static_cast<QHBoxLayout*>(m_htmlPage->layout());
    layout->addStretch(0);
    layout->addWidget(m_webView, 1);
    layout->addStretch(0);
    // The view may be made while the lock is on or an overlay is open, and must then start out
    // hidden.
    applyCover();
}

// The added child need not be a widget, hence the checked cast. The event is passed on rather than
// consumed, so the web view still handles it.
bool ReaderBodyArea::eventFilter(QObject* watched, QEvent* event) {
    if (m_webView && watched == m_webView->webView() && event->type() == QEvent::ChildAdded)
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->setFocusPolicy(Qt::ClickFocus);
    return QWidget::eventFilter(watched, event);
}

// Without an analysis the present page stays as it is. Otherwise the order of the tests matters:
// loading is checked before the content's form, because during a background analysis the content
// is just a placeholder.
void ReaderBodyArea::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis)
        return;
    // showsOpening also puts the opening into the page, so it is called during loading alone; when
    // it returns false the loading page follows.
    if (analysis->isLoading && showsOpening(*analysis)) {
        m_form = Form::html;
        m_stack->setCurrentWidget(m_htmlPage);
    } else if (analysis->isLoading) {
        // Forgetting the key lets the same message show its opening again after the loading page
        // has been up.
        m_openingShownFor.clear();
        // The page is out of sight until the next body is ready: the engine drops the last one
        // meanwhile instead of on the way to the next one's first screenful.
        if (m_form == Form::html && m_webView)
            m_webView->releaseBody();
        // Set after the test above, which needs the form of the previous refresh.
        m_form = Form::loading;
        m_loadingText->setText(L10n::shared().t(QStringLiteral("正在从服务器拉取正文、图片与附件…")));
        QPalette pal = m_loadingText->palette();
        pal.setColor(QPalette::WindowText, secondaryLabel(palette()));
        m_loadingText->setPalette(pal);
        m_stack->setCurrentWidget(m_loading);
    } else if (analysis->content->showsHTMLBody) {
        m_openingShownFor.clear();
        m_form = Form::html;
        refreshHTML();
        m_stack->setCurrentWidget(m_htmlPage);
    } else {
        m_form = Form::plainText;
        refreshPlainText();
        m_stack->setCurrentWidget(m_scroll);
    }
    // Passes null for the loading and plain-text pages, so the context does not hand out a web
    // view that is out of sight.
    m_context.setWebView(m_form == Form::html ? m_webView : nullptr);
}

bool ReaderBodyArea::showsOpening(const ReaderAnalysis& analysis) {
    // A large body still analysed: its opening is in the page meanwhile, once per message.
    if (analysis.content->htmlOpening.isEmpty())
        return false;
    // Repeated refreshes of one message stop here instead of loading the opening again. The form
    // is checked too, because the page may have given up its body while another one was showing.
    if (m_form == Form::html && m_openingShownFor == analysis.messageKey)
        return true;
    ensureWebView();
    // On refusal the key is not recorded, so a later refresh tries again.
    if (!m_webView->showOpening(analysis.content->htmlOpening, analysis.remoteImagesAllowed))
        return false;
    m_openingShownFor = analysis.messageKey;
    return true;
}

// Expects a current analysis, which refresh() has checked before calling.
void ReaderBodyArea::refreshHTML() {
    ensureWebView();
    const ReaderAnalysis& analysis = *m_context.analysis();
    const ReaderViewState& state = m_context.state();
    MailWebView& view = *m_webView;
    // Only real changes reach the view: each one costs it a render-key check over the whole body.
    const auto assign = [&](const auto& current, const auto& wanted, auto setter) {
        if (!(current == wanted))
            (view.*setter)(wanted);
    };
    assign(view.messageKey(), analysis.messageKey, &MailWebView::setMessageKey);
    assign(view.htmlContent(), analysis.content->htmlToRender, &MailWebView::setHtmlContent);
    assign(view.allowRemoteImages(), analysis.remoteImagesAllowed, &MailWebView::setAllowRemoteImages);
    assign(view.fontScale(), m_context.preferences().readerFontScale(), &MailWebView::setFontScale);
    assign(view.forceLightPaper(), state.perMessageForceLightPaper, &MailWebView::setForceLightPaper);
    assign(view.colorScheme(), m_context.colorScheme(), &MailWebView::setColorScheme);
    // The flag counts only if there is a quoted history; for other bodies the wanted value stays
    // false, so toggling the state brings the view no change.
    assign(view.collapseQuotedHistory(), state.collapseQuotedHistory && analysis.content->hasQuotedHistory,
           &MailWebView::setCollapseQuotedHistory);
    assign(view.findQuery(), state.inEmailFindText, &MailWebView::setFindQuery);
    assign(view.findBackwards(), state.inEmailFindBackwards, &MailWebView::setFindBackwards);
    // Searching again for the same text in the same direction leaves the two values above equal; a
    // changed trigger is what reaches the view then.
    assign(view.findTrigger(), state.inEmailFindTrigger, &MailWebView::setFindTrigger);
    // The reader refreshes once per turn already: the page need not wait for another one.
    view.updateNow();
}

void ReaderBodyArea::refreshPlainText() {
    const ReaderAnalysis& analysis = *m_context.analysis();
    const ReaderViewState& state = m_context.state();
    const MailMessage& message = analysis.message;
    const SplitReplyContent& split = analysis.content->replySplit;
    const double scale = m_context.preferences().readerFontScale();
    const QPalette& pal = palette();

    // Takes the latest reply if there is one, then the text body, then the snippet. The snippet
    // stands in for a missing text body, not for an empty one.
    std::string body = !split.latestReply.empty() ? split.latestReply : message.textBody.value_or(message.snippet);
    const FontDesign design = m_context.preferences().visualVibe() == VisualVibe::warmPaper
                                  ? FontDesign::serif
                                  : FontDesign::standard;
    const QFont bodyFont = systemFont(kBodyPoints * scale, QFont::Normal, design);
    // The line height comes from the scaled font, so a new font scale changes this string and gets
    // past the comparison below.
    const QString bodyHTML = spacedParagraphs(QString::fromStdString(body), QFontMetricsF(bodyFont).height() + kBodyLineSpacing);
    // Setting equal text would lay out the whole body again and lose the user's selection.
    if (m_plainText->text() != bodyHTML)
        m_plainText->setText(bodyHTML);
    m_plainText->setFont(bodyFont);
    QPalette textPalette = m_plainText->palette();
    textPalette.setColor(QPalette::WindowText, primaryColor(pal));
    m_plainText->setPalette(textPalette);

    // The optional is tested first because the code below dereferences it; without a quote the
    // method returns before that.
    const bool hasQuote = split.quotedHistory && split.hasQuotedHistory();
    m_quoteBlock->setVisible(hasQuote);
    if (!hasQuote)
        return;
    const QString quoted = QString::fromStdString(*split.quotedHistory);
    const bool collapsed = state.collapseQuotedHistory;
    ShapeButton::Look look;
    look.symbol = collapsed ? "ellipsis" : "chevron.up";
    look.symbolSize = 10;
    look.font = systemFont(11.5, QFont::Medium);
    // Colours are given as functions of a palette, not as fixed values, so the look is not tied to
    // the palette of this refresh.
    look.color = [](const QPalette& p) { return secondaryLabel(p); };
    look.fill = [](const QPalette& p) { return VelinTheme::subtleFill.resolve(p); };
    look.border = [](const QPalette& p) { return VelinTheme::hairline.resolve(p); };
    look.padding = QMarginsF(10, 4, 10, 4);
    look.spacing = 5;
    // The count covers the whole quoted text: three line feeds are shown as 4 lines.
    const QString count = QString::number(quotedLineCount(quoted));
    m_expander->setText(collapsed ? L10n::shared().t(QStringLiteral("展开历史引用（%1 行）"), count)
                                  : L10n::shared().t(QStringLiteral("收起历史引用@@正文")));
    m_expander->setLook(look);
    m_quoteBody->setVisible(!collapsed);
    // The quote is laid out only when open, so a long history costs no layout while collapsed.
    // Until then the hidden label may still hold an earlier message's quote.
    if (!collapsed) {
        const QFont quoteFont = systemFont(kQuotePoints * scale);
        const QString quoteHTML = spacedParagraphs(quoted, QFontMetricsF(quoteFont).height() + kQuoteLineSpacing);
        if (m_quotedText->text() != quoteHTML)
            m_quotedText->setText(quoteHTML);
        m_quotedText->setFont(quoteFont);
        QPalette quotePalette = m_quotedText->palette();
        quotePalette.setColor(QPalette::WindowText, secondaryLabel(pal));
        m_quotedText->setPalette(quotePalette);
    }
}

} // namespace tessary
