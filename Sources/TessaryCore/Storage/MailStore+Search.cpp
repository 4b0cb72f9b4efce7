// Reading messages: the list query with the search language, one message with its attachments,
// threads, correspondence with one sender, recent correspondents and per-sender counts.
#include "Storage/MailStore.h"

#include "Platform/Json.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Storage/MailStoreRows.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>

namespace tessary {

using storerows::attachmentColumns;
using storerows::decodeAttachmentRow;
using storerows::decodeMessageRow;
using storerows::duplicateCopyFilter;
using storerows::messageColumns;

namespace {

// The terms of a search past which the rest of a query is left out: each one is a condition of
// the statement, and SQLite refuses a statement past its expression depth (1,000) with an error.
constexpr std::size_t maximumSearchTerms = 64;

// Splits at every white-space character, dropping empty pieces; at most `maximumSearchTerms`.
std::vector<std::string> searchTokens(const std::string& query) {
    std::vector<std::string> tokens;
    std::u16string text = text::toUtf16(text::trimmed(query));
    std::u16string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        if (text::isWhitespaceOrNewline(c)) {
            if (!current.empty())
                tokens.push_back(text::fromUtf16(current));
            current.clear();
            if (tokens.size() == maximumSearchTerms)
                return tokens;
        } else {
            current.append(text, i, units);
        }
        i += units - 1;
    }
    if (!current.empty())
        tokens.push_back(text::fromUtf16(current));
    return tokens;
}

// The code points of a text, each as its UTF-8 bytes.
std::vector<std::string_view> codePoints(std::string_view text) {
    std::vector<std::string_view> points;
    size_t start = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            points.push_back(text.substr(start, i - start));
            start = i;
        }
    }
    return points;
}

// The trigrams the search index must hold for a row to match `%value%`: those of each run between
// the wildcards that is three characters or longer. Of a longer run, four spread over it are enough:
// the LIKE condition makes the exact test.
void addSearchTrigrams(std::string_view value, std::set<std::string>& trigrams) {
    constexpr size_t perRun = 4;
    std::vector<std::string_view> run;
    auto takeRun = [&] {
        if (run.size() >= 3) {
            size_t count = std::min(run.size() - 2, perRun);
            for (size_t k = 0; k < count; ++k) {
                size_t start = count == 1 ? 0 : k * (run.size() - 3) / (count - 1);
                trigrams.insert(std::string(run[start]) + std::string(run[start + 1]) + std::string(run[start + 2]));
            }
        }
        run.clear();
    };
    for (auto point : codePoints(value)) {
        // LIKE wildcards, and the NUL that ends a text for both LIKE and the tokenizer.
        if (point == "%" || point == "_" || point == std::string_view("\0", 1))
            takeRun();
        else
            run.push_back(point);
    }
    takeRun();
}

// An FTS5 query that requires every trigram: each one a quoted string.
std::string searchIndexQuery(const std::set<std::string>& trigrams) {
    std::string match;
    for (const auto& trigram : trigrams) {
        if (!match.empty())
            match += " ";
        match += "\"";
        for (char c : trigram)
            match += c == '"' ? std::string("\"\"") : std::string(1, c);
        match += "\"";
    }
    return match;
}

// Reads made while it lives see one state of the database: a savepoint, which outside a
// transaction opens a read transaction and inside one nests harmlessly.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite::Database& db) : m_db(db) { m_db.exec("SAVEPOINT read_snapshot;"); }
    ~ReadSnapshot() { m_db.execIgnoringErrors("RELEASE read_snapshot;"); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite::Database& m_db;
};

std::string copyKey(const MailMessage& message) {
    return message.accountId.string() + "::" + *message.messageIdHeader;
}

bool hasMessageId(const MailMessage& message) {
    return message.messageIdHeader && !message.messageIdHeader->empty();
}

