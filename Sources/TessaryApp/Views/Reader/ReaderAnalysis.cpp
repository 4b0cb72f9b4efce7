/*
 * Derives what the reader needs from a message's content and remembers the latest result.
 * analyzeMessageContent() runs the attachment split, the detectors and the choice of HTML to
 * render, while readerHTMLOpening() prepares only the start of a body. ReaderContentCache calls
 * the analysis either directly or on the worker pool, and keeps one result with the key it was
 * made for. A generation number, raised by each computation started, lets a background result be
 * dropped once a newer one has begun.
 */
#include "Views/Reader/ReaderAnalysis.h"
#include "Views/Reader/ReaderViewState.h"

#include "ViewModels/MessageListArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/LightPaperRule.h"

#include <QBuffer>
#include <QByteArray>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tessary {
namespace {

// Empty text counts as blank, but markup does not: "<p></p>" has a non-space character at position
// 0.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// HEIC or damaged bytes under an image type would make an empty thumbnail: they go with the file
// cards, which can still be opened and saved.
bool decodesAsImage(const Bytes& data) {
    // Wraps the attachment's bytes without copying them; this works because the buffer and reader
    // are gone before the function returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// Folds only A to Z, independent of the locale, so "<IMG" matches "<img" while bytes of non-ASCII
// characters must be equal.
bool containsIgnoringASCIICase(std::string_view text, std::string_view needle) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [&](char a, char b) { return lower(a) == lower(b); });
    return found != text.end();
}

} // namespace

// Starts from a default state and carries over the fields named here. A field added to
// ReaderViewState is therefore reset with each new message unless it is also listed.
void ReaderViewState::resetForNewMessage() {
    ReaderViewState fresh;
    fresh.showingTechnicalInfo = showingTechnicalInfo;
    fresh.previewingAttachment = std::move(previewingAttachment);
    fresh.noteDraft = std::move(noteDraft);
    fresh.inEmailFindTrigger = inEmailFindTrigger;
    fresh.inEmailFindBackwards = inEmailFindBackwards;
    fresh.translationRequestToken = translationRequestToken;
    fresh.translationTargetIsEnglish = translationTargetIsEnglish;
    *this = std::move(fresh);
}

void splitAttachments(const MailMessage& message, ReaderContentAnalysis& result) {
    for (const MailAttachment& attachment : message.attachments) {
        if (attachment.isInline)
            continue;
        // Each visible attachment lands in this list and in exactly one of the other two. An
        // "image/png" whose data is not present goes to otherAttachments.
        result.visibleAttachments.push_back(attachment);
        const bool isImage = attachment.mimeType.starts_with("image/") && attachment.data.has_value() &&
                             decodesAsImage(*attachment.data);
        (isImage ? result.imageAttachments : result.otherAttachments).push_back(attachment);
    }
}

ReaderContentAnalysis analyzeMessageContent(const MailMessage& message, bool stripTrackingPixels,
                                            bool computeOwnHighlights) {
    ReaderContentAnalysis result;
    splitAttachments(message, result);
    result.invite = CalendarInviteParser::extract(message);
    // The report is made even when trackers are not to be stripped; the preference only decides
    // below which HTML is rendered.
    if (message.htmlBody)
        result.privacyReport = HTMLPrivacyInspector::inspectAndSanitize(*message.htmlBody);
    result.unsubscribe = UnsubscribeDetector::extractTarget(message.htmlBody, message.textBody);
    result.replySplit = QuotedReplySplitter::latestReplyPlainText(message);
    result.showsHTMLBody = message.htmlBody && !isBlank(*message.htmlBody);
    // The page's own quote markers first; only without them does the text split decide.
    result.hasQuotedHistory = (result.showsHTMLBody && QuotedReplySplitter::hasHTMLQuotedHistory(*message.htmlBody)) ||
                              result.replySplit.hasQuotedHistory();
    // Must follow the inspection, which supplies the sanitized HTML, and precede the light-paper
    // check, which reads htmlToRender.
    if (stripTrackingPixels && result.privacyReport)
        result.htmlToRender = QString::fromStdString(result.privacyReport->sanitizedHTML);
    else if (message.htmlBody)
        result.htmlToRender = QString::fromStdString(*message.htmlBody);
    result.isLightDesigned = isLightDesignedHTML(result.htmlToRender);
    // Searches the body as it came, not htmlToRender, so the answer does not depend on the tracker
    // preference.
    result.htmlHasImageTag = message.htmlBody && containsIgnoringASCIICase(*message.htmlBody, "<img");
    if (computeOwnHighlights)
        result.ownHighlights = MessageListArea::computeHighlights(message);
    return result;
}

