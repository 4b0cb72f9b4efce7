// Selecting a message and loading what the reader shows of it: the body from the store or the
// server, its thread and correspondence, its highlights; and the content helpers around it.
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "MIME/HTMLText.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

#include <tuple>

namespace tessary {

namespace {

constexpr int threadLimit = 25;
constexpr int correspondenceLimit = 30;
// Cutting the HTML before its tags are stripped bounds the work on large mails. A code further
// down is not found, while a plain text body is searched whole.
constexpr std::size_t highlightHTMLLimit = 12000; // characters

// The first `limit` code points of UTF-8 text.
std::string_view prefixOfCodePoints(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut always
        // falls before the start of one. With limit 1, an accented letter of two bytes followed by
        // "a" gives both bytes of the letter.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// The reader's thread and correspondence of a message, read without bodies (the reader's lists
// show subject, sender and snippet; choosing one of them loads it whole). A failed read gives an
// empty list.
std::pair<std::vector<MailMessage>, std::vector<MailMessage>> readerLists(MailStore& store, const MailMessage& message) {
    // One call reads both lists. If it throws, its result is dropped and the two are read
    // separately below.
    try {
        MailStore::ThreadAndCorrespondence lists =
            store.fetchThreadAndCorrespondence(message, threadLimit, correspondenceLimit, false);
        return {std::move(lists.thread), std::move(lists.correspondence)};
    } catch (const std::exception&) {
    }
    // Each list on its own, so that one that can be read is still shown.
    std::pair<std::vector<MailMessage>, std::vector<MailMessage>> lists;
    try {
        lists.first = store.fetchRelatedThreadMessages(message, threadLimit, false);
    } catch (const std::exception&) {
    }
    try {
        lists.second = store.fetchCorrespondenceMessages(message, correspondenceLimit, false);
    } catch (const std::exception&) {
    }
    return lists;
}

} // namespace

// Prefers the plain text, then the HTML, then the snippet. A message whose body has not arrived
// therefore still gets highlights from its snippet, and selectMessage computes them again once it
// is loaded.
std::vector<SmartHighlight> MessageListArea::computeHighlights(const MailMessage& message) {
    std::string text;
    if (message.textBody && !message.textBody->empty()) {
        text = *message.textBody;
    } else if (message.htmlBody && !message.htmlBody->empty()) {
        text = MIMEParser::stripHTML(prefixOfCodePoints(*message.htmlBody, highlightHTMLLimit));
    } else {
        text = message.snippet;
    }
    return SmartContentExtractor::extract(message.subject, text);
}

// Opens a message in one of three ways: nothing is read if the reader already holds its body, the
// store is used if the body is there or the account is a demo, and otherwise the server is asked.
// The user may choose another message during any wait, so each resumption checks that the area
// exists and, before touching the reader, that this message is still the chosen one.
QCoro::Task<> MessageListArea::selectMessage(std::optional<std::string> messageId, bool autoMarkRead) {
    QPointer<MessageListArea> self(this);
    // A delayed mark still pending from the previous message must not fire after the user has
    // moved on.
    m_context.cancelDelayedMarkRead();
    // Set before the first wait, because isCurrent compares with it: this is what makes an earlier
    // call that is still waiting leave the reader alone.
    m_reader.setSelectedMessageId(messageId);
    const auto clearReader = [this] {
        m_reader.setSelectedMessageDetail(std::nullopt);
        m_reader.setSelectedMessageHighlights({});
        m_reader.setRelatedThreadMessages({});
        m_reader.setRelatedCorrespondenceMessages({});
    };
    if (!messageId || !m_context.engine()) {
        clearReader();
        co_return;
    }
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const std::string id = *messageId;
    // This reads a member, so after a wait self has to be tested first, as in "!self ||
    // !isCurrent()".
    const auto isCurrent = [this, id] { return m_reader.selectedMessageId() == id; };
    m_context.forgetReadSetByHand(id);

    if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == id && m_reader.selectedMessageDetail()->isBodyLoaded) {
        if (autoMarkRead && !m_reader.selectedMessageDetail()->isRead) {
            if (const auto owner = m_accounts.account(m_reader.selectedMessageDetail()->accountId)) {
                // Copied, because the reader may replace its detail while the marking is awaited.
                const MailMessage detail = *m_reader.selectedMessageDetail();
                const std::optional<MailFolder> place = m_accounts.folder(detail.folderId);
                co_await m_context.markReadAutomatically(detail, *owner, place);
            }
        }
        co_return;
    }

