// Storing messages: the upsert with its merge rules and local-copy absorption, attachments, the
// full-text row, downloaded bodies and reconciliation with the server's flags.
#include "Storage/MailStore.h"

#include "Platform/Json.h"
#include "Storage/MailStoreRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>

namespace tessary {

using storerows::encodeAddressList;

namespace {

// A message arriving again keeps what only this device knows (label, snooze, note, sent receipt)
// and a body it has downloaded. For `rows` messages at once; each row returns its id, the body
// text of its full-text row as the row now stands (the stored text body when it is not empty, else
// the snippet) and its row id.
std::string upsertMessagesSQL(std::size_t rows) {
    return storerows::messageTableColumns.insert("messages", rows) +
           " ON CONFLICT(id) DO UPDATE SET folder_role = excluded.folder_role, subject = excluded.subject,"
           " from_name = excluded.from_name, from_address = excluded.from_address, to_json = excluded.to_json,"
           " cc_json = excluded.cc_json, date = excluded.date, is_read = excluded.is_read,"
           " is_starred = excluded.is_starred, size = excluded.size,"
           " snippet = CASE WHEN excluded.snippet != '' THEN excluded.snippet ELSE messages.snippet END,"
           " text_body = COALESCE(excluded.text_body, messages.text_body),"
           " html_body = COALESCE(excluded.html_body, messages.html_body),"
           " has_attachments = CASE WHEN excluded.is_body_loaded != 0 THEN excluded.has_attachments"
           " ELSE messages.has_attachments END,"
           " is_body_loaded = MAX(messages.is_body_loaded, excluded.is_body_loaded),"
           " read_receipt_to = COALESCE(excluded.read_receipt_to, messages.read_receipt_to),"
           " color_label = COALESCE(messages.color_label, excluded.color_label),"
           " snooze_until = COALESCE(messages.snooze_until, excluded.snooze_until),"
           " private_note = COALESCE(messages.private_note, excluded.private_note),"
           " read_receipt_sent = MAX(messages.read_receipt_sent, excluded.read_receipt_sent)"
           " RETURNING id, COALESCE(NULLIF(text_body, ''), snippet), rowid;";
}

// The most messages one upsert statement stores. A statement that fires triggers keeps a journal
// of the pages it changes, so that it can be undone alone: one statement for many rows keeps it
// once instead of once per row. Statements are for a power of two of rows, so that a few of them,
// kept prepared, store any number.
size_t upsertRowsPerStatement(sqlite::Database& db) {
    const int parameters = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    size_t rows = 64;
    while (rows > 1 && rows * storerows::messageTableColumns.size() > static_cast<size_t>(parameters))
        rows /= 2;
    return rows;
}

// What a local copy (uid 0) of an arriving message hands on to it.
constexpr auto localCopyColumns =
    sqlite::columns("id", "color_label", "snooze_until", "private_note", "read_receipt_sent");

// The flags reconciliation compares with the server's.
constexpr auto reconcileColumns =
    sqlite::columns("id", "uid", "is_read", "is_starred", "account_id", "message_id_header");

} // namespace

void MailStore::upsertMessage(const MailMessage& message) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    upsertMessageInternal(message, true, writer);
    transaction.commit();
    fullTextQueued();
}

void MailStore::upsertMessageReplacing(const MailMessage& message, const std::string& replacedId) {
    std::lock_guard lock(m_mutex);
    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    // The new row first: should it fail, the rollback keeps the replaced one as it was.
    upsertMessageInternal(message, true, writer);
    if (replacedId != message.id) {
        std::optional<std::string> folder = folderIdForMessage(replacedId);
        deleteMessageRows(replacedId, writer);
        if (folder)
            recountFolder(*folder);
    }
    transaction.commit();
    fullTextQueued();
}

void MailStore::upsertMessageInternal(const MailMessage& msg, bool recalculateCounts, MessageWriter& writer) {
    storeMessages({withLocalCopies(msg, writer)}, writer);
    if (recalculateCounts)
        recountFolder(msg.folderId, writer);
}

