// Address, attachment and message records: normalisation, header forms and JSON.
#include "Models/MailMessage.h"

#include "Platform/Format.h"
#include "Platform/Text.h"

namespace tessary {

// Normalises addresses and messages, gives addresses their header and display forms, and converts
// addresses, attachments and messages to and from JSON. A message's JSON nests the others: sender
// and recipients go through EmailAddress, attachments through MailAttachment. Optional members are
// written just when they hold a value and are read back through the optional readers, so absent
// and empty stay distinct. As with folders, a message id is derived but stored: normalized()
// builds it from folderId and uid, and fromJson keeps the one it reads.
EmailAddress EmailAddress::normalized() && {
    if (name) {
        std::string trimmed = text::trimmed(*name);
        if (trimmed.empty())
            name.reset();
        else
            name = std::move(trimmed);
    }
    address = text::trimmed(address);
    return std::move(*this);
}

std::string EmailAddress::formattedRFC5322() const {
    // A present but empty name counts as absent, so this also works on an address that was not
    // normalised. The result is then the bare address without angle brackets; with a name it has
    // the form name, space, <address>.
    if (!name || name->empty())
        return address;
    return text::backslashQuoted(*name) + " <" + address + ">";
}

std::string EmailAddress::displayLabel() const {
    return name && !name->empty() ? *name : address;
}

// Despite the plural, gives one character: "ann lee" gives "A". The name is used when it is not
// empty, otherwise the address.
std::string EmailAddress::initials() const {
    const std::string& source = name && !name->empty() ? *name : address;
    std::string trimmed = text::trimmed(source);
    // Covers a source that is empty or blank, so the caller gets something to show.
    if (trimmed.empty())
        return "?";
    // Cuts by grapheme cluster, so a letter with a combining mark stays whole.
    return text::uppercased(text::graphemePrefix(trimmed, 1));
}

Json EmailAddress::toJson() const {
    Json json = Json::object();
    // The key is left out instead of written as null; fromJson reads it as optional.
    if (name)
        json["name"] = *name;
    json["address"] = address;
    return json;
}

EmailAddress EmailAddress::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    EmailAddress result;
    result.name = json::optionalValue<std::string>(object, "name");
    result.address = json::require<std::string>(object, "address");
    return result;
}

std::ostream& operator<<(std::ostream& out, const EmailAddress& address) {
    return out << "EmailAddress" << json::writeCompact(address.toJson());
}

std::string_view rawValue(MailLabelColor value) {
    switch (value) {
    case MailLabelColor::red:
        return "red";
    case MailLabelColor::orange:
        return "orange";
    case MailLabelColor::green:
        return "green";
    case MailLabelColor::blue:
        return "blue";
    case MailLabelColor::purple:
        return "purple";
    }
    // Reached just for a value outside the enumerators. A new colour needs a case here and in
    // displayName.
    return {};
}

// The label shown is a purpose, not the colour's name: red reads "重要" (important) and blue "工作"
// (work).
std::string_view displayName(MailLabelColor value) {
    switch (value) {
    case MailLabelColor::red:
        return "重要";
    case MailLabelColor::orange:
        return "待办";
    case MailLabelColor::green:
        return "财务";
    case MailLabelColor::blue:
        return "工作";
    case MailLabelColor::purple:
        return "个人";
    }
    return {};
}

std::string MailAttachment::formattedSize() const {
    return format::fileSize(size);
}

Json MailAttachment::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["messageId"] = messageId;
    json["filename"] = filename;
    json["mimeType"] = mimeType;
    json["size"] = size;
    // No key means no content id, which differs from an empty one.
    if (contentId)
        json["contentId"] = *contentId;
    json["isInline"] = isInline;
    // Content goes into the JSON when it is held, so an attachment can also be described without
    // its bytes.
    if (data)
        json["data"] = json::encode(*data);
    return json;
}

