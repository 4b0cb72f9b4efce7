// The connection an account's older-mail pages share: kept between pages, taken by one page at a
// time, never used once the account signs in otherwise, and logged out after a quiet time.
#include "Sync/MailSyncEngine.h"

#include "Platform/Crypto.h"
#include "Storage/SecretStore.h"

#include <string_view>

namespace tessary {

namespace {

// One field of the identity, its length first so that no two field lists hash alike.
void addField(crypto::Sha256& hash, std::string_view field) {
    hash.update(std::to_string(field.size()));
    hash.update(":");
    hash.update(field);
}

} // namespace

Bytes MailSyncEngine::signInIdentity(const MailAccount& account) {
    crypto::Sha256 hash;
    hash.update(std::string_view(reinterpret_cast<const char*>(m_identitySalt.data()), m_identitySalt.size()));
    addField(hash, account.imapHost);
    addField(hash, std::to_string(account.imapPort));
    addField(hash, rawValue(account.imapSecurity));
    addField(hash, rawValue(account.authMethod));
    addField(hash, account.username);
    addField(hash, account.emailAddress);
    addField(hash, account.oauthProviderId.value_or(""));
    addField(hash, account.oauthClientId.value_or(""));
    addField(hash, account.requiresIMAPID ? "id" : "");
    // The stored secret as it is now: a new password or token bundle (the account signed in again,
    // perhaps as someone else) is a new identity. Absent, the page's own sign-in reports it.
    std::optional<std::string> secret = m_secretStore.loadPassword(account.id);
    addField(hash, secret ? "secret" : "none");
    addField(hash, secret.value_or(""));
    return hash.finish();
}

std::optional<MailSyncEngine::IMAPSession> MailSyncEngine::takeKeptConnection(const Uuid& accountId,
                                                                              const Bytes& identity) {
    std::unique_ptr<KeptConnection> kept;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_keptConnections.find(accountId);
        if (found == m_keptConnections.end())
            return std::nullopt;
        kept = std::move(found->second);
        m_keptConnections.erase(found);
    }
    if (kept->identity == identity && std::chrono::steady_clock::now() < kept->quietAt)
        return std::move(kept->session);
    // Signed in as the account no longer signs in: not another word on it, LOGOUT included.
    kept->session.closeImmediately();
    return std::nullopt;
}

void MailSyncEngine::keepConnection(const Uuid& accountId, IMAPSession session, Bytes identity) {
    auto kept = std::make_unique<KeptConnection>(KeptConnection{
        .session = std::move(session),
        .identity = std::move(identity),
        .quietAt = std::chrono::steady_clock::now() + m_options.olderMailQuietTime});
    {
        std::lock_guard lock(m_mutex);
        if (!m_shutdown.stop_requested() && !m_cancelledAccounts.contains(accountId)) {
            // A page that ran beside this one kept its connection first: this one replaces it.
            std::swap(m_keptConnections[accountId], kept);
            if (!m_quietCloser.joinable())
                m_quietCloser = std::jthread([this](std::stop_token stop) { closeQuietConnections(stop); });
            m_keptConnectionsChanged.notify_all();
        }
    }
    // Outside the lock: a session unregisters its client under it.
    if (kept)
        kept->session.closeImmediately();
}

void MailSyncEngine::closeOlderMailConnection(const Uuid& accountId) {
    std::unique_ptr<KeptConnection> kept;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_keptConnections.find(accountId);
        if (found == m_keptConnections.end())
            return;
        kept = std::move(found->second);
        m_keptConnections.erase(found);
    }
    kept->session.closeImmediately();
}

void MailSyncEngine::closeQuietConnections(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (m_keptConnections.empty()) {
            m_keptConnectionsChanged.wait(lock, stop, [this] { return !m_keptConnections.empty(); });
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        std::vector<std::unique_ptr<KeptConnection>> quiet;
        for (auto it = m_keptConnections.begin(); it != m_keptConnections.end();) {
            if (it->second->quietAt <= now) {
                quiet.push_back(std::move(it->second));
                it = m_keptConnections.erase(it);
            } else {
                next = std::min(next, it->second->quietAt);
                ++it;
            }
        }
        if (quiet.empty()) {
            // A connection kept meanwhile is quiet later than the ones already here; one taken
            // wakes this early for nothing.
            m_keptConnectionsChanged.wait_until(lock, stop, next, [] { return false; });
            continue;
        }
        lock.unlock();
        // LOGOUT may wait on the server; the engine's shutdown closes the connection under it.
        for (auto& kept : quiet)
            kept->session.logout();
        quiet.clear();
        lock.lock();
    }
}

} // namespace tessary
