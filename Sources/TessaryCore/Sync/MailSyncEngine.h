// The sync engine: the one object through which the rest of the system talks to mail servers.
// Every operation opens its own short-lived connection, except the IDLE monitor, which keeps one
// open, and older mail, whose pages share one per account until a quiet time has passed.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"
#include "Protocols/IMAPClient.h"
#include "Protocols/SMTPClient.h"
#include "Sync/AccountGate.h"
#include "Sync/SharedRuns.h"
#include "Sync/SyncError.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

class HeaderWriter;
class MailStore;
class SecretStore;

// What a sync brought: the inbox mail that arrived unread and that no rule acted on, and how many
// folders completed their steps.
struct SyncAccountOutcome {
    std::vector<MailMessage> newUnreadInboxMessages;
    std::int64_t syncedFolderCount = 0;

    bool operator==(const SyncAccountOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SyncAccountOutcome& outcome);

// Operations are blocking calls on the caller's thread and may be called from many threads at
// once. The bookkeeping (syncs in flight, IDLE clients, live connections) sits behind m_mutex,
// which is never held across network I/O, a store call or a callback. Destroying the engine
// stops its waits, closes its connections and waits for the operations under way to return.
class MailSyncEngine {
public:
    // Per-operation timeouts of the engine's connections, in seconds.
    static constexpr double serverTimeout = 25;        // syncs, older mail, bodies, pushes, folders, rules, sending
    static constexpr double fastInboxSyncTimeout = 20;
    static constexpr double connectionTestTimeout = 15;
    static constexpr double idleTimeout = 180;

    // One pause; returns false when `stop` cut it short.
    using Pause = std::function<bool(std::chrono::milliseconds duration, std::stop_token stop)>;
    // Makes an unconnected client for the account's IMAP or SMTP server.
    using IMAPClientFactory = std::function<std::unique_ptr<IMAPClient>(const MailAccount&, double timeoutSeconds)>;
    using SMTPClientFactory = std::function<std::unique_ptr<SMTPClient>(const MailAccount&, double timeoutSeconds)>;

    using Clock = std::function<Date()>;

    // Seams for tests; the defaults sleep on the steady clock, read the system clock and build
    // real clients.
    struct Options {
        Pause pause = {};
        IMAPClientFactory makeIMAPClient = {};
        SMTPClientFactory makeSMTPClient = {};
        Clock now = {};
        // How long the connection of an account's older-mail pages stays open after its last page.
        std::chrono::milliseconds olderMailQuietTime = std::chrono::minutes(1);
    };

    MailSyncEngine(MailStore& store, SecretStore& secretStore);
    MailSyncEngine(MailStore& store, SecretStore& secretStore, Options options);
    ~MailSyncEngine();
    MailSyncEngine(const MailSyncEngine&) = delete;
    MailSyncEngine& operator=(const MailSyncEngine&) = delete;

    // Whether the account is Microsoft-hosted; only such accounts pass the per-account gate.
    static bool isMicrosoftIMAPAccount(const MailAccount& account);
    // Whether a failed XOAUTH2 sign-in may succeed with a fresh token.
    static bool isRetryableXOAuth2Error(const std::exception& error);

    // --- One folder (MailSyncEngine+FolderSync.cpp).
    // True when the folder needs no search at all in a folder pass.
    static bool shouldSkipUnchangedFolderSearch(const MailFolder& folder, std::int64_t remoteExists,
                                                std::uint32_t remoteUIDValidity, std::uint32_t remoteUIDNext,
                                                std::int64_t localCount, std::int64_t targetWindow);
    // True when searching above the folder's highest UID is enough.
    static bool shouldUseIncrementalUIDSearch(const MailFolder& folder, std::int64_t remoteExists,
                                              std::uint32_t remoteUIDValidity, std::int64_t localCount,
                                              std::int64_t targetWindow);
    // How many of the newest server UIDs a folder pass considers for the folder's role.
    static std::int64_t folderWindow(FolderRole role, std::int64_t maxMessages);
    // Fetches the newest `maxMessages` headers of one folder; the number of records stored.
    std::int64_t syncFolder(const MailFolder& folder, const MailAccount& account, std::int64_t maxMessages);
    // Pages in up to `pageSize` headers older than the oldest stored one; the number stored. Pages
    // asked for one after another share one connection of the account, logged out once no page
    // has come for the quiet time; a page never runs on it once the account signs in otherwise.
    std::int64_t loadOlderMessages(const MailFolder& folder, const MailAccount& account, std::int64_t pageSize);
    // Closes the connection the account's older-mail pages kept, without a word: for a caller that
    // has just changed how the account signs in (no page would use it, but it would stay open
    // until its quiet time).
    void closeOlderMailConnection(const Uuid& accountId);

