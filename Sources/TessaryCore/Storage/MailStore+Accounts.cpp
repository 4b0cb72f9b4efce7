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

// Every column of a folder row, for an insert of folderColumns.
void bindFolder(sqlite::Statement& statement, const MailFolder& folder) {
    constexpr const auto& c = storerows::folderColumns;
    statement.bind(c.parameter("id"), folder.id)
        .bind(c.parameter("account_id"), folder.accountId.string())
        .bind(c.parameter("imap_name"), folder.imapName)
        .bind(c.parameter("display_name"), folder.displayName)
        .bind(c.parameter("delimiter"), folder.delimiter)
        .bind(c.parameter("role"), rawValue(folder.role))
        .bindInt(c.parameter("unread_count"), static_cast<std::int32_t>(folder.unreadCount))
        .bindInt(c.parameter("total_count"), static_cast<std::int32_t>(folder.totalCount))
        .bindInt64(c.parameter("uid_validity"), folder.uidValidity)
        .bindInt64(c.parameter("highest_uid"), folder.highestUID);
}

SecurityMode readSecurity(const std::string& raw) {
    return fromRawValue<SecurityMode>(raw).value_or(SecurityMode::implicitTLS);
}

} // namespace

void MailStore::upsertAccount(const MailAccount& account) { writeAccount(account, false); }

void MailStore::updateAccount(const MailAccount& account) { writeAccount(account, true); }

void MailStore::writeAccount(const MailAccount& account, bool onlyIfStored) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::accountColumns;
    std::string insert = c.insert("accounts");
    if (onlyIfStored) {
        // One statement, so that a removal by the other process cannot slip in between a check
        // and the write: INSERT ... SELECT the values WHERE the row is there (then the upsert
        // updates it), else nothing.
        const std::string values = " VALUES (";
        const std::size_t at = insert.find(values);
        insert = insert.substr(0, at) + " SELECT " + insert.substr(at + values.size(), insert.size() - at - values.size() - 1) +
                 " WHERE EXISTS (SELECT 1 FROM accounts WHERE id = ?" + std::to_string(c.parameter("id")) + ")";
    }
    auto statement = m_db.prepare(
        insert +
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
    std::optional<double> lastSync;
    if (account.lastSyncDate)
        lastSync = account.lastSyncDate->secondsSince1970;
    statement.bind(c.parameter("id"), account.id.string())
        .bind(c.parameter("display_name"), account.displayName)
        .bind(c.parameter("email_address"), account.emailAddress)
        .bind(c.parameter("username"), account.username)
        .bind(c.parameter("provider_id"), account.providerId)
        .bind(c.parameter("imap_host"), account.imapHost)
        .bindInt(c.parameter("imap_port"), static_cast<std::int32_t>(account.imapPort))
        .bind(c.parameter("imap_security"), rawValue(account.imapSecurity))
        .bind(c.parameter("smtp_host"), account.smtpHost)
        .bindInt(c.parameter("smtp_port"), static_cast<std::int32_t>(account.smtpPort))
        .bind(c.parameter("smtp_security"), rawValue(account.smtpSecurity))
        .bindBool(c.parameter("requires_imap_id"), account.requiresIMAPID)
        .bind(c.parameter("color"), rawValue(account.color))
        .bindBool(c.parameter("is_enabled"), account.isEnabled)
        .bindBool(c.parameter("is_demo"), account.isDemo)
        .bindDouble(c.parameter("last_sync_date"), lastSync)
        .bind(c.parameter("last_error"), account.lastError)
        .bindDouble(c.parameter("created_at"), account.createdAt.secondsSince1970)
        .bind(c.parameter("auth_method"), rawValue(account.authMethod))
        .bind(c.parameter("oauth_provider_id"), account.oauthProviderId)
        .bind(c.parameter("oauth_client_id"), account.oauthClientId)
        .bind(c.parameter("reply_to_address"), account.replyToAddress)
        .bind(c.parameter("sender_aliases_json"), encodeAliases(account.senderAliases));
    statement.run();
}

