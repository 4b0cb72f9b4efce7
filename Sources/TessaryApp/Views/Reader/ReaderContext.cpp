/*
 * Gathers what the reader shows into one ReaderAnalysis and announces it with refreshed(). Change
 * signals from the areas, state edits and finished background analyses lead to scheduleRefresh,
 * and refreshNow then rebuilds the analysis from current values. The message comes from the
 * standalone inputs if they hold one, otherwise from the reader area. Views change m_state through
 * updateState, which asks for a refresh when something they display has changed. The analysis is
 * empty while no message is shown, so its users check for that first.
 */
#include "Views/Reader/ReaderContext.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AuraColor.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AttachmentImageCache.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/RawMIMECardSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>

namespace tessary {

ReaderContext::ReaderContext(ReaderAreas areas, std::optional<StandaloneReaderInputs> standalone, QWidget* host)
    : QObject(host), m_areas(areas), m_hasStandalone(standalone.has_value()), m_host(host) {
    if (standalone)
        m_standalone = std::move(*standalone);
    const auto schedule = [this] { scheduleRefresh(); };
    connect(&areas.list, &MessageListArea::changed, this, schedule);
    connect(&areas.accounts, &AccountsArea::changed, this, schedule);
    connect(&areas.lock, &LockArea::changed, this, schedule);
    connect(&areas.workspace, &WorkspaceArea::changed, this, schedule);
    for (auto signal : {&PreferencesArea::appearanceChanged, &PreferencesArea::readingChanged})
        connect(&areas.preferences, signal, this, schedule);
    connect(&areas.navigation, &Navigation::changed, this, schedule);
    connect(&areas.reader, &ReaderArea::changed, this, schedule);
    connect(&areas.navigation, &Navigation::focusInEmailFindTriggered, this, &ReaderContext::onFindCommand);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, schedule);
    // Run directly so that the analysis is ready when the constructor returns; its refreshed()
    // signal finds no listeners yet.
    refreshNow();
}

void ReaderContext::setStandaloneInputs(StandaloneReaderInputs inputs) {
    m_standalone = std::move(inputs);
    m_hasStandalone = true;
    scheduleRefresh();
}

// Having inputs is not enough: they must bring a message or a close handler, or the reader counts
// as the main window's.
bool ReaderContext::isStandaloneWindow() const {
    return m_hasStandalone && (m_standalone.message.has_value() || bool(m_standalone.onClose));
}

// False when no window of the application is active or there is no host widget.
bool ReaderContext::isInKeyWindow() const {
    const QWidget* active = QApplication::activeWindow();
    return active && m_host && active == m_host->window();
}

// The change runs on a copy, so an edit that leaves the state equal costs no refresh.
void ReaderContext::updateState(const std::function<void(ReaderViewState&)>& change) {
    ReaderViewState next = m_state;
    change(next);
    if (next == m_state)
        return;
    // The note draft is shown only by the editor it comes from: typing refreshes nothing.
    ReaderViewState withOldDraft = next;
    // Puts the old draft into the copy and compares again: if "a" became "ab" and nothing else
    // differs, the copies match and the draft is stored without a refresh. Both comparisons must
    // come before next is moved from.
    withOldDraft.noteDraft = m_state.noteDraft;
    const bool onlyDraft = withOldDraft == m_state;
    m_state = std::move(next);
    if (!onlyDraft)
        scheduleRefresh();
}

bool ReaderContext::isTodoSelection() const {
    return m_areas.navigation.selection().kind() == SidebarSelection::Kind::todoReminders;
}

// The query is trimmed first, so a search field holding just spaces does not count as a search.
bool ReaderContext::isNoMatchSearch() const {
    return !m_areas.navigation.searchQuery().trimmed().isEmpty() && m_areas.list.messages().empty();
}

ColorScheme ReaderContext::colorScheme() const {
    // The namespace is needed: the member of the same name would hide the free function.
    return tessary::colorScheme(m_host ? m_host->palette() : QApplication::palette());
}

QColor ReaderContext::activeAuraColor() const {
    return tessary::activeAuraColor(m_areas.navigation, m_areas.accounts, m_areas.reader,
                                    m_host ? m_host->palette() : QApplication::palette());
}

void ReaderContext::copyRawSource() {
    if (!m_analysis)
        return;
    // The whole source, uncut, repaired the way the raw source sheet shows it.
    RawSource::copyToClipboard(m_areas.presentation, m_analysis->message);
}

void ReaderContext::copyImage(const MailAttachment& attachment) {
    const QImage image = AttachmentImageCache::image(attachment);
    // Returns before the clipboard is cleared, so what the user copied earlier survives an image
    // that cannot be read.
    if (image.isNull())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
    m_areas.presentation.showBanner(
        L10n::shared().t(QStringLiteral("已复制图片「%1」"), QString::fromStdString(attachment.filename)));
}

// A handler from the standalone inputs takes precedence, which leaves the main list's selection
// alone.
void ReaderContext::selectFromDrawer(const MailMessage& message) {
    if (m_standalone.onSelectMessage)
        m_standalone.onSelectMessage(message);
    else
        m_areas.list.selectMessage(message.id, true);
}

void ReaderContext::stepSelection(int offset) {
    m_areas.list.selectAdjacentMessage(offset);
}

