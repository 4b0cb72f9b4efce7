// Accounts, folders, messages, addresses and attachments with readable defaults, for the tests
// and the store benchmark.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tessary::testing {

// Name and mailbox trimmed, a blank name absent, as EmailAddress::normalized() does.
inline EmailAddress address(std::optional<std::string> name, std::string mailbox) {
    return EmailAddress{.name = std::move(name), .address = std::move(mailbox)}.normalized();
}

// An attachment to send, with a fresh id.
inline OutgoingAttachment outgoingAttachment(std::string filename, std::string mimeType, std::string data,
                                             std::optional<std::string> contentId = std::nullopt,
                                             bool isInline = false) {
    return OutgoingAttachment{Uuid::random(), std::move(filename), std::move(mimeType), bytesFromString(data),
                              std::move(contentId), isInline};
}

// Gives the same id for the same n on each run, so a test can name an id without storing it. n
// fills the last twelve digits: 7 gives 00000000-0000-4000-8000-000000000007. Pass no negative n:
// its minus sign would take a digit's place, and the parse result is dereferenced unchecked.
inline Uuid fixedUuid(int n) {
    // 36 characters of UUID text and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

// Accounts of one test need different n: the id, display name and address derive from it, while
// the servers are the same for each account.
inline MailAccount makeAccount(int n = 1, double createdAt = 1000) {
    MailAccount account;
    account.id = fixedUuid(n);
    account.displayName = "Account " + std::to_string(n);
    account.emailAddress = "user" + std::to_string(n) + "@example.com";
    account.username = account.emailAddress;
    account.providerId = "custom";
    account.imapHost = "imap.example.com";
    account.imapPort = 993;
    account.smtpHost = "smtp.example.com";
    account.smtpPort = 465;
    // The default gives accounts the same creation time; pass distinct values where a test depends
    // on their order.
    account.createdAt = Date::fromSecondsSince1970(createdAt);
    return account;
}

inline MailFolder makeFolder(const MailAccount& account, const std::string& imapName, FolderRole role,
                             const std::string& displayName = {}) {
    // Without a display name the folder shows its IMAP name, so "INBOX" appears as "INBOX".
    return MailFolder{.accountId = account.id,
                      .imapName = imapName,
                      .displayName = displayName.empty() ? imapName : displayName,
                      .delimiter = "/",
                      .role = role,
                      .uidValidity = 1}
        .normalized();
}

// Account, folder and role are copied from the folder, so the message agrees with it.
inline MailMessage makeMessage(const MailFolder& folder, std::uint32_t uid, const std::string& subject,
                               std::optional<std::string> messageId = std::nullopt, double date = 0) {
    MailMessage message;
    message.accountId = folder.accountId;
    message.folderId = folder.id;
    message.folderRole = folder.role;
    message.uid = uid;
    // Built from folder and uid: messages of one folder need distinct uids to get distinct ids.
    message.id = MailMessage::identifier(folder.id, uid);
    message.messageIdHeader = std::move(messageId);
    message.subject = subject;
    message.from = EmailAddress{.name = "Alice Example", .address = "alice@example.com"}.normalized();
    message.to = {EmailAddress{.name = "Bob", .address = "bob@example.com"}.normalized()};
    // A date of 0 means none was given: uid 5 then gets 1700000005, so a higher uid is a newer
    // message.
    message.date = Date::fromSecondsSince1970(date == 0 ? 1'700'000'000 + uid : date);
    message.snippet = "snippet of " + subject;
    return message;
}

} // namespace tessary::testing
