// Token endpoint requests, refresh coordination and the browser sign-in.
#include "Auth/OAuthService.h"

#include "Models/MailAccount.h"
#include "Platform/Http.h"
#include "Platform/TessaryError.h"
#include "Platform/Text.h"
#include "Platform/Url.h"
#include "Auth/LoopbackOAuthServer.h"
#include "Auth/OAuthError.h"
#include "Protocols/XOAuth2.h"
#include "Storage/SecretStore.h"

#include <unordered_set>

namespace tessary {

namespace {

// Serves both as the POST body and as the query of the authorization URL. Names and values are
// encoded separately, so a separator inside a value cannot split a field: a value of x&y under the
// name a becomes a=x%26y. The fields keep their given order.
std::string encodedForm(const OAuthService::FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += percentEncoded(name) + "=" + percentEncoded(value);
    }
    return body;
}

// Treats a missing member and one of another type, such as null or a number, alike as absent, so
// callers need no type checks. An empty string counts as present.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

// The parts of a token response that the code exchange and the refresh both read.
struct TokenResponse {
    std::string accessToken;
    // A point in time by the local clock, worked out from the lifetime in seconds that the server
    // sends.
    Date expiresAt;
    // Empty when the server sent none; a refresh then keeps the token it already has.
    std::optional<std::string> refreshToken;
    std::optional<std::string> scope;
    // Stays empty when the response has no id_token.
    OAuthIdentity identity;
};

// Turns the JSON of a successful request into typed values. A response without a non-empty
// access_token is a failure even though the HTTP status was fine, and its error_description, or
// else its error, becomes the message.
TokenResponse readTokenResponse(const Json& object) {
    auto accessToken = stringMember(object, "access_token");
    if (!accessToken || accessToken->empty()) {
        auto message = stringMember(object, "error_description");
        if (!message)
            message = stringMember(object, "error");
        throw OAuthError::tokenExchangeFailed(message.value_or("服务器未返回 access_token"));
    }
    // One hour applies when expires_in is missing or not a JSON number; a server that sends the
    // string "7200" also gets 3600 here.
    double lifetime = 3600;
    if (auto expiresIn = object.find("expires_in"); expiresIn != object.end() && expiresIn->is_number())
        lifetime = expiresIn->get<double>();
    TokenResponse response{*accessToken, Date::now().addingSeconds(lifetime), stringMember(object, "refresh_token"),
                           stringMember(object, "scope"), {}};
    if (auto idToken = stringMember(object, "id_token"))
        response.identity = XOAuth2::extractIdentityFromIDToken(*idToken);
    return response;
}

// http(s) URL with a host; plain http only to this machine.
void requireUsableEndpoint(const std::string& endpoint) {
    if (!http::parseURL(endpoint) || !http::isSecureOrLoopbackURL(endpoint))
        throw OAuthError::invalidConfiguration(endpoint);
}

// The bundle lives in the account's password slot, in the encoded form that validAccessToken()
// saves there. Nothing stored gives an empty result.
std::optional<OAuthTokenBundle> loadBundle(SecretStore& secretStore, const Uuid& accountId) {
    auto secret = secretStore.loadPassword(accountId);
    if (!secret)
        return std::nullopt;
    return OAuthTokenBundle::decode(*secret);
}

// A token counts as expired expiryMarginSeconds before its real end, so it does not run out
// between this check and its use. One that ends exactly at the margin is already stale.
bool freshEnough(const OAuthTokenBundle& bundle) {
    return bundle.expiresAt > Date::now().addingSeconds(OAuthTokenBundle::expiryMarginSeconds);
}

} // namespace

// Decides whether the scope is rewritten by canonicalMicrosoftRefreshScope(), both after the code
// exchange and on refresh. The comparison ignores case.
bool OAuthService::isMicrosoftEndpoint(std::string_view tokenEndpoint) {
    const std::string lower = text::lowercased(tokenEndpoint);
    return lower.find("microsoftonline.com") != std::string::npos || lower.find("live.com") != std::string::npos;
}