MailStore::MessageWriter::Row MailStore::withLocalCopies(const MailMessage& msg, MessageWriter& writer,
                                                         bool mayHaveCopies) {
    MessageWriter::Row row{.message = &msg, .note = msg.privateNote, .receiptSent = msg.readReceiptSent};
    // Stored label text: a copy's label is carried over as stored.
    if (msg.colorLabel)
        row.label = std::string(rawValue(*msg.colorLabel));
    if (msg.snoozeUntil)
        row.snooze = msg.snoozeUntil->secondsSince1970;
    if (mayHaveCopies && msg.uid != 0 && msg.messageIdHeader && !msg.messageIdHeader->empty()) {
        constexpr const auto& c = localCopyColumns;
        auto& copies =
            writer.get(writer.localCopies, "SELECT " + c.select() +
                                               " FROM messages WHERE account_id = ? AND folder_id = ? AND"
                                               " message_id_header = ? AND uid = 0 AND id != ?;");
        copies.bind(1, msg.accountId.string()).bind(2, msg.folderId).bind(3, *msg.messageIdHeader).bind(4, msg.id);
        while (copies.nextRow()) {
            row.absorbed.push_back(copies.text(c["id"]));
            if (!row.label)
                row.label = copies.optionalText(c["color_label"]);
            if (!row.snooze)
                row.snooze = copies.optionalReal(c["snooze_until"]);
            if (!row.note)
                row.note = copies.optionalText(c["private_note"]);
            if (copies.boolean(c["read_receipt_sent"]))
                row.receiptSent = true;
        }
    }
    return row;
}

bool MailStore::holdsLocalCopies(const std::string& folderId, MessageWriter& writer) {
    auto& any =
        writer.get(writer.anyLocalCopy, "SELECT 1 FROM messages WHERE folder_id = ? AND uid = 0 LIMIT 1;");
    any.bind(1, folderId);
    const bool holds = any.nextRow();
    any.reset();
    return holds;
}

void MailStore::storeMessages(const std::vector<MessageWriter::Row>& rows, MessageWriter& writer) {
    // The rows come back in no set order, one per message: the ids of one call are distinct.
    std::unordered_map<std::string, std::string> storedBodies;
    std::unordered_map<std::string, std::int64_t> rowIds;
    size_t first = 0;
    for (size_t count : upsertStatementRows(rows.size())) {
        auto& insert = upsertStatement(count);
        std::deque<std::string> texts;
        bindUpsertRows(insert, rows.data() + first, count, texts);
        while (insert.nextRow()) {
            if (writer.queuedFts)
                rowIds.emplace(insert.text(0), insert.int64(2));
            else
                storedBodies.emplace(insert.text(0), insert.text(1));
        }
        // Finished, so that the statement holds no read of the database between the writes. Its
        // next use binds every parameter again, so the bindings are not cleared.
        insert.resetKeepingBindings();
        first += count;
    }

    for (const auto& row : rows) {
        const MailMessage& msg = *row.message;
        for (const auto& id : row.absorbed)
            deleteMessageRows(id, writer);
        if (msg.isBodyLoaded)
            replaceAttachments(msg.id, msg.attachments, writer);
        if (writer.queuedFts) {
            if (auto stored = rowIds.find(msg.id); stored != rowIds.end())
                writer.queuedFts->push_back(stored->second);
            continue;
        }
        std::string body;
        if (msg.textBody && !msg.textBody->empty())
            body = *msg.textBody;
        else if (auto stored = storedBodies.find(msg.id); stored != storedBodies.end())
            body = stored->second;
        else
            body = msg.snippet;
        writeFTSRow(msg.id, msg.subject, msg.from, msg.to, msg.cc, body, writer);
    }
}