std::vector<MailAccount> MailStore::fetchAccounts() {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::accountColumns;
    auto row = m_db.prepare("SELECT " + c.select() + " FROM accounts ORDER BY created_at ASC;");
    std::vector<MailAccount> accounts;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        if (!id)
            continue;
        std::optional<Date> lastSync;
        if (auto seconds = row.optionalReal(c["last_sync_date"]))
            lastSync = Date::fromSecondsSince1970(*seconds);
        accounts.push_back(MailAccount{
            .id = *id,
            .displayName = row.text(c["display_name"]),
            .emailAddress = row.text(c["email_address"]),
            .username = row.text(c["username"]),
            .providerId = row.text(c["provider_id"]),
            .authMethod = row.text(c["auth_method"]) == "oauth2" ? AuthMethod::oauth2 : AuthMethod::password,
            .oauthProviderId = row.optionalText(c["oauth_provider_id"]),
            .oauthClientId = row.optionalText(c["oauth_client_id"]),
            .imapHost = row.text(c["imap_host"]),
            .imapPort = row.int32(c["imap_port"]),
            .imapSecurity = readSecurity(row.text(c["imap_security"])),
            .smtpHost = row.text(c["smtp_host"]),
            .smtpPort = row.int32(c["smtp_port"]),
            .smtpSecurity = readSecurity(row.text(c["smtp_security"])),
            .requiresIMAPID = row.boolean(c["requires_imap_id"]),
            .color = fromRawValue<AccountColor>(row.text(c["color"])).value_or(AccountColor::blue),
            .isEnabled = row.boolean(c["is_enabled"]),
            .isDemo = row.boolean(c["is_demo"]),
            .lastSyncDate = lastSync,
            .lastError = row.optionalText(c["last_error"]),
            .replyToAddress = row.optionalText(c["reply_to_address"]),
            .senderAliases = decodeAliases(row.optionalText(c["sender_aliases_json"])),
            .createdAt = Date::fromSecondsSince1970(row.real(c["created_at"]))}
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
    constexpr const auto& c = storerows::templateColumns;
    auto statement =
        m_db.prepare(c.insert("templates") +
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, category = excluded.category,"
                     " subject = excluded.subject, body = excluded.body, is_built_in = excluded.is_built_in,"
                     " default_account_id = excluded.default_account_id, default_sender_name = "
                     "excluded.default_sender_name,"
                     " updated_at = excluded.updated_at;");
    std::optional<std::string> defaultAccount;
    if (tmpl.defaultAccountId)
        defaultAccount = tmpl.defaultAccountId->string();
    statement.bind(c.parameter("id"), tmpl.id.string())
        .bind(c.parameter("name"), tmpl.name)
        .bind(c.parameter("category"), tmpl.category)
        .bind(c.parameter("subject"), tmpl.subject)
        .bind(c.parameter("body"), tmpl.body)
        .bindBool(c.parameter("is_built_in"), tmpl.isBuiltIn)
        .bind(c.parameter("default_account_id"), defaultAccount)
        .bind(c.parameter("default_sender_name"), tmpl.defaultSenderName)
        .bindDouble(c.parameter("created_at"), tmpl.createdAt.secondsSince1970)
        .bindDouble(c.parameter("updated_at"), tmpl.updatedAt.secondsSince1970);
    statement.run();
}

std::vector<MailTemplate> MailStore::fetchTemplates() {
    std::lock_guard lock(m_mutex);
    ensureBuiltInTemplatesSeeded();
    constexpr const auto& c = storerows::templateColumns;
    auto row =
        m_db.prepare("SELECT " + c.select() + " FROM templates ORDER BY is_built_in ASC, updated_at DESC;");
    std::vector<MailTemplate> templates;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        if (!id)
            continue;
        std::optional<Uuid> defaultAccount;
        if (auto text = row.optionalText(c["default_account_id"]))
            defaultAccount = Uuid::parse(*text);
        templates.push_back(MailTemplate{.id = *id,
                                         .name = row.text(c["name"]),
                                         .category = row.text(c["category"]),
                                         .subject = row.text(c["subject"]),
                                         .body = row.text(c["body"]),
                                         .isBuiltIn = row.boolean(c["is_built_in"]),
                                         .defaultAccountId = defaultAccount,
                                         .defaultSenderName = row.optionalText(c["default_sender_name"]),
                                         .createdAt = Date::fromSecondsSince1970(row.real(c["created_at"])),
                                         .updatedAt = Date::fromSecondsSince1970(row.real(c["updated_at"]))}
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
        storerows::folderColumns.insert("folders") +
        " ON CONFLICT(id) DO UPDATE SET display_name = excluded.display_name,"
        " delimiter = excluded.delimiter, role = excluded.role, unread_count = excluded.unread_count,"
        " total_count = excluded.total_count,"
        " highest_uid = CASE WHEN excluded.uid_validity > 0 AND folders.uid_validity != excluded.uid_validity"
        " THEN excluded.highest_uid ELSE MAX(folders.highest_uid, excluded.highest_uid) END,"
        " uid_validity = CASE WHEN excluded.uid_validity > 0 THEN excluded.uid_validity"
        " ELSE folders.uid_validity END;");
    for (const auto& folder : folders) {
        insert.reset();
        bindFolder(insert, folder);
        insert.run();
        recalculateFolderCounts(folder.id);
    }
    transaction.commit();
}

std::vector<MailFolder> MailStore::fetchFolders(const std::optional<Uuid>& accountId) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::folderColumns;
    auto row =
        m_db.prepare("SELECT " + c.select() + " FROM folders" + (accountId ? " WHERE account_id = ?;" : ";"));
    if (accountId)
        row.bind(1, accountId->string());
    std::vector<MailFolder> folders;
    while (row.nextRow()) {
        auto account = Uuid::parse(row.text(c["account_id"]));
        if (!account)
            continue;
        MailFolder folder;
        folder.id = row.text(c["id"]);
        folder.accountId = *account;
        folder.imapName = row.text(c["imap_name"]);
        folder.displayName = row.text(c["display_name"]);
        folder.delimiter = row.text(c["delimiter"]);
        folder.role = fromRawValue<FolderRole>(row.text(c["role"])).value_or(FolderRole::custom);
        folder.unreadCount = row.int32(c["unread_count"]);
        folder.totalCount = row.int32(c["total_count"]);
        folder.uidValidity = readUID(row.int64(c["uid_validity"]));
        folder.highestUID = readUID(row.int64(c["highest_uid"]));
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
    m_db.prepare(storerows::recountFolderSQL).bind(1, folderId).run();
}

void MailStore::recountFolder(const std::string& folderId) {
    if (!m_folderCountsKept)
        recalculateFolderCounts(folderId);
}

void MailStore::emptyFolder(const std::string& folderId) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE folder_id = ?)") + ";");
    fts.bind(1, folderId).run();
    auto messages = m_db.prepare("DELETE FROM messages WHERE folder_id = ?;");
    messages.bind(1, folderId).run();
    recountFolder(folderId);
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

    auto insert = m_db.prepare(storerows::folderColumns.insert("folders") +
                               " ON CONFLICT(id) DO UPDATE SET display_name = excluded.display_name,"
                               " imap_name = excluded.imap_name;");
    bindFolder(insert, renamed);
    insert.run();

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
    std::vector<std::pair<std::string, std::string>> renames;
    for (const auto& id : ids) {
        if (id.compare(0, oldPrefix.size(), oldPrefix) != 0)
            continue;
        std::string newId = newPrefix + id.substr(oldPrefix.size());
        exists.reset();
        exists.bind(1, newId);
        if (exists.nextRow())
            continue;
        renames.emplace_back(id, std::move(newId));
    }
    rekeyMessages(renames);

    auto move = m_db.prepare("UPDATE messages SET folder_id = ? WHERE folder_id = ?;");
    move.bind(1, renamed.id).bind(2, oldFolder.id).run();
    auto remove = m_db.prepare("DELETE FROM folders WHERE id = ?;");
    remove.bind(1, oldFolder.id).run();
    recalculateFolderCounts(renamed.id);
    transaction.commit();
    return renamed;
}

