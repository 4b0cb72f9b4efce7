// The local mail database: accounts, folders, messages with their attachments and full-text rows,
// templates, rules, contacts, scheduled sends, saved searches and signatures in one SQLite file.
// One operation runs at a time; the application and the MCP server each hold their own connection
// to the same file (write-ahead log, 5000 ms busy timeout).
#pragma once

#include "Models/AttachmentCategory.h"
#include "Models/MailAccount.h"
#include "Models/MailContact.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/MailSignature.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"
#include "Storage/MailStoreError.h"
#include "Storage/SQLiteDatabase.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessary {

namespace sqlite {
class WALCheckpointer;
}

class MailStore {
public:
    // Selects the in-memory constructor: true gives a private ":memory:" database, false a scratch
    // file in a fresh private temporary folder, removed again with the store.
    struct InMemory {
        bool inMemory = true;
    };

    struct UnreadCounts {
        int inbox = 0;
        int totalUnread = 0;
        int starred = 0;
        bool operator==(const UnreadCounts&) const = default;
    };

    struct UIDBounds {
        std::uint32_t minUID = 0;
        std::uint32_t maxUID = 0;
        bool operator==(const UIDBounds&) const = default;
    };

    struct RemoteFlags {
        bool isRead = false;
        bool isStarred = false;
    };

    // The filters of a message list; see fetchMessages.
    struct MessageQuery {
        std::optional<std::string> folderId = std::nullopt;
        std::optional<FolderRole> folderRole = std::nullopt;
        std::optional<Uuid> accountId = std::nullopt;
        bool unreadOnly = false;
        bool starredOnly = false;
        bool attachmentsOnly = false;
        std::string searchQuery = {};
        int limit = 200;
        bool includeBodies = false;
        // Without it a row's private note is an empty text where it has one, read without the note
        // (fetchPrivateNoteHeads reads their beginnings), so a long note is never read for a list.
        bool includePrivateNotes = true;
    };

    // The beginning of a private note and its whole size in bytes.
    struct NoteHead {
        std::string text;
        std::int64_t byteSize = 0;
        bool operator==(const NoteHead&) const = default;
    };

    struct CompactionResult {
        std::int64_t beforeBytes = 0;
        std::int64_t afterBytes = 0;
    };

    // Opens (creating when missing) the database file, creating its parent folders first; a
    // folder that cannot be created throws the file-system error.
    explicit MailStore(const std::filesystem::path& databasePath);
    // "tessary.sqlite" in the active data directory (which honours TESSARY_STORAGE_DIR).
    MailStore();
    explicit MailStore(InMemory kind);
    ~MailStore();
    MailStore(const MailStore&) = delete;
    MailStore& operator=(const MailStore&) = delete;

    // Checkpoints and closes; later operations fail. Idempotent, never throws.
    void close() noexcept;
    // Writes the full-text rows that batches of upserts queued and adds the messages that writes
    // queued to the search index. The store does it by itself on a thread of its own once its
    // writes pause for a moment; this does it now.
    void indexQueuedFullText();
    const std::string& databasePath() const { return m_databasePath; }

    // Runs fn while holding the store's lock, so a sequence of operations does not interleave with
    // operations from other threads. fn may call any operation of this store.
    template <typename Fn> auto runExclusive(Fn&& fn) -> decltype(fn()) {
        std::lock_guard lock(m_mutex);
        return fn();
    }