std::vector<size_t> MailStore::upsertStatementRows(size_t rows) {
    std::vector<size_t> statements;
    const size_t most = upsertRowsPerStatement(m_db);
    for (size_t left = rows; left > 0;) {
        size_t count = most;
        while (count > left)
            count /= 2;
        statements.push_back(count);
        left -= count;
    }
    return statements;
}

void MailStore::prepareMessageWrites(size_t rows) {
    std::lock_guard lock(m_mutex);
    for (size_t count : upsertStatementRows(rows))
        upsertStatement(count);
}

bool MailStore::messageWritesPrepared(size_t rows) {
    std::lock_guard lock(m_mutex);
    for (size_t count : upsertStatementRows(rows))
        if (!m_upsertStatements.contains(count))
            return false;
    return true;
}

sqlite::Statement& MailStore::upsertStatement(size_t rows) {
    auto found = m_upsertStatements.find(rows);
    if (found == m_upsertStatements.end())
        return m_upsertStatements.emplace(rows, m_db.prepare(upsertMessagesSQL(rows))).first->second;
    found->second.resetKeepingBindings();
    return found->second;
}

void MailStore::bindUpsertRows(sqlite::Statement& insert, const MessageWriter::Row* rows, size_t count,
                               std::deque<std::string>& texts) {
    constexpr const auto& c = storerows::messageTableColumns;
    // The texts are bound where they are, the message's own and those made here (kept in `texts`):
    // the caller keeps both until the statement is reset. Every parameter is bound, so none keeps a
    // value of the statement's last run.
    for (size_t i = 0; i < count; ++i) {
        const MailMessage& msg = *rows[i].message;
        const int offset = static_cast<int>(i) * c.size();
        insert.bindInPlace(offset + c.parameter("id"), msg.id)
            .bindInPlace(offset + c.parameter("account_id"), texts.emplace_back(msg.accountId.string()))
            .bindInPlace(offset + c.parameter("folder_id"), msg.folderId)
            .bindInPlace(offset + c.parameter("folder_role"), rawValue(msg.folderRole))
            .bindInt64(offset + c.parameter("uid"), msg.uid)
            .bindInPlace(offset + c.parameter("message_id_header"), msg.messageIdHeader)
            .bindInPlace(offset + c.parameter("in_reply_to"), msg.inReplyTo)
            .bindInPlace(offset + c.parameter("references_header"), msg.references)
            .bindInPlace(offset + c.parameter("subject"), msg.subject)
            .bindInPlace(offset + c.parameter("from_name"), msg.from.name)
            .bindInPlace(offset + c.parameter("from_address"), msg.from.address)
            .bindInPlace(offset + c.parameter("to_json"), texts.emplace_back(encodeAddressList(msg.to)))
            .bindInPlace(offset + c.parameter("cc_json"), texts.emplace_back(encodeAddressList(msg.cc)))
            .bindDouble(offset + c.parameter("date"), msg.date.secondsSince1970)
            .bindInPlace(offset + c.parameter("snippet"), msg.snippet)
            .bindInPlace(offset + c.parameter("text_body"), msg.textBody)
            .bindInPlace(offset + c.parameter("html_body"), msg.htmlBody)
            .bindBool(offset + c.parameter("is_read"), msg.isRead)
            .bindBool(offset + c.parameter("is_starred"), msg.isStarred)
            .bindBool(offset + c.parameter("has_attachments"), msg.hasAttachments)
            .bindBool(offset + c.parameter("is_body_loaded"), msg.isBodyLoaded)
            .bindInt(offset + c.parameter("size"), static_cast<std::int32_t>(msg.size))
            .bindInPlace(offset + c.parameter("color_label"), rows[i].label)
            .bindDouble(offset + c.parameter("snooze_until"), rows[i].snooze)
            .bindInPlace(offset + c.parameter("private_note"), rows[i].note)
            .bindInPlace(offset + c.parameter("read_receipt_to"), msg.readReceiptTo)
            .bindBool(offset + c.parameter("read_receipt_sent"), rows[i].receiptSent);
    }
}

