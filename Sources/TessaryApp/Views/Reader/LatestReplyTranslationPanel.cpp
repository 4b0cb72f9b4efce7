/*
 * Builds the translation panel from the reader's view state and writes the user's actions and the
 * translation outcomes back into that state. A request is made by clearing the old outcome,
 * setting isTranslatingLatest and raising translationRequestToken; the outcome comes back through
 * receiveTranslationResult or receiveTranslationFailure, which clear the busy flag. The widgets
 * keep no translation state of their own: the context's refreshed signal runs refresh(), which
 * derives visibility and texts from the state again. Button handlers therefore change the state or
 * copy text, and leave the labels alone.
 */
#include "Views/Reader/LatestReplyTranslationPanel.h"

#include "Content/QuotedReplySplitter.h"
#include "Localization/L10n.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarStyle.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
namespace T = ReaderBarTexts;

constexpr int kMaximumWidth = 880;
constexpr QMargins kMargins(28, 6, 28, 0);
constexpr int kPadding = 12;
constexpr qreal kRadius = 10;

QColor accent(const QPalette& pal) { return accentColor(pal); }
QColor secondary(const QPalette& pal) { return secondaryLabel(pal); }

// The colour is passed as a function of the palette rather than a fixed QColor, so one look is not
// tied to the palette of the moment it was built.
ShapeButton::Look plainLook(qreal size, QFont::Weight weight, std::function<QColor(const QPalette&)> color) {
    return ButtonLooks::plainText(std::move(color), systemFont(size, weight));
}

} // namespace

// The reply text is used here only to reject a blank one and to choose the target language; it is
// not stored in the state. What the state carries is the target and the new token.
void triggerLatestReplyTranslation(ReaderContext& context, const QString& latestReply) {
    const QString trimmed = latestReply.trimmed();
    if (trimmed.isEmpty()) return;
    // The target is the opposite of the source: a mostly Chinese reply gives true and goes to
    // English, while a reply such as "See you on Monday" gives false and goes to Chinese.
    const bool toEnglish = QuotedReplySplitter::isPredominantlyChinese(trimmed.toStdString());
    // Everything changes in one update, so the old translation or error disappears in the same
    // step that marks the panel busy.
    context.updateState([toEnglish](ReaderViewState& s) {
        s.translationTargetIsEnglish = toEnglish;
        s.showingTranslationPanel = true;
        s.showingTranslatedView = true;
        s.translatedLatestText.reset();
        s.translationErrorText.reset();
        s.isTranslatingLatest = true;
        // Asking again with the same target would otherwise leave the state looking unchanged.
        // Raising the counter, say from 4 to 5, makes each request distinct.
        ++s.translationRequestToken;
    });
}

// Creates the widgets once, mostly with empty texts; the refresh() at the end fills them. Later
// changes reuse the same widgets.
LatestReplyTranslationPanel::LatestReplyTranslationPanel(ReaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    auto* surface = new ShapeSurface(
        kRadius, [](const QPalette& pal) { return withOpacity(accent(pal), 0.06); },
        [](const QPalette& pal) { return withOpacity(accent(pal), 0.22); });
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleIcon = new QLabel(surface);
    titleIcon->setPixmap(SystemSymbol::icon("translate", accentColor(palette()), 14).pixmap(14, 14));
    header->addWidget(titleIcon);
    m_title = makePlainLabel(QString(), systemFont(12, QFont::DemiBold), accent(palette()), surface);
    header->addWidget(m_title);
    auto* tag = new ShapeSurface(-1, [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); });
    auto* tagLayout = new QHBoxLayout(tag);
    tagLayout->setContentsMargins(7, 2, 7, 2);
    m_scope = makePlainLabel(QString(), systemFont(10, QFont::Medium), secondary(palette()), tag);
    tagLayout->addWidget(m_scope);
    header->addWidget(tag);
    header->addStretch(1);
    m_switch = new ShapeButton(QString(), plainLook(11, QFont::Medium, secondary), surface);
    m_copy = new ShapeButton(QString(), plainLook(11, QFont::Medium, accent), surface);
    ShapeButton::Look closeLook = plainLook(10, QFont::Bold, secondary);
    closeLook.symbol = "xmark";
    closeLook.symbolSize = 10;
    m_close = new ShapeButton(QString(), closeLook, surface);
    // This button shows only a symbol, so the accessible name is what a screen reader has to
    // announce.
    m_close->setAccessibleName(L10n::shared().t(u"关闭译文面板"_s));
    header->addWidget(m_switch);
    header->addWidget(m_copy);
    header->addWidget(m_close);
    column->addLayout(header);

    // The spinner and its text share one container, so refresh() can show or hide them with a
    // single call.
    m_progressRow = new QWidget(surface);
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 4, 0, 4);
    progress->setSpacing(8);
    auto* spinner = new QProgressBar(m_progressRow);
    // An equal minimum and maximum of 0 puts QProgressBar into its busy mode, which suits a wait
    // with no known length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    m_spinner = spinner;
    progress->addWidget(spinner);
    m_progressText = makePlainLabel(QString(), systemFont(12.5), secondary(palette()), m_progressRow);
    progress->addWidget(m_progressText);
    progress->addStretch(1);
    column->addWidget(m_progressRow);

    m_translated = makePlainLabel(QString(), systemFont(14), primaryColor(palette()), surface, true);
    m_translated->setWordWrap(true);
    column->addWidget(m_translated);

    m_failureRow = new QWidget(surface);
    auto* failure = new QHBoxLayout(m_failureRow);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(8);
    m_status = makePlainLabel(QString(), systemFont(12), secondary(palette()), m_failureRow);
    m_status->setWordWrap(true);
    // The stretch gives the spare width to the wrapping message and leaves the copy button at its
    // natural size beside it.
    failure->addWidget(m_status, 1);
    m_copyReply = new ShapeButton(QString(), ButtonLooks::bordered(false, false), m_failureRow);
    failure->addWidget(m_copyReply);
    column->addWidget(m_failureRow);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centeredColumnRow(surface, kMaximumWidth, kMargins, this));

    // Flips the current target and starts a new request with the same resets as
    // triggerLatestReplyTranslation. The flipped choice lasts until that function next runs, since
    // it works the target out from the text again.
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        m_context.updateState([](ReaderViewState& s) {
            s.translationTargetIsEnglish = !s.translationTargetIsEnglish;
            s.translatedLatestText.reset();
            s.translationErrorText.reset();
            s.isTranslatingLatest = true;
            ++s.translationRequestToken;
        });
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (const auto& text = m_context.state().translatedLatestText)
            m_context.presentation().copyToClipboard(*text, L10n::shared().t(u"最新回复译文"_s));
    });
    // Offers the untranslated reply when a translation failed. The analysis is looked up at click
    // time, and without one the click does nothing.
    connect(m_copyReply, &QAbstractButton::clicked, this, [this] {
        if (const ReaderAnalysis* analysis = m_context.analysis())
            m_context.presentation().copyToClipboard(QString::fromStdString(analysis->content->replySplit.latestReply),
                                                  L10n::shared().t(u"最新回复原文"_s));
    });
    // Closing leaves the translation, the error, the busy flag and the token as they are. An
    // outcome that arrives afterwards is still stored but does not reopen the panel, because the
    // receiving functions leave showingTranslationPanel alone.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        m_context.updateState([](ReaderViewState& s) {
            s.showingTranslationPanel = false;
            s.showingTranslatedView = true;
        });
    });
    connect(&context, &ReaderContext::refreshed, this, &LatestReplyTranslationPanel::refresh);
    refresh();
}