    // --- Bodies (MailSyncEngine+Bodies.cpp).
    // The stored message, its body fetched and stored first when it is not loaded yet and the
    // server can be asked; std::nullopt when no such message is stored.
    std::optional<MailMessage> loadMessageDetail(const std::string& messageId, const MailAccount& account,
                                                 const std::optional<MailFolder>& folder);

    // --- Connection test (MailSyncEngine+ConnectionTest.cpp). Never throws.
    ConnectionTestResult testConnection(const MailAccount& account, const std::string& password);

    // --- Sending, drafts and read receipts: never gated, never touching the IDLE connection.

    // Submits over SMTP, files the copy in the server's Sent folder unless the provider does that
    // itself (best effort), and stores a local Sent copy. With sendIndividually and several To
    // addresses, one message per To address goes out (without Cc and Bcc), each a send of its own.
    void sendMessage(const OutgoingMessage& message, const MailAccount& account);
    // Stores the message as a local draft (never on the server) and returns it; the draft named by
    // existingDraftId is removed in the same transaction, so a failed save keeps it.
    MailMessage saveLocalDraft(const OutgoingMessage& message, const MailAccount& account,
                               const std::optional<std::string>& existingDraftId = std::nullopt);
    // Answers the message's read-receipt request (when its address holds "@") and marks the
    // request handled; a failed send leaves it open.
    void sendReadReceipt(const MailMessage& message, const MailAccount& account);

    // --- The IDLE inbox monitor.

    // Watches the account's INBOX with IDLE until `stop` is requested (or the engine shuts down),
    // reconnecting with back-off; returns at once for a demo or disabled account. onStateChange
    // tells whether the inbox is being watched; onServerPush is called when the server reports a
    // change. Both run on the caller's thread, and the monitor does not watch while they run.
    // Never throws.
    void monitorInboxWithIDLE(const MailAccount& account, std::stop_token stop,
                              const std::function<void(bool isWatching)>& onStateChange,
                              const std::function<void()>& onServerPush);

    using AccountsById = std::unordered_map<Uuid, MailAccount>;
    using FoldersById = std::unordered_map<std::string, MailFolder>;
    // The folder that serves as each account's archive.
    using ArchiveFoldersByAccount = std::unordered_map<Uuid, MailFolder>;
    using MessageRefs = std::vector<const MailMessage*>;