void MailStore::deleteMessageRows(const std::string& id, MessageWriter& writer) {
    if (writer.deferredFts)
        writer.deferredFts->erase(id);
    auto& fts = writer.get(writer.deleteFts, "DELETE FROM messages_fts WHERE " + ftsRowsWhere("= ?") + ";");
    fts.bind(1, id).run();
    auto& row = writer.get(writer.deleteMessage, "DELETE FROM messages WHERE id = ?;");
    row.bind(1, id).run();
}

void MailStore::replaceAttachments(const std::string& messageId,
                                   const std::vector<MailAttachment>& attachments, MessageWriter& writer) {
    auto& clear = writer.get(writer.deleteAttachments, "DELETE FROM attachments WHERE message_id = ?;");
    clear.bind(1, messageId).run();
    constexpr const auto& c = storerows::attachmentColumns;
    for (const auto& attachment : attachments) {
        auto& insert = writer.get(writer.insertAttachment, c.insert("attachments") + ";");
        insert.bind(c.parameter("id"), attachment.id)
            .bind(c.parameter("message_id"), messageId)
            .bind(c.parameter("filename"), attachment.filename)
            .bind(c.parameter("mime_type"), attachment.mimeType)
            .bindInt(c.parameter("size"), static_cast<std::int32_t>(attachment.size))
            .bind(c.parameter("content_id"), attachment.contentId)
            .bindBool(c.parameter("is_inline"), attachment.isInline)
            .bindBlob(c.parameter("data"), attachment.data);
        insert.run();
    }
}

void MailStore::writeFTSRow(const std::string& id, const std::string& subject, const EmailAddress& from,
                            const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                            const std::string& body, MessageWriter& writer) {
    if (writer.deferredFts) {
        (*writer.deferredFts)[id] = {id, subject, storerows::ftsSender(from), storerows::ftsRecipients(to, cc), body};
        return;
    }
    auto& remove =
        writer.get(writer.deleteFts, "DELETE FROM messages_fts WHERE " + ftsRowsWhere("= ?") + ";");
    remove.bind(1, id).run();
    // Written here, so no longer waiting: the queue would write it again from the stored row.
    auto& dequeue = writer.get(writer.dequeueFts, "DELETE FROM messages_fts_pending WHERE message_rowid ="
                                                  " (SELECT rowid FROM messages WHERE id = ?);");
    dequeue.bind(1, id).run();
    constexpr const auto& c = storerows::ftsColumns;
    auto& insert = writer.get(writer.insertFts, c.insert("messages_fts") + ";");
    insert.bind(c.parameter("message_id"), id)
        .bind(c.parameter("subject"), subject)
        .bind(c.parameter("sender"), storerows::ftsSender(from))
        .bind(c.parameter("recipients"), storerows::ftsRecipients(to, cc))
        .bind(c.parameter("body"), body)
        .run();
}

