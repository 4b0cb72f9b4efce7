// Accounts, templates and folders in the mail database, with the folder counters, UID look-ups
// and the store-wide badge counts.
#include "Storage/MailStore.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Storage/MailStoreRows.h"

#include <algorithm>

namespace tessary {

using storerows::readUID;

namespace {

std::string encodeAliases(const std::vector<std::string>& aliases) {
    try {
        Json array = Json::array();
        for (const auto& alias : aliases)
            array.push_back(alias);
        return json::writeCompact(array);
    } catch (...) {
        return "[]";
    }
}

std::vector<std::string> decodeAliases(const std::optional<std::string>& text) {
    auto parsed = json::parse(text.value_or("[]"));
    if (!parsed || !parsed->is_array())
        return {};
    std::vector<std::string> aliases;
    for (const auto& element : *parsed) {
        if (!element.is_string())
            return {};
        aliases.push_back(element.get<std::string>());
    }
    return aliases;
}

SecurityMode readSecurity(const std::string& raw) {
    return fromRawValue<SecurityMode>(raw).value_or(SecurityMode::implicitTLS);
}

} // namespace

void MailStore::upsertAccount(const MailAccount& account) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(
        "INSERT INTO accounts (id, display_name, email_address, username, provider_id, imap_host, imap_port,"
        " imap_security, smtp_host, smtp_port, smtp_security, requires_imap_id, color, is_enabled, is_demo,"
        " last_sync_date, last_error, created_at, auth_method, oauth_provider_id, oauth_client_id,"
        " reply_to_address, sender_aliases_json)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET display_name = excluded.display_name,"
        " email_address = excluded.email_address, username = excluded.username,"
        " provider_id = excluded.provider_id, imap_host = excluded.imap_host, imap_port = excluded.imap_port,"
        " imap_security = excluded.imap_security, smtp_host = excluded.smtp_host,"
        " smtp_port = excluded.smtp_port, smtp_security = excluded.smtp_security,"
        " requires_imap_id = excluded.requires_imap_id, color = excluded.color,"
        " is_enabled = excluded.is_enabled, is_demo = excluded.is_demo,"
        " last_sync_date = excluded.last_sync_date, last_error = excluded.last_error,"
        " auth_method = excluded.auth_method, oauth_provider_id = excluded.oauth_provider_id,"
        " oauth_client_id = excluded.oauth_client_id, reply_to_address = excluded.reply_to_address,"
        " sender_aliases_json = excluded.sender_aliases_json;");
    statement.bind(1, account.id.string())
        .bind(2, account.displayName)
        .bind(3, account.emailAddress)
        .bind(4, account.username)
        .bind(5, account.providerId)
        .bind(6, account.imapHost)
        .bindInt(7, static_cast<std::int32_t>(account.imapPort))
        .bind(8, rawValue(account.imapSecurity))
        .bind(9, account.smtpHost)
        .bindInt(10, static_cast<std::int32_t>(account.smtpPort))
        .bind(11, rawValue(account.smtpSecurity))
        .bindBool(12, account.requiresIMAPID)
        .bind(13, rawValue(account.color))
        .bindBool(14, account.isEnabled)
        .bindBool(15, account.isDemo);
    if (account.lastSyncDate)
        statement.bindDouble(16, account.lastSyncDate->secondsSince1970);
    else
        statement.bindNull(16);
    statement.bind(17, account.lastError)
        .bindDouble(18, account.createdAt.secondsSince1970)
        .bind(19, rawValue(account.authMethod))
        .bind(20, account.oauthProviderId)
        .bind(21, account.oauthClientId)
        .bind(22, account.replyToAddress)
        .bind(23, encodeAliases(account.senderAliases));
    statement.run();
}