    // Accounts, templates, folders.
    void upsertAccount(const MailAccount& account);
    // upsertAccount for an account that is still stored: one removed meanwhile stays removed.
    void updateAccount(const MailAccount& account);
    std::vector<MailAccount> fetchAccounts();
    void deleteAccount(const Uuid& id);
    void ensureBuiltInTemplatesSeeded();
    void upsertTemplate(const MailTemplate& tmpl);
    std::vector<MailTemplate> fetchTemplates();
    void deleteTemplate(const Uuid& id);
    void upsertFolders(const std::vector<MailFolder>& folders);
    std::vector<MailFolder> fetchFolders(const std::optional<Uuid>& accountId = std::nullopt);
    void emptyFolder(const std::string& folderId);
    void deleteFolder(const std::string& id);
    // The renamed folder carries the counts of oldFolder. When the id changes, the folder's
    // messages move with it and their ids (with every row that refers to them) are re-keyed from
    // the old folder id to the new one.
    MailFolder renameFolder(const MailFolder& oldFolder, const std::string& newDisplayName,
                            const std::string& newImapName);
    // Drops the messages keyed by the folder's old UIDs; those carrying local marks stay as UID-0
    // copies under fresh ids. Then the new UIDVALIDITY, highest UID 0 and a recount.
    void resetFolderForUIDValidityChange(const std::string& folderId, std::uint32_t newUIDValidity);
    std::optional<UIDBounds> fetchRecentUIDBounds(const std::string& folderId, int limit);
    std::optional<std::uint32_t> lowestUID(const std::string& folderId);
    std::unordered_set<std::uint32_t> loadedMessageUIDs(const std::string& folderId);
    std::unordered_set<std::uint32_t> existingMessageUIDs(const std::string& folderId);
    UnreadCounts unreadCounts();
    // The same counts computed from every unread and starred row instead of the per-message table:
    // the reference that unreadCounts must agree with.
    UnreadCounts unreadCountsByScan();
    int totalMessageCount();

    // Messages.
    void upsertMessage(const MailMessage& message);
    void upsertMessages(const std::vector<MailMessage>& messages);
    // upsertMessages in parts, in one transaction that holds the store's lock from the first part
    // to commit(): the parts go in as one list would. Destroyed uncommitted, it stores nothing.
    // All on one thread.
    class MessageBatch {
    public:
        explicit MessageBatch(MailStore& store);
        ~MessageBatch();
        MessageBatch(const MessageBatch&) = delete;
        MessageBatch& operator=(const MessageBatch&) = delete;

        void add(const std::vector<MailMessage>& messages);
        void commit();

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };
    // Prepares the statements that store a batch of `rows` messages, so that the first such batch
    // does not compile them (they are long to compile, and kept for the store's life).
    void prepareMessageWrites(std::size_t rows);
    // Whether a batch of `rows` messages finds its statements prepared.
    bool messageWritesPrepared(std::size_t rows);
    // Puts stored copies back exactly as they were (folder, UID, flags, bodies, attachments),
    // replacing the row now under each id: the undo of a delete, an archive or a move.
    void restoreMessages(const std::vector<MailMessage>& messages);
    // upsertMessage and deleteMessage(replacedId) in one transaction: both happen or neither.
    // A replacedId that names no message (or the message itself) deletes nothing.
    void upsertMessageReplacing(const MailMessage& message, const std::string& replacedId);
    std::optional<MailMessage>
    updateMessageBody(const std::string& id, const std::string& subject, const EmailAddress& from,
                      const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                      const std::string& snippet, const std::optional<std::string>& textBody,
                      const std::optional<std::string>& htmlBody, bool hasAttachments,
                      const std::vector<MailAttachment>& attachments,
                      const std::optional<std::string>& readReceiptTo);
    int reconcileRemoteFolderFlags(const std::string& folderId,
                                   const std::unordered_map<std::uint32_t, RemoteFlags>& remoteFlags,
                                   std::uint32_t minUID, std::uint32_t maxUID, int remoteExists);