// Writes a batch's full-text rows after its messages. FTS5 flushes its pending rows into a new
// segment at every statement savepoint, and the triggers on messages give each message INSERT one:
// written between the inserts, every message would cost a segment of its own and its merging. A
// row whose texts are stored already is left as it is; the stored rows of the whole batch are read
// in one statement.
void MailStore::writeDeferredFTSRows(MessageWriter& writer) {
    auto rows = std::move(*writer.deferredFts);
    writer.deferredFts.reset();
    Json ids = Json::array();
    for (const auto& [id, row] : rows)
        ids.push_back(id);
    Json stale = Json::array();
    std::set<std::string> same;
    {
        auto stored = m_db.prepare("SELECT rowid, message_id, subject, sender, recipients, body FROM messages_fts WHERE " +
                                   ftsRowsWhere("IN (SELECT value FROM json_each(?))") + ";");
        stored.bind(1, json::writeCompact(ids));
        while (stored.nextRow()) {
            std::string id = stored.text(1);
            auto row = rows.find(id);
            if (row != rows.end() && !same.count(id) && stored.text(2) == row->second.subject &&
                stored.text(3) == row->second.sender && stored.text(4) == row->second.recipients &&
                stored.text(5) == row->second.body)
                same.insert(std::move(id));
            else
                stale.push_back(stored.int64(0));
        }
    }
    std::vector<const MessageWriter::FTSRow*> fresh;
    for (const auto& [id, row] : rows)
        if (!same.count(id))
            fresh.push_back(&row);
    if (!stale.empty()) {
        // One statement, so that the index flushes once for all of them.
        auto remove = m_db.prepare("DELETE FROM messages_fts WHERE rowid IN (SELECT value FROM json_each(?));");
        remove.bind(1, json::writeCompact(stale)).run();
    }
    for (const auto* row : fresh) {
        auto& insert = writer.get(
            writer.insertFts,
            "INSERT INTO messages_fts (message_id, subject, sender, recipients, body) VALUES (?, ?, ?, ?, ?);");
        insert.bind(1, row->id).bind(2, row->subject).bind(3, row->sender).bind(4, row->recipients).bind(5, row->body).run();
    }
}

bool MailStore::indexPendingMessages(int limit) {
    if (!m_searchIndexed)
        return false;
    auto bound = m_db.prepare("SELECT MAX(message_rowid), COUNT(*) FROM (SELECT message_rowid FROM"
                              " messages_search_pending ORDER BY message_rowid LIMIT ?);");
    bound.bindInt(1, limit);
    if (!bound.nextRow() || bound.isNull(0))
        return false;
    const std::int64_t last = bound.int64(0);
    const bool more = bound.int64(1) == limit;
    bound.reset();
    // Indexed and dequeued together: a row indexed but still queued would be indexed twice.
    m_db.exec("SAVEPOINT index_pending;");
    try {
        auto index = m_db.prepare(
            "INSERT INTO messages_search (rowid, subject, from_name, from_address, snippet, text_body, private_note)"
            " SELECT rowid, subject, from_name, from_address, snippet, text_body, private_note FROM messages"
            " WHERE rowid IN (SELECT message_rowid FROM messages_search_pending WHERE message_rowid <= ?)"
            " ORDER BY rowid;");
        index.bindInt64(1, last).run();
        auto dequeue = m_db.prepare("DELETE FROM messages_search_pending WHERE message_rowid <= ?;");
        dequeue.bindInt64(1, last).run();
        m_db.exec("RELEASE index_pending;");
    } catch (...) {
        m_db.execIgnoringErrors("ROLLBACK TO index_pending; RELEASE index_pending;");
        throw;
    }
    return more;
}

struct MailStore::MessageBatch::State {
    explicit State(MailStore& store) : store(store), lock(store.m_mutex), transaction(store.m_db), writer(store.m_db) {
        writer.queuedFts.emplace();
    }
    MailStore& store;
    std::lock_guard<std::recursive_mutex> lock;
    sqlite::Transaction transaction;
    MessageWriter writer;
    std::set<std::string> touched;
    // Whether each folder met so far may hold local copies: a folder that held none when the
    // transaction began holds one only once the batch stores one there.
    std::unordered_map<std::string, bool> mayHoldCopies;
};

MailStore::MessageBatch::MessageBatch(MailStore& store) : m_state(std::make_unique<State>(store)) {}

MailStore::MessageBatch::~MessageBatch() = default;