// Tests for Microsoft first, so one endpoint is never classed as both.
bool OAuthService::isGoogleEndpoint(std::string_view tokenEndpoint) {
    return !isMicrosoftEndpoint(tokenEndpoint) && text::lowercased(tokenEndpoint).find("googleapis.com") != std::string::npos;
}

// Sends the form and returns the answer's JSON object for a status below 400; any other status
// becomes a tokenExchangeFailed with the most telling text the answer offers.
Json OAuthService::postForm(const std::string& endpoint, const FormFields& fields) {
    // Repeated here because a refresh takes its endpoint from the stored bundle and does not pass
    // through the checks in authorizeInBrowser().
    requireUsableEndpoint(endpoint);
    http::Request request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = encodedForm(fields);
    request.timeoutSeconds = tokenRequestTimeoutSeconds;
    request.maxBodyBytes = http::smallAnswerMaxBytes;
    http::Response response = http::send(request);

    auto parsed = json::parse(response.body);
    // Anything but a JSON object is replaced by an empty one, so the lookups below need no special
    // case. With a good status, readTokenResponse() then reports the missing access_token.
    Json object = parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
    if (response.status < 400)
        return object;
    // From most to least readable: error_description, error, the raw body, the bare status.
    if (auto description = stringMember(object, "error_description"))
        throw OAuthError::tokenExchangeFailed(*description);
    if (auto error = stringMember(object, "error"))
        throw OAuthError::tokenExchangeFailed(*error);
    // The body becomes part of a message shown to the user, so bytes that are not valid text are
    // dropped in favour of a line such as "HTTP 502".
    if (text::isValidUtf8(response.body))
        throw OAuthError::tokenExchangeFailed(response.body);
    throw OAuthError::tokenExchangeFailed("HTTP " + std::to_string(response.status));
}

// Trades the one-time code for tokens. redirectURI must be the same string that went into the
// authorization URL, and codeVerifier the one whose challenge was sent there, or the server
// refuses the code. The bundle also records the endpoint and client data, since
// refreshAccessToken() works from the bundle alone.
OAuthTokenBundle OAuthService::exchangeCodeForTokens(const std::string& tokenEndpoint, const std::string& clientId,
                                                     const std::optional<std::string>& clientSecret,
                                                     const std::string& code, const std::string& redirectURI,
                                                     const std::string& codeVerifier, const std::string& fallbackScope) {
    FormFields fields{{"grant_type", "authorization_code"},
                      {"client_id", clientId},
                      {"code", code},
                      {"redirect_uri", redirectURI},
                      {"code_verifier", codeVerifier}};
    // A blank secret is left out of the form altogether; clients without a secret must not send an
    // empty one.
    if (clientSecret && !clientSecret->empty())
        fields.emplace_back("client_secret", *clientSecret);
    TokenResponse response = readTokenResponse(postForm(tokenEndpoint, fields));

    // A server may omit scope when it granted exactly what was asked, so the requested list stands
    // in for it.
    std::string scope = response.scope.value_or(fallbackScope);
    if (isMicrosoftEndpoint(tokenEndpoint))
        scope = canonicalMicrosoftRefreshScope(scope);
    return OAuthTokenBundle{.accessToken = response.accessToken,
                            .refreshToken = response.refreshToken,
                            .expiresAt = response.expiresAt,
                            .tokenEndpoint = tokenEndpoint,
                            .clientId = clientId,
                            .clientSecret = clientSecret,
                            .scope = scope,
                            .userEmail = response.identity.email,
                            .userDisplayName = response.identity.name};
}