std::vector<MailAccount> MailStore::fetchAccounts() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(
        "SELECT id, display_name, email_address, username, provider_id, imap_host, imap_port, imap_security,"
        " smtp_host, smtp_port, smtp_security, requires_imap_id, color, is_enabled, is_demo, last_sync_date,"
        " last_error, created_at, auth_method, oauth_provider_id, oauth_client_id, reply_to_address,"
        " sender_aliases_json FROM accounts ORDER BY created_at ASC;");
    std::vector<MailAccount> accounts;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        if (!id)
            continue;
        std::optional<Date> lastSync;
        if (auto seconds = row.optionalReal(15))
            lastSync = Date::fromSecondsSince1970(*seconds);
        accounts.push_back(
            MailAccount{.id = *id,
                        .displayName = row.text(1),
                        .emailAddress = row.text(2),
                        .username = row.text(3),
                        .providerId = row.text(4),
                        .authMethod = row.text(18) == "oauth2" ? AuthMethod::oauth2 : AuthMethod::password,
                        .oauthProviderId = row.optionalText(19),
                        .oauthClientId = row.optionalText(20),
                        .imapHost = row.text(5),
                        .imapPort = row.int32(6),
                        .imapSecurity = readSecurity(row.text(7)),
                        .smtpHost = row.text(8),
                        .smtpPort = row.int32(9),
                        .smtpSecurity = readSecurity(row.text(10)),
                        .requiresIMAPID = row.boolean(11),
                        .color = fromRawValue<AccountColor>(row.text(12)).value_or(AccountColor::blue),
                        .isEnabled = row.boolean(13),
                        .isDemo = row.boolean(14),
                        .lastSyncDate = lastSync,
                        .lastError = row.optionalText(16),
                        .replyToAddress = row.optionalText(21),
                        .senderAliases = decodeAliases(row.optionalText(22)),
                        .createdAt = Date::fromSecondsSince1970(row.real(17))}
                .normalized());
    }
    return accounts;
}

void MailStore::deleteAccount(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto text = id.string();
    sqlite::Transaction transaction(m_db);
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE account_id = ?)") + ";");
    fts.bind(1, text).run();
    auto account = m_db.prepare("DELETE FROM accounts WHERE id = ?;");
    account.bind(1, text).run();
    transaction.commit();
}

void MailStore::ensureBuiltInTemplatesSeeded() {
    std::lock_guard lock(m_mutex);
    auto hasTemplates = [this] {
        // Finished before the inserts: an open read would make them fail at once while the other
        // process writes, instead of waiting for it.
        auto count = m_db.prepare("SELECT COUNT(*) FROM templates;");
        return storerows::countResult(count) > 0;
    };
    if (hasTemplates())
        return;
    // All of them or none: a seeding cut short would pass for done at the next check.
    sqlite::Transaction transaction(m_db);
    if (hasTemplates())
        return;
    for (const auto& tmpl : BuiltInTemplates::all())
        upsertTemplate(tmpl);
    transaction.commit();
}

void MailStore::upsertTemplate(const MailTemplate& tmpl) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(
        "INSERT INTO templates (id, name, category, subject, body, is_built_in, default_account_id,"
        " default_sender_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET name = excluded.name, category = excluded.category,"
        " subject = excluded.subject, body = excluded.body, is_built_in = excluded.is_built_in,"
        " default_account_id = excluded.default_account_id, default_sender_name = "
        "excluded.default_sender_name,"
        " updated_at = excluded.updated_at;");
    statement.bind(1, tmpl.id.string())
        .bind(2, tmpl.name)
        .bind(3, tmpl.category)
        .bind(4, tmpl.subject)
        .bind(5, tmpl.body)
        .bindBool(6, tmpl.isBuiltIn);
    if (tmpl.defaultAccountId)
        statement.bind(7, tmpl.defaultAccountId->string());
    else
        statement.bindNull(7);
    statement.bind(8, tmpl.defaultSenderName)
        .bindDouble(9, tmpl.createdAt.secondsSince1970)
        .bindDouble(10, tmpl.updatedAt.secondsSince1970);
    statement.run();
}

std::vector<MailTemplate> MailStore::fetchTemplates() {
    std::lock_guard lock(m_mutex);
    ensureBuiltInTemplatesSeeded();
    auto row = m_db.prepare(
        "SELECT id, name, category, subject, body, is_built_in, default_account_id, default_sender_name,"
        " created_at, updated_at FROM templates ORDER BY is_built_in ASC, updated_at DESC;");
    std::vector<MailTemplate> templates;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        if (!id)
            continue;
        std::optional<Uuid> defaultAccount;
        if (auto text = row.optionalText(6))
            defaultAccount = Uuid::parse(*text);
        templates.push_back(MailTemplate{.id = *id,
                                         .name = row.text(1),
                                         .category = row.text(2),
                                         .subject = row.text(3),
                                         .body = row.text(4),
                                         .isBuiltIn = row.boolean(5),
                                         .defaultAccountId = defaultAccount,
                                         .defaultSenderName = row.optionalText(7),
                                         .createdAt = Date::fromSecondsSince1970(row.real(8)),
                                         .updatedAt = Date::fromSecondsSince1970(row.real(9))}
                                .normalized());
    }
    return templates;
}