void MailStore::MessageBatch::add(const std::vector<MailMessage>& messages) {
    MailStore& store = m_state->store;
    MessageWriter& writer = m_state->writer;
    // Messages go in together while each is stored as it would be alone, in list order: one that
    // absorbs local copies, is a local copy itself (later messages may absorb it) or repeats an id
    // waiting to be stored goes in after the waiting ones, by itself.
    std::vector<MessageWriter::Row> waiting;
    std::unordered_set<std::string> waitingIds;
    auto storeWaiting = [&] {
        store.storeMessages(waiting, writer);
        waiting.clear();
        waitingIds.clear();
    };
    for (const auto& message : messages) {
        m_state->touched.insert(message.folderId);
        auto copies = m_state->mayHoldCopies.find(message.folderId);
        if (copies == m_state->mayHoldCopies.end())
            copies = m_state->mayHoldCopies
                         .emplace(message.folderId, store.holdsLocalCopies(message.folderId, writer))
                         .first;
        auto row = store.withLocalCopies(message, writer, copies->second);
        if (message.uid == 0 || !row.absorbed.empty() || waitingIds.count(message.id)) {
            storeWaiting();
            store.storeMessages({std::move(row)}, writer);
            if (message.uid == 0)
                copies->second = true;
            continue;
        }
        waitingIds.insert(message.id);
        waiting.push_back(std::move(row));
    }
    storeWaiting();
}

void MailStore::MessageBatch::commit() {
    MailStore& store = m_state->store;
    MessageWriter& writer = m_state->writer;
    // The full-text rows are written after the batch, from the stored rows: here only queued, in
    // the batch's transaction, so that a crash loses neither.
    Json queued = Json::array();
    for (std::int64_t rowid : *writer.queuedFts)
        queued.push_back(rowid);
    auto queue = store.m_db.prepare(
        "INSERT OR IGNORE INTO messages_fts_pending (message_rowid) SELECT value FROM json_each(?);");
    queue.bind(1, json::writeCompact(queued)).run();
    for (const auto& folderId : m_state->touched)
        store.recountFolder(folderId, writer);
    // The batch's rows wait in the search index's queue too (its insert trigger put them there),
    // which searches read beside the index: the indexer adds them after the batch.
    m_state->transaction.commit();
    store.fullTextQueued();
}

void MailStore::upsertMessages(const std::vector<MailMessage>& messages) {
    if (messages.empty())
        return;
    MessageBatch batch(*this);
    batch.add(messages);
    batch.commit();
}

bool MailStore::indexQueuedFullTextRows(int limit) {
    std::lock_guard lock(m_mutex);
    if (!m_db.isOpen())
        return false;
    sqlite::Transaction transaction(m_db);
    // The search index's queue first, in the same transaction.
    const bool moreForSearch = indexPendingMessages(limit);
    MessageWriter writer(m_db);
    writer.deferredFts.emplace();
    int read = 0;
    std::int64_t last = 0;
    {
        // The texts as the upsert would have written them; a message deleted since has none.
        auto queued = m_db.prepare(
            "SELECT p.message_rowid, m.id, m.subject, m.from_name, m.from_address, m.to_json, m.cc_json,"
            " COALESCE(NULLIF(m.text_body, ''), m.snippet) FROM messages_fts_pending p"
            " LEFT JOIN messages m ON m.rowid = p.message_rowid ORDER BY p.message_rowid LIMIT ?;");
        queued.bindInt(1, limit);
        while (queued.nextRow()) {
            ++read;
            last = queued.int64(0);
            if (queued.isNull(1))
                continue;
            std::string id = queued.text(1);
            EmailAddress from{.name = queued.optionalText(3), .address = queued.text(4)};
            (*writer.deferredFts)[id] = {
                id, queued.text(2), storerows::ftsSender(from),
                storerows::ftsRecipients(storerows::decodeAddressList(queued.optionalText(5)),
                                         storerows::decodeAddressList(queued.optionalText(6))),
                queued.text(7)};
        }
    }
    if (read > 0) {
        writeDeferredFTSRows(writer);
        auto dequeue = m_db.prepare("DELETE FROM messages_fts_pending WHERE message_rowid <= ?;");
        dequeue.bindInt64(1, last).run();
    }
    transaction.commit();
    return moreForSearch || read == limit;
}

// Rows per transaction: the store's lock is held for each, so other operations wait at most one.
constexpr int fullTextChunk = 1000;

