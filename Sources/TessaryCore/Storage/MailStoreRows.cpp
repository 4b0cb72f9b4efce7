// Row conventions of the mail database: column lists, the duplicate-copy filter, JSON columns and
// the message row decoder.
#include "Storage/MailStoreRows.h"

#include "Platform/Json.h"

namespace tessary::storerows {

namespace {

constexpr const char* messageColumnNames[] = {"id",
                                              "account_id",
                                              "folder_id",
                                              "folder_role",
                                              "uid",
                                              "message_id_header",
                                              "in_reply_to",
                                              "references_header",
                                              "subject",
                                              "from_name",
                                              "from_address",
                                              "to_json",
                                              "cc_json",
                                              "date",
                                              "snippet",
                                              "text_body",
                                              "html_body",
                                              "is_read",
                                              "is_starred",
                                              "has_attachments",
                                              "is_body_loaded",
                                              "size",
                                              "color_label",
                                              "snooze_until",
                                              "private_note",
                                              "read_receipt_to",
                                              "read_receipt_sent"};

} // namespace

std::string messageColumns(bool alias, bool includeBodies) {
    std::string out;
    int position = 0;
    for (const char* name : messageColumnNames) {
        if (position > 0)
            out += ", ";
        if (!includeBodies && (position == 15 || position == 16)) {
            out += "NULL";
        } else {
            if (alias)
                out += "m.";
            out += name;
        }
        ++position;
    }
    return out;
}

const char* const duplicateCopyFilter =
    "NOT (COALESCE(m.message_id_header, '') != '' AND ("
    "(m.folder_role = 'archive' AND EXISTS (SELECT 1 FROM messages m2 WHERE m2.account_id = m.account_id"
    " AND m2.message_id_header = m.message_id_header"
    " AND m2.folder_role NOT IN ('archive', 'trash', 'junk', 'sent', 'drafts', 'flagged')))"
    " OR (m.folder_role = 'flagged' AND EXISTS (SELECT 1 FROM messages m2 WHERE m2.account_id = m.account_id"
    " AND m2.message_id_header = m.message_id_header AND m2.folder_role NOT IN ('flagged', 'trash', 'junk')))"
    " OR (m.folder_role = 'custom' AND EXISTS (SELECT 1 FROM messages m2 WHERE m2.account_id = m.account_id"
    " AND m2.message_id_header = m.message_id_header"
    " AND (m2.folder_role = 'inbox' OR (m2.folder_role = 'custom' AND m2.id < m.id))))))";

std::string encodeAddressList(const std::vector<EmailAddress>& list) {
    try {
        Json array = Json::array();
        for (const auto& address : list)
            array.push_back(address.toJson());
        return json::writeCompact(array);
    } catch (...) {
        return "[]";
    }
}

std::optional<std::vector<EmailAddress>> decodeAddressListStrict(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<EmailAddress> list;
    try {
        for (const auto& element : *parsed)
            list.push_back(EmailAddress::fromJson(element));
    } catch (...) {
        return std::nullopt;
    }
    return list;
}

std::vector<EmailAddress> decodeAddressList(const std::optional<std::string>& text) {
    if (!text)
        return {};
    return decodeAddressListStrict(*text).value_or(std::vector<EmailAddress>{});
}

std::uint32_t readUID(std::int64_t value) {
    if (value < 0)
        return 0;
    return static_cast<std::uint32_t>(value);
}

int countResult(sqlite::Statement& row) {
    if (!row.nextRow())
        return 0;
    return static_cast<int>(row.int64(0));
}

std::optional<MailMessage> decodeMessageRow(const sqlite::Statement& row) {
    auto accountId = Uuid::parse(row.text(1));
    if (!accountId)
        return std::nullopt;
    MailMessage message;
    message.id = row.text(0);
    message.accountId = *accountId;
    message.folderId = row.text(2);
    message.folderRole = fromRawValue<FolderRole>(row.text(3)).value_or(FolderRole::custom);
    message.uid = readUID(row.int64(4));
    message.messageIdHeader = row.optionalText(5);
    message.inReplyTo = row.optionalText(6);
    message.references = row.optionalText(7);
    message.subject = row.text(8);
    message.from = EmailAddress{.name = row.optionalText(9), .address = row.text(10)}.normalized();
    message.to = decodeAddressList(row.optionalText(11));
    message.cc = decodeAddressList(row.optionalText(12));
    message.date = Date::fromSecondsSince1970(row.real(13));
    message.snippet = row.text(14);
    message.textBody = row.optionalText(15);
    message.htmlBody = row.optionalText(16);
    message.isRead = row.boolean(17);
    message.isStarred = row.boolean(18);
    message.hasAttachments = row.boolean(19);
    message.isBodyLoaded = row.boolean(20);
    message.size = row.int32(21);
    if (auto label = row.optionalText(22))
        message.colorLabel = fromRawValue<MailLabelColor>(*label);
    if (auto snooze = row.optionalReal(23))
        message.snoozeUntil = Date::fromSecondsSince1970(*snooze);
    message.privateNote = row.optionalText(24);
    message.readReceiptTo = row.optionalText(25);
    message.readReceiptSent = row.boolean(26);
    return message;
}

const char* const attachmentColumns = "id, message_id, filename, mime_type, size, content_id, is_inline, data";

MailAttachment decodeAttachmentRow(const sqlite::Statement& row) {
    MailAttachment attachment;
    attachment.id = row.text(0);
    attachment.messageId = row.text(1);
    attachment.filename = row.text(2);
    attachment.mimeType = row.text(3);
    attachment.size = row.int32(4);
    attachment.contentId = row.optionalText(5);
    attachment.isInline = row.boolean(6);
    auto data = row.blob(7);
    if (data && !data->empty())
        attachment.data = std::move(data);
    return attachment;
}

std::string ftsSender(const EmailAddress& from) {
    return from.name.value_or("") + " " + from.address;
}

std::string ftsRecipients(const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc) {
    std::string out;
    bool first = true;
    for (const auto* list : {&to, &cc}) {
        for (const auto& address : *list) {
            if (!first)
                out += " ";
            first = false;
            out += address.name.value_or("") + " " + address.address;
        }
    }
    return out;
}

} // namespace tessary::storerows
