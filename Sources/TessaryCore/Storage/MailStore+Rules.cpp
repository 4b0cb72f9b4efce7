// Mail rules with their dry-run preview, the address book and the queue of scheduled sends.
#include "Storage/MailStore.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Storage/MailStoreRows.h"

#include <algorithm>

namespace tessary {

// Stores mail rules, contacts, scheduled sends, saved searches and signatures, each in its own
// SQLite table. The fetch methods turn rows into value objects and pass over a row whose id does
// not parse, so one bad row does not fail the list. The upsert methods insert, and when the key is
// already taken they update only the columns named in the conflict clause; the others keep the
// values of the first insert. Each method holds m_mutex from start to end, so calls from several
// threads run one after another. Only previewRule goes beyond these tables, running a rule over
// stored messages without changing them.
std::vector<MailRule> MailStore::fetchRules() {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::ruleColumns;
    auto row = m_db.prepare("SELECT " + c.select() + " FROM mail_rules ORDER BY created_at DESC;");
    std::vector<MailRule> rules;
    while (row.nextRow()) {
        // A skipped row stays in the table; it is only missing from the returned list.
        auto id = Uuid::parse(row.text(c["id"]));
        if (!id)
            continue;
        MailRule rule;
        rule.id = *id;
        rule.name = row.text(c["name"]);
        rule.isEnabled = row.boolean(c["is_enabled"]);
        // A null account_id leaves accountId unset, which previewRule treats as a rule for every
        // account.
        if (auto account = row.optionalText(c["account_id"]))
            rule.accountId = Uuid::parse(*account);
        // A stored value that is not recognised does not drop the rule: field and mode fall back
        // to any, and the action below to markRead.
        rule.matchField =
            fromRawValue<MailRuleField>(row.text(c["match_field"])).value_or(MailRuleField::any);
        rule.matchMode =
            fromRawValue<MailRuleMatchMode>(row.text(c["match_mode"])).value_or(MailRuleMatchMode::any);
        rule.matchKeyword = row.text(c["match_keyword"]);
        rule.action = fromRawValue<MailRuleAction>(row.text(c["action"])).value_or(MailRuleAction::markRead);
        rule.targetFolderId = row.optionalText(c["target_folder_id"]);
        rule.createdAt = Date::fromSecondsSince1970(row.real(c["created_at"]));
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Saves a new rule or overwrites the one with the same id. created_at is absent from the update
// list, so an edited rule keeps its first creation time and with it its place in fetchRules, which
// sorts by that column.
void MailStore::upsertRule(const MailRule& rule) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::ruleColumns;
    auto statement =
        m_db.prepare(c.insert("mail_rules") +
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, is_enabled = excluded.is_enabled,"
                     " account_id = excluded.account_id, match_field = excluded.match_field, match_mode = "
                     "excluded.match_mode,"
                     " match_keyword = excluded.match_keyword, action = excluded.action,"
                     " target_folder_id = excluded.target_folder_id;");
    // Placeholders are found by column name, so the order of these calls need not follow the order
    // of the columns.
    statement.bind(c.parameter("id"), rule.id.string())
        .bind(c.parameter("name"), rule.name)
        .bindBool(c.parameter("is_enabled"), rule.isEnabled);
    // The account is optional, and its absence is written as an explicit NULL, which fetchRules
    // reads back as an unset accountId.
    if (rule.accountId)
        statement.bind(c.parameter("account_id"), rule.accountId->string());
    else
        statement.bindNull(c.parameter("account_id"));
    statement.bind(c.parameter("match_field"), rawValue(rule.matchField))
        .bind(c.parameter("match_mode"), rule.matchMode == MailRuleMatchMode::all ? "all" : "any")
        .bind(c.parameter("match_keyword"), rule.matchKeyword)
        .bind(c.parameter("action"), rawValue(rule.action))
        .bind(c.parameter("target_folder_id"), rule.targetFolderId)
        .bindDouble(c.parameter("created_at"), rule.createdAt.secondsSince1970)
        .run();
}

// Dry run of a rule: reads inbox messages through fetchMessages, tests each with the rule's own
// matches and gathers a count, the accounts concerned and a few samples. Nothing is written, and
// the rule need not have been saved. fetchMessages locks m_mutex again on the same thread, so the
// mutex has to be a recursive one.
MailRulePreviewResult MailStore::previewRule(const MailRule& rule, int sampleLimit) {
    std::lock_guard lock(m_mutex);
    MailRulePreviewResult result;
    result.keywords = rule.parsedKeywords();
    result.matchMode = rule.matchMode;
    // Without keywords the result goes back before any message is read, carrying just the empty
    // keyword list and the match mode.
    if (result.keywords.empty())
        return result;
    MessageQuery query;
    query.folderRole = FolderRole::inbox;
    // An unset account adds no account condition to the query, so the inboxes of all accounts are
    // searched.
    query.accountId = rule.accountId;
    // Bounds the work to the 600 newest inbox messages. matchCount is therefore a count within
    // that window and can't exceed 600, however many older messages would match.
    query.limit = 600;
    for (auto& message : fetchMessages(query)) {
        if (!rule.matches(message, true))
            continue;
        ++result.matchCount;
        // A linear search keeps each account once, in the order of its first match. Three matches
        // from accounts A, B, A give the list A, B.
        if (std::find(result.matchedAccountIds.begin(), result.matchedAccountIds.end(), message.accountId) ==
            result.matchedAccountIds.end())
            result.matchedAccountIds.push_back(message.accountId);
        // Matches past the sample limit still count: 40 matches with a limit of 5 give matchCount
        // 40 and 5 samples. The signed cast makes a zero or negative limit yield no samples. The
        // move empties the message, so it must stay after the uses of accountId above.
        if (static_cast<std::int64_t>(result.sampleMessages.size()) < sampleLimit)
            result.sampleMessages.push_back(std::move(message));
    }
    return result;
}

// Deleting an id that is not in the table changes nothing and is no error for SQLite; the other
// delete methods here behave alike.
void MailStore::deleteRule(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM mail_rules WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<MailContact> MailStore::fetchContacts() {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::contactColumns;
    // VIPs come first, then groups and names in ascending order. The sort uses the stored values;
    // normalized() runs on each contact afterwards and does not reorder the list.
    auto row = m_db.prepare("SELECT " + c.select() +
                            " FROM contacts ORDER BY is_vip DESC, group_name ASC, name ASC, email ASC;");
    std::vector<MailContact> contacts;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        if (!id)
            continue;
        contacts.push_back(MailContact{.id = *id,
                                       .name = row.text(c["name"]),
                                       .email = row.text(c["email"]),
                                       .groupName = row.text(c["group_name"]),
                                       .note = row.text(c["note"]),
                                       .isVIP = row.boolean(c["is_vip"]),
                                       .createdAt = Date::fromSecondsSince1970(row.real(c["created_at"]))}
                               .normalized());
    }
    return contacts;
}

// The email is the key here, not the id. Saving a contact under an address already stored updates
// that row, which keeps its own id and created_at, so the id passed in may not be the one in the
// table. deleteContact needs the stored id, as fetchContacts returns it.
void MailStore::upsertContact(const MailContact& contact) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::contactColumns;
    auto statement = m_db.prepare(
        c.insert("contacts") +
        " ON CONFLICT(email) DO UPDATE SET name = excluded.name, group_name = excluded.group_name,"
        " note = excluded.note, is_vip = excluded.is_vip;");
    // The address is lower-cased before binding, so spellings that differ only in letter case meet
    // the same row in the conflict test instead of creating a second contact.
    statement.bind(c.parameter("id"), contact.id.string())
        .bind(c.parameter("name"), contact.name)
        .bind(c.parameter("email"), text::lowercased(contact.email))
        .bind(c.parameter("group_name"), contact.groupName)
        .bind(c.parameter("note"), contact.note)
        .bindBool(c.parameter("is_vip"), contact.isVIP)
        .bindDouble(c.parameter("created_at"), contact.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteContact(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM contacts WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

// Lists the queue with the earliest send time first. The time is not compared with the clock, so
// jobs already due and jobs far ahead are both returned, and the caller decides which to send.
std::vector<ScheduledSendJob> MailStore::fetchScheduledSends() {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::scheduledSendColumns;
    auto row = m_db.prepare("SELECT " + c.select() + " FROM scheduled_sends ORDER BY scheduled_at ASC;");
    std::vector<ScheduledSendJob> jobs;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        auto account = Uuid::parse(row.text(c["account_id"]));
        // A job needs its account as well as its id, so a row lacking either is passed over.
        if (!id || !account)
            continue;
        auto payload = json::parse(row.text(c["payload_json"]));
        if (!payload)
            continue;
        ScheduledSendJob job;
        // The draft is rebuilt first because fromJson can throw on JSON that parses but does not
        // describe a message; catching inside the loop lets the remaining jobs still load.
        try {
            job.draft = OutgoingMessage::fromJson(*payload);
        } catch (const std::exception&) {
            continue; // left in the table, invisible until deleted or overwritten
        }
        job.id = *id;
        job.accountId = *account;
        job.scheduledAt = Date::fromSecondsSince1970(row.real(c["scheduled_at"]));
        job.subject = row.text(c["subject"]);
        job.recipientSummary = row.text(c["recipient_summary"]);
        job.existingDraftId = row.optionalText(c["existing_draft_id"]);
        job.createdAt = Date::fromSecondsSince1970(row.real(c["created_at"]));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The whole draft is stored as compact JSON, with subject and recipient summary in columns of
// their own. Saving again under the same id replaces the time, texts and draft, while account_id
// and created_at stay as first inserted.
void MailStore::upsertScheduledSend(const ScheduledSendJob& job) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::scheduledSendColumns;
    std::string payload = json::writeCompact(job.draft.toJson());
    auto statement = m_db.prepare(
        c.insert("scheduled_sends") +
        " ON CONFLICT(id) DO UPDATE SET scheduled_at = excluded.scheduled_at, subject = excluded.subject,"
        " recipient_summary = excluded.recipient_summary, payload_json = excluded.payload_json,"
        " existing_draft_id = excluded.existing_draft_id;");
    statement.bind(c.parameter("id"), job.id.string())
        .bind(c.parameter("account_id"), job.accountId.string())
        .bindDouble(c.parameter("scheduled_at"), job.scheduledAt.secondsSince1970)
        .bind(c.parameter("subject"), job.subject)
        .bind(c.parameter("recipient_summary"), job.recipientSummary)
        .bind(c.parameter("payload_json"), payload)
        .bind(c.parameter("existing_draft_id"), job.existingDraftId)
        .bindDouble(c.parameter("created_at"), job.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteScheduledSend(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM scheduled_sends WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

std::vector<SavedSearchView> MailStore::fetchSavedSearches() {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::savedSearchColumns;
    auto row = m_db.prepare("SELECT " + c.select() + " FROM saved_searches ORDER BY created_at DESC;");
    std::vector<SavedSearchView> searches;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        if (!id)
            continue;
        searches.push_back(SavedSearchView{.id = *id,
                                           .name = row.text(c["name"]),
                                           .query = row.text(c["query"]),
                                           .icon = row.text(c["icon"]),
                                           .createdAt = Date::fromSecondsSince1970(row.real(c["created_at"]))}
                               .normalized());
    }
    return searches;
}

// Name, query and icon can change under the same id; created_at is kept, so an edited search does
// not move in the newest-first list.
void MailStore::upsertSavedSearch(const SavedSearchView& search) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::savedSearchColumns;
    auto statement =
        m_db.prepare(c.insert("saved_searches") +
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, query = excluded.query,"
                     " icon = excluded.icon;");
    statement.bind(c.parameter("id"), search.id.string())
        .bind(c.parameter("name"), search.name)
        .bind(c.parameter("query"), search.query)
        .bind(c.parameter("icon"), search.icon)
        .bindDouble(c.parameter("created_at"), search.createdAt.secondsSince1970)
        .run();
}

void MailStore::deleteSavedSearch(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM saved_searches WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

// With an account only its signatures are returned, without one those of every account. Default
// signatures sort first, the rest by latest update.
std::vector<MailSignature> MailStore::fetchSignatures(const std::optional<Uuid>& accountId) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::signatureColumns;
    auto row = m_db.prepare("SELECT " + c.select() + " FROM signatures" +
                            (accountId ? " WHERE account_id = ?" : "") +
                            " ORDER BY is_default DESC, updated_at DESC;");
    // The statement has a placeholder only when the WHERE clause was added, so the bind must
    // depend on the same test.
    if (accountId)
        row.bind(1, accountId->string());
    std::vector<MailSignature> signatures;
    while (row.nextRow()) {
        auto id = Uuid::parse(row.text(c["id"]));
        auto account = Uuid::parse(row.text(c["account_id"]));
        if (!id || !account)
            continue;
        signatures.push_back(MailSignature{.id = *id,
                                           .accountId = *account,
                                           .name = row.text(c["name"]),
                                           .content = row.text(c["content"]),
                                           .isDefault = row.boolean(c["is_default"]),
                                           .updatedAt = Date::fromSecondsSince1970(row.real(c["updated_at"]))}
                                 .normalized());
    }
    return signatures;
}

void MailStore::upsertSignature(const MailSignature& signature) {
    std::lock_guard lock(m_mutex);
    constexpr const auto& c = storerows::signatureColumns;
    // Clearing the old default and writing the new one belong together: without the transaction, a
    // failure between the two would leave the account with no default.
    sqlite::Transaction transaction(m_db);
    // Must run before the upsert, or it would clear the flag just written. If A is the default and
    // B is saved as default, A drops to 0 and then B is written as 1. Saving with isDefault false
    // touches no other signature, so an account may have no default at all.
    if (signature.isDefault) {
        auto clear = m_db.prepare("UPDATE signatures SET is_default = 0 WHERE account_id = ?;");
        clear.bind(1, signature.accountId.string()).run();
    }
    // account_id is not in the update list, so an existing signature stays with the account it was
    // first saved for.
    auto statement =
        m_db.prepare(c.insert("signatures") +
                     " ON CONFLICT(id) DO UPDATE SET name = excluded.name, content = excluded.content,"
                     " is_default = excluded.is_default, updated_at = excluded.updated_at;");
    statement.bind(c.parameter("id"), signature.id.string())
        .bind(c.parameter("account_id"), signature.accountId.string())
        .bind(c.parameter("name"), signature.name)
        .bind(c.parameter("content"), signature.content)
        .bindBool(c.parameter("is_default"), signature.isDefault)
        .bindDouble(c.parameter("updated_at"), signature.updatedAt.secondsSince1970)
        .run();
    transaction.commit();
}

void MailStore::deleteSignature(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM signatures WHERE id = ?;");
    statement.bind(1, id.string()).run();
}

} // namespace tessary