// Returns an updated copy and leaves the argument and the store alone; saving is up to
// validAccessToken(). Without a refresh token it throws before any request is made.
OAuthTokenBundle OAuthService::refreshAccessToken(const OAuthTokenBundle& bundle) {
    if (!bundle.refreshToken || bundle.refreshToken->empty())
        throw OAuthError::missingRefreshToken();
    const bool microsoft = isMicrosoftEndpoint(bundle.tokenEndpoint);
    const bool google = isGoogleEndpoint(bundle.tokenEndpoint);
    FormFields fields{{"grant_type", "refresh_token"},
                      {"client_id", bundle.clientId},
                      {"refresh_token", *bundle.refreshToken}};
    if (bundle.clientSecret && !bundle.clientSecret->empty())
        fields.emplace_back("client_secret", *bundle.clientSecret);
    // Microsoft issues tokens for one resource at a time unless the mail scopes are named again;
    // Google keeps the grant's scopes and refuses a changed list.
    if (microsoft)
        fields.emplace_back("scope", canonicalMicrosoftRefreshScope(bundle.scope));
    else if (!google && !bundle.scope.empty())
        fields.emplace_back("scope", bundle.scope);
    TokenResponse response = readTokenResponse(postForm(bundle.tokenEndpoint, fields));

    // Starting from the old bundle keeps all that a refresh response may leave out, and the
    // endpoint and client data with it.
    OAuthTokenBundle refreshed = bundle;
    refreshed.accessToken = response.accessToken;
    refreshed.expiresAt = response.expiresAt;
    // Servers may rotate the refresh token and retire the old one, so a new one has to replace it;
    // without one the old token stays in use.
    if (response.refreshToken)
        refreshed.refreshToken = response.refreshToken;
    if (response.scope)
        refreshed.scope = *response.scope;
    // Applied again since the line above may have stored the server's own wording. Repeating it is
    // harmless: a list already in canonical form comes out unchanged.
    if (microsoft)
        refreshed.scope = canonicalMicrosoftRefreshScope(refreshed.scope);
    if (response.identity.email)
        refreshed.userEmail = response.identity.email;
    if (response.identity.name)
        refreshed.userDisplayName = response.identity.name;
    return refreshed;
}

// Puts the catalogue's Microsoft scopes first, in their order, then appends whatever else existing
// contains. For "openid IMAP.AccessAsUser.All User.Read" the result is the five catalogue scopes
// followed by User.Read: openid is a duplicate and the bare IMAP name is dropped. An empty input
// gives just the five.
std::string OAuthService::canonicalMicrosoftRefreshScope(std::string_view existing) {
    std::vector<std::string> result = OAuthProviderCatalog::microsoft().scopes;
    std::unordered_set<std::string> seen;
    for (const auto& scope : result)
        seen.insert(text::lowercased(scope));
    for (const auto& piece : text::splitAtAsciiWhitespace(existing)) {
        std::string lower = text::lowercased(piece);
        // The bare permission names are what an older grant stored; the resource-qualified ones
        // above replace them.
        if (lower == "imap.accessasuser.all" || lower == "smtp.send")
            continue;
        // insert() reports false for a scope already present in any letter case, so the first
        // spelling wins.
        if (!seen.insert(lower).second)
            continue;
        result.push_back(piece);
    }
    return text::joined(result, " ");
}

// Throws for the first required scope, in list order, that was not granted. Extra granted scopes
// do not matter.
void OAuthService::validateRequiredScopes(std::string_view grantedScope, const std::vector<std::string>& requiredScopes) {
    if (requiredScopes.empty())
        return;
    auto normalised = [](std::string_view scope) {
        std::string value = text::lowercased(text::trimmed(scope));
        while (!value.empty() && value.back() == '/')
            value.pop_back();
        return value;
    };
    std::unordered_set<std::string> granted;
    for (const auto& piece : text::splitAtAsciiWhitespace(grantedScope))
        granted.insert(normalised(piece));
    // The error carries the scope as the spec spells it, not the normalised form, because the text
    // is shown to the user.
    for (const auto& required : requiredScopes)
        if (!granted.contains(normalised(required)))
            throw OAuthError::missingRequiredScope(required);
}

