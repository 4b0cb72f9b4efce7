// Storing messages: the upsert with its merge rules and local-copy absorption, attachments, the
// full-text row, downloaded bodies and reconciliation with the server's flags.
#include "Storage/MailStore.h"

#include "Storage/MailStoreRows.h"

namespace tessary {

using storerows::encodeAddressList;

namespace {

const char* const upsertMessageSQL =
    "INSERT INTO messages (id, account_id, folder_id, folder_role, uid, message_id_header, in_reply_to,"
    " references_header, subject, from_name, from_address, to_json, cc_json, date, snippet, text_body, "
    "html_body,"
    " is_read, is_starred, has_attachments, is_body_loaded, size, read_receipt_to, color_label, snooze_until,"
    " private_note, read_receipt_sent)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(id) DO UPDATE SET folder_role = excluded.folder_role, subject = excluded.subject,"
    " from_name = excluded.from_name, from_address = excluded.from_address, to_json = excluded.to_json,"
    " cc_json = excluded.cc_json, date = excluded.date, is_read = excluded.is_read,"
    " is_starred = excluded.is_starred, size = excluded.size,"
    " snippet = CASE WHEN excluded.snippet != '' THEN excluded.snippet ELSE messages.snippet END,"
    " text_body = COALESCE(excluded.text_body, messages.text_body),"
    " html_body = COALESCE(excluded.html_body, messages.html_body),"
    " has_attachments = CASE WHEN excluded.is_body_loaded != 0 THEN excluded.has_attachments"
    " ELSE messages.has_attachments END,"
    " is_body_loaded = MAX(messages.is_body_loaded, excluded.is_body_loaded),"
    " read_receipt_to = COALESCE(excluded.read_receipt_to, messages.read_receipt_to),"
    " color_label = COALESCE(messages.color_label, excluded.color_label),"
    " snooze_until = COALESCE(messages.snooze_until, excluded.snooze_until),"
    " private_note = COALESCE(messages.private_note, excluded.private_note),"
    " read_receipt_sent = MAX(messages.read_receipt_sent, excluded.read_receipt_sent);";

const char* const recountSQL =
    "UPDATE folders SET unread_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ? AND is_read = 0),"
    " total_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ?) WHERE id = ?;";

} // namespace

void MailStore::upsertMessage(const MailMessage& message) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    upsertMessageInternal(message, true, writer);
    transaction.commit();
}

void MailStore::upsertMessageReplacing(const MailMessage& message, const std::string& replacedId) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    // The new row first: should it fail, the rollback keeps the replaced one as it was.
    upsertMessageInternal(message, true, writer);
    if (replacedId != message.id) {
        std::optional<std::string> folder = folderIdForMessage(replacedId);
        deleteMessageRows(replacedId, writer);
        if (folder)
            recalculateFolderCounts(*folder);
    }
    transaction.commit();
}

void MailStore::upsertMessageInternal(const MailMessage& msg, bool recalculateCounts, MessageWriter& writer) {
    // Stored label text: a copy's label is carried over as stored.
    std::optional<std::string> label;
    if (msg.colorLabel)
        label = std::string(rawValue(*msg.colorLabel));
    std::optional<double> snooze;
    if (msg.snoozeUntil)
        snooze = msg.snoozeUntil->secondsSince1970;
    std::optional<std::string> note = msg.privateNote;
    bool receiptSent = msg.readReceiptSent;

    const std::string accountId = msg.accountId.string();
    std::vector<std::string> absorbed;
    if (msg.uid != 0 && msg.messageIdHeader && !msg.messageIdHeader->empty()) {
        auto& copies =
            writer.get(writer.localCopies,
                       "SELECT id, color_label, snooze_until, private_note, read_receipt_sent FROM messages"
                       " WHERE account_id = ? AND folder_id = ? AND message_id_header = ? AND uid = 0"
                       " AND id != ?;");
        copies.bind(1, accountId).bind(2, msg.folderId).bind(3, *msg.messageIdHeader).bind(4, msg.id);
        while (copies.nextRow()) {
            absorbed.push_back(copies.text(0));
            if (!label)
                label = copies.optionalText(1);
            if (!snooze)
                snooze = copies.optionalReal(2);
            if (!note)
                note = copies.optionalText(3);
            if (copies.boolean(4))
                receiptSent = true;
        }
    }

    auto& insert = writer.get(writer.insertMessage, upsertMessageSQL);
    insert.bind(1, msg.id)
        .bind(2, accountId)
        .bind(3, msg.folderId)
        .bind(4, rawValue(msg.folderRole))
        .bindInt64(5, msg.uid)
        .bind(6, msg.messageIdHeader)
        .bind(7, msg.inReplyTo)
        .bind(8, msg.references)
        .bind(9, msg.subject)
        .bind(10, msg.from.name)
        .bind(11, msg.from.address)
        .bind(12, encodeAddressList(msg.to))
        .bind(13, encodeAddressList(msg.cc))
        .bindDouble(14, msg.date.secondsSince1970)
        .bind(15, msg.snippet)
        .bind(16, msg.textBody)
        .bind(17, msg.htmlBody)
        .bindBool(18, msg.isRead)
        .bindBool(19, msg.isStarred)
        .bindBool(20, msg.hasAttachments)
        .bindBool(21, msg.isBodyLoaded)
        .bindInt(22, static_cast<std::int32_t>(msg.size))
        .bind(23, msg.readReceiptTo);
    insert.bind(24, label).bindDouble(25, snooze).bind(26, note).bindBool(27, receiptSent);
    insert.run();

    for (const auto& id : absorbed)
        deleteMessageRows(id, writer);

    if (msg.isBodyLoaded)
        replaceAttachments(msg.id, msg.attachments, writer);

    upsertFTS(msg, writer);

    if (recalculateCounts) {
        auto& recount = writer.get(writer.recount, recountSQL);
        recount.bind(1, msg.folderId).bind(2, msg.folderId).bind(3, msg.folderId).run();
    }
}

