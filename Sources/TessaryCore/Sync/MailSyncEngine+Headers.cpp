// The header record: how one fetched header block becomes a stored message, for every sync and
// for paging older mail.
#include "Sync/MailSyncEngine.h"

#include "MIME/MIMEParser.h"
#include "Platform/Text.h"

namespace tessary {

// Parses the same raw block twice: `parse` gives the decoded fields, `parseHeaders` the map that
// is read here for the content type alone. The id comes from the folder id and the UID, so it
// belongs to this folder.
MailMessage MailSyncEngine::headerRecord(const IMAPFetchedMessage& fetched, const Uuid& accountId,
                                         const MailFolder& folder) {
    std::string id = MailMessage::identifier(folder.id, fetched.uid);
    ParsedMIME parsed = MIMEParser::parse(fetched.rawData, id);
    MIMEParser::HeaderMap headers = MIMEParser::parseHeaders(fetched.rawData);
    auto contentType = headers.find("content-type");
    // A guess made without the body: the text may stand anywhere in the value and in any case, so
    // "Multipart/Mixed; boundary=x" counts, while a block without a Content-Type gives false.
    bool mixed = contentType != headers.end()
                 && text::asciiCaseInsensitiveFind(contentType->second, "multipart/mixed") != std::string::npos;
    // `id` and the text fields of `parsed` are moved out here, so neither may be read after this
    // statement.
    return MailMessage{.id = std::move(id),
                       .accountId = accountId,
                       .folderId = folder.id,
                       .folderRole = folder.role,
                       .uid = fetched.uid,
                       .messageIdHeader = std::move(parsed.messageId),
                       .inReplyTo = std::move(parsed.inReplyTo),
                       .references = std::move(parsed.references),
                       .subject = std::move(parsed.subject),
                       .from = std::move(parsed.from),
                       .to = std::move(parsed.to),
                       .cc = std::move(parsed.cc),
                       .date = parsed.date,
                       .snippet = std::move(parsed.snippet),
                       .isRead = fetched.isRead(),
                       .isStarred = fetched.isStarred(),
                       .hasAttachments = mixed,
                       .isBodyLoaded = false,
                       .size = fetched.size};
}

// Gives one record per fetched header, in the same order; an exception from one header abandons
// the whole batch.
std::vector<MailMessage> MailSyncEngine::parseHeaderBatch(const std::vector<IMAPFetchedMessage>& fetched,
                                                          const Uuid& accountId, const MailFolder& folder) {
    std::vector<MailMessage> records;
    records.reserve(fetched.size());
    for (const auto& header : fetched)
        records.push_back(headerRecord(header, accountId, folder));
    return records;
}

} // namespace tessary