    // Read, star and delete changes. The combined forms commit to the store (its error is thrown,
    // nothing is pushed), then push; the pushes never throw and drop what the server refuses.
    // Rows with UID 0, demo accounts and accounts or folders the caller does not know never
    // reach a server.
    void batchSetRead(const std::vector<MailMessage>& messages, bool isRead, const AccountsById& accountsById,
                      const FoldersById& foldersById);
    void pushRemoteBatchRead(const std::vector<MailMessage>& messages, bool isRead,
                             const AccountsById& accountsById, const FoldersById& foldersById) noexcept;
    void batchSetStarred(const std::vector<MailMessage>& messages, bool isStarred,
                         const AccountsById& accountsById, const FoldersById& foldersById);
    void pushRemoteBatchStarred(const std::vector<MailMessage>& messages, bool isStarred,
                                const AccountsById& accountsById, const FoldersById& foldersById) noexcept;
    void batchDelete(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                     const FoldersById& foldersById);
    void pushRemoteBatchDelete(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                               const FoldersById& foldersById) noexcept;
    // `folder` is the message's folder on the server; absent: nothing is pushed.
    void setRead(const MailMessage& message, bool isRead, const MailAccount& account,
                 const std::optional<MailFolder>& folder);
    void pushRemoteRead(const MailMessage& message, bool isRead, const MailAccount& account,
                        const std::optional<MailFolder>& folder) noexcept;
    void setStarred(const MailMessage& message, bool isStarred, const MailAccount& account,
                    const std::optional<MailFolder>& folder);
    void pushRemoteStarred(const MailMessage& message, bool isStarred, const MailAccount& account,
                           const std::optional<MailFolder>& folder) noexcept;
    void deleteMessage(const MailMessage& message, const MailAccount& account,
                       const std::optional<MailFolder>& folder);
    void pushRemoteDelete(const MailMessage& message, const MailAccount& account,
                          const std::optional<MailFolder>& folder) noexcept;

    // Archive and move, in the same two halves. A message already in the target stays as it is.
    void batchArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                      const FoldersById& foldersById);
    // Stores an "Archive" folder for an account that has no archive folder yet.
    ArchiveFoldersByAccount commitLocalBatchArchive(const std::vector<MailMessage>& messages,
                                                    const AccountsById& accountsById);
    void pushRemoteBatchArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                                const FoldersById& foldersById,
                                const ArchiveFoldersByAccount& remoteArchiveFoldersByAccount) noexcept;
    void commitLocalMove(const std::vector<MailMessage>& messages, const MailFolder& to);
    // All messages belong to `account`.
    void pushRemoteMove(const std::vector<MailMessage>& messages, const MailFolder& to, const MailAccount& account,
                        const FoldersById& foldersById) noexcept;

    // Folder management. Emptying clears the store first, then deletes on the server the UIDs the
    // store knew (up to the folder's highest UID, same UIDVALIDITY only) and throws what the server
    // step failed with; the store stays empty. Creating, deleting and renaming change the server
    // first and the store only after it agreed. A blank name throws SyncError::folderNotFound
    // before anything else.
    void emptyFolder(const MailFolder& folder, const MailAccount& account);
    MailFolder createFolder(const std::string& displayName, const MailAccount& account);
    void deleteFolder(const MailFolder& folder, const MailAccount& account);
    // Renaming carries the stored folders under the old name along (their ids and mail).
    MailFolder renameFolder(const MailFolder& folder, const std::string& newDisplayName, const MailAccount& account);
    // The IMAP name `folder` has once `renamedFolder` is called `newImapName`: that name for the
    // folder itself, the new name with the rest of the path for a folder under it, else nullopt.
    static std::optional<std::string> imapNameAfterRename(const MailFolder& folder, const MailFolder& renamedFolder,
                                                          const std::string& newImapName);

    // Runs the rules (in the order given) over one account's messages; returns the ids of the
    // messages a mark-read, archive, move or delete action ran on. `callerHoldsGate`: the caller
    // holds the account's Microsoft gate for the whole call, so no step takes it again.
    std::unordered_set<std::string> applyRules(const std::vector<MailRule>& rules,
                                               const std::vector<MailMessage>& messages, const MailAccount& account,
                                               const std::vector<MailFolder>& accountFolders,
                                               bool callerHoldsGate) noexcept;
    // The enabled rules over the 200 newest inbox messages of every enabled account; returns how
    // many messages matched. Throws the store's read errors.
    int runRulesNow(const std::vector<MailRule>& rules, const std::vector<MailAccount>& accounts);

    // --- Account syncs (MailSyncEngine+AccountSync.cpp).
    // Every listed folder (priority roles first, then at most 80 others), rules over the new unread
    // inbox mail, the outcome recorded on the account. Callers during a run share its outcome.
    SyncAccountOutcome syncAccount(const MailAccount& account, std::int64_t maxMessagesPerFolder);
    // The stored inbox only, over one connection; joins a running full sync, and runs one when the
    // account has no inbox stored yet.
    SyncAccountOutcome syncInboxFast(const MailAccount& account, std::int64_t maxMessages);

    // Removes the account from the store once its syncs (full, inbox, folder and older-mail loads)
    // have been cancelled (their connections closed, the kept older-mail connection too) and have
    // returned; until the rows are gone no new one starts. Throws the store's error.
    void removeAccount(const Uuid& accountId);

