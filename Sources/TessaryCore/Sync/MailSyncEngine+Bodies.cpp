// Message bodies on demand: the whole message fetched by UID (without setting \Seen), parsed, and
// its bodies, attachments and refreshed header fields stored.
#include "Sync/MailSyncEngine.h"

#include "MIME/MIMEParser.h"
#include "Storage/MailStore.h"

#include <algorithm>

namespace tessary {

std::optional<MailMessage> MailSyncEngine::loadMessageDetail(const std::string& messageId, const MailAccount& account,
                                                             const std::optional<MailFolder>& folder) {
    std::optional<MailMessage> stored = m_store.fetchMessageDetail(messageId);
    if (!stored)
        return std::nullopt;
    if (stored->isBodyLoaded || account.isDemo || stored->uid == 0 || !folder)
        return stored;

    Operation operation(*this);
    GateHold hold(*this, account);
    std::optional<IMAPFetchedMessage> fetched;
    {
        IMAPSession session = connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout);
        IMAPSelectStatus status = session->examine(folder->imapName);
        // Under another UIDVALIDITY the UID names another message, whose body must not land here.
        if (uidValidityMatches(status, *folder))
            fetched = session->fetchFullMessage(stored->uid);
        session.logout();
    }
    if (!fetched || fetched->uid != stored->uid || fetched->rawData.empty())
        return stored;

    ParsedMIME parsed = MIMEParser::parse(fetched->rawData, stored->id);
    bool hasAttachments = std::any_of(parsed.attachments.begin(), parsed.attachments.end(),
                                      [](const MailAttachment& attachment) { return !attachment.isInline; });
    std::optional<MailMessage> updated = m_store.updateMessageBody(
        stored->id, parsed.subject, parsed.from, parsed.to, parsed.cc, parsed.snippet, parsed.textBody,
        parsed.htmlBody, hasAttachments, parsed.attachments,
        parsed.readReceiptTo ? parsed.readReceiptTo : stored->readReceiptTo);
    return updated ? updated : stored;
}

} // namespace tessary