QString readerHTMLOpening(const MailMessage& message, bool stripTrackingPixels) {
    if (!message.htmlBody || isBlank(*message.htmlBody))
        return {};
    std::string_view html = *message.htmlBody;
    if (html.size() > readerOpeningBytes) {
        // Cuts after the last '>' at or before the limit, so no tag is left half open: with one at
        // index 49,100 the opening is 49,101 bytes. Without any '>' the cut falls at 49,152 bytes.
        const std::size_t end = html.rfind('>', readerOpeningBytes);
        html = html.substr(0, end == std::string_view::npos ? readerOpeningBytes : end + 1);
    }
    if (stripTrackingPixels)
        return QString::fromStdString(HTMLPrivacyInspector::inspectAndSanitize(html).sanitizedHTML);
    return QString::fromUtf8(html.data(), qsizetype(html.size()));
}

bool ReaderContentCache::matches(const Key& key, const MailMessage& message, bool stripTrackingPixels,
                                 bool computeOwnHighlights) {
    // The short id and flags come first, so a different message is usually told apart before the
    // bodies are compared. The fields must stay the same as in keyOf(); comparing with the message
    // directly avoids building a key for each lookup.
    return key.id == message.id && key.stripTrackingPixels == stripTrackingPixels &&
           key.computeOwnHighlights == computeOwnHighlights && key.subject == message.subject &&
           key.snippet == message.snippet && key.textBody == message.textBody && key.htmlBody == message.htmlBody &&
           key.attachments == message.attachments;
}

ReaderContentCache::Key ReaderContentCache::keyOf(const MailMessage& message, bool stripTrackingPixels,
                                                  bool computeOwnHighlights) {
    return Key{.id = message.id,
               .subject = message.subject,
               .snippet = message.snippet,
               .textBody = message.textBody,
               .htmlBody = message.htmlBody,
               .attachments = message.attachments,
               .stripTrackingPixels = stripTrackingPixels,
               .computeOwnHighlights = computeOwnHighlights};
}

const ReaderContentAnalysis& ReaderContentCache::analysis(const MailMessage& message, bool stripTrackingPixels,
                                                          bool computeOwnHighlights) {
    // The returned reference is to m_value itself, so the next computation changes what it shows.
    if (m_key && matches(*m_key, message, stripTrackingPixels, computeOwnHighlights))
        return m_value;
    m_key = keyOf(message, stripTrackingPixels, computeOwnHighlights);
    m_value = analyzeMessageContent(message, stripTrackingPixels, computeOwnHighlights);
    ++m_computations;
    // A computation still under way is for another state now.
    m_pendingKey.reset();
    // Makes the finished handler of a running background job see an outdated number and discard
    // its result.
    ++m_generation;
    return m_value;
}

const ReaderContentAnalysis* ReaderContentCache::analysisInBackground(const MailMessage& message,
                                                                      bool stripTrackingPixels,
                                                                      bool computeOwnHighlights, QObject* receiver,
                                                                      std::function<void()> ready) {
    if (m_key && matches(*m_key, message, stripTrackingPixels, computeOwnHighlights))
        return &m_value;
    // The same state is already being computed. This call's receiver and ready are not registered;
    // the ones from the call that started the job are used.
    if (m_pendingKey && matches(*m_pendingKey, message, stripTrackingPixels, computeOwnHighlights))
        return nullptr;
    m_pendingKey = keyOf(message, stripTrackingPixels, computeOwnHighlights);
    const int generation = ++m_generation;
    // As a child of the receiver, the watcher goes with it and then no callback runs. The handler
    // uses this cache, so the cache must live at least as long as the receiver.
    auto* watcher = new QFutureWatcher<ReaderContentAnalysis>(receiver);
    QObject::connect(watcher, &QFutureWatcher<ReaderContentAnalysis>::finished, receiver,
                     [this, watcher, generation, ready = std::move(ready)] {
                         watcher->deleteLater();
                         // If state A was request 1 and state B request 2, A's end finds 1 against
                         // 2 and stops here. The job is not cancelled, only its result ignored,
                         // and the watcher is released either way.
                         if (generation != m_generation || !m_pendingKey)
                             return;
                         m_key = std::move(*m_pendingKey);
                         m_pendingKey.reset();
                         m_value = watcher->result();
                         ++m_computations;
                         // Called last, when key and value are both stored, so asking again for
                         // this state from within ready gets the result.
                         ready();
                     });
    // The future is set after the connection so that a quick finish is not missed. The job works
    // on its own copy of the message and leaves the cache's members to the finished handler.
    watcher->setFuture(QtConcurrent::run(&viewModelWorkerPool(), [message, stripTrackingPixels, computeOwnHighlights] {
        return analyzeMessageContent(message, stripTrackingPixels, computeOwnHighlights);
    }));
    return nullptr;
}

} // namespace tessary