    // Queries.
    std::vector<MailMessage> fetchMessages(const MessageQuery& query);
    std::vector<MailMessage> fetchMessages(const std::optional<std::string>& folderId,
                                           const std::optional<FolderRole>& folderRole,
                                           const std::optional<Uuid>& accountId, bool unreadOnly,
                                           bool starredOnly, bool attachmentsOnly,
                                           const std::string& searchQuery, int limit, bool includeBodies);
    // The same list read by testing every row of the scope against the search, without the search
    // index: the reference that fetchMessages must agree with.
    std::vector<MailMessage> fetchMessagesByScan(const MessageQuery& query);
    std::optional<MailMessage> fetchMessageDetail(const std::string& id);
    // Without `includeBodies` the rows come without their text and HTML bodies.
    std::vector<MailMessage> fetchRelatedThreadMessages(const MailMessage& message, int limit,
                                                        bool includeBodies = true);
    // Strips leading reply and forward prefixes ("Re:", "Fwd:", "回复：" ...) and trims.
    static std::string normalizeThreadSubject(const std::string& subject);
    std::vector<MailMessage> fetchCorrespondenceMessages(const MailMessage& message, int limit,
                                                         bool includeBodies = true);
    // What fetchRelatedThreadMessages and fetchCorrespondenceMessages return for the message, read
    // in one pass over its account's rows and one snapshot of the database.
    struct ThreadAndCorrespondence {
        std::vector<MailMessage> thread;
        std::vector<MailMessage> correspondence;
    };
    ThreadAndCorrespondence fetchThreadAndCorrespondence(const MailMessage& message, int threadLimit,
                                                         int correspondenceLimit, bool includeBodies = true);
    std::vector<EmailAddress> fetchRecentContacts(int limit);
    int countMessages(const std::string& senderEmail);

    // Flags, labels, snoozes, notes, moves and deletes.
    void setMessageRead(const std::string& id, bool isRead);
    void setMessageStarred(const std::string& id, bool isStarred);
    void setMessageLabel(const std::string& id, const std::optional<MailLabelColor>& label);
    void setMessageSnooze(const std::string& id, const std::optional<Date>& until);
    void setMessageNote(const std::string& id, const std::optional<std::string>& note);
    void markReadReceiptHandled(const std::string& id);
    void batchSetMessagesRead(const std::vector<std::string>& ids, bool isRead);
    void batchSetMessagesStarred(const std::vector<std::string>& ids, bool isStarred);
    void batchSetMessagesLabel(const std::vector<std::string>& ids,
                               const std::optional<MailLabelColor>& label);
    void deleteMessage(const std::string& id);
    void batchDeleteMessages(const std::vector<std::string>& ids);
    void moveMessages(const std::vector<std::string>& ids, const MailFolder& toFolder);
    // Without `includePrivateNotes` as in MessageQuery.
    std::vector<MailMessage> fetchTodoAndLabeledMessages(const std::optional<Uuid>& accountId, int limit,
                                                         bool includePrivateNotes = true);
    // Of each message that has a private note, at most `headBytes` of it (cut back to a character
    // boundary), read without the rest of the note; messages without one are left out.
    std::unordered_map<std::string, NoteHead> fetchPrivateNoteHeads(const std::vector<std::string>& ids,
                                                                    std::size_t headBytes);
    std::vector<MailMessage> fetchDueSnoozedMessages(Date before);
    int todoAndLabeledCount();

    // Rules, contacts, scheduled sends.
    std::vector<MailRule> fetchRules();
    void upsertRule(const MailRule& rule);
    MailRulePreviewResult previewRule(const MailRule& rule, int sampleLimit);
    void deleteRule(const Uuid& id);
    std::vector<MailContact> fetchContacts();
    void upsertContact(const MailContact& contact);
    void deleteContact(const Uuid& id);
    std::vector<ScheduledSendJob> fetchScheduledSends();
    void upsertScheduledSend(const ScheduledSendJob& job);
    void deleteScheduledSend(const Uuid& id);

    // Saved searches and signatures.
    std::vector<SavedSearchView> fetchSavedSearches();
    void upsertSavedSearch(const SavedSearchView& search);
    void deleteSavedSearch(const Uuid& id);
    std::vector<MailSignature> fetchSignatures(const std::optional<Uuid>& accountId = std::nullopt);
    void upsertSignature(const MailSignature& signature);
    void deleteSignature(const Uuid& id);

    // Attachment catalogue and maintenance. The count covers the catalogue's rows (of one account
    // when given) without reading their bytes.
    int totalAttachmentCount(const std::optional<Uuid>& accountId = std::nullopt);
    std::vector<AttachmentCatalogItem> fetchAllAttachments(const std::string& searchQuery,
                                                           AttachmentCategory category,
                                                           const std::optional<Uuid>& accountId, int limit);
    std::optional<MailAttachment> fetchAttachmentData(const std::string& id);
    // A compact single-file copy holding every committed change, the write-ahead log's included.
    void exportCleanSnapshot(const std::filesystem::path& destination);
    void checkpointWAL();
    void checkpointWALIfNeeded(std::int64_t truncateThresholdBytes) noexcept;
    // The same checkpoint, left to the store's checkpoint thread: the caller (a sync) does not wait
    // for the copy and its syncs. Does nothing for an in-memory store.
    void checkpointWALIfNeededLater(std::int64_t truncateThresholdBytes) noexcept;
    CompactionResult vacuumAndCompact();

private:
    struct Identity {
        std::string accountId;
        std::string folderId;
        std::optional<std::string> messageIdHeader;
    };