void MailStore::indexQueuedFullText() {
    while (indexQueuedFullTextRows(fullTextChunk)) {
    }
}

void MailStore::fullTextQueued() {
    {
        std::lock_guard lock(m_ftsQueueMutex);
        m_ftsQueued = true;
        m_ftsLastQueued = std::chrono::steady_clock::now();
        if (!m_ftsIndexer.joinable())
            m_ftsIndexer = std::jthread([this](std::stop_token stop) { runFullTextIndexer(std::move(stop)); });
    }
    m_ftsQueueChanged.notify_all();
}

void MailStore::runFullTextIndexer(std::stop_token stop) {
    // Longer than the gap between a sync's batches, so that a sync is indexed after it.
    constexpr auto pause = std::chrono::milliseconds(200);
    std::unique_lock lock(m_ftsQueueMutex);
    while (m_ftsQueueChanged.wait(lock, stop, [this] { return m_ftsQueued; })) {
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < m_ftsLastQueued + pause)
            m_ftsQueueChanged.wait_until(lock, stop, m_ftsLastQueued + pause, [] { return false; });
        if (stop.stop_requested())
            return;
        m_ftsQueued = false;
        lock.unlock();
        bool more = true;
        while (more && !stop.stop_requested()) {
            // Never waits for the store's lock: a holder may be closing the store, which waits for
            // this thread.
            if (!m_mutex.try_lock()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::lock_guard held(m_mutex, std::adopt_lock);
            try {
                more = indexQueuedFullTextRows(fullTextChunk);
            } catch (const std::exception&) {
                // Another writer holds the file: the rows stay queued for the next batch or open.
                more = false;
            }
        }
        lock.lock();
    }
}

void MailStore::stopFullTextIndexer() noexcept {
    if (m_ftsIndexer.joinable()) {
        m_ftsIndexer.request_stop();
        m_ftsIndexer.join();
    }
}

void MailStore::restoreMessages(const std::vector<MailMessage>& messages) {
    std::lock_guard lock(m_mutex);
    if (messages.empty())
        return;
    sqlite::Transaction transaction(m_db);
    {
        // An upsert keeps a row's folder and UID (a sync must not move rows): a message moved
        // since its copy was taken is taken out first, so the copy comes back where it was.
        MessageWriter writer(m_db);
        for (const auto& message : messages) {
            const std::optional<std::string> folder = folderIdForMessage(message.id);
            if (!folder || *folder == message.folderId)
                continue;
            deleteMessageRows(message.id, writer);
            recalculateFolderCounts(*folder);
        }
    }
    upsertMessages(messages);
    transaction.commit();
}

std::optional<MailMessage>
MailStore::updateMessageBody(const std::string& id, const std::string& subject, const EmailAddress& from,
                             const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                             const std::string& snippet, const std::optional<std::string>& textBody,
                             const std::optional<std::string>& htmlBody, bool hasAttachments,
                             const std::vector<MailAttachment>& attachments,
                             const std::optional<std::string>& readReceiptTo) {
    std::lock_guard lock(m_mutex);
    {
        sqlite::Transaction transaction(m_db);
        MessageWriter writer(m_db);
        auto update = m_db.prepare(
            "UPDATE messages SET subject = ?, from_name = ?, from_address = ?, to_json = ?, cc_json = ?,"
            " snippet = CASE WHEN ? != '' THEN ? ELSE snippet END, text_body = ?, html_body = ?,"
            " has_attachments = ?, is_body_loaded = 1, read_receipt_to = COALESCE(?, read_receipt_to)"
            " WHERE id = ?;");
        update.bind(1, subject)
            .bind(2, from.name)
            .bind(3, from.address)
            .bind(4, encodeAddressList(to))
            .bind(5, encodeAddressList(cc))
            .bind(6, snippet)
            .bind(7, snippet)
            .bind(8, textBody)
            .bind(9, htmlBody)
            .bindBool(10, hasAttachments)
            .bind(11, readReceiptTo)
            .bind(12, id);
        update.run();
        bool found = m_db.changes() > 0;
        replaceAttachments(id, attachments, writer);
        // No full-text row for a message that is not stored.
        if (found)
            writeFTSRow(id, subject, from, to, cc, textBody && !textBody->empty() ? *textBody : snippet,
                        writer);
        transaction.commit();
    }
    // Changed texts queued the message for the search index.
    fullTextQueued();
    return fetchMessageDetail(id);
}