// Of the rows a thread's pre-selection read (oldest first), those related to `g`: the same
// normalized subject in any letter case, a Message-ID, In-Reply-To or References pointing at it, or
// `g` itself. Copies (one Message-ID) collapse into the first place, held by `g` itself or by a copy
// outside the archive when there is one.
std::vector<MailMessage> relatedThread(const MailMessage& g, const std::string& subject, const std::string& msgid,
                                       std::vector<MailMessage> rows) {
    std::vector<MailMessage> result;
    for (auto& r : rows) {
        bool related =
            text::caseInsensitiveEquals(MailStore::normalizeThreadSubject(r.subject), subject) || r.id == g.id;
        if (!related && !msgid.empty())
            related = (r.messageIdHeader && *r.messageIdHeader == msgid) ||
                      (r.inReplyTo && *r.inReplyTo == msgid) ||
                      (r.references && r.references->find(msgid) != std::string::npos);
        if (!related)
            continue;
        if (!hasMessageId(r)) {
            result.push_back(std::move(r));
            continue;
        }
        auto held = std::find_if(result.begin(), result.end(), [&](const MailMessage& m) {
            return m.messageIdHeader && *m.messageIdHeader == *r.messageIdHeader;
        });
        if (held == result.end()) {
            result.push_back(std::move(r));
        } else if (r.id == g.id ||
                   (held->folderRole == FolderRole::archive && r.folderRole != FolderRole::archive)) {
            *held = std::move(r);
        }
    }
    return result;
}

// Of several rows with one Message-ID only the first; rows without one all stay.
std::vector<MailMessage> firstOfEachMessageId(std::vector<MailMessage> rows) {
    std::unordered_set<std::string> seen;
    std::vector<MailMessage> result;
    for (auto& r : rows) {
        if (hasMessageId(r) && !seen.insert(*r.messageIdHeader).second)
            continue;
        result.push_back(std::move(r));
    }
    return result;
}

} // namespace

std::vector<MailMessage> MailStore::readMessages(sqlite::Statement& statement) {
    std::vector<MailMessage> messages;
    while (statement.nextRow()) {
        if (auto message = decodeMessageRow(statement))
            messages.push_back(std::move(*message));
    }
    return messages;
}

std::vector<MailMessage> MailStore::fetchMessages(const std::optional<std::string>& folderId,
                                                  const std::optional<FolderRole>& folderRole,
                                                  const std::optional<Uuid>& accountId, bool unreadOnly,
                                                  bool starredOnly, bool attachmentsOnly,
                                                  const std::string& searchQuery, int limit,
                                                  bool includeBodies) {
    MessageQuery query;
    query.folderId = folderId;
    query.folderRole = folderRole;
    query.accountId = accountId;
    query.unreadOnly = unreadOnly;
    query.starredOnly = starredOnly;
    query.attachmentsOnly = attachmentsOnly;
    query.searchQuery = searchQuery;
    query.limit = limit;
    query.includeBodies = includeBodies;
    return fetchMessages(query);
}

std::vector<MailMessage> MailStore::fetchMessages(const MessageQuery& query) {
    std::lock_guard lock(m_mutex);
    return listMessages(query, true);
}

std::vector<MailMessage> MailStore::fetchMessagesByScan(const MessageQuery& query) {
    std::lock_guard lock(m_mutex);
    return listMessages(query, false);
}

std::optional<std::string> MailStore::searchCandidates(const std::string& match) {
    // Past this many candidates the rows a search finds are common enough that reading the scope
    // newest first reaches the limit sooner than reading every candidate.
    constexpr int candidateLimit = 1000;
    auto candidates = m_db.prepare("SELECT rowid FROM messages_search WHERE messages_search MATCH ?"
                                   " UNION ALL SELECT message_rowid FROM messages_search_pending LIMIT " +
                                   std::to_string(candidateLimit + 1) + ";");
    candidates.bind(1, match);
    std::set<std::int64_t> rows;
    size_t read = 0;
    for (; candidates.nextRow(); ++read)
        rows.insert(candidates.int64(0));
    if (read > candidateLimit)
        return std::nullopt;
    Json list = Json::array();
    for (auto row : rows)
        list.push_back(row);
    return json::writeCompact(list);
}

std::optional<MailStore::DatePlace> MailStore::placeInDateOrder(int rows) {
    auto place = m_db.prepare("SELECT date, rowid FROM messages ORDER BY date DESC, rowid LIMIT 1 OFFSET ?;");
    place.bindInt64(1, rows - 1);
    if (!place.nextRow())
        return std::nullopt;
    return DatePlace{place.real(0), place.int64(1)};
}