    void open(const std::string& path);
    void writeAccount(const MailAccount& account, bool onlyIfStored);
    // The condition selecting the full-text rows whose message_id satisfies `predicate`
    // ("= ?" or "IN (...)"), through the message_id index when the database has it.
    std::string ftsRowsWhere(const std::string& predicate) const;
    void initializeSchema();
    // Creates the search index with its triggers on a database that lacks it; false when it
    // cannot be used.
    bool createSearchIndex();
    // Creates the per-message table of the badge counts with its triggers where it is missing;
    // false when it cannot be used.
    bool createMessageCounts();
    // Creates the triggers that keep the folders' counters where they are missing; false when they
    // cannot be used.
    bool createFolderCounts();
    // Adds at most `limit` queued messages to the search index, in one savepoint of the caller's
    // transaction; whether more wait.
    bool indexPendingMessages(int limit);
    // Adds at most `limit` queued messages to the search index and as many queued rows to the
    // full-text index, in a transaction of its own; whether more wait in either queue.
    bool indexQueuedFullTextRows(int limit);
    // Wakes the full-text indexer after a commit that queued rows (starting it the first time).
    void fullTextQueued();
    void runFullTextIndexer(std::stop_token stop);
    void stopFullTextIndexer() noexcept;
    std::vector<MailMessage> listMessages(const MessageQuery& query, bool useSearchIndex);
    // A row's place in the order of message lists (newest first, then by row id).
    struct DatePlace {
        double date = 0;
        std::int64_t rowid = 0;
    };
    // The place of the `rows`-th row of the store in that order; std::nullopt when it has fewer.
    std::optional<DatePlace> placeInDateOrder(int rows);
    // The row ids the search index leaves for an FTS5 query, with the queued rows, as a JSON
    // array; std::nullopt when they are too many to read one by one.
    std::optional<std::string> searchCandidates(const std::string& match);
    // The statements of message writes, prepared on first use and reused within one operation.
    struct MessageWriter {
        explicit MessageWriter(sqlite::Database& db) : db(db) {}
        sqlite::Statement& get(std::optional<sqlite::Statement>& slot, const std::string& sql) {
            if (!slot)
                slot.emplace(db.prepare(sql));
            else
                slot->reset();
            return *slot;
        }

        // A full-text row waiting for the end of a batch.
        struct FTSRow {
            std::string id, subject, sender, recipients, body;
        };

        // A message to store, with the local marks it takes over from the local copies it absorbs.
        struct Row {
            const MailMessage* message = nullptr;
            std::optional<std::string> label;
            std::optional<double> snooze;
            std::optional<std::string> note;
            bool receiptSent = false;
            std::vector<std::string> absorbed;
        };

