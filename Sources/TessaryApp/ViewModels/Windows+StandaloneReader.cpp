// Messages read in windows of their own, and .eml files previewed without importing them.
#include "ViewModels/Windows.h"

#include "Localization/L10n.h"
#include "MIME/MIMEParser.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tessary {

// Opens messages in reader windows of their own, fills in their bodies and previews .eml files
// from disk. Drafts are sent to a compose window instead, and the lock stops both routes. A body
// is looked for in the main reader first, then in the store, and is requested from the engine
// last; what the engine returns is also written back to the list row and to the reader if it shows
// the same message. A local .eml file skips all of this: it is parsed into a message with made-up
// identifiers and handed to the presentation area.
void Windows::openMessageInStandaloneWindow(const MailMessage& message) {
    if (m_lock.isLocked()) return;
    if (message.folderRole == FolderRole::drafts) {
        openDraft(message);
        return;
    }
    m_context.desktop().openReaderWindow(message);
}

// Returns the message as passed in when the engine, the account or the store-work token is
// missing, so the window still has something to show.
QCoro::Task<MailMessage> Windows::loadFullMessageForStandaloneWindow(MailMessage message) {
    if (!m_context.engine()) co_return message;
    const auto owner = m_accounts.account(message.accountId);
    if (!owner) co_return message;
    // Held in the coroutine frame until the function ends, so it covers every await below.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return message;
    QPointer<Windows> self(this);
    const std::optional<MailFolder> place = m_accounts.folder(message.folderId);
    const auto store = m_context.store();
    const auto engine = m_context.engine();

    bool markedRead = false;
    // Every setting but manual marks the message read at once; no delay is waited out here.
    if (m_preferences.autoMarkReadDelay() != AutoMarkReadDelay::manual && !message.isRead) {
        if (store) {
            try {
                auto work = [store, id = message.id] { store->setMessageRead(id, true); };
                co_await onWorker(work);
            } catch (const std::exception&) {
            }
            if (!self) co_return message;
            co_await m_context.refreshCountsAndRow(message.id, true, std::nullopt);
            if (!self) co_return message;
            // Not awaited, so the body doesn't wait for the server. The job owns copies of all it
            // needs and doesn't touch this object.
            runDetached([engine, message, owner = *owner, place] { engine->pushRemoteRead(message, true, owner, place); });
        }
        markedRead = true;
    }
    // Copies the flag when it is created, so it must stay below the block that sets it. It keeps a
    // message just marked read from coming back as unread from an older copy.
    const auto asShown = [markedRead](MailMessage shown) {
        if (markedRead) shown.isRead = true;
        return shown;
    };

    if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == message.id && m_reader.selectedMessageDetail()->isBodyLoaded)
        co_return asShown(*m_reader.selectedMessageDetail());

    // Demo accounts are answered from the store even when the body isn't marked as loaded. Without
    // a store, control falls through to the engine.
    if ((message.isBodyLoaded || owner->isDemo) && store) {
        try {
            auto work = [store, id = message.id] { return store->fetchMessageDetail(id); };
            auto detail = co_await onWorker(work);
            co_return asShown(detail ? std::move(*detail) : message);
        } catch (const std::exception&) {
            co_return asShown(message);
        }
    }

    std::optional<MailMessage> loaded;
    try {
        auto work = [engine, id = message.id, owner = *owner, place] {
            return engine->loadMessageDetail(id, owner, place);
        };
        loaded = co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("独立窗口正文加载失败：%1"), failureText(error)), true);
        co_return asShown(message);
    }
    // With this object gone or nothing loaded, the list and reader must not be touched.
    if (!self || !loaded) co_return asShown(message);

    // Looked up only after the awaits, since the list may have changed in the meantime. The row
    // may be absent, for example when another folder is shown.
    const auto row = std::find_if(m_list.messages().begin(), m_list.messages().end(),
                                  [&](const MailMessage& candidate) { return candidate.id == message.id; });
    if (markedRead) {
        loaded->isRead = true;
    } else if (row != m_list.messages().end()) {
        loaded->isRead = (*row)->isRead; // the read state on screen wins over the server's
    }
    if (row != m_list.messages().end()) {
        m_list.patchRow(message.id, [&](MailMessage& changed) {
            changed.snippet = loaded->snippet;
            changed.hasAttachments = loaded->hasAttachments;
            changed.isBodyLoaded = true;
            if (markedRead) changed.isRead = true;
        });
        m_context.rebuildMessageDerivedCaches();
    }
    // The selection may have moved on during the load, so the main reader is updated only if it
    // still shows this message.
    if (m_reader.selectedMessageId() == message.id) {
        m_reader.setSelectedMessageHighlights(m_context.highlightsOf(*loaded));
        m_reader.setSelectedMessageDetail(*loaded);
    }
    co_return std::move(*loaded);
}

void Windows::openLocalEMLFile() {
    const auto chosen = m_context.desktop().chooseFileToOpen(QStringLiteral("打开本地 .eml 邮件文件"), {QStringLiteral("eml")});
    if (chosen && !chosen->isEmpty()) openLocalEMLFile(*chosen);
}

void Windows::openLocalEMLFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("打开 .eml 文件失败：%1"), file.errorString()), true);
        return;
    }
    const QByteArray content = file.readAll();
    // readAll can't report a failure itself and may return only part of the file, so the error
    // state is checked before parsing.
    if (file.error() != QFileDevice::NoError) {
        m_context.showBanner(L10n::shared().t(QStringLiteral("打开 .eml 文件失败：%1"), file.errorString()), true);
        return;
    }
    const Bytes raw(content.begin(), content.end());
    MIMEParser::HeaderMap headers;
    const ParsedMIME parsed = MIMEParser::parse(raw, "local-eml::" + Uuid::random().string(), &headers);
    // The parser names a missing subject "（无主题）"; a file is better shown under its own name.
    const auto subjectHeader = headers.find("subject");
    // A blank subject counts as missing: a file offer.eml with only spaces after "Subject:" is
    // shown as "offer.eml".
    const bool hasSubject = subjectHeader != headers.end() && !text::trimmed(subjectHeader->second).empty();

    MailMessage preview;
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    // Without accounts a random id fills the field, and it matches no account.
    preview.accountId = accounts.empty() ? Uuid::random() : accounts.front().id;
    preview.folderId = "local-eml-" + Uuid::random().string().substr(0, 8);
    preview.folderRole = FolderRole::inbox;
    preview.uid = 0;
    // The uid is 0 for every preview, so the random folder id is what keeps the identifiers of two
    // previews apart.
    preview.id = MailMessage::identifier(preview.folderId, 0);
    preview.messageIdHeader = parsed.messageId;
    preview.inReplyTo = parsed.inReplyTo;
    preview.references = parsed.references;
    preview.subject = hasSubject ? parsed.subject : QFileInfo(path).fileName().toStdString();
    preview.from = parsed.from;
    preview.to = parsed.to;
    preview.cc = parsed.cc;
    preview.date = parsed.date;
    preview.snippet = parsed.snippet;
    preview.textBody = parsed.textBody;
    preview.htmlBody = parsed.htmlBody;
    preview.attachments = parsed.attachments;
    preview.isRead = true;
    preview.hasAttachments = !parsed.attachments.empty();
    preview.isBodyLoaded = true;
    preview.size = content.size();
    m_presentation.previewEML(std::move(preview));
}

} // namespace tessary
