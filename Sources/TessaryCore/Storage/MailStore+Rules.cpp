// Mail rules with their dry-run preview, the address book and the queue of scheduled sends.
#include "Storage/MailStore.h"

#include "Platform/Json.h"
#include "Platform/Text.h"

#include <algorithm>

namespace tessary {

std::vector<MailRule> MailStore::fetchRules() {
    std::lock_guard lock(m_mutex);
    auto row =
        m_db.prepare("SELECT id, name, is_enabled, account_id, match_field, COALESCE(match_mode, 'any'),"
                     " match_keyword, action, target_folder_id, created_at FROM mail_rules"
                     " ORDER BY created_at DESC;");
    std::vector<MailRule> rules;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        if (!id)
            continue;
        MailRule rule;
        rule.id = *id;
        rule.name = row.text(1);
        rule.isEnabled = row.boolean(2);
        if (auto account = row.optionalText(3))
            rule.accountId = Uuid::parse(*account);
        rule.matchField = fromRawValue<MailRuleField>(row.text(4)).value_or(MailRuleField::any);
        rule.matchMode = fromRawValue<MailRuleMatchMode>(row.text(5)).value_or(MailRuleMatchMode::any);
        rule.matchKeyword = row.text(6);
        rule.action = fromRawValue<MailRuleAction>(row.text(7)).value_or(MailRuleAction::markRead);
        rule.targetFolderId = row.optionalText(8);
        rule.createdAt = Date::fromSecondsSince1970(row.real(9));
        rules.push_back(std::move(rule));
    }
    return rules;
}

void MailStore::upsertRule(const MailRule& rule) {
    std::lock_guard lock(m_mutex);
    auto statement =
        m_db.prepare("INSERT INTO mail_rules (id, name, is_enabled, account_id, match_field, match_mode, "
                     "match_keyword, action,"
                     " target_folder_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, is_enabled = excluded.is_enabled,"
                     " account_id = excluded.account_id, match_field = excluded.match_field, match_mode = "
                     "excluded.match_mode,"
                     " match_keyword = excluded.match_keyword, action = excluded.action,"
                     " target_folder_id = excluded.target_folder_id;");
    statement.bind(1, rule.id.string()).bind(2, rule.name).bindBool(3, rule.isEnabled);
    if (rule.accountId)
        statement.bind(4, rule.accountId->string());
    else
        statement.bindNull(4);
    statement.bind(5, rawValue(rule.matchField))
        .bind(6, rule.matchMode == MailRuleMatchMode::all ? "all" : "any")
        .bind(7, rule.matchKeyword)
        .bind(8, rawValue(rule.action))
        .bind(9, rule.targetFolderId)
        .bindDouble(10, rule.createdAt.secondsSince1970)
        .run();
}

MailRulePreviewResult MailStore::previewRule(const MailRule& rule, int sampleLimit) {
    std::lock_guard lock(m_mutex);
    MailRulePreviewResult result;
    result.keywords = rule.parsedKeywords();
    result.matchMode = rule.matchMode;
    if (result.keywords.empty())
        return result;
    MessageQuery query;
    query.folderRole = FolderRole::inbox;
    query.accountId = rule.accountId;
    query.limit = 600;
    for (auto& message : fetchMessages(query)) {
        if (!rule.matches(message, true))
            continue;
        ++result.matchCount;
        if (std::find(result.matchedAccountIds.begin(), result.matchedAccountIds.end(), message.accountId) ==
            result.matchedAccountIds.end())
            result.matchedAccountIds.push_back(message.accountId);
        if (static_cast<std::int64_t>(result.sampleMessages.size()) < sampleLimit)
            result.sampleMessages.push_back(std::move(message));
    }
    return result;
}

void MailStore::deleteRule(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM mail_rules WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<MailContact> MailStore::fetchContacts() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT id, name, email, group_name, note, is_vip, created_at FROM contacts"
                            " ORDER BY is_vip DESC, group_name ASC, name ASC, email ASC;");
    std::vector<MailContact> contacts;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        if (!id)
            continue;
        contacts.push_back(MailContact{.id = *id,
                                       .name = row.text(1),
                                       .email = row.text(2),
                                       .groupName = row.text(3),
                                       .note = row.text(4),
                                       .isVIP = row.boolean(5),
                                       .createdAt = Date::fromSecondsSince1970(row.real(6))}
                               .normalized());
    }
    return contacts;
}

