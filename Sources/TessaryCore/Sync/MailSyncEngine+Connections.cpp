// Credentials and signed-in connections: passwords and OAuth tokens, IMAP and SMTP sign-in, and the
// retries that ride out a stale token and the "authenticated but not connected" condition.
#include "Sync/MailSyncEngine.h"

#include "Auth/OAuthService.h"
#include "Auth/OAuthTokenBundle.h"
#include "Platform/Cancellation.h"
#include "Platform/Date.h"
#include "Platform/Text.h"
#include "Protocols/IMAPError.h"
#include "Storage/SecretStore.h"

#include <array>

namespace tessary {

namespace {

constexpr std::chrono::milliseconds imapRetryPause{1000};
constexpr std::chrono::milliseconds smtpRetryPause{1200};
// Before each reconnect of the IMAP retry; the first starts at once.
constexpr std::array<std::chrono::milliseconds, 4> reconnectPauses = {
    std::chrono::milliseconds(0), std::chrono::milliseconds(1800), std::chrono::milliseconds(2600),
    std::chrono::milliseconds(3500)};

// An empty string counts as absent, so an empty override leads to the stored credential and an
// empty stored password is reported as missing.
bool isPresent(const std::optional<std::string>& secret) { return secret && !secret->empty(); }

// The server said the mailbox is not ready yet; the IMAP client tells that answer apart.
bool saysNotConnected(const std::exception& error) {
    // The pointer form of the cast gives null for other exception types, so these answer false
    // instead of throwing.
    const auto* refusal = dynamic_cast<const IMAPError*>(&error);
    return refusal && refusal->kind() == IMAPError::Kind::serverBusy;
}

} // namespace

// --- Sessions and live clients.

MailSyncEngine::IMAPSession::IMAPSession(MailSyncEngine& engine, std::unique_ptr<IMAPClient> client,
                                         std::optional<Uuid> accountId)
    : m_engine(&engine), m_client(std::move(client)) {
    // The raw pointer is both the registry key and what the closer captures. Moving the session
    // moves only the `unique_ptr`, so the address and the registration stay valid. If registering
    // throws, this destructor does not run, but the member still frees the client.
    IMAPClient* live = m_client.get();
    m_engine->registerLiveConnection(live, LiveConnection{.accountId = std::move(accountId),
                                                          .close = [live] { live->closeImmediately(); }});
}

// The source is left with a null client, so its destructor neither closes the connection nor
// removes the registration that now belongs to the new session.
MailSyncEngine::IMAPSession::IMAPSession(IMAPSession&& other) noexcept
    : m_engine(other.m_engine), m_client(std::move(other.m_client)) {}

MailSyncEngine::IMAPSession::~IMAPSession() { closeImmediately(); }

// Ends the session for good: the client is destroyed, so `client()` has nothing to give
// afterwards. A second call, or the destructor after it, finds no client and does nothing.
void MailSyncEngine::IMAPSession::logout() {
    if (!m_client)
        return;
    m_client->logout();
    end();
}

void MailSyncEngine::IMAPSession::closeImmediately() {
    if (!m_client)
        return;
    m_client->closeImmediately();
    end();
}

// The registration must go before the client does, because the registered closer holds a bare
// pointer that would otherwise dangle.
void MailSyncEngine::IMAPSession::end() {
    m_engine->unregisterLiveConnection(m_client.get());
    m_client.reset();
}

MailSyncEngine::SMTPSession::SMTPSession(MailSyncEngine& engine, std::unique_ptr<SMTPClient> client)
    : m_engine(&engine), m_client(std::move(client)) {
    SMTPClient* live = m_client.get();
    // No account is given, so in `registerLiveConnection` only a shutdown turns this connection
    // away, not the cancelling of an account.
    m_engine->registerLiveConnection(live, LiveConnection{.close = [live] { live->closeImmediately(); }});
}

MailSyncEngine::SMTPSession::SMTPSession(SMTPSession&& other) noexcept
    : m_engine(other.m_engine), m_client(std::move(other.m_client)) {}

MailSyncEngine::SMTPSession::~SMTPSession() { end(&SMTPClient::closeImmediately); }

void MailSyncEngine::SMTPSession::quit() { end(&SMTPClient::quit); }

// Shared by `quit` and the destructor, which differ only in how they close. The `noexcept` in the
// pointer type ensures that a closing call cannot skip the unregistering below it.
void MailSyncEngine::SMTPSession::end(void (SMTPClient::*close)() noexcept) {
    if (!m_client)
        return;
    (m_client.get()->*close)();
    m_engine->unregisterLiveConnection(m_client.get());
    m_client.reset();
}

void MailSyncEngine::registerLiveConnection(const void* key, LiveConnection connection) {
    // The test and the insertion share one lock. An account cancelled under `m_mutex` is therefore
    // either seen by the test, or cancelled when this connection is already in the list.
    std::lock_guard lock(m_mutex);
    if (m_shutdown.stop_requested()
        || (connection.accountId && m_cancelledAccounts.contains(*connection.accountId))) {
        // Runs with `m_mutex` held, so a closer must not come back to the registry. Those
        // registered here call the client directly, not the session, whose `end` would take the
        // lock again.
        connection.close();
        throw CancellationError();
    }
    m_liveConnections.insert_or_assign(key, std::move(connection));
}

void MailSyncEngine::unregisterLiveConnection(const void* key) {
    std::lock_guard lock(m_mutex);
    m_liveConnections.erase(key);
}

std::unique_ptr<IMAPClient> MailSyncEngine::makeIMAPClient(const MailAccount& account, double timeoutSeconds) {
    // A factory set in the options takes precedence over the account's host, port and security
    // settings.
    if (m_options.makeIMAPClient)
        return m_options.makeIMAPClient(account, timeoutSeconds);
    return std::make_unique<IMAPClient>(account.imapHost, account.imapPort, account.imapSecurity, timeoutSeconds);
}

std::unique_ptr<SMTPClient> MailSyncEngine::makeSMTPClient(const MailAccount& account, double timeoutSeconds) {
    if (m_options.makeSMTPClient)
        return m_options.makeSMTPClient(account, timeoutSeconds);
    return std::make_unique<SMTPClient>(account.smtpHost, account.smtpPort, account.smtpSecurity, timeoutSeconds);
}

// --- Credentials.

std::string MailSyncEngine::resolveAccessToken(const MailAccount& account,
                                               const std::optional<std::string>& overrideSecret) {
    if (isPresent(overrideSecret)) {
        // The override may be an encoded bundle or a bare access token; what does not decode is
        // used as it stands. A bundle expiring exactly at now plus the margin is already
        // refreshed.
        std::optional<OAuthTokenBundle> bundle = OAuthTokenBundle::decode(*overrideSecret);
        if (!bundle)
            return *overrideSecret;
        // A bundle under test is refreshed for this use only; nothing is stored.
        if (bundle->expiresAt.secondsSince1970 <= Date::now().secondsSince1970 + OAuthTokenBundle::expiryMarginSeconds)
            return OAuthService::refreshAccessToken(*bundle).accessToken;
        return bundle->accessToken;
    }
    return OAuthService::validAccessToken(account, m_secretStore, false);
}

std::string MailSyncEngine::resolvePassword(const MailAccount& account, const std::optional<std::string>& overrideSecret) {
    if (isPresent(overrideSecret))
        return *overrideSecret;
    // Reached only without a usable override. Throwing below keeps an empty password from being
    // sent to the server.
    std::optional<std::string> stored = m_secretStore.loadPassword(account.id);
    if (isPresent(stored))
        return *stored;
    throw SyncError::missingCredentials(account.emailAddress);
}

// A login name with an @ is used, trimmed; a bare one such as "ann" gives way to the account's
// email address.
std::string MailSyncEngine::oauthAuthUsername(const MailAccount& account) {
    std::string username = text::trimmed(account.username);
    if (username.find('@') != std::string::npos)
        return username;
    return text::trimmed(account.emailAddress);
}

// --- Sign-in.

void MailSyncEngine::authenticateIMAP(IMAPClient& client, const MailAccount& account,
                                      const std::optional<std::string>& overrideSecret,
                                      const std::optional<IMAPClient::MailboxToOpen>& then) {
    // `then` is not used on this path: after an OAuth sign-in no mailbox has been opened ahead, so
    // callers must still open theirs. The client must already be connected, unlike in the SMTP
    // counterpart, which connects as part of signing in.
    if (account.authMethod == AuthMethod::oauth2) {
        std::string token = resolveAccessToken(account, overrideSecret);
        client.authenticateXOAuth2(oauthAuthUsername(account), token, account.requiresIMAPID);
        return;
    }
    std::string password = resolvePassword(account, overrideSecret);
    if (then)
        client.loginAndOpen(account.username, password, account.requiresIMAPID, *then);
    else
        client.login(account.username, password, account.requiresIMAPID);
}

void MailSyncEngine::connectAndAuthenticateSMTP(SMTPClient& client, const MailAccount& account,
                                                const std::optional<std::string>& overrideSecret) {
    // The credential comes first, so a missing one fails without connecting.
    if (account.authMethod == AuthMethod::oauth2) {
        std::string token = resolveAccessToken(account, overrideSecret);
        client.connectAndAuthenticateXOAuth2(oauthAuthUsername(account), token);
        return;
    }
    std::string password = resolvePassword(account, overrideSecret);
    client.connectAndAuthenticate(account.username, password);
}

// Tries once with the current credential. If an OAuth account's stored token is refused in a
// retryable way, it gets a new token and makes up to four more connections. The caller owns the
// returned session, which is signed in and registered under the account.
MailSyncEngine::IMAPSession MailSyncEngine::connectAndAuthenticateIMAP(
    const MailAccount& account, const std::optional<std::string>& overrideSecret, double timeoutSeconds,
    const std::optional<IMAPClient::MailboxToOpen>& then) {
    try {
        IMAPSession session(*this, makeIMAPClient(account, timeoutSeconds), account.id);
        session->connect();
        authenticateIMAP(session.client(), account, overrideSecret, then);
        return session;
    } catch (const std::exception& error) {
        // The failed client is closed by now (the session went out of scope).
        if (account.authMethod != AuthMethod::oauth2 || overrideSecret || !isRetryableXOAuth2Error(error)
            || dynamic_cast<const CancellationError*>(&error))
            throw;
    }

    // Password accounts, overrides, cancellation and other errors have left by now. An override is
    // not retried because the token fetched below comes from the store, not from the secret the
    // caller wanted used.
    pauseOrCancel(imapRetryPause);
    const std::string username = oauthAuthUsername(account);
    // Fetched once and shared by all the attempts below; the reconnects wait for the mailbox, not
    // for another token.
    const std::string token = OAuthService::validAccessToken(account, m_secretStore, true);
    std::optional<std::string> tokenUser = OAuthService::tokenUserEmail(account, m_secretStore);
    // Cleared when it differs from the login name at most in case, so that the first attempt
    // departs from that name only for a really different address.
    if (tokenUser && text::caseInsensitiveEquals(*tokenUser, username))
        tokenUser.reset();

    // With a different token address, attempt 0 signs in at once under that address, and attempts
    // 1 to 3 use the login name after 1800, 2600 and 3500 ms. Only a "not connected" answer leads
    // to the next attempt; other errors, and the fourth failure, go to the caller.
    for (std::size_t attempt = 0; attempt < reconnectPauses.size(); ++attempt) {
        if (reconnectPauses[attempt].count() > 0)
            pauseOrCancel(reconnectPauses[attempt]);
        try {
            IMAPSession session(*this, makeIMAPClient(account, timeoutSeconds), account.id);
            session->connect();
            session->authenticateXOAuth2(attempt == 0 && tokenUser ? *tokenUser : username, token,
                                         account.requiresIMAPID);
            return session;
        } catch (const std::exception& error) {
            if (!saysNotConnected(error) || attempt + 1 == reconnectPauses.size()
                || dynamic_cast<const CancellationError*>(&error))
                throw;
        }
    }
    throw CancellationError(); // not reached: the last attempt returns or throws
}

// Like the IMAP sign-in, but with a single retry: one new token, one new connection.
MailSyncEngine::SMTPSession MailSyncEngine::connectAndAuthenticateSMTPWithRetry(
    const MailAccount& account, const std::optional<std::string>& overrideSecret, double timeoutSeconds) {
    {
        SMTPSession session(*this, makeSMTPClient(account, timeoutSeconds));
        try {
            connectAndAuthenticateSMTP(session.client(), account, overrideSecret);
            return session;
        } catch (const std::exception& error) {
            // Takes leave of the server before the retry is decided, so the first connection is
            // gone during the pause and the rethrow.
            session.quit();
            if (account.authMethod != AuthMethod::oauth2 || overrideSecret || !isRetryableXOAuth2Error(error)
                || dynamic_cast<const CancellationError*>(&error))
                throw;
        }
    }
    pauseOrCancel(smtpRetryPause);
    const std::string token = OAuthService::validAccessToken(account, m_secretStore, true);
    std::string username = oauthAuthUsername(account);
    // With only one retry there is no later attempt under the login name: a different address from
    // the token replaces it outright.
    if (auto tokenUser = OAuthService::tokenUserEmail(account, m_secretStore);
        tokenUser && !text::caseInsensitiveEquals(*tokenUser, username))
        username = *tokenUser;
    SMTPSession session(*this, makeSMTPClient(account, timeoutSeconds));
    try {
        session->connectAndAuthenticateXOAuth2(username, token);
    } catch (...) {
        session.quit();
        throw;
    }
    return session;
}

} // namespace tessary