QAbstractButton* LatestReplyTranslationPanel::switchLanguageButton() const { return m_switch; }
QAbstractButton* LatestReplyTranslationPanel::copyTranslationButton() const { return m_copy; }
QAbstractButton* LatestReplyTranslationPanel::copyReplyButton() const { return m_copyReply; }
QAbstractButton* LatestReplyTranslationPanel::closeButton() const { return m_close; }

void LatestReplyTranslationPanel::refresh() {
    const ReaderViewState& state = m_context.state();
    const bool shown = m_context.analysis() && state.showingTranslationPanel && state.showingTranslatedView;
    setVisible(shown);
    // A hidden panel may keep outdated texts; the refresh that shows it again sets them before
    // returning.
    if (!shown) return;
    // The labels were given colours from the palette at construction, so they are tinted again
    // here to follow a palette change.
    tintLabel(m_title, accent(palette()));
    for (QLabel* label : {m_scope, m_progressText, m_status}) tintLabel(label, secondary(palette()));
    tintLabel(m_translated, primaryColor(palette()));
    m_progressText->setText(T::translatingLatest());
    m_title->setText(state.translationTargetIsEnglish ? T::translationTitleEnglish() : T::translationTitleChinese());
    m_scope->setText(T::translationScope());
    m_switch->setText(T::switchLanguage());
    m_copy->setText(T::copyTranslation());
    m_copyReply->setText(T::copyLatestReply());
    // An empty translation counts as none: it offers nothing to copy and shows no text.
    const bool hasTranslation = state.translatedLatestText && !state.translatedLatestText->isEmpty();
    m_copy->setVisible(hasTranslation);
    m_progressRow->setVisible(state.isTranslatingLatest);
    // Being busy takes precedence over an outcome, so neither the translation nor the failure row
    // appears beside the spinner.
    m_translated->setVisible(!state.isTranslatingLatest && hasTranslation);
    if (hasTranslation) {
        m_translated->setText(*state.translatedLatestText);
        // The translation follows the reader's font scale: at 1.5 the base size of 14 becomes 21.
        // The other labels keep their fixed sizes.
        m_translated->setFont(systemFont(14 * m_context.preferences().readerFontScale()));
    }
    m_failureRow->setVisible(!state.isTranslatingLatest && !hasTranslation && state.translationErrorText.has_value());
    if (state.translationErrorText) m_status->setText(*state.translationErrorText);
}

void receiveTranslationResult(ReaderContext& context, const QString& text) {
    context.updateState([&text](ReaderViewState& s) {
        s.translatedLatestText = text;
        s.translationErrorText.reset();
        s.isTranslatingLatest = false;
    });
}

void receiveTranslationFailure(ReaderContext& context, const QString& message) {
    context.updateState([&message](ReaderViewState& s) {
        // Dropping the earlier translation matters for display too, since refresh() hides the
        // failure row while a non-empty translation is present.
        s.translatedLatestText.reset();
        s.translationErrorText = message;
        s.isTranslatingLatest = false;
    });
}

} // namespace tessary
