// Row conventions of the mail database: column lists, the duplicate-copy filter, JSON columns and
// the message row decoder.
#include "Storage/MailStoreRows.h"

#include "Platform/Json.h"
#include "Platform/JsonEvents.h"

namespace tessary::storerows {

std::string messageColumns(bool alias, bool includeBodies, bool includePrivateNotes) {
    const std::string prefix = alias ? "m." : "";
    std::string out;
    for (std::string_view name : messageTableColumns.names) {
        if (!out.empty())
            out += ", ";
        if (!includeBodies && (name == "text_body" || name == "html_body"))
            out += "NULL";
        else if (!includePrivateNotes && name == "private_note")
            // typeof() reads the record's header only, never the note.
            out += "CASE typeof(" + prefix + "private_note) WHEN 'text' THEN '' END";
        else
            out += prefix + std::string(name);
    }
    return out;
}

// One statement for every recount, so the counters mean the same wherever they are set.
const char* const recountFolderSQL =
    "UPDATE folders SET unread_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ?1 AND is_read = 0),"
    " total_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ?1) WHERE id = ?1;";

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

const char* const messageCountKey =
    "CASE WHEN COALESCE(m.message_id_header, '') != '' THEN m.account_id || '::' || m.message_id_header"
    " ELSE m.id END";

namespace {

// The roles whose rows count as unread, or as starred, in no badge.
constexpr std::string_view uncountedUnreadRoles[] = {"trash", "junk", "sent", "drafts"};
constexpr std::string_view uncountedStarredRoles[] = {"trash", "junk"};

// "NOT IN (...)" of the roles, as a query reads it once.
template <std::size_t N>
std::string notAmongRoles(const std::string& row, const std::string_view (&roles)[N]) {
    std::string out = row + "folder_role NOT IN (";
    for (std::size_t i = 0; i < N; ++i)
        out += (i ? ", '" : "'") + std::string(roles[i]) + "'";
    return out + ")";
}

// The same as a chain of comparisons: a trigger builds the table of a NOT IN list again at every
// row it runs for.
template <std::size_t N>
std::string otherThanRoles(const std::string& row, const std::string_view (&roles)[N]) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i)
        out += (i ? " AND " : "") + row + "folder_role != '" + std::string(roles[i]) + "'";
    return out;
}

} // namespace

std::string unreadRowCondition(const std::string& row) {
    return row + "is_read = 0 AND " + otherThanRoles(row, uncountedUnreadRoles);
}

std::string starredRowCondition(const std::string& row) {
    return row + "is_starred = 1 AND " + otherThanRoles(row, uncountedStarredRoles);
}

std::string unreadCountCondition() {
    return "m.is_read = 0 AND " + notAmongRoles("m.", uncountedUnreadRoles) + " AND " + duplicateCopyFilter;
}

std::string starredCountCondition() {
    return "m.is_starred = 1 AND " + notAmongRoles("m.", uncountedStarredRoles) + " AND " +
           duplicateCopyFilter;
}

// Written as the compact writer writes each address's JSON (EmailAddress::toJson: the name when
// there is one, then the address), without building the JSON values first.
std::string encodeAddressList(const std::vector<EmailAddress>& list) {
    try {
        std::string out = "[";
        for (const auto& address : list) {
            if (out.size() > 1)
                out.push_back(',');
            out.push_back('{');
            if (address.name) {
                out.append("\"name\":");
                json::appendString(out, *address.name);
                out.push_back(',');
            }
            out.append("\"address\":");
            json::appendString(out, address.address);
            out.push_back('}');
        }
        out.push_back(']');
        return out;
    } catch (...) {
        return "[]";
    }
}

namespace {

// An address list read from the parser's events as EmailAddress::fromJson reads each element of
// the parsed array: objects with a text "address" and a "name" that is text, null or missing (of a
// key given twice the last counts, as in a parsed object), other keys ignored whatever they hold.
// Without the parsed value built first, reading a stored list (a sixth of writing the full-text
// rows a sync queued) costs about a third less.
class AddressListEvents final : public nlohmann::json_sax<Json> {
public:
    std::vector<EmailAddress> list;
    bool complete() const { return m_complete; }

