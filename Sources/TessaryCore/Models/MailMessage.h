// Addresses, stored messages, their attachments and the colour labels a user puts on them.
#pragma once

#include "Models/MailFolder.h"
#include "Models/ModelSupport.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"
#include "Platform/JsonDate.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct EmailAddress {
    std::optional<std::string> name;
    std::string address;

    // Name and address trimmed at both ends (white space and newlines); a blank name becomes absent.
    EmailAddress normalized() const& { return EmailAddress(*this).normalized(); }
    EmailAddress normalized() &&;

    // The mailbox for an address header: the bare address, or "\"name\" <address>" with
    // backslashes and double quotes in the name escaped.
    std::string formattedRFC5322() const;
    // The name when present and not empty, else the address.
    std::string displayLabel() const;
    // One upper-cased grapheme for avatars, "?" when there is nothing to show.
    std::string initials() const;

    Json toJson() const;
    static EmailAddress fromJson(const Json& json);

    bool operator==(const EmailAddress&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EmailAddress& address);

enum class MailLabelColor { red, orange, green, blue, purple };
template <> inline std::span<const MailLabelColor> allCases<MailLabelColor>() {
    static constexpr MailLabelColor cases[] = {MailLabelColor::red, MailLabelColor::orange,
                                               MailLabelColor::green, MailLabelColor::blue,
                                               MailLabelColor::purple};
    return cases;
}
std::string_view rawValue(MailLabelColor label);
std::string_view displayName(MailLabelColor label);

struct MailAttachment {
    std::string id;
    std::string messageId;
    std::string filename;
    std::string mimeType;
    std::int64_t size = 0;
    std::optional<std::string> contentId;
    bool isInline = false;
    std::optional<Bytes> data;

    // The size as a file size in decimal units.
    std::string formattedSize() const;

    Json toJson() const;
    static MailAttachment fromJson(const Json& json);

    bool operator==(const MailAttachment&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailAttachment& attachment);

struct MailMessage {
    std::string id;
    Uuid accountId;
    std::string folderId;
    FolderRole folderRole = FolderRole::inbox;
    std::uint32_t uid = 0;
    std::optional<std::string> messageIdHeader;
    std::optional<std::string> inReplyTo;
    std::optional<std::string> references;
    std::string subject;
    EmailAddress from;
    std::vector<EmailAddress> to;
    std::vector<EmailAddress> cc;
    Date date;
    std::string snippet;
    std::optional<std::string> textBody;
    std::optional<std::string> htmlBody;
    bool isRead = false;
    bool isStarred = false;
    bool hasAttachments = false;
    bool isBodyLoaded = false;
    std::int64_t size = 0;
    std::vector<MailAttachment> attachments;
    std::optional<MailLabelColor> colorLabel;
    std::optional<Date> snoozeUntil;
    std::optional<std::string> privateNote;
    std::optional<std::string> readReceiptTo;
    bool readReceiptSent = false;

    // id set from the folder and UID; everything else unchanged.
    MailMessage normalized() const& { return MailMessage(*this).normalized(); }
    MailMessage normalized() &&;

    // "<folderId>::<uid in decimal>". An opaque key: never parse it.
    static std::string identifier(std::string_view folderId, std::uint32_t uid);

    Json toJson(JsonDateForm dateForm = JsonDateForm::referenceDateSeconds) const;
    static MailMessage fromJson(const Json& json, JsonDateForm dateForm = JsonDateForm::referenceDateSeconds);

    bool operator==(const MailMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MailMessage& message);

} // namespace tessary

template <> struct std::hash<tessary::EmailAddress> {
    std::size_t operator()(const tessary::EmailAddress& address) const noexcept;
};
template <> struct std::hash<tessary::MailAttachment> {
    std::size_t operator()(const tessary::MailAttachment& attachment) const noexcept;
};
template <> struct std::hash<tessary::MailMessage> {
    std::size_t operator()(const tessary::MailMessage& message) const noexcept;
};