void MailStore::deleteMessageRows(const std::string& id, MessageWriter& writer) {
    auto& fts = writer.get(writer.deleteFts, "DELETE FROM messages_fts WHERE " + ftsRowsWhere("= ?") + ";");
    fts.bind(1, id).run();
    auto& row = writer.get(writer.deleteMessage, "DELETE FROM messages WHERE id = ?;");
    row.bind(1, id).run();
}

void MailStore::replaceAttachments(const std::string& messageId,
                                   const std::vector<MailAttachment>& attachments, MessageWriter& writer) {
    auto& clear = writer.get(writer.deleteAttachments, "DELETE FROM attachments WHERE message_id = ?;");
    clear.bind(1, messageId).run();
    for (const auto& attachment : attachments) {
        auto& insert =
            writer.get(writer.insertAttachment,
                       "INSERT INTO attachments (id, message_id, filename, mime_type, size, content_id,"
                       " is_inline, data) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
        insert.bind(1, attachment.id)
            .bind(2, messageId)
            .bind(3, attachment.filename)
            .bind(4, attachment.mimeType)
            .bindInt(5, static_cast<std::int32_t>(attachment.size))
            .bind(6, attachment.contentId)
            .bindBool(7, attachment.isInline)
            .bindBlob(8, attachment.data);
        insert.run();
    }
}

void MailStore::upsertFTS(const MailMessage& msg, MessageWriter& writer) {
    std::string body;
    if (msg.textBody && !msg.textBody->empty()) {
        body = *msg.textBody;
    } else {
        auto& stored = writer.get(
            writer.storedBody, "SELECT COALESCE(NULLIF(text_body, ''), snippet) FROM messages WHERE id = ?;");
        stored.bind(1, msg.id);
        body = stored.nextRow() ? stored.text(0) : msg.snippet;
        // A statement left on a row keeps a read transaction open, and a write on a connection
        // holding one fails at once ("database is locked") instead of waiting for the other process.
        stored.reset();
    }
    writeFTSRow(msg.id, msg.subject, msg.from, msg.to, msg.cc, body, writer);
}

void MailStore::writeFTSRow(const std::string& id, const std::string& subject, const EmailAddress& from,
                            const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                            const std::string& body, MessageWriter& writer) {
    auto& remove =
        writer.get(writer.deleteFts, "DELETE FROM messages_fts WHERE " + ftsRowsWhere("= ?") + ";");
    remove.bind(1, id).run();
    auto& insert = writer.get(
        writer.insertFts,
        "INSERT INTO messages_fts (message_id, subject, sender, recipients, body) VALUES (?, ?, ?, ?, ?);");
    insert.bind(1, id)
        .bind(2, subject)
        .bind(3, storerows::ftsSender(from))
        .bind(4, storerows::ftsRecipients(to, cc))
        .bind(5, body)
        .run();
}

void MailStore::upsertMessages(const std::vector<MailMessage>& messages) {
    std::lock_guard lock(m_mutex);
    if (messages.empty())
        return;
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    std::set<std::string> touched;
    for (const auto& message : messages) {
        touched.insert(message.folderId);
        upsertMessageInternal(message, false, writer);
    }
    for (const auto& folderId : touched) {
        auto& recount = writer.get(writer.recount, recountSQL);
        recount.bind(1, folderId).bind(2, folderId).bind(3, folderId).run();
    }
    transaction.commit();
}

std::optional<MailMessage>
MailStore::updateMessageBody(const std::string& id, const std::string& subject, const EmailAddress& from,
                             const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                             const std::string& snippet, const std::optional<std::string>& textBody,
                             const std::optional<std::string>& htmlBody, bool hasAttachments,
                             const std::vector<MailAttachment>& attachments,
                             const std::optional<std::string>& readReceiptTo) {
    std::lock_guard lock(m_mutex);
    {
        sqlite::Transaction transaction(m_db);
        MessageWriter writer(m_db);
        auto update = m_db.prepare(
            "UPDATE messages SET subject = ?, from_name = ?, from_address = ?, to_json = ?, cc_json = ?,"
            " snippet = CASE WHEN ? != '' THEN ? ELSE snippet END, text_body = ?, html_body = ?,"
            " has_attachments = ?, is_body_loaded = 1, read_receipt_to = COALESCE(?, read_receipt_to)"
            " WHERE id = ?;");
        update.bind(1, subject)
            .bind(2, from.name)
            .bind(3, from.address)
            .bind(4, encodeAddressList(to))
            .bind(5, encodeAddressList(cc))
            .bind(6, snippet)
            .bind(7, snippet)
            .bind(8, textBody)
            .bind(9, htmlBody)
            .bindBool(10, hasAttachments)
            .bind(11, readReceiptTo)
            .bind(12, id);
        update.run();
        bool found = m_db.changes() > 0;
        replaceAttachments(id, attachments, writer);
        // No full-text row for a message that is not stored.
        if (found)
            writeFTSRow(id, subject, from, to, cc, textBody && !textBody->empty() ? *textBody : snippet,
                        writer);
        transaction.commit();
    }
    return fetchMessageDetail(id);
}

int MailStore::reconcileRemoteFolderFlags(const std::string& folderId,
                                          const std::unordered_map<std::uint32_t, RemoteFlags>& remoteFlags,
                                          std::uint32_t minUID, std::uint32_t maxUID, int remoteExists) {
    std::lock_guard lock(m_mutex);
    if (remoteFlags.empty() && remoteExists > 0)
        return 0;

    struct LocalRow {
        std::string id;
        std::uint32_t uid = 0;
        bool isRead = false;
        bool isStarred = false;
        std::string accountId;
        std::optional<std::string> messageIdHeader;
    };
    std::vector<LocalRow> rows;
    {
        auto select =
            m_db.prepare("SELECT id, uid, is_read, is_starred, account_id, message_id_header FROM messages"
                         " WHERE folder_id = ? AND uid >= ? AND uid <= ?;");
        select.bind(1, folderId).bindInt64(2, minUID).bindInt64(3, maxUID);
        while (select.nextRow())
            rows.push_back({select.text(0), storerows::readUID(select.int64(1)), select.boolean(2),
                            select.boolean(3), select.text(4), select.optionalText(5)});
    }
    if (rows.empty())
        return 0;

    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    int changed = 0;
    std::set<std::string> touched;
    auto updateRow = m_db.prepare("UPDATE messages SET is_read = ?, is_starred = ? WHERE id = ?;");
    auto updateCopies = m_db.prepare(
        "UPDATE messages SET is_read = ?, is_starred = ? WHERE account_id = ? AND message_id_header = ?;");
    for (const auto& row : rows) {
        auto remote = remoteFlags.find(row.uid);
        if (remote == remoteFlags.end()) {
            deleteMessageRows(row.id, writer);
            touched.insert(folderId);
            ++changed;
            continue;
        }
        if (remote->second.isRead == row.isRead && remote->second.isStarred == row.isStarred)
            continue;
        updateRow.reset();
        updateRow.bindBool(1, remote->second.isRead)
            .bindBool(2, remote->second.isStarred)
            .bind(3, row.id)
            .run();
        touched.insert(folderId);
        if (row.messageIdHeader && !row.messageIdHeader->empty()) {
            for (auto& folder : folderIdsMatching(row.accountId, *row.messageIdHeader))
                touched.insert(std::move(folder));
            updateCopies.reset();
            updateCopies.bindBool(1, remote->second.isRead)
                .bindBool(2, remote->second.isStarred)
                .bind(3, row.accountId)
                .bind(4, *row.messageIdHeader)
                .run();
        }
        ++changed;
    }
    for (const auto& folder : touched) {
        auto& recount = writer.get(writer.recount, recountSQL);
        recount.bind(1, folder).bind(2, folder).bind(3, folder).run();
    }
    transaction.commit();
    return changed;
}

std::optional<std::string> MailStore::folderIdForMessage(const std::string& id) {
    auto row = m_db.prepare("SELECT folder_id FROM messages WHERE id = ?;");
    row.bind(1, id);
    if (!row.nextRow())
        return std::nullopt;
    return row.text(0);
}

} // namespace tessary
