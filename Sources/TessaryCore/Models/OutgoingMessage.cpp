// Outgoing message records and their exact JSON form (the scheduled-send payload).
#include "Models/OutgoingMessage.h"

namespace tessary {

// These texts are the stored form that fromRawValue compares exactly, so changing one makes
// payloads already stored with it fail to decode. The switch has no default, which lets a compiler
// warn about an enumerator without a text.
std::string_view rawValue(MailPriority value) {
    switch (value) {
    case MailPriority::normal:
        return "normal";
    case MailPriority::high:
        return "high";
    case MailPriority::low:
        return "low";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast. The
    // empty text matches no case in fromRawValue, so it would not decode again.
    return {};
}

// Text for people to read. The JSON form uses rawValue instead, so the wording here can change
// without affecting stored jobs.
std::string_view displayName(MailPriority value) {
    switch (value) {
    case MailPriority::normal:
        return "普通";
    case MailPriority::high:
        return "重要（高优先级）";
    case MailPriority::low:
        return "低优先级";
    }
    return {};
}

Json OutgoingAttachment::toJson() const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["filename"] = filename;
    json["mimeType"] = mimeType;
    json["data"] = json::encode(data);
    // An absent id leaves the key out instead of writing null; an empty but present one is still
    // written as an empty string.
    if (contentId)
        json["contentId"] = *contentId;
    json["isInline"] = isInline;
    return json;
}

OutgoingAttachment OutgoingAttachment::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    OutgoingAttachment attachment;
    attachment.id = json::require<Uuid>(object, "id");
    attachment.filename = json::require<std::string>(object, "filename");
    attachment.mimeType = json::require<std::string>(object, "mimeType");
    attachment.data = json::require<Bytes>(object, "data");
    // The one key read as optional, because toJson omits it when there is no value.
    attachment.contentId = json::optionalValue<std::string>(object, "contentId");
    attachment.isInline = json::require<bool>(object, "isInline");
    return attachment;
}

// Prints the full JSON form, the encoded data included, so a large attachment gives a long line.
std::ostream& operator<<(std::ostream& out, const OutgoingAttachment& attachment) {
    return out << "OutgoingAttachment" << json::writeCompact(attachment.toJson());
}

// Keys of absent optionals are left out, while empty lists are written as empty arrays and flags
// are written even when false. An htmlBody that is present but empty therefore stays distinct from
// one that is absent after a round trip.
Json OutgoingMessage::toJson() const {
    Json json = Json::object();
    json["fromAccountId"] = json::encode(fromAccountId);
    json["to"] = json::encodeRecords(to);
    json["cc"] = json::encodeRecords(cc);
    json["bcc"] = json::encodeRecords(bcc);
    json["subject"] = subject;
    json["textBody"] = textBody;
    if (htmlBody)
        json["htmlBody"] = *htmlBody;
    if (inReplyTo)
        json["inReplyTo"] = *inReplyTo;
    if (references)
        json["references"] = *references;
    // Attachments are embedded with their data, so the payload carries the content itself and not
    // a reference to it.
    json["attachments"] = json::encodeRecords(attachments);
    json["priority"] = json::encode(priority);
    json["requestReadReceipt"] = requestReadReceipt;
    json["sendIndividually"] = sendIndividually;
    if (replyTo)
        json["replyTo"] = replyTo->toJson();
    if (fromAliasAddress)
        json["fromAliasAddress"] = *fromAliasAddress;
    return json;
}

// Mirrors toJson key by key: what it writes unconditionally is required here, and what it may omit
// is read as optional. A new key read as required would reject payloads stored before that key
// existed.
OutgoingMessage OutgoingMessage::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    OutgoingMessage message;
    message.fromAccountId = json::require<Uuid>(object, "fromAccountId");
    // An empty list still needs its key, a value that is not an array throws JsonDecodeError, and
    // the order of the addresses is kept.
    message.to = json::requireRecords<EmailAddress>(object, "to");
    message.cc = json::requireRecords<EmailAddress>(object, "cc");
    message.bcc = json::requireRecords<EmailAddress>(object, "bcc");
    message.subject = json::require<std::string>(object, "subject");
    message.textBody = json::require<std::string>(object, "textBody");
    message.htmlBody = json::optionalValue<std::string>(object, "htmlBody");
    message.inReplyTo = json::optionalValue<std::string>(object, "inReplyTo");
    message.references = json::optionalValue<std::string>(object, "references");
    message.attachments = json::requireRecords<OutgoingAttachment>(object, "attachments");
    // Matching is exact: "high" gives MailPriority::high, while "High" throws JsonDecodeError. The
    // member's default of normal does not stand in for an unknown text.
    message.priority = json::requireEnum<MailPriority>(object, "priority");
    message.requestReadReceipt = json::require<bool>(object, "requestReadReceipt");
    message.sendIndividually = json::require<bool>(object, "sendIndividually");
    // A null pointer means there is no value to decode, and replyTo then stays absent.
    if (const Json* replyTo = json::optional(object, "replyTo"))
        message.replyTo = EmailAddress::fromJson(*replyTo);
    message.fromAliasAddress = json::optionalValue<std::string>(object, "fromAliasAddress");
    return message;
}

std::ostream& operator<<(std::ostream& out, const OutgoingMessage& message) {
    return out << "OutgoingMessage" << json::writeCompact(message.toJson());
}

// dateForm governs the job's own two dates. The draft takes no form because an OutgoingMessage
// holds no dates.
Json ScheduledSendJob::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["accountId"] = json::encode(accountId);
    json["scheduledAt"] = json::encode(scheduledAt, dateForm);
    json["subject"] = subject;
    json["recipientSummary"] = recipientSummary;
    json["draft"] = draft.toJson();
    if (existingDraftId)
        json["existingDraftId"] = *existingDraftId;
    json["createdAt"] = json::encode(createdAt, dateForm);
    return json;
}

// Pass the form the JSON was written with, since no key in the record says which one was used.
ScheduledSendJob ScheduledSendJob::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    ScheduledSendJob job;
    job.id = json::require<Uuid>(object, "id");
    job.accountId = json::require<Uuid>(object, "accountId");
    job.scheduledAt = json::requireDate(object, "scheduledAt", dateForm);
    job.subject = json::require<std::string>(object, "subject");
    job.recipientSummary = json::require<std::string>(object, "recipientSummary");
    // The nested draft is decoded by its own fromJson, so an error inside it fails the whole job
    // and no partly filled job is returned.
    job.draft = OutgoingMessage::fromJson(json::required(object, "draft"));
    job.existingDraftId = json::optionalValue<std::string>(object, "existingDraftId");
    job.createdAt = json::requireDate(object, "createdAt", dateForm);
    return job;
}

// Dates are printed in ISO 8601 form, whereas toJson defaults to reference-date seconds, so this
// text differs from the default JSON form.
std::ostream& operator<<(std::ostream& out, const ScheduledSendJob& job) {
    return out << "ScheduledSendJob" << json::writeCompact(job.toJson(JsonDateForm::iso8601));
}

} // namespace tessary