void MailStore::deleteTemplate(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM templates WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

void MailStore::upsertFolders(const std::vector<MailFolder>& folders) {
    std::lock_guard lock(m_mutex);
    if (folders.empty())
        return;
    sqlite::Transaction transaction(m_db);
    auto insert = m_db.prepare(
        "INSERT INTO folders (id, account_id, imap_name, display_name, delimiter, role, unread_count,"
        " total_count, uid_validity, highest_uid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET display_name = excluded.display_name,"
        " delimiter = excluded.delimiter, role = excluded.role, unread_count = excluded.unread_count,"
        " total_count = excluded.total_count,"
        " highest_uid = CASE WHEN excluded.uid_validity > 0 AND folders.uid_validity != excluded.uid_validity"
        " THEN excluded.highest_uid ELSE MAX(folders.highest_uid, excluded.highest_uid) END,"
        " uid_validity = CASE WHEN excluded.uid_validity > 0 THEN excluded.uid_validity"
        " ELSE folders.uid_validity END;");
    for (const auto& folder : folders) {
        insert.reset();
        insert.bind(1, folder.id)
            .bind(2, folder.accountId.string())
            .bind(3, folder.imapName)
            .bind(4, folder.displayName)
            .bind(5, folder.delimiter)
            .bind(6, rawValue(folder.role))
            .bindInt(7, static_cast<std::int32_t>(folder.unreadCount))
            .bindInt(8, static_cast<std::int32_t>(folder.totalCount))
            .bindInt64(9, folder.uidValidity)
            .bindInt64(10, folder.highestUID);
        insert.run();
        recalculateFolderCounts(folder.id);
    }
    transaction.commit();
}

std::vector<MailFolder> MailStore::fetchFolders(const std::optional<Uuid>& accountId) {
    std::lock_guard lock(m_mutex);
    auto row =
        m_db.prepare(accountId ? "SELECT * FROM folders WHERE account_id = ?;" : "SELECT * FROM folders;");
    if (accountId)
        row.bind(1, accountId->string());
    std::vector<MailFolder> folders;
    while (row.nextRow()) {
        auto account = Uuid::parse(row.text(1));
        if (!account)
            continue;
        MailFolder folder;
        folder.id = row.text(0);
        folder.accountId = *account;
        folder.imapName = row.text(2);
        folder.displayName = row.text(3);
        folder.delimiter = row.text(4);
        folder.role = fromRawValue<FolderRole>(row.text(5)).value_or(FolderRole::custom);
        folder.unreadCount = row.int32(6);
        folder.totalCount = row.int32(7);
        folder.uidValidity = readUID(row.int64(8));
        folder.highestUID = readUID(row.int64(9));
        folders.push_back(std::move(folder));
    }
    std::stable_sort(folders.begin(), folders.end(), [](const MailFolder& a, const MailFolder& b) {
        int pa = sortPriority(a.role);
        int pb = sortPriority(b.role);
        if (pa != pb)
            return pa < pb;
        return text::collationCompare(a.displayName, b.displayName) < 0;
    });
    return folders;
}

void MailStore::recalculateFolderCounts(const std::string& folderId) {
    auto statement =
        m_db.prepare("UPDATE folders SET unread_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ? "
                     "AND is_read = 0),"
                     " total_count = (SELECT COUNT(*) FROM messages WHERE folder_id = ?) WHERE id = ?;");
    statement.bind(1, folderId).bind(2, folderId).bind(3, folderId).run();
}

void MailStore::emptyFolder(const std::string& folderId) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE folder_id = ?)") + ";");
    fts.bind(1, folderId).run();
    auto messages = m_db.prepare("DELETE FROM messages WHERE folder_id = ?;");
    messages.bind(1, folderId).run();
    recalculateFolderCounts(folderId);
    transaction.commit();
}

