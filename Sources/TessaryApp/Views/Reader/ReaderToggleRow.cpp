/*
 * Draws three pills whose wording, colours and visibility are worked out from the ReaderContext
 * each time it signals refreshed. The pills keep no state of their own: a click changes the view
 * state, starts a translation or raises a navigation trigger, and refresh() later turns the
 * context's state back into texts and looks. isShown() decides about the row as a whole, and
 * refresh() then decides pill by pill, so the two sets of conditions belong together.
 */
#include "Views/Reader/ReaderToggleRow.h"

#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/LatestReplyTranslationPanel.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QHBoxLayout>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
namespace T = ReaderBarTexts;

constexpr int kMaximumWidth = 880;
constexpr QMargins kMargins(28, 8, 28, 4);
constexpr int kSpacing = 8;

using ColorFn = std::function<QColor(const QPalette&)>;

// Colours come in as functions of the palette, not as fixed values, so a look can give the right
// shade for whichever palette it is asked with.
ShapeButton::Look pillLook(const char* symbol, ColorFn color, ColorFn fill) {
    ShapeButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 10;
    look.font = systemFont(11, QFont::Medium);
    look.color = std::move(color);
    look.fill = std::move(fill);
    look.radius = -1;
    look.padding = QMarginsF(9, 3.5, 9, 3.5);
    look.spacing = 4;
    return look;
}

// A missing list counts as zero, which lets the callers compare sizes without a null check of
// their own.
std::size_t count(const std::vector<MailMessage>* list) { return list ? list->size() : 0; }

} // namespace

ReaderToggleRow::ReaderToggleRow(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    // A shared starting look for all three pills. Their texts are still empty at this point:
    // refresh() at the end of the constructor either fills them in or hides the whole row.
    const auto resting = pillLook("translate", [](const QPalette& pal) { return secondaryLabel(pal); },
                                  [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); });
    m_collapse = new ShapeButton(QString(), resting, content);
    m_translate = new ShapeButton(QString(), resting, content);
    m_thread = new ShapeButton(QString(), resting, content);
    row->addWidget(m_collapse);
    row->addWidget(m_translate);
    row->addStretch(1);
    row->addWidget(m_thread);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centeredColumnRow(content, kMaximumWidth, kMargins, this));

    connect(m_collapse, &QAbstractButton::clicked, this,
            [this] { m_context.updateState([](ReaderViewState& s) { s.collapseQuotedHistory = !s.collapseQuotedHistory; }); });
    // One pill with two jobs. While the translation panel is closed, a click starts translating
    // the latest reply; once it is open, a click only flips between translation and original and
    // requests nothing new. The analysis is fetched at click time because the message may have
    // changed since the pill was built.
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        const ReaderAnalysis* analysis = m_context.analysis();
        if (!analysis) return;
        if (m_context.state().showingTranslationPanel) {
            m_context.updateState([](ReaderViewState& s) { s.showingTranslatedView = !s.showingTranslatedView; });
        } else {
            triggerLatestReplyTranslation(m_context, QString::fromStdString(analysis->content->replySplit.latestReply));
        }
    });
    connect(m_thread, &QAbstractButton::clicked, this,
            [this] { m_context.navigation().raiseExpandCorrespondenceTrigger(); });
    connect(&context, &ReaderContext::refreshed, this, &ReaderToggleRow::refresh);
    refresh();
}

QAbstractButton* ReaderToggleRow::collapseButton() const { return m_collapse; }
QAbstractButton* ReaderToggleRow::translateButton() const { return m_translate; }
QAbstractButton* ReaderToggleRow::threadButton() const { return m_thread; }

// True if at least one pill would be visible in refresh(), so a condition changed here must change
// there too, or the row could appear with no pills in it. For example, no quotes, an empty latest
// reply, a thread of 1 and a correspondence of 3 still show the row, for the thread pill alone.
bool ReaderToggleRow::isShown(const ReaderContext& context) {
    const ReaderAnalysis* analysis = context.analysis();
    if (!analysis || analysis->isLoading) return false;
    return analysis->content->hasQuotedHistory || !analysis->content->replySplit.latestReply.empty() ||
           count(analysis->thread) > 1 || count(analysis->correspondence) > 1;
}

// The analysis may be dereferenced below only because isShown() has already returned false for a
// null one.
void ReaderToggleRow::refresh() {
    const bool shown = isShown(m_context);
    setVisible(shown);
    if (!shown) return;
    const ReaderAnalysis& analysis = *m_context.analysis();
    const ReaderViewState& state = m_context.state();
    // Copied, and captured by value in the looks below, since those functions stay with the
    // buttons after this call ends and must not point into the analysis.
    const QColor account = analysis.accountColor;

    const bool collapsed = state.collapseQuotedHistory;
    m_collapse->setVisible(analysis.content->hasQuotedHistory);
    m_collapse->setText(collapsed ? T::quotesCollapsed() : T::collapseQuotes());
    m_collapse->setToolTip(T::collapseHelp());
    // With the quotes collapsed the pill takes the account colour over a 10% tint of it; otherwise
    // it has the same neutral colours as a resting pill.
    m_collapse->setLook(pillLook(
        collapsed ? "text.append" : "rectangle.compress.vertical",
        [account, collapsed](const QPalette& pal) { return collapsed ? account : secondaryLabel(pal); },
        [account, collapsed](const QPalette& pal) {
            return collapsed ? withOpacity(account, 0.10) : VelinTheme::subtleFill.resolve(pal);
        }));

    const bool panel = state.showingTranslationPanel;
    m_translate->setVisible(!analysis.content->replySplit.latestReply.empty());
    // Three wordings: the offer to translate while the panel is closed, then "show original" or
    // "show translation", naming the view the next click leads to.
    m_translate->setText(!panel ? T::translateLatestReply() : state.showingTranslatedView ? T::showOriginal() : T::showTranslation());
    m_translate->setToolTip(T::translateHelp());
    m_translate->setLook(pillLook(
        "translate", [panel](const QPalette& pal) { return panel ? accentColor(pal) : secondaryLabel(pal); },
        [panel](const QPalette& pal) {
            return panel ? withOpacity(accentColor(pal), 0.11) : VelinTheme::subtleFill.resolve(pal);
        }));

    const std::size_t thread = count(analysis.thread);
    const std::size_t correspondence = count(analysis.correspondence);
    m_thread->setVisible(thread > 1 || correspondence > 1);
    // The thread's size wins when it is above 1, otherwise the correspondence count is used: 4 and
    // 9 give 4, while 1 and 9 give 9. The closing parenthesis is added here, after the number.
    m_thread->setText(T::viewThreadOpening() + QString::number(thread > 1 ? thread : correspondence) + u")"_s);
    m_thread->setToolTip(T::threadHelp());
    m_thread->setLook(pillLook("bubble.left.and.bubble.right", [account](const QPalette&) { return account; },
                               [account](const QPalette&) { return withOpacity(account, 0.09); }));
}

} // namespace tessary