void MailStore::rekeyMessages(const std::vector<std::pair<std::string, std::string>>& renames) {
    if (renames.empty())
        return;
    auto rekeyMessage = m_db.prepare("UPDATE messages SET id = ? WHERE id = ?;");
    auto rekeyAttachments = m_db.prepare("UPDATE attachments SET message_id = ? WHERE message_id = ?;");
    auto rekeyFts = m_db.prepare("UPDATE messages_fts SET message_id = ? WHERE " + ftsRowsWhere("= ?") + ";");
    auto rekeyScheduled =
        m_db.prepare("UPDATE scheduled_sends SET existing_draft_id = ? WHERE existing_draft_id = ?;");
    for (const auto& [oldId, newId] : renames) {
        for (auto* statement : {&rekeyMessage, &rekeyAttachments, &rekeyFts, &rekeyScheduled}) {
            statement->reset();
            statement->bind(1, newId).bind(2, oldId).run();
        }
    }
}

void MailStore::resetFolderForUIDValidityChange(const std::string& folderId, std::uint32_t newUIDValidity) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    m_db.exec("PRAGMA defer_foreign_keys = ON;");
    // The old UIDs name nothing any more. Rows keyed by them go, except those carrying what exists
    // only here (label, snooze date, note, sent receipt): they stay as local copies (UID 0) under
    // fresh ids, since the new UIDs may repeat the old ones; when the server's copy with the same
    // Message-ID is stored again, the upsert absorbs them. Rows with UID 0 or an id of their own
    // (drafts, local Sent copies, moves not yet synced) are not keyed by a UID and stay as they are.
    const std::string keyedByUID = "folder_id = ? AND uid > 0 AND id = folder_id || '::' || uid";
    std::vector<std::pair<std::string, std::string>> kept;
    {
        auto marked = m_db.prepare("SELECT id FROM messages WHERE " + keyedByUID +
                                   " AND (color_label IS NOT NULL OR snooze_until IS NOT NULL"
                                   " OR private_note IS NOT NULL OR read_receipt_sent != 0);");
        marked.bind(1, folderId);
        while (marked.nextRow())
            kept.emplace_back(marked.text(0), folderId + "::kept-" + Uuid::random().string());
    }
    rekeyMessages(kept);
    auto unkey = m_db.prepare("UPDATE messages SET uid = 0 WHERE id = ?;");
    for (const auto& [oldId, newId] : kept) {
        unkey.reset();
        unkey.bind(1, newId).run();
    }
    auto fts = m_db.prepare("DELETE FROM messages_fts WHERE " +
                            ftsRowsWhere("IN (SELECT id FROM messages WHERE " + keyedByUID + ")") + ";");
    fts.bind(1, folderId).run();
    auto messages = m_db.prepare("DELETE FROM messages WHERE " + keyedByUID + ";");
    messages.bind(1, folderId).run();
    auto folder = m_db.prepare("UPDATE folders SET uid_validity = ?, highest_uid = 0 WHERE id = ?;");
    folder.bindInt64(1, newUIDValidity).bind(2, folderId).run();
    recountFolder(folderId);
    transaction.commit();
}