private:
    enum class ServerChange { read, star, remove };
    enum class GroupKey { account, folder };

    static MessageRefs refsOf(const std::vector<MailMessage>& messages);
    // Groups in order of first appearance, each in the given order.
    static std::vector<MessageRefs> groupedBy(const MessageRefs& messages, GroupKey key);
    // SELECT; false when the mailbox's UIDVALIDITY is not the folder's stored one.
    static bool selectSameGeneration(IMAPClient& client, const MailFolder& folder);
    // One connection for a push (inside the gate unless the caller holds it); never throws.
    void pushOverConnection(const MailAccount& account, bool callerHoldsGate,
                            const std::function<void(IMAPClient&)>& work) noexcept;
    void pushBatch(ServerChange change, bool value, const std::vector<MailMessage>& messages,
                   const AccountsById& accountsById, const FoldersById& foldersById) noexcept;
    static void applyServerChange(IMAPClient& client, ServerChange change, bool value, const MailFolder& folder,
                                  const MessageRefs& messages);
    void pushSingle(ServerChange change, bool value, const MailMessage& message, const MailAccount& account,
                    const std::optional<MailFolder>& folder, bool callerHoldsGate) noexcept;
    void pushArchive(const std::vector<MailMessage>& messages, const AccountsById& accountsById,
                     const FoldersById& foldersById, const ArchiveFoldersByAccount& archives, bool callerHoldsGate) noexcept;
    void pushMove(const std::vector<MailMessage>& messages, const MailFolder& to, const MailAccount& account,
                  const FoldersById& foldersById, bool callerHoldsGate) noexcept;
    static void ensureMailboxListed(IMAPClient& client, const MailFolder& folder);
    static void moveFolderGroups(IMAPClient& client, const MessageRefs& messages, const MailFolder& target,
                                 const FoldersById& foldersById);
    // The server steps of folder management over one connection, inside the account's gate;
    // failures are thrown after LOGOUT (or the close of a broken connection).
    void onServer(const MailAccount& account, const std::function<void(IMAPClient&)>& steps);
    SyncAccountOutcome performSyncAccount(const MailAccount& account, std::int64_t maxMessagesPerFolder);
    // The enabled rules over a sync's new unread inbox mail; drops what they handled from the list.
    void applyRulesToNewMail(std::vector<MailMessage>& newUnread, const MailAccount& account,
                             const std::vector<MailFolder>& folders, bool callerHoldsGate);
    // One rule's action on one message; true when no later rule may look at the message.
    bool applyRuleAction(const MailRule& rule, const MailMessage& message, const MailAccount& account,
                         const AccountsById& accounts, const FoldersById& folders,
                         const std::optional<MailFolder>& folder, bool callerHoldsGate,
                         std::unordered_set<std::string>& handled);