// The request waits in a flag until refreshNow has announced the new state, so a find bar that is
// just opening can be shown before it gets the focus.
void ReaderContext::requestFindFieldFocus() {
    m_focusFindAfterRefresh = true;
    scheduleRefresh();
}

void ReaderContext::onFindCommand() {
    // Only the reader of the active window answers, and only while it shows a message.
    if (!m_analysis || !isInKeyWindow())
        return;
    updateState([](ReaderViewState& s) { s.showingInEmailFind = true; });
    // Needed even if the bar is already open: updateState then sees no change and schedules
    // nothing.
    requestFindFieldFocus();
}

void ReaderContext::scheduleRefresh() { m_refresh.request(); }

void ReaderContext::refreshNow() {
    m_refresh.markDone();
    const ReaderArea& reader = m_areas.reader;
    const PreferencesArea& preferences = m_areas.preferences;
    const std::optional<MailMessage>& shown =
        m_standalone.message ? m_standalone.message : reader.selectedMessageDetail();
    if (!shown) {
        // m_lastShownId is kept, so going from a message to none and back to it does not reset its
        // state, while a different message does.
        m_analysis.reset();
    } else {
        // Must run before the per-message image and paper choices are read below, so that they are
        // read after the reset. It writes the state directly because a refresh is already under
        // way.
        if (m_lastShownId && *m_lastShownId != shown->id)
            m_state.resetForNewMessage();
        m_lastShownId = shown->id;

        const bool standalone = isStandaloneWindow();
        ReaderAnalysis analysis;
        analysis.message = *shown;
        analysis.account = m_areas.accounts.account(shown->accountId);
        // Blue stands in when the message's account is not found.
        analysis.accountColor = swiftUIColor(analysis.account ? analysis.account->color : AccountColor::blue);
        analysis.remoteImagesAllowed = preferences.autoLoadRemoteImages() || m_state.perMessageAllowRemoteImages;
        // A large body is analysed on the worker pool; the loading view stands in until the result
        // for this message is in (a late one for another message is dropped by the cache).
        const bool strip = preferences.stripTrackingPixels();
        const std::size_t bodyBytes =
            (shown->htmlBody ? shown->htmlBody->size() : 0) + (shown->textBody ? shown->textBody->size() : 0);
        const ReaderContentAnalysis* content = nullptr;
        // Below the limit the result is there at once. From the limit on it may be null, and the
        // callback then schedules another refresh that asks the cache again.
        if (bodyBytes >= readerBackgroundAnalysisBytes)
            content = m_contentCache.analysisInBackground(*shown, strip, standalone, this, [this] { scheduleRefresh(); });
        else
            content = &m_contentCache.analysis(*shown, strip, standalone);
        const bool analysing = content == nullptr;
        if (analysing) {
            // A member, not a local, because the analysis keeps a pointer to it after this method
            // returns. It is made anew so that nothing of an earlier message remains, and the
            // attachments are listed without waiting for the body.
            m_analysingPlaceholder = ReaderContentAnalysis();
            splitAttachments(*shown, m_analysingPlaceholder);
            // The beginning of the body is cheap to make safe: the page shows it meanwhile.
            m_analysingPlaceholder.htmlOpening = readerHTMLOpening(*shown, strip);
            content = &m_analysingPlaceholder;
        }
        analysis.content = content;
        analysis.highlights = standalone ? analysis.content->ownHighlights : reader.selectedMessageHighlights();
        // A query from the correspondence list wins over the sidebar search.
        analysis.highlightQuery = reader.correspondenceHighlightedQuery().isEmpty()
                                      ? m_areas.navigation.searchQuery()
                                      : reader.correspondenceHighlightedQuery();
        // An id of 42 with pixel stripping on gives "42|true". Switching the setting changes the
        // key, so the body area takes the same message for a new body.
        analysis.messageKey = QString::fromStdString(shown->id) + QLatin1Char('|') +
                              QLatin1String(preferences.stripTrackingPixels() ? "true" : "false");
        // The user's choice for this message comes first; without one, the body's own design
        // decides.
        analysis.lightPaperInEffect = m_state.perMessageForceLightPaper.value_or(analysis.content->isLightDesigned);
        // Covers both waits: the fetch of the message and the background analysis of a large body.
        analysis.isLoading = (standalone ? m_standalone.isLoading : reader.isLoadingDetail()) || analysing;
        // Thread and correspondence are pointers to lists held elsewhere, not copies, and are
        // taken afresh at each refresh that shows a message.
        analysis.thread = m_standalone.threadMessages ? &*m_standalone.threadMessages : &reader.relatedThreadMessages();
        analysis.correspondence = m_standalone.correspondenceMessages ? &*m_standalone.correspondenceMessages
                                                                      : &reader.relatedCorrespondenceMessages();
        analysis.showsRemoteImageBanner =
            shown->htmlBody.has_value() && !analysis.remoteImagesAllowed && analysis.content->htmlHasImageTag;
        m_analysis = std::move(analysis);
    }
    // Sent without a message too, so that views can clear themselves.
    emit refreshed();
    if (m_focusFindAfterRefresh) {
        // Cleared whether or not the focus signal follows, so an unmet request does not take the
        // focus at some later refresh.
        m_focusFindAfterRefresh = false;
        if (m_analysis && m_state.showingInEmailFind)
            emit findFieldFocusRequested();
    }
}

} // namespace tessary