std::vector<MailMessage> MailStore::listMessages(const MessageQuery& query, bool useSearchIndex) {
    std::set<std::string> trigrams;
    std::vector<std::string> conditions;
    std::vector<std::string> parameters;
    const bool unified = !query.folderId && !query.folderRole;

    if (query.folderId) {
        conditions.emplace_back("m.folder_id = ?");
        parameters.push_back(*query.folderId);
    } else if (query.folderRole) {
        conditions.emplace_back("m.folder_role = ?");
        parameters.emplace_back(rawValue(*query.folderRole));
    } else {
        conditions.emplace_back(duplicateCopyFilter);
        if (query.unreadOnly)
            conditions.emplace_back("m.folder_role NOT IN ('trash', 'junk', 'sent', 'drafts')");
        else if (query.starredOnly)
            conditions.emplace_back("m.folder_role NOT IN ('trash', 'junk')");
    }
    if (query.accountId) {
        conditions.emplace_back("m.account_id = ?");
        parameters.push_back(query.accountId->string());
    }
    // Whether the statement holds "m.is_read = 0".
    bool unreadRows = query.unreadOnly;
    if (query.unreadOnly)
        conditions.emplace_back("m.is_read = 0");
    if (query.starredOnly)
        conditions.emplace_back("m.is_starred = 1");
    if (query.attachmentsOnly)
        conditions.emplace_back("m.has_attachments = 1");

    // The search language: operators are matched case-insensitively, values keep their case, and
    // "%" and "_" keep their LIKE meaning. Every value is a bound parameter.
    for (const auto& token : searchTokens(query.searchQuery)) {
        std::string lower = text::lowercased(token);
        if (text::startsWith(lower, "from:") && token.size() > 5) {
            conditions.emplace_back("(m.from_name LIKE ? OR m.from_address LIKE ?)");
            addSearchTrigrams(std::string_view(token).substr(5), trigrams);
            std::string pattern = "%" + token.substr(5) + "%";
            parameters.push_back(pattern);
            parameters.push_back(pattern);
        } else if (text::startsWith(lower, "subject:") && token.size() > 8) {
            conditions.emplace_back("m.subject LIKE ?");
            addSearchTrigrams(std::string_view(token).substr(8), trigrams);
            parameters.push_back("%" + token.substr(8) + "%");
        } else if (lower == "has:attachment" || lower == "has:attachments") {
            conditions.emplace_back("m.has_attachments = 1");
        } else if (lower == "is:unread") {
            conditions.emplace_back("m.is_read = 0");
            unreadRows = true;
        } else if (lower == "is:starred") {
            conditions.emplace_back("m.is_starred = 1");
        } else {
            conditions.emplace_back("(m.subject LIKE ? OR m.from_name LIKE ? OR m.from_address LIKE ? OR"
                                    " m.snippet LIKE ? OR COALESCE(m.text_body, '') LIKE ? OR"
                                    " COALESCE(m.private_note, '') LIKE ?)");
            addSearchTrigrams(token, trigrams);
            std::string pattern = "%" + token + "%";
            for (int i = 0; i < 6; ++i)
                parameters.push_back(pattern);
        }
    }

    // The list's statement: from every row of the scope, or from the candidates the search index
    // leaves (a JSON array of row ids, bound first), and with `between` only the rows after one place
    // of the list's order and up to another; the limit is bound last.
    auto listStatement = [&](bool fromCandidates, bool between) {
        // The candidates lead (CROSS JOIN keeps that order): each is looked up by row id, instead of
        // the planner reading a scope's index newest first to spare the sort.
        std::string sql = "SELECT " + messageColumns(true, query.includeBodies, query.includePrivateNotes) +
                          (fromCandidates ? " FROM json_each(?) AS candidate CROSS JOIN messages m ON m.rowid = candidate.value"
                                          : " FROM messages m");
        // The unread mail of every account and folder: the unread rows newest first until the page is
        // full. The planner would take the unread rows by role and sort them all.
        if (!fromCandidates && !between && unified && !query.accountId && unreadRows && m_unreadDateIndexed)
            sql += " INDEXED BY idx_messages_unread_date";
        // The places first, their dates bounding the date index the rows are read along.
        std::vector<std::string> all;
        if (between)
            all.emplace_back("m.date <= ? AND (m.date < ? OR m.rowid > ?) AND m.date >= ? AND (m.date > ? OR m.rowid <= ?)");
        all.insert(all.end(), conditions.begin(), conditions.end());
        for (size_t i = 0; i < all.size(); ++i)
            sql += (i == 0 ? " WHERE " : " AND ") + all[i];
        // The row id orders messages of the same date, as the date index does, whichever way the rows
        // are found.
        return m_db.prepare(sql + " ORDER BY m.date DESC, m.rowid LIMIT ?;");
    };
    auto read = [&](sqlite::Statement& statement, const std::optional<std::string>& candidates,
                    const std::optional<std::pair<DatePlace, DatePlace>>& between, int limit) {
        statement.reset();
        int index = 1;
        if (candidates)
            statement.bind(index++, *candidates);
        if (between) {
            const auto& [after, upTo] = *between;
            statement.bindDouble(index, after.date).bindDouble(index + 1, after.date).bindInt64(index + 2, after.rowid);
            statement.bindDouble(index + 3, upTo.date).bindDouble(index + 4, upTo.date).bindInt64(index + 5, upTo.rowid);
            index += 6;
        }
        for (const auto& parameter : parameters)
            statement.bind(index++, parameter);
        statement.bindInt64(index, limit);
        return readMessages(statement);
    };

    std::vector<MailMessage> messages;
    if (!useSearchIndex || !m_searchIndexed || trigrams.empty()) {
        auto statement = listStatement(false, false);
        messages = read(statement, std::nullopt, std::nullopt, query.limit);
    } else {
        // The candidates and the rows are read in one snapshot of the database.
        ReadSnapshot snapshot(m_db);
        // The newest rows first, read as the scan reads them: a common search fills its page there,
        // or finds so much of it that reading on in date order ends sooner than reading its many
        // candidates. A rarer one goes to the index, which only narrows the rows: every condition
        // above still decides.
        // Places before and after every row.
        const DatePlace newest{std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()};
        const DatePlace oldest{-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()};
        std::optional<DatePlace> place;
        if (query.limit > 0)
            place = placeInDateOrder(std::max(query.limit, 100));
        auto scan = listStatement(false, true);
        int found = 0;
        if (place) {
            messages = read(scan, std::nullopt, std::pair{newest, *place}, query.limit);
            found = static_cast<int>(messages.size());
        }
        if (!place || found < query.limit) {
            std::optional<std::string> candidates;
            if (found * 10 < query.limit)
                candidates = searchCandidates(searchIndexQuery(trigrams));
            if (candidates) {
                auto statement = listStatement(true, false);
                messages = read(statement, candidates, std::nullopt, query.limit);
            } else {
                for (auto& message : read(scan, std::nullopt, std::pair{place.value_or(newest), oldest},
                                          query.limit - found))
                    messages.push_back(std::move(message));
            }
        }
    }
    if (!unified)
        return messages;

    std::unordered_set<std::string> seen;
    std::vector<MailMessage> kept;
    kept.reserve(messages.size());
    for (auto& message : messages) {
        if (hasMessageId(message) && !seen.insert(copyKey(message)).second)
            continue;
        kept.push_back(std::move(message));
    }
    return kept;
}