MailAttachment MailAttachment::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    MailAttachment attachment;
    attachment.id = json::require<std::string>(object, "id");
    attachment.messageId = json::require<std::string>(object, "messageId");
    attachment.filename = json::require<std::string>(object, "filename");
    attachment.mimeType = json::require<std::string>(object, "mimeType");
    // A stored number of its own; it is not checked against the length of data, which may be
    // absent.
    attachment.size = json::require<std::int64_t>(object, "size");
    attachment.contentId = json::optionalValue<std::string>(object, "contentId");
    attachment.isInline = json::require<bool>(object, "isInline");
    attachment.data = json::optionalValue<Bytes>(object, "data");
    return attachment;
}

std::ostream& operator<<(std::ostream& out, const MailAttachment& attachment) {
    return out << "MailAttachment" << json::writeCompact(attachment.toJson());
}

// Joins without escaping: folder "A::INBOX" and uid 42 give "A::INBOX::42". When the folder id
// comes from MailFolder::identifier, the account and mailbox name are thereby part of the message
// id.
std::string MailMessage::identifier(std::string_view folderId, std::uint32_t uid) {
    std::string id(folderId);
    id += "::";
    id += std::to_string(uid);
    return id;
}

// folderId and uid must be final before this call, since the id is built from them and replaces
// the old one. The other fields are left as they are.
MailMessage MailMessage::normalized() && {
    id = identifier(folderId, uid);
    return std::move(*this);
}

// dateForm applies to both date and snoozeUntil, so one value must serve for the whole record, and
// fromJson needs the same one.
Json MailMessage::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = id;
    json["accountId"] = json::encode(accountId);
    json["folderId"] = folderId;
    json["folderRole"] = json::encode(folderRole);
    json["uid"] = uid;
    // From here on, each optional member is tested before it is dereferenced; reading an empty
    // optional through * is undefined behaviour.
    if (messageIdHeader)
        json["messageIdHeader"] = *messageIdHeader;
    if (inReplyTo)
        json["inReplyTo"] = *inReplyTo;
    if (references)
        json["references"] = *references;
    json["subject"] = subject;
    json["from"] = from.toJson();
    json["to"] = json::encodeRecords(to);
    json["cc"] = json::encodeRecords(cc);
    json["date"] = json::encode(date, dateForm);
    json["snippet"] = snippet;
    if (textBody)
        json["textBody"] = *textBody;
    if (htmlBody)
        json["htmlBody"] = *htmlBody;
    json["isRead"] = isRead;
    json["isStarred"] = isStarred;
    json["hasAttachments"] = hasAttachments;
    json["isBodyLoaded"] = isBodyLoaded;
    json["size"] = size;
    // Includes the bytes of attachments that hold them, so the size of this JSON can grow with
    // their content.
    json["attachments"] = json::encodeRecords(attachments);
    if (colorLabel)
        json["colorLabel"] = json::encode(*colorLabel);
    // Absent when the message has no snooze time; no special date stands for that.
    if (snoozeUntil)
        json["snoozeUntil"] = json::encode(*snoozeUntil, dateForm);
    if (privateNote)
        json["privateNote"] = *privateNote;
    if (readReceiptTo)
        json["readReceiptTo"] = *readReceiptTo;
    json["readReceiptSent"] = readReceiptSent;
    return json;
}