// Runs at most one refresh per account at a time. The first caller registers an entry and runs
// operation on its own thread; callers that find the entry wait and get the same bundle or
// failure. The lock is not held while operation runs, so other accounts are not held up.
OAuthTokenBundle OAuthService::RefreshCoordinator::refresh(const Uuid& accountId,
                                                           const std::function<OAuthTokenBundle()>& operation) {
    std::promise<Outcome> promise;
    {
        std::unique_lock lock(m_lock);
        if (auto running = m_inFlight.find(accountId); running != m_inFlight.end()) {
            // A copy, taken under the lock: the running caller erases the map entry before it
            // publishes the outcome, so a reference into the entry would dangle.
            std::shared_future<Outcome> shared = running->second.outcome;
            ++running->second.waiting;
            // Must come before the blocking get(): the running caller needs this lock to erase its
            // entry, and holding it here would deadlock both.
            lock.unlock();
            const Outcome& outcome = shared.get();
            // throwFailure() has to leave by exception, as the next line reads a bundle that is
            // not there after a failure.
            if (!outcome.bundle)
                outcome.throwFailure();
            return *outcome.bundle;
        }
        // Registered under the same lock as the lookup, so two callers cannot both find the
        // account free and both start a refresh.
        m_inFlight.emplace(accountId, InFlight{promise.get_future().share(), 0});
    }
    // The caller that started the refresh runs it; the others wait on the same outcome.
    std::optional<OAuthTokenBundle> result;
    std::exception_ptr failure;
    // Failures are caught so that the entry is still removed and the waiters still get an outcome;
    // an escaping exception would leave the account marked as busy.
    try {
        result = operation();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        // Erased before the outcome is published, so a caller arriving from now on starts a new
        // refresh. Those already waiting hold their own share of the future.
        std::lock_guard lock(m_lock);
        m_inFlight.erase(accountId);
    }
    if (failure) {
        promise.set_value(Outcome{std::nullopt, failure});
        std::rethrow_exception(failure);
    }
    promise.set_value(Outcome{result, nullptr});
    return *result;
}

// Goes through rethrowCopyOf() because several waiting threads can call this for the same stored
// failure.
void OAuthService::RefreshCoordinator::Outcome::throwFailure() const {
    rethrowCopyOf(failure);
}

// Counts those waiting, not the caller that runs the refresh: three simultaneous callers give 2.
// It is 0 when no refresh is running, and may be out of date as soon as it is returned.
std::size_t OAuthService::RefreshCoordinator::waitingCallers(const Uuid& accountId) {
    std::lock_guard lock(m_lock);
    auto running = m_inFlight.find(accountId);
    return running == m_inFlight.end() ? 0 : running->second.waiting;
}

// Allocated once and deliberately not deleted, so no destructor runs at exit while another thread
// may still be inside refresh().
OAuthService::RefreshCoordinator& OAuthService::refreshCoordinator() {
    static RefreshCoordinator* coordinator = new RefreshCoordinator();
    return *coordinator;
}

// Returns the stored access token while it is fresh, otherwise refreshes through the coordinator
// and saves the result. forceRefresh skips both freshness checks, for a token that should be
// replaced before its expiry.
std::string OAuthService::validAccessToken(const MailAccount& account, SecretStore& secretStore, bool forceRefresh) {
    const Uuid accountId = account.id;
    auto bundle = loadBundle(secretStore, accountId);
    if (!bundle)
        throw OAuthError::missingTokenBundle();
    if (!forceRefresh && freshEnough(*bundle))
        return bundle->accessToken;

    // Captured by value as the fallback should the store no longer hold a bundle when the refresh
    // starts. The store itself can be captured by reference, since the lambda runs inside this
    // call.
    const OAuthTokenBundle first = *bundle;
    OAuthTokenBundle refreshed = refreshCoordinator().refresh(accountId, [&secretStore, accountId, forceRefresh, first] {
        // Another caller, or the other program on the same vault, may have refreshed meanwhile.
        OAuthTokenBundle current = first;
        // The bundle read above may be outdated by the time this runs. A fresh one ends the work
        // here; otherwise its refresh token is used, as an earlier one may have been retired by
        // rotation.
        if (auto stored = loadBundle(secretStore, accountId)) {
            if (!forceRefresh && freshEnough(*stored))
                return *stored;
            current = *stored;
        }
        OAuthTokenBundle next = refreshAccessToken(current);
        // Saved before the coordinator removes its entry, so the next caller finds the new tokens.
        // If saving throws, the refresh fails for this caller and for all who wait.
        secretStore.savePassword(next.encodedString(), accountId);
        return next;
    });
    return refreshed.accessToken;
}