private:
    friend struct MailSyncEngineProbe; // tests

    class Operation;
    class AccountOperation;
    class GateHold;
    class IMAPSession;
    struct KeptConnection;
    class SMTPSession;
    class IdleMonitor;

    // --- Clock, shutdown and pauses.
    Date now() const { return m_options.now(); }
    std::stop_token shutdownToken() const { return m_shutdown.get_token(); }
    // Pauses unless the engine shuts down (or `stop` is requested); false when cut short.
    bool pause(std::chrono::milliseconds duration, std::stop_token stop = {});
    // The pause of a retry: CancellationError when cut short.
    void pauseOrCancel(std::chrono::milliseconds duration);
    // Whether the engine shuts down or the account's work is being cancelled.
    bool isAccountWorkCancelled(const Uuid& accountId);

    // --- The gate (Microsoft-hosted accounts only; callers test isMicrosoftIMAPAccount).
    void acquireMicrosoftGate(const Uuid& accountId);
    void releaseMicrosoftGate(const Uuid& accountId);
    // Returns once the gate is free (not taking it), or when `stop` or the shutdown is requested.
    void waitUntilMicrosoftGateFree(const Uuid& accountId, std::stop_token stop = {});
    // Closes the account's IDLE connection, marks the account preempted and pauses 0.35 s.
    void preemptMicrosoftIdleIfActive(const Uuid& accountId);

    // --- The older-mail connection (MailSyncEngine+KeptConnection.cpp).
    // What a connection signs in with (server, user, method and the stored secret), hashed with
    // this engine's salt: a kept connection serves a page only under the same.
    Bytes signInIdentity(const MailAccount& account);
    // The account's kept connection when it signed in as `identity` and is not quiet yet; any
    // other kept one is closed without a word.
    std::optional<IMAPSession> takeKeptConnection(const Uuid& accountId, const Bytes& identity);
    // Keeps the session for the account's next page (closing one kept before); closes it instead
    // while the account's work is cancelled or the engine shuts down.
    void keepConnection(const Uuid& accountId, IMAPSession session, Bytes identity);
    // The closer's loop: logs out kept connections once they have been quiet for the quiet time.
    void closeQuietConnections(std::stop_token stop);

    // --- IDLE clients, for the inbox monitor.
    void registerIdleClient(const Uuid& accountId, std::shared_ptr<IMAPClient> client);
    void unregisterIdleClient(const Uuid& accountId, const IMAPClient* client);
    // Removes the account's preemption mark; true when it was there.
    bool consumeIdlePreemption(const Uuid& accountId);

    // --- Folder pass and header records (MailSyncEngine+FolderSync.cpp, MailSyncEngine+Headers.cpp).
    // The steps that bring one folder up to date on a signed-in client: returns the folder record
    // as stored. New unread inbox mail is appended to `newUnread` when given.
    MailFolder syncFolderPass(IMAPClient& client, const MailAccount& account, const MailFolder& folder,
                              std::int64_t maxMessages, std::vector<MailMessage>* newUnread);
    // The end of a folder pass that did not wait for the store: the writer stores the last header
    // batches, then the folder record. finish() waits for both, returns the record as stored and
    // throws what stopped them.
    class FolderPassTail;
    // syncFolderPass up to its last header batch, handed to `writer` as one folder of its own
    // (its batches and then its record, after what the writer was given before): the caller goes
    // on with the next folder's commands while they go in. `knownUIDs`, when given, are the
    // folder's stored UIDs read before the pass (the pass reads them again when it changes the
    // folder's rows itself first). `next`, when given, is the folder the caller passes next: it is
    // opened behind this pass's last header FETCH, as its pass opens it.
    std::unique_ptr<FolderPassTail> startFolderPass(IMAPClient& client, const MailAccount& account,
                                                    const MailFolder& folder, std::int64_t maxMessages,
                                                    std::vector<MailMessage>* newUnread, HeaderWriter& writer,
                                                    std::unordered_set<std::uint32_t>* knownUIDs,
                                                    const MailFolder* next = nullptr);
    // The writer of the header batches of the account's folder passes, cancelled with its work;
    // it prepares the statements of a batch before the first arrives.
    std::unique_ptr<HeaderWriter> makeHeaderWriter(const Uuid& accountId);
    // A UID command may act on the opened mailbox only when its UIDVALIDITY is the one the folder's
    // UIDs were learned under (either unknown counts as equal); otherwise the UIDs name other messages.
    static bool uidValidityMatches(const IMAPSelectStatus& status, const MailFolder& folder);
    static MailMessage headerRecord(const IMAPFetchedMessage& fetched, const Uuid& accountId, const MailFolder& folder);
    static std::vector<MailMessage> parseHeaderBatch(const std::vector<IMAPFetchedMessage>& fetched,
                                                     const Uuid& accountId, const MailFolder& folder);

    // --- Credentials and connections.
    std::string resolveAccessToken(const MailAccount& account, const std::optional<std::string>& overrideSecret);
    std::string resolvePassword(const MailAccount& account, const std::optional<std::string>& overrideSecret);
    static std::string oauthAuthUsername(const MailAccount& account);
    // A password sign-in sends `then` right behind its LOGIN (IMAPClient::loginAndOpen).
    void authenticateIMAP(IMAPClient& client, const MailAccount& account,
                          const std::optional<std::string>& overrideSecret,
                          const std::optional<IMAPClient::MailboxToOpen>& then = std::nullopt);
    void connectAndAuthenticateSMTP(SMTPClient& client, const MailAccount& account,
                                    const std::optional<std::string>& overrideSecret);
    // A connected, signed-in client; OAuth sign-ins a fresh token may cure are retried.
    IMAPSession
    connectAndAuthenticateIMAP(const MailAccount& account, const std::optional<std::string>& overrideSecret,
                               double timeoutSeconds,
                               const std::optional<IMAPClient::MailboxToOpen>& then = std::nullopt);
    SMTPSession connectAndAuthenticateSMTPWithRetry(const MailAccount& account,
                                                    const std::optional<std::string>& overrideSecret,
                                                    double timeoutSeconds);
    std::unique_ptr<IMAPClient> makeIMAPClient(const MailAccount& account, double timeoutSeconds);
    std::unique_ptr<SMTPClient> makeSMTPClient(const MailAccount& account, double timeoutSeconds);

    // --- Sending (MailSyncEngine+Sending.cpp).
    // True when the provider files submitted mail in Sent by itself.
    static bool providerAutoSavesSent(const MailAccount& account);
    // One submission with its Sent copies (sendMessage after the split).
    void sendSingleMessage(const OutgoingMessage& message, const MailAccount& account);
    // The account's first stored folder of the role, or a local one stored now.
    MailFolder folderOfRole(const MailAccount& account, FolderRole role, const std::string& imapName,
                            const std::string& displayName);

    // Live connections are closed when the engine shuts down, and an account's when its work is
    // cancelled; registering after that closes the connection and throws CancellationError.
    struct LiveConnection {
        std::optional<Uuid> accountId;
        std::function<void()> close;
    };
    void registerLiveConnection(const void* key, LiveConnection connection);
    void unregisterLiveConnection(const void* key);

    MailStore& m_store;
    SecretStore& m_secretStore;
    Options m_options;
    std::stop_source m_shutdown;

    AccountGate m_gate;
    // Full syncs in flight, one per account (coalesced).
    SharedRuns<Uuid, SyncAccountOutcome> m_activeSyncs;

    std::mutex m_mutex;
    std::condition_variable m_operationsChanged;
    std::size_t m_operationsInFlight = 0;
    std::unordered_map<Uuid, std::shared_ptr<IMAPClient>> m_activeIdleClients;
    std::unordered_set<Uuid> m_preemptedIdleAccounts;
    std::unordered_map<const void*, LiveConnection> m_liveConnections;
    // Account-scoped operations under way, and the accounts whose work is being cancelled.
    std::unordered_map<Uuid, std::size_t> m_accountOperations;
    std::unordered_set<Uuid> m_cancelledAccounts;
    // The connection each account's older-mail pages share while no page uses it, and the thread
    // that logs them out once quiet (started with the first one kept).
    const Bytes m_identitySalt;
    std::unordered_map<Uuid, std::unique_ptr<KeptConnection>> m_keptConnections;
    std::condition_variable_any m_keptConnectionsChanged;
    std::jthread m_quietCloser;
};