void MailStore::upsertContact(const MailContact& contact) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(
        "INSERT INTO contacts (id, name, email, group_name, note, is_vip, created_at) VALUES (?, ?, ?, ?, ?, "
        "?, ?)"
        " ON CONFLICT(email) DO UPDATE SET name = excluded.name, group_name = excluded.group_name,"
        " note = excluded.note, is_vip = excluded.is_vip;");
    statement.bind(1, contact.id.string())
        .bind(2, contact.name)
        .bind(3, text::lowercased(contact.email))
        .bind(4, contact.groupName)
        .bind(5, contact.note)
        .bindBool(6, contact.isVIP)
        .bindDouble(7, contact.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteContact(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM contacts WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<ScheduledSendJob> MailStore::fetchScheduledSends() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT id, account_id, scheduled_at, subject, recipient_summary, payload_json,"
                            " existing_draft_id, created_at FROM scheduled_sends ORDER BY scheduled_at ASC;");
    std::vector<ScheduledSendJob> jobs;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        auto account = Uuid::parse(row.text(1));
        if (!id || !account)
            continue;
        auto payload = json::parse(row.text(5));
        if (!payload)
            continue;
        ScheduledSendJob job;
        try {
            job.draft = OutgoingMessage::fromJson(*payload);
        } catch (const std::exception&) {
            continue; // left in the table, invisible until deleted or overwritten
        }
        job.id = *id;
        job.accountId = *account;
        job.scheduledAt = Date::fromSecondsSince1970(row.real(2));
        job.subject = row.text(3);
        job.recipientSummary = row.text(4);
        job.existingDraftId = row.optionalText(6);
        job.createdAt = Date::fromSecondsSince1970(row.real(7));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void MailStore::upsertScheduledSend(const ScheduledSendJob& job) {
    std::lock_guard lock(m_mutex);
    std::string payload = json::writeCompact(job.draft.toJson());
    auto statement = m_db.prepare(
        "INSERT INTO scheduled_sends (id, account_id, scheduled_at, subject, recipient_summary, payload_json,"
        " existing_draft_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET scheduled_at = excluded.scheduled_at, subject = excluded.subject,"
        " recipient_summary = excluded.recipient_summary, payload_json = excluded.payload_json,"
        " existing_draft_id = excluded.existing_draft_id;");
    statement.bind(1, job.id.string())
        .bind(2, job.accountId.string())
        .bindDouble(3, job.scheduledAt.secondsSince1970)
        .bind(4, job.subject)
        .bind(5, job.recipientSummary)
        .bind(6, payload)
        .bind(7, job.existingDraftId)
        .bindDouble(8, job.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteScheduledSend(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM scheduled_sends WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<SavedSearchView> MailStore::fetchSavedSearches() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(
        "SELECT id, name, query, icon, created_at FROM saved_searches ORDER BY created_at DESC;");
    std::vector<SavedSearchView> searches;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        if (!id)
            continue;
        searches.push_back(SavedSearchView{.id = *id,
                                           .name = row.text(1),
                                           .query = row.text(2),
                                           .icon = row.text(3),
                                           .createdAt = Date::fromSecondsSince1970(row.real(4))}
                               .normalized());
    }
    return searches;
}

void MailStore::upsertSavedSearch(const SavedSearchView& search) {
    std::lock_guard lock(m_mutex);
    auto statement =
        m_db.prepare("INSERT INTO saved_searches (id, name, query, icon, created_at) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, query = excluded.query,"
                     " icon = excluded.icon;");
    statement.bind(1, search.id.string())
        .bind(2, search.name)
        .bind(3, search.query)
        .bind(4, search.icon)
        .bindDouble(5, search.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteSavedSearch(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM saved_searches WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<MailSignature> MailStore::fetchSignatures(const std::optional<Uuid>& accountId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(
        std::string("SELECT id, account_id, name, content, is_default, updated_at FROM signatures") +
        (accountId ? " WHERE account_id = ?" : "") + " ORDER BY is_default DESC, updated_at DESC;");
    if (accountId)
        row.bind(1, accountId->string());
    std::vector<MailSignature> signatures;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(0));
        auto account = Uuid::parse(row.text(1));
        if (!id || !account)
            continue;
        signatures.push_back(MailSignature{.id = *id,
                                           .accountId = *account,
                                           .name = row.text(2),
                                           .content = row.text(3),
                                           .isDefault = row.boolean(4),
                                           .updatedAt = Date::fromSecondsSince1970(row.real(5))}
                                 .normalized());
    }
    return signatures;
}

void MailStore::upsertSignature(const MailSignature& signature) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    if (signature.isDefault) {
        auto clear = m_db.prepare("UPDATE signatures SET is_default = 0 WHERE account_id = ?;");
        clear.bind(1, signature.accountId.string()).run();
    }
    auto statement =
        m_db.prepare("INSERT INTO signatures (id, account_id, name, content, is_default, updated_at) VALUES "
                     "(?, ?, ?, ?, ?, ?)"
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, content = excluded.content,"
                     " is_default = excluded.is_default, updated_at = excluded.updated_at;");
    statement.bind(1, signature.id.string())
        .bind(2, signature.accountId.string())
        .bind(3, signature.name)
        .bind(4, signature.content)
        .bindBool(5, signature.isDefault)
        .bindDouble(6, signature.updatedAt.secondsSince1970)
        .run();
    transaction.commit();
}

void MailStore::deleteSignature(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM signatures WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

} // namespace tessary
