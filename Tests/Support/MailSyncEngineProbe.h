// Test access to the engine's private steps (gate, IDLE clients, connections), so a test can drive
// one step against a real server without a whole sync around it.
#pragma once

#include "Sync/MailSyncEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

// Forwards static calls into the members of a MailSyncEngine and holds no state itself, so what
// one call changes in an engine is there for the next call on it. The IDLE, gate and sync queries
// are keyed by account id, while the connection and secret steps take the whole account and an
// optional secret to use instead. A few forwards need no engine, as they call static functions of
// it.
struct MailSyncEngineProbe {
    using Session = MailSyncEngine::IMAPSession;
    using SMTPSession = MailSyncEngine::SMTPSession;
    using GateHold = MailSyncEngine::GateHold;
    using Operation = MailSyncEngine::Operation;

    // The engine's own gate by reference, not a copy: a hold a test takes here is one the engine
    // meets too. The reference is valid as long as the engine lives.
    static AccountGate& gate(MailSyncEngine& engine) { return engine.m_gate; }
    static void preemptIdle(MailSyncEngine& engine, const Uuid& accountId) {
        engine.preemptMicrosoftIdleIfActive(accountId);
    }
    // The pointer is moved on to the engine; a test that still needs the client passes a copy of
    // its own.
    static void registerIdleClient(MailSyncEngine& engine, const Uuid& accountId, std::shared_ptr<IMAPClient> client) {
        engine.registerIdleClient(accountId, std::move(client));
    }
    static bool hasIdleClient(MailSyncEngine& engine, const Uuid& accountId) {
        // The map is read directly here, so the lock is taken here too. It ends with the return:
        // the answer is a snapshot that another thread may change at once.
        std::lock_guard lock(engine.m_mutex);
        return engine.m_activeIdleClients.contains(accountId);
    }
    static bool consumeIdlePreemption(MailSyncEngine& engine, const Uuid& accountId) {
        return engine.consumeIdlePreemption(accountId);
    }
    // A default stop token can never be stopped, so a test that wants to end the wait early passes
    // one from its own stop source.
    static void waitUntilGateFree(MailSyncEngine& engine, const Uuid& accountId, std::stop_token stop = {}) {
        engine.waitUntilMicrosoftGateFree(accountId, stop);
    }
    // The timeout can be shortened here for a server that does not answer; connectSMTP keeps to
    // serverTimeout.
    static Session connect(MailSyncEngine& engine, const MailAccount& account,
                           const std::optional<std::string>& overrideSecret = std::nullopt,
                           double timeout = MailSyncEngine::serverTimeout) {
        return engine.connectAndAuthenticateIMAP(account, overrideSecret, timeout);
    }
    static MailSyncEngine::SMTPSession connectSMTP(MailSyncEngine& engine, const MailAccount& account,
                                                   const std::optional<std::string>& overrideSecret = std::nullopt) {
        // Goes through the retrying variant, so a failure a test sees here comes after the
        // engine's own retry handling.
        return engine.connectAndAuthenticateSMTPWithRetry(account, overrideSecret, MailSyncEngine::serverTimeout);
    }
    static std::string resolvePassword(MailSyncEngine& engine, const MailAccount& account,
                                       const std::optional<std::string>& overrideSecret = std::nullopt) {
        return engine.resolvePassword(account, overrideSecret);
    }
    // The override has no default here, unlike in resolvePassword: a test without one passes
    // std::nullopt.
    static std::string resolveAccessToken(MailSyncEngine& engine, const MailAccount& account,
                                          const std::optional<std::string>& overrideSecret) {
        return engine.resolveAccessToken(account, overrideSecret);
    }
    static std::string oauthAuthUsername(const MailAccount& account) { return MailSyncEngine::oauthAuthUsername(account); }
    // The folder passed in is const, so a test reads the outcome from the returned folder.
    // newUnread may stay null when the list is not wanted.
    static MailFolder folderPass(MailSyncEngine& engine, IMAPClient& client, const MailAccount& account,
                                 const MailFolder& folder, std::int64_t maxMessages,
                                 std::vector<MailMessage>* newUnread = nullptr) {
        return engine.syncFolderPass(client, account, folder, maxMessages, newUnread);
    }
    // Needs no engine or connection: a test can hand it fetched messages it built itself.
    static std::vector<MailMessage> parseHeaderBatch(const std::vector<IMAPFetchedMessage>& fetched,
                                                     const Uuid& accountId, const MailFolder& folder) {
        return MailSyncEngine::parseHeaderBatch(fetched, accountId, folder);
    }
    static bool uidValidityMatches(const IMAPSelectStatus& status, const MailFolder& folder) {
        return MailSyncEngine::uidValidityMatches(status, folder);
    }
    static bool providerAutoSavesSent(const MailAccount& account) { return MailSyncEngine::providerAutoSavesSent(account); }
    static bool isSyncRunning(MailSyncEngine& engine, const Uuid& accountId) {
        return engine.m_activeSyncs.isRunning(accountId);
    }
    // Whether the account's older-mail pages have a connection kept for the next page.
    static bool hasKeptConnection(MailSyncEngine& engine, const Uuid& accountId) {
        std::lock_guard lock(engine.m_mutex);
        return engine.m_keptConnections.contains(accountId);
    }
    // Callers waiting on the account's running full sync, besides the one running it.
    static std::size_t syncWaiters(MailSyncEngine& engine, const Uuid& accountId) {
        return engine.m_activeSyncs.waitingCallers(accountId);
    }
};

} // namespace tessary