// Counts one public operation as under way for the engine's destructor; throws CancellationError
// when the engine is shutting down.
class MailSyncEngine::Operation {
public:
    explicit Operation(MailSyncEngine& engine);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    MailSyncEngine& m_engine;
};

// An Operation that belongs to one account's syncs: removeAccount waits for it; throws
// CancellationError while the account's work is being cancelled.
class MailSyncEngine::AccountOperation {
public:
    AccountOperation(MailSyncEngine& engine, const Uuid& accountId);
    ~AccountOperation();
    AccountOperation(const AccountOperation&) = delete;
    AccountOperation& operator=(const AccountOperation&) = delete;

private:
    Operation m_operation;
    MailSyncEngine& m_engine;
    const Uuid m_accountId;
};

// The hold of a gated operation: for a Microsoft-hosted account it takes the gate, preempts the
// account's IDLE connection and closes its kept older-mail connection (unless the hold is an
// older-mail page's, which may use it), and gives the gate up when it goes, on return and on error
// alike. For other accounts (or with `callerHoldsGate`) it does nothing.
class MailSyncEngine::GateHold {
public:
    enum class OlderMailConnection { close, mayUse };
    GateHold(MailSyncEngine& engine, const MailAccount& account, bool callerHoldsGate = false,
             OlderMailConnection olderMail = OlderMailConnection::close);
    ~GateHold();
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    MailSyncEngine& m_engine;
    std::optional<Uuid> m_heldAccount;
};