    std::optional<MailMessage> base;
    // A loaded row saves a read. A message from outside the list, such as one picked from the
    // correspondence, is fetched from the store.
    if (const auto row = std::find_if(messages().begin(), messages().end(),
                                      [&](const MailMessage& message) { return message.id == id; });
        row != messages().end()) {
        base = *row;
    } else if (m_context.store()) {
        try {
            auto work = [store = m_context.store(), id] { return store->fetchMessageDetail(id); };
            base = co_await onWorker(work);
        } catch (const std::exception&) {
            base.reset();
        }
        if (!self || !isCurrent()) co_return;
    }
    const std::optional<MailAccount> owner = base ? m_accounts.account(base->accountId) : std::nullopt;
    // Without the account the body could neither be requested nor the message marked read, so the
    // reader is emptied.
    if (!base || !owner) {
        clearReader();
        co_return;
    }
    const std::optional<MailFolder> place = m_accounts.folder(base->folderId);
    const auto store = m_context.store();

    if ((base->isBodyLoaded || owner->isDemo) && store) {
        struct Local {
            MailMessage full;
            std::vector<MailMessage> thread;
            std::vector<MailMessage> correspondence;
        };
        auto work = [store, base = *base]() {
            Local result{base, {}, {}};
            // A row can be flagged as loaded and yet carry no body, so the full message is read
            // here. If that fails or finds nothing, the row itself is shown with its snippet.
            if (!base.textBody && !base.htmlBody) {
                try {
                    if (auto detail = store->fetchMessageDetail(base.id)) result.full = std::move(*detail);
                } catch (const std::exception&) {
                }
            }
            std::tie(result.thread, result.correspondence) = readerLists(*store, result.full);
            return result;
        };
        Local local = co_await onWorker(work);
        if (!self || !isCurrent()) co_return;
        // Shown read once the store holds the mark (commitAutoMarkRead), never before.
        MailMessage shown = local.full;
        // An earlier selection may have left this on: its server load clears the flag only while
        // its own message is still the chosen one.
        m_reader.setIsLoadingDetail(false);
        // The highlights are computed first, since the next line moves the message away.
        m_reader.setSelectedMessageHighlights(computeHighlights(shown));
        m_reader.setSelectedMessageDetail(std::move(shown));
        m_reader.setRelatedThreadMessages(std::move(local.thread));
        m_reader.setRelatedCorrespondenceMessages(std::move(local.correspondence));
        if (autoMarkRead && !base->isRead) co_await m_context.markReadAutomatically(*base, *owner, place);
        co_return;
    }

    // From the server: show the header now, the body when it arrives.
    std::vector<MailMessage> thread, correspondence;
    // Thread and correspondence come from the store, so they can be shown together with the header
    // while the body is still on its way.
    if (store) {
        auto work = [store, base = *base]() { return readerLists(*store, base); };
        auto lists = co_await onWorker(work);
        if (!self || !isCurrent()) co_return;
        thread = std::move(lists.first);
        correspondence = std::move(lists.second);
    }
    m_reader.setSelectedMessageHighlights(computeHighlights(*base));
    m_reader.setSelectedMessageDetail(*base);
    m_reader.setRelatedThreadMessages(std::move(thread));
    m_reader.setRelatedCorrespondenceMessages(std::move(correspondence));
    m_reader.setIsLoadingDetail(true);
    // Records whose load is running, so that the end of this method clears the entry only if no
    // other load has replaced it.
    m_loadingDetailMessageId = id;

    std::optional<MailMessage> loaded;
    bool failed = false;
    QString failure;
    try {
        auto work = [engine = m_context.engine(), id, owner = *owner, place] {
            return engine->loadMessageDetail(id, owner, place);
        };
        loaded = co_await onWorker(work);
    } catch (const TessaryError& error) {
        failed = true;
        failure = failureText(error);
    }
    // Only self is checked here, not isCurrent: even when another message is open by now, the
    // loaded content still goes into the row below.
    if (!self) co_return;