std::optional<MailMessage> MailStore::fetchMessageDetail(const std::string& id) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT " + messageColumns(false, true) + " FROM messages WHERE id = ?;");
    row.bind(1, id);
    if (!row.nextRow())
        return std::nullopt;
    auto message = decodeMessageRow(row);
    if (!message)
        return std::nullopt;
    auto attachments =
        m_db.prepare("SELECT " + attachmentColumns.select() + " FROM attachments WHERE message_id = ?;");
    attachments.bind(1, id);
    while (attachments.nextRow())
        message->attachments.push_back(decodeAttachmentRow(attachments));
    return message;
}

std::optional<MailStore::Identity> MailStore::messageIdentityInfo(const std::string& id) {
    constexpr auto c = sqlite::columns("account_id", "folder_id", "message_id_header");
    auto row = m_db.prepare("SELECT " + c.select() + " FROM messages WHERE id = ?;");
    row.bind(1, id);
    if (!row.nextRow())
        return std::nullopt;
    return Identity{row.text(c["account_id"]), row.text(c["folder_id"]),
                    row.optionalText(c["message_id_header"])};
}

std::vector<std::string> MailStore::folderIdsMatching(const std::string& accountId,
                                                      const std::string& messageIdHeader) {
    auto row = m_db.prepare(
        "SELECT DISTINCT folder_id FROM messages WHERE account_id = ? AND message_id_header = ?;");
    row.bind(1, accountId).bind(2, messageIdHeader);
    std::vector<std::string> folders;
    while (row.nextRow())
        folders.push_back(row.text(0));
    return folders;
}

std::string MailStore::normalizeThreadSubject(const std::string& subject) {
    static const Regex prefix("^(?:(?:re|fwd|fw|回复|转发)\\s*[:：]\\s*)+",
                              RegexOptions{.caseInsensitive = true});
    std::string trimmed = text::trimmed(subject);
    if (!prefix.isValid())
        return trimmed;
    return text::trimmed(prefix.replaceAll(trimmed, ""));
}