std::optional<MailStore::UIDBounds> MailStore::fetchRecentUIDBounds(const std::string& folderId, int limit) {
    std::lock_guard lock(m_mutex);
    int n = limit < 1 ? 1 : limit;
    constexpr auto c = sqlite::columns("MIN(uid)", "MAX(uid)");
    auto row = m_db.prepare("SELECT " + c.select() +
                            " FROM (SELECT uid FROM messages WHERE folder_id = ? AND uid > 0"
                            " ORDER BY uid DESC LIMIT " +
                            std::to_string(n) + ");");
    row.bind(1, folderId);
    if (!row.nextRow() || row.isNull(c["MIN(uid)"]) || row.isNull(c["MAX(uid)"]))
        return std::nullopt;
    std::int64_t low = row.int64(c["MIN(uid)"]);
    std::int64_t high = row.int64(c["MAX(uid)"]);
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
    if (!m_messageCountsKept)
        return unreadCountsByScan();
    auto row = m_db.prepare("SELECT (SELECT COUNT(*) FROM message_unread_inbox),"
                            " (SELECT COUNT(*) FROM message_unread_keys), (SELECT COUNT(*) FROM message_starred_keys);");
    UnreadCounts counts;
    if (row.nextRow()) {
        counts.inbox = static_cast<int>(row.int64(0));
        counts.totalUnread = static_cast<int>(row.int64(1));
        counts.starred = static_cast<int>(row.int64(2));
    }
    return counts;
}

MailStore::UnreadCounts MailStore::unreadCountsByScan() {
    std::lock_guard lock(m_mutex);
    const std::string key = storerows::messageCountKey;
    auto row = m_db.prepare(
        "SELECT SUM(CASE WHEN m.folder_role = 'inbox' AND m.is_read = 0 THEN 1 ELSE 0 END),"
        " COUNT(DISTINCT CASE WHEN " + storerows::unreadCountCondition() + " THEN " + key + " ELSE NULL END),"
        " COUNT(DISTINCT CASE WHEN " + storerows::starredCountCondition() + " THEN " + key + " ELSE NULL END)"
        " FROM messages m"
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