void MailStore::deleteFolder(const std::string& id) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE folder_id = ?)") + ";");
    fts.bind(1, id).run();
    auto folder = m_db.prepare("DELETE FROM folders WHERE id = ?;");
    folder.bind(1, id).run();
    transaction.commit();
}

MailFolder MailStore::renameFolder(const MailFolder& oldFolder, const std::string& newDisplayName,
                                   const std::string& newImapName) {
    std::lock_guard lock(m_mutex);
    MailFolder renamed = oldFolder;
    renamed.imapName = newImapName;
    renamed.displayName = newDisplayName;
    renamed.id = MailFolder::identifier(oldFolder.accountId, newImapName);

    if (renamed.id == oldFolder.id) {
        auto statement = m_db.prepare("UPDATE folders SET display_name = ? WHERE id = ?;");
        statement.bind(1, newDisplayName).bind(2, oldFolder.id).run();
        return renamed;
    }

    sqlite::Transaction transaction(m_db);
    // Message ids change below while attachments still point at the old ones; the references are
    // consistent again before the commit.
    m_db.exec("PRAGMA defer_foreign_keys = ON;");

    auto insert = m_db.prepare(
        "INSERT INTO folders (id, account_id, imap_name, display_name, delimiter, role, unread_count,"
        " total_count, uid_validity, highest_uid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET display_name = excluded.display_name, imap_name = "
        "excluded.imap_name;");
    insert.bind(1, renamed.id)
        .bind(2, renamed.accountId.string())
        .bind(3, renamed.imapName)
        .bind(4, renamed.displayName)
        .bind(5, renamed.delimiter)
        .bind(6, rawValue(renamed.role))
        .bindInt(7, static_cast<std::int32_t>(renamed.unreadCount))
        .bindInt(8, static_cast<std::int32_t>(renamed.totalCount))
        .bindInt64(9, renamed.uidValidity)
        .bindInt64(10, renamed.highestUID)
        .run();

    // Re-key the folder's messages from the old folder id to the new one, so that a later folder
    // created under the old name cannot collide with them. Rows whose id does not carry the old
    // prefix (moved in from elsewhere) and rows whose new id is already taken keep their ids.
    const std::string oldPrefix = oldFolder.id + "::";
    const std::string newPrefix = renamed.id + "::";
    std::vector<std::string> ids;
    {
        auto select = m_db.prepare("SELECT id FROM messages WHERE folder_id = ?;");
        select.bind(1, oldFolder.id);
        while (select.nextRow())
            ids.push_back(select.text(0));
    }
    auto exists = m_db.prepare("SELECT 1 FROM messages WHERE id = ?;");
    auto rekeyMessage = m_db.prepare("UPDATE messages SET id = ? WHERE id = ?;");
    auto rekeyAttachments = m_db.prepare("UPDATE attachments SET message_id = ? WHERE message_id = ?;");
    auto rekeyFts = m_db.prepare("UPDATE messages_fts SET message_id = ? WHERE " + ftsRowsWhere("= ?") + ";");
    auto rekeyScheduled =
        m_db.prepare("UPDATE scheduled_sends SET existing_draft_id = ? WHERE existing_draft_id = ?;");
    for (const auto& id : ids) {
        if (id.compare(0, oldPrefix.size(), oldPrefix) != 0)
            continue;
        std::string newId = newPrefix + id.substr(oldPrefix.size());
        exists.reset();
        exists.bind(1, newId);
        if (exists.nextRow())
            continue;
        for (auto* statement : {&rekeyMessage, &rekeyAttachments, &rekeyFts, &rekeyScheduled}) {
            statement->reset();
            statement->bind(1, newId).bind(2, id).run();
        }
    }

    auto move = m_db.prepare("UPDATE messages SET folder_id = ? WHERE folder_id = ?;");
    move.bind(1, renamed.id).bind(2, oldFolder.id).run();
    auto remove = m_db.prepare("DELETE FROM folders WHERE id = ?;");
    remove.bind(1, oldFolder.id).run();
    recalculateFolderCounts(renamed.id);
    transaction.commit();
    return renamed;
}

