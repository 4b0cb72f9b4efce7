// OAuth 2.0 sign-in and token upkeep: browser authorisation with PKCE through the loopback
// redirect server, the code exchange, refreshes (one at a time per account, shared by all its
// callers), and the scope rules the mail providers need.
#pragma once

#include "Platform/Json.h"
#include "Platform/Uuid.h"
#include "Auth/OAuthProvider.h"
#include "Auth/OAuthTokenBundle.h"

#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessary {

struct MailAccount;
class SecretStore;

class OAuthService {
public:
    OAuthService() = delete;

    // Each token request may take this long in all.
    static constexpr double tokenRequestTimeoutSeconds = 25;

    using FormFields = std::vector<std::pair<std::string, std::string>>;

    // One sign-in: opens the loopback server, hands the authorisation URL to `openBrowser`, waits
    // for the redirect (at most `timeoutSeconds`, or until `stopToken` is triggered), exchanges
    // the code and checks the granted scopes. Nothing is stored.
    static OAuthTokenBundle authorizeInBrowser(const OAuthProviderSpec& spec, const std::string& clientId,
                                               const std::optional<std::string>& clientSecret,
                                               const std::optional<std::string>& loginHint, double timeoutSeconds,
                                               const std::function<void(const std::string&)>& openBrowser,
                                               std::stop_token stopToken = {});

    // A bearer token for the account: the stored one while it is valid for more than 120 seconds
    // (unless `forceRefresh`), else a refreshed one, which is saved back into `secretStore`.
    static std::string validAccessToken(const MailAccount& account, SecretStore& secretStore, bool forceRefresh = false);
    // The refresh-token grant; the caller stores the result.
    static OAuthTokenBundle refreshAccessToken(const OAuthTokenBundle& bundle);
    // The mailbox address the identity token named, when it looks like one. Never throws.
    static std::optional<std::string> tokenUserEmail(const MailAccount& account, SecretStore& secretStore);

    // The five Microsoft catalogue scopes first, then the other granted ones once each.
    static std::string canonicalMicrosoftRefreshScope(std::string_view existing);
    // Throws OAuthError::missingRequiredScope for the first required scope not granted.
    static void validateRequiredScopes(std::string_view grantedScope, const std::vector<std::string>& requiredScopes);

    static OAuthTokenBundle exchangeCodeForTokens(const std::string& tokenEndpoint, const std::string& clientId,
                                                  const std::optional<std::string>& clientSecret,
                                                  const std::string& code, const std::string& redirectURI,
                                                  const std::string& codeVerifier, const std::string& fallbackScope);
    // One form POST to a token endpoint; the response's JSON object (empty when it has none).
    // Throws OAuthError::tokenExchangeFailed for HTTP 400 and above, http::HttpError unchanged.
    static Json postForm(const std::string& endpoint, const FormFields& fields);

    // The token endpoint is a Microsoft or a Google one (plain substring tests).
    static bool isMicrosoftEndpoint(std::string_view tokenEndpoint);
    static bool isGoogleEndpoint(std::string_view tokenEndpoint);

    // One refresh in flight per account; every caller that arrives meanwhile gets its outcome.
    class RefreshCoordinator {
    public:
        OAuthTokenBundle refresh(const Uuid& accountId, const std::function<OAuthTokenBundle()>& operation);
        // How many callers are waiting on the account's running refresh, besides the one running it.
        std::size_t waitingCallers(const Uuid& accountId);

    private:
        // The refreshed bundle, or the failure. Waiters on other threads each throw a copy of their
        // own: one exception object rethrown in several threads would be read by all their
        // handlers while the last one out frees it.
        struct Outcome {
            std::optional<OAuthTokenBundle> bundle;
            std::exception_ptr failure;

            // Throws a copy of `failure` (the failure itself when it is not one of ours).
            void throwFailure() const;
        };
        struct InFlight {
            std::shared_future<Outcome> outcome;
            std::size_t waiting = 0;
        };
        std::mutex m_lock;
        std::unordered_map<Uuid, InFlight> m_inFlight;
    };
    // The process's one coordinator.
    static RefreshCoordinator& refreshCoordinator();
};

} // namespace tessary