    if (loaded) {
        // The marks the user may have changed while the body was loading.
        if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == id) {
            MessageLocalState::of(*m_reader.selectedMessageDetail()).applyTo(*loaded);
        } else if (const auto row = std::find_if(messages().begin(), messages().end(),
                                                 [&](const MailMessage& message) { return message.id == id; });
                   row != messages().end()) {
            MessageLocalState::of(**row).applyTo(*loaded);
        }
        if (isCurrent()) {
            m_reader.setSelectedMessageHighlights(computeHighlights(*loaded));
            m_reader.setSelectedMessageDetail(*loaded);
        }
        // The row learns its snippet and loaded mark even when another message is open now.
        if (const auto row = std::find_if(messages().begin(), messages().end(),
                                          [&](const MailMessage& message) { return message.id == id; });
            row != messages().end()) {
            patchRow(id, [&](MailMessage& changed) {
                changed.snippet = loaded->snippet;
                changed.hasAttachments = loaded->hasAttachments;
                changed.isBodyLoaded = true;
            });
            // The list's highlights come from the snippet, and a collapsed row carries its
            // members' attachment mark, so both have to be derived again after the patch.
            rebuildMessageDerivedCaches();
        }
        // loaded has taken over the local marks above, so a message that was marked read during
        // the load is not marked again.
        if (isCurrent() && autoMarkRead && !loaded->isRead) {
            co_await m_context.markReadAutomatically(*loaded, *owner, place);
            if (!self) co_return;
        }
    } else if (failed && isCurrent()) {
        // A failure is announced only while its message is still open.
        m_context.showBanner(L10n::shared().t(QStringLiteral("正文加载失败：%1"), failure), true);
    }
    // When another message has been chosen, the flag belongs to that selection and is left alone.
    if (isCurrent()) m_reader.setIsLoadingDetail(false);
    if (m_loadingDetailMessageId == id) m_loadingDetailMessageId.reset();
}

// Gives back the fullest copy at hand and always some message: the one passed in is returned when
// it already has a body or attachments, when the store cannot be used, and when the read fails or
// finds nothing.
QCoro::Task<MailMessage> MessageListArea::hydrateMessageIfNeeded(MailMessage message) {
    if (message.textBody || message.htmlBody || !message.attachments.empty()) co_return message;
    // The reader already holds this message, so the store is not read.
    if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == message.id) co_return *m_reader.selectedMessageDetail();
    if (!m_context.store()) co_return message;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return message;
    try {
        auto work = [store = m_context.store(), id = message.id] { return store->fetchMessageDetail(id); };
        auto detail = co_await onWorker(work);
        if (detail) co_return std::move(*detail);
    } catch (const std::exception&) {
    }
    co_return message;
}

// An empty result covers a missing store, refused store work and a failed read alike, so the
// caller cannot tell these apart.
QCoro::Task<std::optional<MailAttachment>> MessageListArea::loadAttachmentBlob(std::string attachmentId) {
    if (!m_context.store()) co_return std::nullopt;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return std::nullopt;
    try {
        auto work = [store = m_context.store(), attachmentId] { return store->fetchAttachmentData(attachmentId); };
        co_return co_await onWorker(work);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Both lists start out with the message itself, so a caller gets at least that one when the store
// is unavailable or a read fails. Unlike readerLists, which passes false to leave out the bodies,
// this keeps the default of the fetch calls.
QCoro::Task<MessageListArea::ThreadAndCorrespondence> MessageListArea::fetchThreadAndCorrespondence(MailMessage message) {
    if (!m_context.store()) co_return ThreadAndCorrespondence{{message}, {message}};
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return ThreadAndCorrespondence{{message}, {message}};
    auto work = [store = m_context.store(), message] {
        ThreadAndCorrespondence result{{message}, {message}};
        // Each read has its own try, so a failure in one keeps the other's result. The list is
        // assigned only after its fetch has returned, which leaves the starting entry in place if
        // it throws.
        try {
            result.thread = store->fetchRelatedThreadMessages(message, threadLimit);
        } catch (const std::exception&) {
        }
        try {
            result.correspondence = store->fetchCorrespondenceMessages(message, correspondenceLimit);
        } catch (const std::exception&) {
        }
        return result;
    };
    co_return co_await onWorker(work);
}

} // namespace tessary