    bool null() override { return scalar(Kind::null, {}); }
    bool boolean(bool) override { return scalar(Kind::other, {}); }
    bool number_integer(number_integer_t) override { return scalar(Kind::other, {}); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other, {}); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other, {}); }
    bool string(string_t& value) override { return scalar(Kind::text, &value); }
    bool binary(binary_t&) override { return scalar(Kind::other, {}); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& key) override {
        if (m_depth == elementDepth)
            m_key = key == "name" ? Key::name : key == "address" ? Key::address : Key::other;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static constexpr int elementDepth = 2; // inside an element's object
    enum class Kind { missing, null, text, other };
    enum class Key { name, address, other };
    struct Field {
        Kind kind = Kind::missing;
        std::string text;
    };

    Field* field() {
        if (m_depth != elementDepth)
            return nullptr;
        return m_key == Key::name ? &m_name : m_key == Key::address ? &m_address : nullptr;
    }
    bool scalar(Kind kind, string_t* text) {
        if (m_depth < elementDepth)
            return false; // the list, or one of its elements, is not what it should be
        if (Field* value = field())
            *value = {kind, text ? std::move(*text) : std::string()};
        return true;
    }
    bool open(bool object) {
        if (m_depth == 0 && object)
            return false; // not a list
        if (m_depth == 1) {
            if (!object)
                return false; // an element that is no object
            m_name = {};
            m_address = {};
        }
        if (Field* value = field())
            *value = {Kind::other, {}};
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        if (m_depth == 1) {
            if (m_address.kind != Kind::text || (m_name.kind != Kind::missing && m_name.kind != Kind::null &&
                                                 m_name.kind != Kind::text))
                return false;
            list.push_back(EmailAddress{.name = m_name.kind == Kind::text ? std::optional(std::move(m_name.text))
                                                                          : std::nullopt,
                                        .address = std::move(m_address.text)});
        } else if (m_depth == 0) {
            m_complete = true;
        }
        return true;
    }

    int m_depth = 0;
    Key m_key = Key::other;
    Field m_name, m_address;
    bool m_complete = false;
};

} // namespace

std::optional<std::vector<EmailAddress>> decodeAddressListStrict(const std::string& text) {
    AddressListEvents events;
    if (!json::parseEvents(text, events) || !events.complete())
        return std::nullopt;
    return std::move(events.list);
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
    constexpr const auto& c = messageTableColumns;
    auto accountId = Uuid::parse(row.text(c["account_id"]));
    if (!accountId)
        return std::nullopt;
    MailMessage message;
    message.id = row.text(c["id"]);
    message.accountId = *accountId;
    message.folderId = row.text(c["folder_id"]);
    message.folderRole = fromRawValue<FolderRole>(row.text(c["folder_role"])).value_or(FolderRole::custom);
    message.uid = readUID(row.int64(c["uid"]));
    message.messageIdHeader = row.optionalText(c["message_id_header"]);
    message.inReplyTo = row.optionalText(c["in_reply_to"]);
    message.references = row.optionalText(c["references_header"]);
    message.subject = row.text(c["subject"]);
    message.from =
        EmailAddress{.name = row.optionalText(c["from_name"]), .address = row.text(c["from_address"])}
            .normalized();
    message.to = decodeAddressList(row.optionalText(c["to_json"]));
    message.cc = decodeAddressList(row.optionalText(c["cc_json"]));
    message.date = Date::fromSecondsSince1970(row.real(c["date"]));
    message.snippet = row.text(c["snippet"]);
    message.textBody = row.optionalText(c["text_body"]);
    message.htmlBody = row.optionalText(c["html_body"]);
    message.isRead = row.boolean(c["is_read"]);
    message.isStarred = row.boolean(c["is_starred"]);
    message.hasAttachments = row.boolean(c["has_attachments"]);
    message.isBodyLoaded = row.boolean(c["is_body_loaded"]);
    message.size = row.int32(c["size"]);
    if (auto label = row.optionalText(c["color_label"]))
        message.colorLabel = fromRawValue<MailLabelColor>(*label);
    if (auto snooze = row.optionalReal(c["snooze_until"]))
        message.snoozeUntil = Date::fromSecondsSince1970(*snooze);
    message.privateNote = row.optionalText(c["private_note"]);
    message.readReceiptTo = row.optionalText(c["read_receipt_to"]);
    message.readReceiptSent = row.boolean(c["read_receipt_sent"]);
    return message;
}

MailAttachment decodeAttachmentRow(const sqlite::Statement& row) {
    constexpr const auto& c = attachmentColumns;
    MailAttachment attachment;
    attachment.id = row.text(c["id"]);
    attachment.messageId = row.text(c["message_id"]);
    attachment.filename = row.text(c["filename"]);
    attachment.mimeType = row.text(c["mime_type"]);
    attachment.size = row.int32(c["size"]);
    attachment.contentId = row.optionalText(c["content_id"]);
    attachment.isInline = row.boolean(c["is_inline"]);
    auto data = row.blob(c["data"]);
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
