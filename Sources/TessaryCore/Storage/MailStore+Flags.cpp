// Local changes of stored messages: read and starred flags, labels, snoozes, notes and the
// read-receipt mark (written to every copy of the message), deletes, moves and the to-do view.
#include "Storage/MailStore.h"

#include "Platform/Text.h"
#include "Storage/MailStoreRows.h"

namespace tessary {

using storerows::duplicateCopyFilter;
using storerows::messageColumns;

namespace {

// How many bytes of `bytes` hold whole characters: a character cut at the end is left out.
std::size_t wholeCharacterBytes(std::string_view bytes) {
    const std::size_t end = bytes.size();
    std::size_t lead = end;
    while (lead > 0 && end - lead < 3 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return end;
    const unsigned char first = static_cast<unsigned char>(bytes[lead - 1]);
    const std::size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 1;
    return lead - 1 + length <= end ? end : lead - 1;
}

const char* const todoCondition = "(m.snooze_until IS NOT NULL OR m.color_label IS NOT NULL OR"
                                  " (m.private_note IS NOT NULL AND m.private_note != ''))";

std::vector<MailMessage> withoutCopies(std::vector<MailMessage> messages) {
    std::unordered_set<std::string> seen;
    std::vector<MailMessage> kept;
    for (auto& message : messages) {
        if (message.messageIdHeader && !message.messageIdHeader->empty() &&
            !seen.insert(message.accountId.string() + "::" + *message.messageIdHeader).second)
            continue;
        kept.push_back(std::move(message));
    }
    return kept;
}

} // namespace

std::optional<MailStore::Identity>
MailStore::writeToCopies(const char* column, const std::function<void(sqlite::Statement&)>& bindValue,
                         const std::string& id) {
    auto identity = messageIdentityInfo(id);
    auto own = m_db.prepare(std::string("UPDATE messages SET ") + column + " = ? WHERE id = ?;");
    bindValue(own);
    own.bind(2, id).run();
    if (identity && identity->messageIdHeader && !identity->messageIdHeader->empty()) {
        auto copies = m_db.prepare(std::string("UPDATE messages SET ") + column +
                                   " = ? WHERE account_id = ? AND message_id_header = ?;");
        bindValue(copies);
        copies.bind(2, identity->accountId).bind(3, *identity->messageIdHeader).run();
    }
    return identity;
}

void MailStore::collectAffectedFolders(const std::optional<Identity>& identity,
                                       std::set<std::string>& folders) {
    if (!identity)
        return;
    folders.insert(identity->folderId);
    if (identity->messageIdHeader && !identity->messageIdHeader->empty())
        for (auto& folder : folderIdsMatching(identity->accountId, *identity->messageIdHeader))
            folders.insert(std::move(folder));
}

void MailStore::writeOneToCopies(const char* column, const std::function<void(sqlite::Statement&)>& bindValue,
                                 const std::string& id, bool recount) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto identity = writeToCopies(column, bindValue, id);
    if (recount) {
        std::set<std::string> folders;
        collectAffectedFolders(identity, folders);
        for (const auto& folder : folders)
            recountFolder(folder);
    }
    transaction.commit();
    // A changed private note queued its messages for the search index.
    if (std::string_view(column) == "private_note")
        fullTextQueued();
}

void MailStore::setMessageRead(const std::string& id, bool isRead) {
    writeOneToCopies(
        "is_read", [&](sqlite::Statement& s) { s.bindBool(1, isRead); }, id, true);
}

void MailStore::setMessageStarred(const std::string& id, bool isStarred) {
    writeOneToCopies(
        "is_starred", [&](sqlite::Statement& s) { s.bindBool(1, isStarred); }, id);
}

void MailStore::setMessageLabel(const std::string& id, const std::optional<MailLabelColor>& label) {
    writeOneToCopies(
        "color_label",
        [&](sqlite::Statement& s) {
            if (label)
                s.bind(1, rawValue(*label));
            else
                s.bindNull(1);
        },
        id);
}

void MailStore::setMessageSnooze(const std::string& id, const std::optional<Date>& until) {
    writeOneToCopies(
        "snooze_until",
        [&](sqlite::Statement& s) {
            if (until)
                s.bindDouble(1, until->secondsSince1970);
            else
                s.bindNull(1);
        },
        id);
}

void MailStore::setMessageNote(const std::string& id, const std::optional<std::string>& note) {
    std::optional<std::string> value;
    if (note) {
        std::string trimmed = text::trimmed(*note);
        if (!trimmed.empty())
            value = std::move(trimmed);
    }
    writeOneToCopies(
        "private_note", [&](sqlite::Statement& s) { s.bind(1, value); }, id);
}

void MailStore::markReadReceiptHandled(const std::string& id) {
    writeOneToCopies(
        "read_receipt_sent", [](sqlite::Statement& s) { s.bindInt(1, 1); }, id);
}

void MailStore::batchSetMessagesRead(const std::vector<std::string>& ids, bool isRead) {
    std::lock_guard lock(m_mutex);
    if (ids.empty())
        return;
    sqlite::Transaction transaction(m_db);
    std::set<std::string> folders;
    for (const auto& id : ids) {
        auto identity = writeToCopies(
            "is_read", [&](sqlite::Statement& s) { s.bindBool(1, isRead); }, id);
        collectAffectedFolders(identity, folders);
    }
    for (const auto& folder : folders)
        recountFolder(folder);
    transaction.commit();
}

void MailStore::batchSetMessagesStarred(const std::vector<std::string>& ids, bool isStarred) {
    std::lock_guard lock(m_mutex);
    if (ids.empty())
        return;
    sqlite::Transaction transaction(m_db);
    for (const auto& id : ids)
        writeToCopies(
            "is_starred", [&](sqlite::Statement& s) { s.bindBool(1, isStarred); }, id);
    transaction.commit();
}

void MailStore::batchSetMessagesLabel(const std::vector<std::string>& ids,
                                      const std::optional<MailLabelColor>& label) {
    std::lock_guard lock(m_mutex);
    if (ids.empty())
        return;
    sqlite::Transaction transaction(m_db);
    for (const auto& id : ids)
        setMessageLabel(id, label);
    transaction.commit();
}

void MailStore::deleteMessage(const std::string& id) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    auto folder = folderIdForMessage(id);
    MessageWriter writer(m_db);
    deleteMessageRows(id, writer);
    if (folder)
        recountFolder(*folder);
    transaction.commit();
}