std::vector<MailMessage> MailStore::fetchRelatedThreadMessages(const MailMessage& g, int limit, bool includeBodies) {
    std::lock_guard lock(m_mutex);
    const std::string subject = normalizeThreadSubject(g.subject);
    if (subject.empty())
        return {g};
    const std::string msgid = g.messageIdHeader.value_or("");
    auto statement = m_db.prepare(
        "SELECT " + messageColumns(false, includeBodies) +
        " FROM messages WHERE account_id = ?1 AND (subject LIKE ?2 OR (?3 != '' AND (message_id_header = ?4 "
        "OR"
        " in_reply_to = ?5 OR COALESCE(references_header, '') LIKE ?6))) ORDER BY date ASC LIMIT " +
        std::to_string(limit) + ";");
    statement.bind(1, g.accountId.string())
        .bind(2, "%" + subject + "%")
        .bind(3, msgid)
        .bind(4, msgid)
        .bind(5, msgid)
        .bind(6, "%" + msgid + "%");
    return relatedThread(g, subject, msgid, readMessages(statement));
}

std::vector<MailMessage> MailStore::fetchCorrespondenceMessages(const MailMessage& g, int limit, bool includeBodies) {
    std::lock_guard lock(m_mutex);
    const std::string sender = text::lowercased(text::trimmed(g.from.address));
    if (sender.empty())
        return {g};
    auto statement =
        m_db.prepare("SELECT " + messageColumns(true, includeBodies) +
                     " FROM messages m WHERE m.account_id = ?1 AND m.folder_role NOT IN ('trash', 'junk')"
                     " AND " +
                     duplicateCopyFilter +
                     " AND (LOWER(m.from_address) = ?2 OR LOWER(m.to_json) LIKE ?3 OR"
                     " LOWER(m.cc_json) LIKE ?4) ORDER BY m.date DESC LIMIT " +
                     std::to_string(limit) + ";");
    std::string pattern = "%" + sender + "%";
    statement.bind(1, g.accountId.string()).bind(2, sender).bind(3, pattern).bind(4, pattern);
    return firstOfEachMessageId(readMessages(statement));
}

MailStore::ThreadAndCorrespondence MailStore::fetchThreadAndCorrespondence(const MailMessage& g, int threadLimit,
                                                                           int correspondenceLimit, bool includeBodies) {
    std::lock_guard lock(m_mutex);
    const std::string subject = normalizeThreadSubject(g.subject);
    const std::string msgid = g.messageIdHeader.value_or("");
    const std::string sender = text::lowercased(text::trimmed(g.from.address));
    ThreadAndCorrespondence result;
    if (subject.empty())
        result.thread = {g};
    if (sender.empty())
        result.correspondence = {g};
    if (subject.empty() && sender.empty())
        return result;

    // Each row of the account once, tested against both lists' conditions as the two queries state
    // them. Letter case is folded for ASCII only, as by LOWER and LIKE, so a NOCASE comparison and a
    // LIKE of the lower-cased pattern stand for the lower-cased column. The tests are CASE
    // expressions because a result column computes both sides of AND and OR: this way the
    // duplicate-copy test (three look-ups) runs only for the rows exchanged with the sender.
    const std::string inThread =
        subject.empty() ? std::string("0")
                        : std::string("CASE WHEN m.subject LIKE ?2 THEN 1 WHEN ?3 = '' THEN 0"
                                      " WHEN m.message_id_header = ?3 OR m.in_reply_to = ?3"
                                      " OR COALESCE(m.references_header, '') LIKE ?4 THEN 1 ELSE 0 END");
    const std::string withSender =
        sender.empty() ? std::string("0")
                       : std::string("CASE WHEN (m.from_address = ?5 COLLATE NOCASE OR m.to_json LIKE ?6"
                                     " OR m.cc_json LIKE ?6) AND m.folder_role NOT IN ('trash', 'junk') THEN (") +
                             duplicateCopyFilter + ") ELSE 0 END";
    ReadSnapshot snapshot(m_db);
    auto pass = m_db.prepare("SELECT m.rowid, m.date, " + inThread + ", " + withSender +
                             " FROM messages m WHERE m.account_id = ?1;");
    pass.bind(1, g.accountId.string());
    if (!subject.empty())
        pass.bind(2, "%" + subject + "%").bind(3, msgid).bind(4, "%" + msgid + "%");
    if (!sender.empty())
        pass.bind(5, sender).bind(6, "%" + sender + "%");
    struct Found {
        double date;
        std::int64_t rowid;
    };
    std::vector<Found> threadRows;
    std::vector<Found> senderRows;
    while (pass.nextRow()) {
        const Found found{pass.real(1), pass.int64(0)};
        if (pass.int64(2) != 0)
            threadRows.push_back(found);
        if (pass.int64(3) != 0)
            senderRows.push_back(found);
    }

    // The rows each query's order and limit keep, then read whole in that order.
    const auto read = [&](std::vector<Found>& rows, int limit) {
        if (limit >= 0 && rows.size() > static_cast<size_t>(limit))
            rows.resize(static_cast<size_t>(limit));
        Json list = Json::array();
        for (const Found& row : rows)
            list.push_back(row.rowid);
        auto statement = m_db.prepare("SELECT " + messageColumns(true, includeBodies) +
                                      " FROM json_each(?) AS chosen CROSS JOIN messages m ON m.rowid = chosen.value"
                                      " ORDER BY chosen.key;");
        statement.bind(1, json::writeCompact(list));
        return readMessages(statement);
    };
    if (!subject.empty()) {
        std::stable_sort(threadRows.begin(), threadRows.end(),
                         [](const Found& a, const Found& b) { return a.date < b.date; });
        result.thread = relatedThread(g, subject, msgid, read(threadRows, threadLimit));
    }
    if (!sender.empty()) {
        std::stable_sort(senderRows.begin(), senderRows.end(),
                         [](const Found& a, const Found& b) { return a.date > b.date; });
        result.correspondence = firstOfEachMessageId(read(senderRows, correspondenceLimit));
    }
    return result;
}