int MailStore::reconcileRemoteFolderFlags(const std::string& folderId,
                                          const std::unordered_map<std::uint32_t, RemoteFlags>& remoteFlags,
                                          std::uint32_t minUID, std::uint32_t maxUID, int remoteExists) {
    std::lock_guard lock(m_mutex);
    if (remoteFlags.empty() && remoteExists > 0)
        return 0;

    struct LocalRow {
        std::string id;
        std::uint32_t uid = 0;
        bool isRead = false;
        bool isStarred = false;
        std::string accountId;
        std::optional<std::string> messageIdHeader;
    };
    std::vector<LocalRow> rows;
    {
        constexpr const auto& c = reconcileColumns;
        auto select = m_db.prepare("SELECT " + c.select() +
                                   " FROM messages WHERE folder_id = ? AND uid >= ? AND uid <= ?;");
        select.bind(1, folderId).bindInt64(2, minUID).bindInt64(3, maxUID);
        while (select.nextRow())
            rows.push_back({select.text(c["id"]), storerows::readUID(select.int64(c["uid"])),
                            select.boolean(c["is_read"]), select.boolean(c["is_starred"]),
                            select.text(c["account_id"]), select.optionalText(c["message_id_header"])});
    }
    if (rows.empty())
        return 0;

    sqlite::Transaction transaction(m_db);
    MessageWriter writer(m_db);
    int changed = 0;
    std::set<std::string> touched;
    auto updateRow = m_db.prepare("UPDATE messages SET is_read = ?, is_starred = ? WHERE id = ?;");
    auto updateCopies = m_db.prepare(
        "UPDATE messages SET is_read = ?, is_starred = ? WHERE account_id = ? AND message_id_header = ?;");
    for (const auto& row : rows) {
        auto remote = remoteFlags.find(row.uid);
        if (remote == remoteFlags.end()) {
            deleteMessageRows(row.id, writer);
            touched.insert(folderId);
            ++changed;
            continue;
        }
        if (remote->second.isRead == row.isRead && remote->second.isStarred == row.isStarred)
            continue;
        updateRow.reset();
        updateRow.bindBool(1, remote->second.isRead)
            .bindBool(2, remote->second.isStarred)
            .bind(3, row.id)
            .run();
        touched.insert(folderId);
        if (row.messageIdHeader && !row.messageIdHeader->empty()) {
            for (auto& folder : folderIdsMatching(row.accountId, *row.messageIdHeader))
                touched.insert(std::move(folder));
            updateCopies.reset();
            updateCopies.bindBool(1, remote->second.isRead)
                .bindBool(2, remote->second.isStarred)
                .bind(3, row.accountId)
                .bind(4, *row.messageIdHeader)
                .run();
        }
        ++changed;
    }
    for (const auto& folder : touched)
        recountFolder(folder, writer);
    transaction.commit();
    return changed;
}

void MailStore::recountFolder(const std::string& folderId, MessageWriter& writer) {
    if (!m_folderCountsKept)
        writer.get(writer.recount, storerows::recountFolderSQL).bind(1, folderId).run();
}

std::optional<std::string> MailStore::folderIdForMessage(const std::string& id) {
    auto row = m_db.prepare("SELECT folder_id FROM messages WHERE id = ?;");
    row.bind(1, id);
    if (!row.nextRow())
        return std::nullopt;
    return row.text(0);
}

} // namespace tessary