// A best-effort lookup: no bundle, no address, a value without "@" and a store or decoding
// exception all give an empty result.
std::optional<std::string> OAuthService::tokenUserEmail(const MailAccount& account, SecretStore& secretStore) {
    try {
        auto bundle = loadBundle(secretStore, account.id);
        if (!bundle || !bundle->userEmail)
            return std::nullopt;
        std::string email = text::trimmed(*bundle->userEmail);
        if (email.find('@') == std::string::npos)
            return std::nullopt;
        return email;
    } catch (...) {
        return std::nullopt;
    }
}

// Runs the whole sign-in: checks the input, starts the loopback server, opens the browser, waits
// for the redirect, then exchanges the code and checks the granted scopes. Blocks until the
// redirect arrives, the time limit passes or stopToken is triggered. The bundle is returned
// without being saved.
OAuthTokenBundle OAuthService::authorizeInBrowser(const OAuthProviderSpec& spec, const std::string& clientId,
                                                  const std::optional<std::string>& clientSecret,
                                                  const std::optional<std::string>& loginHint, double timeoutSeconds,
                                                  const std::function<void(const std::string&)>& openBrowser,
                                                  std::stop_token stopToken) {
    const std::string trimmedClientId = text::trimmed(clientId);
    if (trimmedClientId.empty())
        throw OAuthError::invalidConfiguration("请先填写 OAuth Client ID");
    if (spec.authorizationEndpoint.empty() || spec.tokenEndpoint.empty())
        throw OAuthError::invalidConfiguration("请完整填写授权端点与 Token 端点");
    // Endpoints typed for a custom provider: refused before any request unless https (or http to
    // this machine), so a code and a client secret never travel in the clear.
    requireUsableEndpoint(spec.authorizationEndpoint);
    requireUsableEndpoint(spec.tokenEndpoint);

    // The challenge goes into the URL; the verifier stays here until the exchange, where it proves
    // that the code is redeemed by whoever asked for it.
    const PKCEPair pkce = XOAuth2::generatePKCE();
    const std::string state = XOAuth2::randomState();
    LoopbackOAuthServer server(state);
    // The server has to listen before the URL is built, because the system picks the port and the
    // redirect URI contains it: with port 49152 it ends in ":49152/callback".
    const std::uint16_t port = server.start();
    const std::string redirectURI = "http://" + spec.redirectHost + ":" + std::to_string(port) + "/callback";

    FormFields query{{"client_id", trimmedClientId},
                     {"response_type", "code"},
                     {"redirect_uri", redirectURI},
                     {"scope", text::joined(spec.scopes, " ")},
                     {"state", state},
                     {"code_challenge", pkce.challenge},
                     {"code_challenge_method", "S256"}};
    if (loginHint && !loginHint->empty())
        query.emplace_back("login_hint", *loginHint);
    for (const auto& [name, value] : spec.extraAuthParams)
        query.emplace_back(name, value);
    auto url = http::replacingQuery(spec.authorizationEndpoint, encodedForm(query));
    if (!url) {
        server.stop();
        throw OAuthError::invalidConfiguration("无法构造授权 URL");
    }

    // Can safely precede waitForCode(), since the server keeps a callback that arrives early.
    openBrowser(*url);
    LoopbackCallback callback;
    try {
        callback = server.waitForCode(timeoutSeconds, stopToken);
    } catch (...) {
        server.stop();
        throw;
    }
    // The listeners have done their job once the code is in, so they are closed before the token
    // request.
    server.stop();
    // Checked again before the code is spent; a callback carrying no state at all is refused as
    // well.
    if (!callback.state || *callback.state != state)
        throw OAuthError::stateMismatch();

    std::optional<std::string> secret;
    // Pasted secrets may carry blanks. One made up of blanks becomes empty, and
    // exchangeCodeForTokens() then leaves it out of the form.
    if (clientSecret)
        secret = text::trimmed(*clientSecret);
    OAuthTokenBundle bundle = exchangeCodeForTokens(spec.tokenEndpoint, trimmedClientId, secret, callback.code,
                                                    redirectURI, pkce.verifier, text::joined(spec.scopes, " "));
    // The user can approve a sign-in yet withhold a permission, so a successful exchange is not
    // enough; on failure the new tokens are dropped.
    validateRequiredScopes(bundle.scope, spec.requiredScopes);
    return bundle;
}

} // namespace tessary
