// What the reader derives from the shown message before it lays anything out: the account and its
// colour, the attachment lists, highlights, invitation, tracker report, unsubscribe link and the
// quoted-history split. The content part is costly on large bodies and is cached per message state.
#pragma once

#include "Content/CalendarInviteParser.h"
#include "Content/HTMLPrivacyInspector.h"
#include "Content/QuotedReplySplitter.h"
#include "Content/SmartContentExtractor.h"
#include "Content/UnsubscribeDetector.h"
#include "Models/MailAccount.h"
#include "Models/MailMessage.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tessary {

// The results of the content functions over one message; they depend only on its bodies, its
// attachments and the tracker preference.
struct ReaderContentAnalysis {
    std::vector<MailAttachment> visibleAttachments; // not inline, in the message's order
    std::vector<MailAttachment> imageAttachments;   // "image/" types whose bytes are here and decode
    std::vector<MailAttachment> otherAttachments;   // the rest of the visible ones, as file cards
    std::optional<CalendarInviteInfo> invite;
    std::optional<HTMLPrivacyReport> privacyReport; // only for a message with an HTML body
    std::optional<UnsubscribeTarget> unsubscribe;
    SplitReplyContent replySplit;
    bool hasQuotedHistory = false;
    QString htmlToRender;       // what the web view is given
    bool isLightDesigned = false; // the light-paper rule over htmlToRender
    bool htmlHasImageTag = false;
    bool showsHTMLBody = false; // an HTML body that is not blank
    // While a large body is analysed: the beginning of its HTML, trackers taken out as the whole
    // body will have them, for the web view to show first (empty otherwise).
    QString htmlOpening;
    std::vector<SmartHighlight> ownHighlights; // computed here for standalone readers only
};

// The attachment lists alone (cheap: what the header shows while the rest is computed).
void splitAttachments(const MailMessage& message, ReaderContentAnalysis& result);

// Splits, parses and inspects; pure.
ReaderContentAnalysis analyzeMessageContent(const MailMessage& message, bool stripTrackingPixels,
                                            bool computeOwnHighlights);

// The beginning of the message's HTML body (about `readerOpeningBytes`, up to a tag's end), made
// safe the way analyzeMessageContent makes the whole; empty without an HTML body. Cheap.
inline constexpr std::size_t readerOpeningBytes = 48 * 1024;
QString readerHTMLOpening(const MailMessage& message, bool stripTrackingPixels);

// Bodies of at least this many bytes (HTML and text together) are analysed on the worker pool:
// the reader shows its loading view until the result is in. Smaller ones are analysed at once.
inline constexpr std::size_t readerBackgroundAnalysisBytes = 256 * 1024;

// Remembers the last content analysis and hands it out again while the message's id, bodies and
// attachments and the preferences it depends on are unchanged.
class ReaderContentCache {
public:
    const ReaderContentAnalysis& analysis(const MailMessage& message, bool stripTrackingPixels,
                                          bool computeOwnHighlights);
    // The same, computed on the worker pool: null until the result for this message state is in.
    // One computation per message state is started; `ready` runs on `receiver`'s thread when it
    // ends, and only if no other message state was asked for meanwhile (a late result is dropped).
    const ReaderContentAnalysis* analysisInBackground(const MailMessage& message, bool stripTrackingPixels,
                                                      bool computeOwnHighlights, QObject* receiver,
                                                      std::function<void()> ready);
    int computations() const { return m_computations; }

private:
    struct Key {
        std::string id;
        std::string subject;
        std::string snippet;
        std::optional<std::string> textBody;
        std::optional<std::string> htmlBody;
        std::vector<MailAttachment> attachments;
        bool stripTrackingPixels = false;
        bool computeOwnHighlights = false;
        bool operator==(const Key&) const = default;
    };
    static bool matches(const Key& key, const MailMessage& message, bool stripTrackingPixels,
                        bool computeOwnHighlights);
    static Key keyOf(const MailMessage& message, bool stripTrackingPixels, bool computeOwnHighlights);

    std::optional<Key> m_key;
    ReaderContentAnalysis m_value;
    int m_computations = 0;
    // The message state whose analysis is under way, and the number of the newest request.
    std::optional<Key> m_pendingKey;
    int m_generation = 0;
};

// Everything the sections are handed for the shown message.
struct ReaderAnalysis {
    MailMessage message;
    std::optional<MailAccount> account;
    QColor accountColor;
    bool remoteImagesAllowed = false;
    std::vector<SmartHighlight> highlights;
    const ReaderContentAnalysis* content = nullptr; // never null; owned by the reader's cache
    QString highlightQuery;
    QString messageKey; // id, "|", the tracker preference: a new key renders the page again
    bool lightPaperInEffect = false;
    bool isLoading = false;
    // The conversation and the correspondence with the sender (never null; they live as long as
    // the reader).
    const std::vector<MailMessage>* thread = nullptr;
    const std::vector<MailMessage>* correspondence = nullptr;
    // The header's remote-image row: HTML with an image tag while remote images are blocked.
    bool showsRemoteImageBanner = false;
};

} // namespace tessary