class MailSyncEngine::FolderPassTail {
public:
    // `record` is set by the writer once it is stored, and `stored` then ready.
    FolderPassTail(std::shared_ptr<MailFolder> record, std::shared_future<void> stored);

    MailFolder finish();

private:
    std::shared_ptr<MailFolder> m_record;
    std::shared_future<void> m_stored;
};

// A connected, signed-in IMAP client for one operation. logout() ends it politely; going out of
// scope otherwise (an error path) closes it without a word.
class MailSyncEngine::IMAPSession {
public:
    // With an account, cancelling that account's work closes the client too.
    IMAPSession(MailSyncEngine& engine, std::unique_ptr<IMAPClient> client,
                std::optional<Uuid> accountId = std::nullopt);
    IMAPSession(IMAPSession&& other) noexcept;
    IMAPSession& operator=(IMAPSession&&) = delete;
    ~IMAPSession();

    IMAPClient& client() { return *m_client; }
    IMAPClient* operator->() { return m_client.get(); }
    // Shared ownership for the IDLE registry: preemption may close the client from another thread
    // while this session ends.
    std::shared_ptr<IMAPClient> shared() const { return m_client; }
    // LOGOUT (failures ignored), then close.
    void logout();
    // Close without LOGOUT (after a transport failure).
    void closeImmediately();

private:
    void end();

    MailSyncEngine* m_engine;
    std::shared_ptr<IMAPClient> m_client;
};

// An account's older-mail connection between pages: signed in as `identity`, logged out by the
// closer at `quietAt` unless a page takes it first.
struct MailSyncEngine::KeptConnection {
    IMAPSession session;
    Bytes identity;
    std::chrono::steady_clock::time_point quietAt;
};

// A connected SMTP client for one send, closed by the engine's shutdown like the IMAP sessions.
// quit() ends it politely; going out of scope otherwise closes it without a word.
class MailSyncEngine::SMTPSession {
public:
    SMTPSession(MailSyncEngine& engine, std::unique_ptr<SMTPClient> client);
    SMTPSession(SMTPSession&& other) noexcept;
    SMTPSession& operator=(SMTPSession&&) = delete;
    ~SMTPSession();

    SMTPClient& client() { return *m_client; }
    SMTPClient* operator->() { return m_client.get(); }
    // QUIT (failures ignored), then close.
    void quit();

private:
    // Closes the client in the given way and unregisters it; nothing once ended.
    void end(void (SMTPClient::*close)() noexcept);

    MailSyncEngine* m_engine;
    std::unique_ptr<SMTPClient> m_client;
};

} // namespace tessary
