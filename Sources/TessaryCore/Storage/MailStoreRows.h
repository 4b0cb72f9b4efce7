// Shared pieces of the mail database's statements: every table's column list, the duplicate-copy
// filter, the folder recount and how rows are written and read (internal to the Storage folder).
#pragma once

#include "Models/MailMessage.h"
#include "Storage/SQLiteColumns.h"
#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::storerows {

// Each table's columns in the order its rows are selected and inserted (the physical order of
// the table, later columns of the migrations included).
inline constexpr auto accountColumns = sqlite::columns(
    "id", "display_name", "email_address", "username", "provider_id", "imap_host", "imap_port",
    "imap_security", "smtp_host", "smtp_port", "smtp_security", "requires_imap_id", "color", "is_enabled",
    "is_demo", "last_sync_date", "last_error", "created_at", "auth_method", "oauth_provider_id",
    "oauth_client_id", "reply_to_address", "sender_aliases_json");
inline constexpr auto folderColumns =
    sqlite::columns("id", "account_id", "imap_name", "display_name", "delimiter", "role", "unread_count",
                    "total_count", "uid_validity", "highest_uid");
inline constexpr auto messageTableColumns = sqlite::columns(
    "id", "account_id", "folder_id", "folder_role", "uid", "message_id_header", "in_reply_to",
    "references_header", "subject", "from_name", "from_address", "to_json", "cc_json", "date", "snippet",
    "text_body", "html_body", "is_read", "is_starred", "has_attachments", "is_body_loaded", "size",
    "color_label", "snooze_until", "private_note", "read_receipt_to", "read_receipt_sent");
inline constexpr auto attachmentColumns =
    sqlite::columns("id", "message_id", "filename", "mime_type", "size", "content_id", "is_inline", "data");
inline constexpr auto ftsColumns = sqlite::columns("message_id", "subject", "sender", "recipients", "body");
inline constexpr auto templateColumns =
    sqlite::columns("id", "name", "category", "subject", "body", "is_built_in", "default_account_id",
                    "default_sender_name", "created_at", "updated_at");
inline constexpr auto ruleColumns =
    sqlite::columns("id", "name", "is_enabled", "account_id", "match_field", "match_mode", "match_keyword",
                    "action", "target_folder_id", "created_at");
inline constexpr auto contactColumns =
    sqlite::columns("id", "name", "email", "group_name", "note", "is_vip", "created_at");
inline constexpr auto scheduledSendColumns =
    sqlite::columns("id", "account_id", "scheduled_at", "subject", "recipient_summary", "payload_json",
                    "existing_draft_id", "created_at");
inline constexpr auto savedSearchColumns = sqlite::columns("id", "name", "query", "icon", "created_at");
inline constexpr auto signatureColumns =
    sqlite::columns("id", "account_id", "name", "content", "is_default", "updated_at");

// The message columns, prefixed with "m." when `alias` is set; without bodies the two body
// columns are selected as NULL, and without notes the private note is an empty text where there
// is one (read without the note itself).
std::string messageColumns(bool alias, bool includeBodies, bool includePrivateNotes = true);

// Sets a folder's unread and total counts from its rows; binds the folder id at 1.
extern const char* const recountFolderSQL;

// Hides redundant copies of a message (same account and Message-ID) in views that span folders.
// A condition on the row aliased "m".
extern const char* const duplicateCopyFilter;

// The badge counts' key of the row aliased "m": copies of one message in one account share it.
extern const char* const messageCountKey;
// Whether the row aliased "m" counts as unread, or as starred, in the badge counts.
std::string unreadCountCondition();
std::string starredCountCondition();
// The same, for a row that has no copies (the duplicate-copy filter passes it): conditions on its
// own values alone, with `row` the alias and its dot ("new."), in a form a trigger runs cheaply.
std::string unreadRowCondition(const std::string& row);
std::string starredRowCondition(const std::string& row);

std::string encodeAddressList(const std::vector<EmailAddress>& list);
// NULL or undecodable text gives an empty list.
std::vector<EmailAddress> decodeAddressList(const std::optional<std::string>& json);
// Only lists that decode; std::nullopt when the JSON is not an array of addresses.
std::optional<std::vector<EmailAddress>> decodeAddressListStrict(const std::string& json);

// uid, uid_validity and highest_uid: a negative stored value reads as 0.
std::uint32_t readUID(std::int64_t value);

// Steps a COUNT statement: its first column as an int, 0 when it gives no row.
int countResult(sqlite::Statement& row);

// Decodes one row of messageColumns; std::nullopt when account_id is not a UUID.
std::optional<MailMessage> decodeMessageRow(const sqlite::Statement& row);

// One attachment row of attachmentColumns; empty stored data reads as absent.
MailAttachment decodeAttachmentRow(const sqlite::Statement& row);

// The full-text row's sender and recipients texts.
std::string ftsSender(const EmailAddress& from);
std::string ftsRecipients(const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc);

} // namespace tessary::storerows