        sqlite::Database& db;
        std::optional<sqlite::Statement> localCopies, anyLocalCopy, deleteFts, deleteMessage,
            deleteAttachments, insertAttachment, insertFts, dequeueFts, recount;
        // Set in batches: full-text rows are then written together at the end, by message id.
        std::optional<std::map<std::string, FTSRow>> deferredFts;
        // Set in batches of upserts: the stored messages' full-text rows are queued, by row id.
        std::optional<std::vector<std::int64_t>> queuedFts;
    };
    void upsertMessageInternal(const MailMessage& message, bool recalculateCounts, MessageWriter& writer);
    // The message with what it takes over from the local copies it absorbs (uid 0, same folder and
    // Message-ID); without `mayHaveCopies` (its folder has no local copy) it absorbs none.
    MessageWriter::Row withLocalCopies(const MailMessage& message, MessageWriter& writer,
                                       bool mayHaveCopies = true);
    // Whether the folder holds a local copy (uid 0) of any message.
    bool holdsLocalCopies(const std::string& folderId, MessageWriter& writer);
    // Upserts the messages in one statement (their ids distinct), then removes the copies each
    // absorbs and writes its attachments and full-text row.
    void storeMessages(const std::vector<MessageWriter::Row>& rows, MessageWriter& writer);
    // The upsert of `rows` messages, prepared once per store: its triggers make it long to compile.
    sqlite::Statement& upsertStatement(std::size_t rows);
    // The rows of each upsert statement that a batch of `rows` messages runs, in order.
    std::vector<std::size_t> upsertStatementRows(std::size_t rows);
    void bindUpsertRows(sqlite::Statement& insert, const MessageWriter::Row* rows, std::size_t count,
                        std::deque<std::string>& texts);
    void writeFTSRow(const std::string& id, const std::string& subject, const EmailAddress& from,
                     const std::vector<EmailAddress>& to, const std::vector<EmailAddress>& cc,
                     const std::string& body, MessageWriter& writer);
    void writeDeferredFTSRows(MessageWriter& writer);
    void replaceAttachments(const std::string& messageId, const std::vector<MailAttachment>& attachments,
                            MessageWriter& writer);
    // Sets a folder's counters from its rows, for a folder row written with counts from elsewhere.
    void recalculateFolderCounts(const std::string& folderId);
    // After a change of a folder's messages: recounts it, unless the triggers keep its counters.
    void recountFolder(const std::string& folderId);
    // Gives messages new ids (old, new), with their attachments, full-text rows and the scheduled
    // sends that refer to them. Inside a transaction with deferred foreign keys.
    void rekeyMessages(const std::vector<std::pair<std::string, std::string>>& renames);
    // recountFolder through the writer's prepared statement.
    void recountFolder(const std::string& folderId, MessageWriter& writer);
    std::optional<std::string> folderIdForMessage(const std::string& id);
    std::optional<Identity> messageIdentityInfo(const std::string& id);
    std::vector<std::string> folderIdsMatching(const std::string& accountId,
                                               const std::string& messageIdHeader);
    std::vector<MailMessage> readMessages(sqlite::Statement& statement);
    // Writes one column of a message and of its copies; returns the message's identity.
    std::optional<Identity> writeToCopies(const char* column,
                                          const std::function<void(sqlite::Statement&)>& bindValue,
                                          const std::string& id);
    // writeToCopies as one operation of its own, in one transaction; `recount` recounts the
    // folders of the message and its copies.
    void writeOneToCopies(const char* column, const std::function<void(sqlite::Statement&)>& bindValue,
                          const std::string& id, bool recount = false);
    void collectAffectedFolders(const std::optional<Identity>& identity, std::set<std::string>& folders);
    void deleteMessageRows(const std::string& id, MessageWriter& writer);

    mutable std::recursive_mutex m_mutex;
    sqlite::Database m_db;
    std::string m_databasePath;
    bool m_ftsMessageIdIndexed = false;
    bool m_searchIndexed = false;
    // Whether the index of the unread rows by date is there, which the unified unread list names.
    bool m_unreadDateIndexed = false;
    bool m_messageCountsKept = false;
    bool m_folderCountsKept = false;
    std::optional<std::filesystem::path> m_scratchDirectory;
    // Finalised before the connection closes.
    std::map<std::size_t, sqlite::Statement> m_upsertStatements;
    // A file database's log checkpoints, away from the commits; stopped before the connection closes.
    std::unique_ptr<sqlite::WALCheckpointer> m_checkpointer;
    // The queued full-text rows' indexer: woken by each commit that queues rows, it indexes them
    // once no row has been queued for a moment (a sync's batches follow each other closer).
    std::mutex m_ftsQueueMutex;
    std::condition_variable_any m_ftsQueueChanged;
    bool m_ftsQueued = false;
    std::chrono::steady_clock::time_point m_ftsLastQueued;
    // Last, so that it stops before anything above goes; stopped before the connection closes.
    std::jthread m_ftsIndexer;
};

} // namespace tessary