void MailStore::resetFolderForUIDValidityChange(const std::string& folderId, std::uint32_t newUIDValidity) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE folder_id = ?)") + ";");
    fts.bind(1, folderId).run();
    auto messages = m_db.prepare("DELETE FROM messages WHERE folder_id = ?;");
    messages.bind(1, folderId).run();
    auto folder = m_db.prepare("UPDATE folders SET uid_validity = ?, highest_uid = 0, unread_count = 0, "
                               "total_count = 0 WHERE id = ?;");
    folder.bindInt64(1, newUIDValidity).bind(2, folderId).run();
    transaction.commit();
}

std::optional<MailStore::UIDBounds> MailStore::fetchRecentUIDBounds(const std::string& folderId, int limit) {
    std::lock_guard lock(m_mutex);
    int n = limit < 1 ? 1 : limit;
    auto row = m_db.prepare(
        "SELECT MIN(uid), MAX(uid) FROM (SELECT uid FROM messages WHERE folder_id = ? AND uid > 0"
        " ORDER BY uid DESC LIMIT " +
        std::to_string(n) + ");");
    row.bind(1, folderId);
    if (!row.nextRow() || row.isNull(0) || row.isNull(1))
        return std::nullopt;
    std::int64_t low = row.int64(0);
    std::int64_t high = row.int64(1);
    if (!(0 < low && low <= high))
        return std::nullopt;
    return UIDBounds{readUID(low), readUID(high)};
}

std::optional<std::uint32_t> MailStore::lowestUID(const std::string& folderId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT MIN(uid) FROM messages WHERE folder_id = ? AND uid > 0;");
    row.bind(1, folderId);
    if (!row.nextRow() || row.isNull(0))
        return std::nullopt;
    std::int64_t value = row.int64(0);
    if (value <= 0)
        return std::nullopt;
    return readUID(value);
}

std::unordered_set<std::uint32_t> MailStore::loadedMessageUIDs(const std::string& folderId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT uid FROM messages WHERE folder_id = ? AND is_body_loaded = 1;");
    row.bind(1, folderId);
    std::unordered_set<std::uint32_t> uids;
    while (row.nextRow()) {
        std::int64_t value = row.int64(0);
        if (value > 0)
            uids.insert(readUID(value));
    }
    return uids;
}

std::unordered_set<std::uint32_t> MailStore::existingMessageUIDs(const std::string& folderId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT uid FROM messages WHERE folder_id = ? AND uid > 0;");
    row.bind(1, folderId);
    std::unordered_set<std::uint32_t> uids;
    while (row.nextRow())
        uids.insert(readUID(row.int64(0)));
    return uids;
}

MailStore::UnreadCounts MailStore::unreadCounts() {
    std::lock_guard lock(m_mutex);
    const std::string key =
        "CASE WHEN COALESCE(m.message_id_header, '') != '' THEN m.account_id || '::' || m.message_id_header"
        " ELSE m.id END";
    const std::string filter = storerows::duplicateCopyFilter;
    auto row = m_db.prepare(
        "SELECT SUM(CASE WHEN m.folder_role = 'inbox' AND m.is_read = 0 THEN 1 ELSE 0 END),"
        " COUNT(DISTINCT CASE WHEN m.is_read = 0 AND m.folder_role NOT IN ('trash', 'junk', 'sent', "
        "'drafts') AND " +
        filter + " THEN " + key +
        " ELSE NULL END),"
        " COUNT(DISTINCT CASE WHEN m.is_starred = 1 AND m.folder_role NOT IN ('trash', 'junk') AND " +
        filter + " THEN " + key +
        " ELSE NULL END) FROM messages m"
        // Rows neither unread nor starred add to none of the three numbers; leaving them out lets
        // the unread and starred indexes do the work.
        " WHERE m.is_read = 0 OR m.is_starred = 1;");
    UnreadCounts counts;
    if (row.nextRow()) {
        counts.inbox = static_cast<int>(row.int64(0));
        counts.totalUnread = static_cast<int>(row.int64(1));
        counts.starred = static_cast<int>(row.int64(2));
    }
    return counts;
}

int MailStore::totalMessageCount() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT COUNT(*) FROM messages;");
    return storerows::countResult(row);
}

} // namespace tessary
