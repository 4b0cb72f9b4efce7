// Shared pieces of the mail database's statements: the message and attachment column lists, the duplicate-copy
// filter and how rows are written and read (internal to the Storage folder).
#pragma once

#include "Models/MailMessage.h"
#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::storerows {

// The 27 message columns, prefixed with "m." when `alias` is set; without bodies the two body
// columns are selected as NULL.
std::string messageColumns(bool alias, bool includeBodies);

// Hides redundant copies of a message (same account and Message-ID) in views that span folders.
// A condition on the row aliased "m".
extern const char* const duplicateCopyFilter;

std::string encodeAddressList(const std::vector<EmailAddress>& list);
// NULL or undecodable text gives an empty list.
std::vector<EmailAddress> decodeAddressList(const std::optional<std::string>& json);
// Only lists that decode; std::nullopt when the JSON is not an array of addresses.
std::optional<std::vector<EmailAddress>> decodeAddressListStrict(const std::string& json);

// uid, uid_validity and highest_uid: a negative stored value reads as 0.
std::uint32_t readUID(std::int64_t value);

// Steps a COUNT statement: its first column as an int, 0 when it gives no row.
int countResult(sqlite::Statement& row);

// Decodes one row of the standard column list; std::nullopt when account_id is not a UUID.
std::optional<MailMessage> decodeMessageRow(const sqlite::Statement& row);

// The attachment columns decodeAttachmentRow reads, in its order.
extern const char* const attachmentColumns;
// One attachment row; empty stored data reads as absent.
MailAttachment decodeAttachmentRow(const sqlite::Statement& row);

// Binds the full-text row's texts (subject, sender, recipients) for a message at 2, 3, 4.
std::string ftsSender(const EmailAddress& from);
std::string ftsRecipients(const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc);

} // namespace tessary::storerows