MailMessage MailMessage::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailMessage message;
    // Kept as stored, even if it does not match the folderId and uid read below; call normalized()
    // to rebuild it.
    message.id = json::require<std::string>(object, "id");
    message.accountId = json::require<Uuid>(object, "accountId");
    message.folderId = json::require<std::string>(object, "folderId");
    message.folderRole = json::requireEnum<FolderRole>(object, "folderRole");
    // Goes through the range check in MailFolder.cpp, so a negative or too large uid throws
    // instead of wrapping to another message's number.
    message.uid = json::decodeUInt32(json::required(object, "uid"));
    message.messageIdHeader = json::optionalValue<std::string>(object, "messageIdHeader");
    message.inReplyTo = json::optionalValue<std::string>(object, "inReplyTo");
    message.references = json::optionalValue<std::string>(object, "references");
    message.subject = json::require<std::string>(object, "subject");
    message.from = EmailAddress::fromJson(json::required(object, "from"));
    message.to = json::requireRecords<EmailAddress>(object, "to");
    message.cc = json::requireRecords<EmailAddress>(object, "cc");
    message.date = json::requireDate(object, "date", dateForm);
    message.snippet = json::require<std::string>(object, "snippet");
    message.textBody = json::optionalValue<std::string>(object, "textBody");
    message.htmlBody = json::optionalValue<std::string>(object, "htmlBody");
    message.isRead = json::require<bool>(object, "isRead");
    message.isStarred = json::require<bool>(object, "isStarred");
    message.hasAttachments = json::require<bool>(object, "hasAttachments");
    message.isBodyLoaded = json::require<bool>(object, "isBodyLoaded");
    message.size = json::require<std::int64_t>(object, "size");
    message.attachments = json::requireRecords<MailAttachment>(object, "attachments");
    // A message without a label has no key, so this is read as optional, unlike folderRole, which
    // toJson writes for every message.
    message.colorLabel = json::optionalEnum<MailLabelColor>(object, "colorLabel");
    // Must use the same form as date above, as toJson wrote both with one dateForm.
    message.snoozeUntil = json::optionalDate(object, "snoozeUntil", dateForm);
    message.privateNote = json::optionalValue<std::string>(object, "privateNote");
    message.readReceiptTo = json::optionalValue<std::string>(object, "readReceiptTo");
    message.readReceiptSent = json::require<bool>(object, "readReceiptSent");
    return message;
}

std::ostream& operator<<(std::ostream& out, const MailMessage& message) {
    // Names ISO 8601 explicitly. The text holds the whole message, with bodies, private note and
    // attachment data, so mind where it is printed.
    return out << "MailMessage" << json::writeCompact(message.toJson(JsonDateForm::iso8601));
}

} // namespace tessary

// Takes the name as an optional together with the address, without trimming or lowercasing, so
// addresses that differ in case are different inputs.
std::size_t std::hash<tessary::EmailAddress>::operator()(const tessary::EmailAddress& a) const noexcept {
    std::size_t seed = 0;
    tessary::hashCombine(seed, a.name);
    tessary::hashCombine(seed, a.address);
    return seed;
}

// Takes in the attachment's data as well as its description, so the same attachment with and
// without its bytes gives different input to the hash.
std::size_t std::hash<tessary::MailAttachment>::operator()(const tessary::MailAttachment& a) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, a.id);
    hashCombine(seed, a.messageId);
    hashCombine(seed, a.filename);
    hashCombine(seed, a.mimeType);
    hashCombine(seed, a.size);
    hashCombine(seed, a.contentId);
    hashCombine(seed, a.isInline);
    hashCombine(seed, a.data);
    return seed;
}

// Mutable state such as isRead, isStarred and the snooze time takes part. Changing a message while
// it is a key in an unordered container would therefore break its lookup; take it out first. If
// equality ignores a field, it must be left out here too, or equal messages could hash
// differently.
std::size_t std::hash<tessary::MailMessage>::operator()(const tessary::MailMessage& m) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, m.id);
    hashCombine(seed, m.accountId);
    hashCombine(seed, m.folderId);
    hashCombine(seed, m.folderRole);
    hashCombine(seed, m.uid);
    hashCombine(seed, m.messageIdHeader);
    hashCombine(seed, m.inReplyTo);
    hashCombine(seed, m.references);
    hashCombine(seed, m.subject);
    hashCombine(seed, m.from);
    hashCombine(seed, m.to);
    hashCombine(seed, m.cc);
    hashCombine(seed, m.date);
    hashCombine(seed, m.snippet);
    hashCombine(seed, m.textBody);
    hashCombine(seed, m.htmlBody);
    hashCombine(seed, m.isRead);
    hashCombine(seed, m.isStarred);
    hashCombine(seed, m.hasAttachments);
    hashCombine(seed, m.isBodyLoaded);
    hashCombine(seed, m.size);
    hashCombine(seed, m.attachments);
    hashCombine(seed, m.colorLabel);
    hashCombine(seed, m.snoozeUntil);
    hashCombine(seed, m.privateNote);
    hashCombine(seed, m.readReceiptTo);
    hashCombine(seed, m.readReceiptSent);
    return seed;
}