void MailStore::batchDeleteMessages(const std::vector<std::string>& ids) {
    std::lock_guard lock(m_mutex);
    if (ids.empty())
        return;
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    std::set<std::string> folders;
    for (const auto& id : ids) {
        if (auto folder = folderIdForMessage(id))
            folders.insert(*folder);
        deleteMessageRows(id, writer);
    }
    for (const auto& folder : folders)
        recountFolder(folder);
    transaction.commit();
}

void MailStore::moveMessages(const std::vector<std::string>& ids, const MailFolder& toFolder) {
    std::lock_guard lock(m_mutex);
    if (ids.empty())
        return;
    sqlite::Transaction transaction(m_db);
    std::set<std::string> folders{toFolder.id};
    auto move = m_db.prepare("UPDATE messages SET folder_id = ?, folder_role = ?, uid = 0 WHERE id = ?;");
    for (const auto& id : ids) {
        if (auto folder = folderIdForMessage(id))
            folders.insert(*folder);
        move.reset();
        move.bind(1, toFolder.id).bind(2, rawValue(toFolder.role)).bind(3, id).run();
    }
    for (const auto& folder : folders)
        recountFolder(folder);
    transaction.commit();
}

std::vector<MailMessage> MailStore::fetchTodoAndLabeledMessages(const std::optional<Uuid>& accountId,
                                                                int limit, bool includePrivateNotes) {
    std::lock_guard lock(m_mutex);
    std::string sql = "SELECT " + messageColumns(true, false, includePrivateNotes) + " FROM messages m WHERE " + todoCondition +
                      " AND m.folder_role NOT IN ('trash', 'junk') AND " + duplicateCopyFilter;
    if (accountId)
        sql += " AND m.account_id = ?";
    sql += " ORDER BY CASE WHEN m.snooze_until IS NOT NULL THEN 0 ELSE 1 END, COALESCE(m.snooze_until, 0),"
           " m.date DESC LIMIT " +
           std::to_string(limit) + ";";
    auto statement = m_db.prepare(sql);
    if (accountId)
        statement.bind(1, accountId->string());
    return withoutCopies(readMessages(statement));
}

std::unordered_map<std::string, MailStore::NoteHead> MailStore::fetchPrivateNoteHeads(const std::vector<std::string>& ids,
                                                                                   std::size_t headBytes) {
    std::lock_guard lock(m_mutex);
    std::unordered_map<std::string, NoteHead> heads;
    // typeof() reads the record's header only, never the note itself.
    auto row = m_db.prepare("SELECT rowid FROM messages WHERE id = ? AND typeof(private_note) = 'text';");
    for (const std::string& id : ids) {
        if (heads.count(id))
            continue;
        row.reset();
        row.bind(1, id);
        if (!row.nextRow())
            continue;
        sqlite::Database::ValueHead value = m_db.readValueHead("messages", "private_note", row.int64(0), headBytes);
        if (static_cast<std::size_t>(value.size) > value.bytes.size())
            value.bytes.resize(wholeCharacterBytes(value.bytes));
        heads.emplace(id, NoteHead{.text = text::sanitizedUtf8(value.bytes), .byteSize = value.size});
    }
    return heads;
}

std::vector<MailMessage> MailStore::fetchDueSnoozedMessages(Date before) {
    std::lock_guard lock(m_mutex);
    auto statement =
        m_db.prepare("SELECT " + messageColumns(true, false) +
                     " FROM messages m WHERE m.snooze_until IS NOT NULL AND m.snooze_until <= ? AND " +
                     duplicateCopyFilter + ";");
    statement.bindDouble(1, before.secondsSince1970);
    return withoutCopies(readMessages(statement));
}

int MailStore::todoAndLabeledCount() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(
        std::string(
            "SELECT COUNT(DISTINCT CASE WHEN COALESCE(m.message_id_header, '') != ''"
            " THEN m.account_id || '::' || m.message_id_header ELSE m.id END) FROM messages m WHERE ") +
        todoCondition + " AND m.folder_role NOT IN ('trash', 'junk') AND " + duplicateCopyFilter + ";");
    return storerows::countResult(row);
}

} // namespace tessary
