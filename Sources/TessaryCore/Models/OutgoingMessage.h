// Mail on its way out: priority, the message to send, its attachments and scheduled sends.
// The OutgoingMessage JSON is the stored payload of a scheduled send, so its form is exact.
#pragma once

#include "Models/MailMessage.h"
#include "Models/ModelSupport.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A new enumerator must also be added to the array in allCases and to the switches of rawValue and
// displayName. If it is missing from the array, fromRawValue cannot find it and its stored text
// fails to decode.
enum class MailPriority { normal, high, low };
template <> inline std::span<const MailPriority> allCases<MailPriority>() {
    // Static because the returned span only points at the array, which must outlive the call.
    static constexpr MailPriority cases[] = {MailPriority::normal, MailPriority::high, MailPriority::low};
    return cases;
}
std::string_view rawValue(MailPriority priority);
std::string_view displayName(MailPriority priority);

struct OutgoingAttachment {
    Uuid id;
    std::string filename;
    std::string mimeType;
    Bytes data;
    // Absent and empty are different values, and the JSON form keeps them apart.
    std::optional<std::string> contentId;
    bool isInline = false;

    Json toJson() const;
    static OutgoingAttachment fromJson(const Json& json);

    // Compares every member, so two attachments with the same content but different ids are
    // unequal.
    bool operator==(const OutgoingAttachment&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OutgoingAttachment& attachment);

// Stored exactly as given: nothing is trimmed or checked here; the send path interprets it.
struct OutgoingMessage {
    Uuid fromAccountId;
    std::vector<EmailAddress> to;
    std::vector<EmailAddress> cc;
    std::vector<EmailAddress> bcc;
    std::string subject;
    std::string textBody;
    std::optional<std::string> htmlBody;
    std::optional<std::string> inReplyTo;
    std::optional<std::string> references;
    std::vector<OutgoingAttachment> attachments;
    // This default serves messages built in code; decoding still requires the key.
    MailPriority priority = MailPriority::normal;
    bool requestReadReceipt = false;
    bool sendIndividually = false;
    std::optional<EmailAddress> replyTo;
    std::optional<std::string> fromAliasAddress;

    Json toJson() const;
    static OutgoingMessage fromJson(const Json& json);

    bool operator==(const OutgoingMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OutgoingMessage& message);

// Holds its own subject and recipientSummary beside the complete draft. Nothing in this type keeps
// them in step with the draft, so code that changes the draft has to update them too.
struct ScheduledSendJob {
    Uuid id;
    Uuid accountId;
    Date scheduledAt;
    std::string subject;
    std::string recipientSummary;
    OutgoingMessage draft;
    // Held as text, unlike the Uuid members, and left out of the JSON when absent.
    std::optional<std::string> existingDraftId;
    Date createdAt;

    // Both directions share the same default date form, so a caller that overrides it in one must
    // override it in the other.
    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static ScheduledSendJob fromJson(const Json& json,
                                     JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const ScheduledSendJob&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScheduledSendJob& job);

} // namespace tessary