std::vector<EmailAddress> MailStore::fetchRecentContacts(int limit) {
    std::lock_guard lock(m_mutex);
    constexpr auto c = sqlite::columns("from_name", "from_address", "to_json", "cc_json");
    auto row = m_db.prepare("SELECT " + c.select() + " FROM messages ORDER BY date DESC LIMIT 400;");
    struct Entry {
        EmailAddress address;
        int score = 0;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index;
    auto record = [&](const std::optional<std::string>& name, const std::string& address, int weight) {
        std::string trimmedAddress = text::trimmed(address);
        std::string key = text::lowercased(trimmedAddress);
        if (key.find('@') == std::string::npos || key.find("noreply") != std::string::npos ||
            key.find("no-reply") != std::string::npos || key.find("donotreply") != std::string::npos)
            return;
        auto found = index.find(key);
        if (found == index.end()) {
            index.emplace(key, entries.size());
            entries.push_back({EmailAddress{.name = name, .address = trimmedAddress}.normalized(), weight});
            return;
        }
        Entry& entry = entries[found->second];
        entry.score += weight;
        if ((!entry.address.name || entry.address.name->empty()) && name && !name->empty())
            entry.address.name = name;
    };
    while (row.nextRow()) {
        std::optional<std::string> fromName;
        if (auto raw = row.optionalText(c["from_name"])) {
            std::string trimmedName = text::trimmed(*raw);
            if (!trimmedName.empty())
                fromName = trimmedName;
        }
        record(fromName, row.text(c["from_address"]), 2);
        if (auto to = storerows::decodeAddressListStrict(row.text(c["to_json"])))
            for (const auto& address : *to)
                record(address.name, address.address, 3);
        if (auto cc = storerows::decodeAddressListStrict(row.text(c["cc_json"])))
            for (const auto& address : *cc)
                record(address.name, address.address, 1);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    std::vector<EmailAddress> result;
    for (size_t i = 0; i < entries.size() && static_cast<int>(i) < limit; ++i)
        result.push_back(entries[i].address);
    return result;
}

int MailStore::countMessages(const std::string& senderEmail) {
    std::lock_guard lock(m_mutex);
    std::string address = text::lowercased(text::trimmed(senderEmail));
    if (address.empty())
        return 0;
    auto row = m_db.prepare(std::string("SELECT COUNT(*) FROM messages m WHERE LOWER(m.from_address) = ?"
                                        " AND m.folder_role NOT IN ('trash', 'junk') AND ") +
                            duplicateCopyFilter + ";");
    row.bind(1, address);
    return storerows::countResult(row);
}

} // namespace tessary
