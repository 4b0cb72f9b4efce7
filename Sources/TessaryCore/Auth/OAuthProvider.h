// OAuth 2.0 provider descriptions and the catalogue of providers the system knows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

struct OAuthProviderSpec {
    std::string id;
    std::string name;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::vector<std::string> scopes;
    std::vector<std::string> requiredScopes;
    std::string redirectHost;
    bool supportsClientSecret = false;
    std::optional<std::string> builtInClientId;
    std::optional<std::string> builtInClientSecret;
    std::map<std::string, std::string> extraAuthParams;
    std::string setupGuideTitle;
    std::vector<std::string> setupGuideSteps;

    // A built-in client id that is not blank.
    bool hasBuiltInClient() const;

    bool operator==(const OAuthProviderSpec&) const = default;
};

// The three provider descriptions, built once on first use.
struct OAuthProviderCatalog {
    OAuthProviderCatalog() = delete;

    static const OAuthProviderSpec& microsoft();
    static const OAuthProviderSpec& google();
    static const OAuthProviderSpec& custom();

    // Provider ids and their aliases, compared after lower-casing; anything else is `custom`.
    static const OAuthProviderSpec& spec(const std::string& providerId);
    static bool supportsOAuth(const std::string& providerId);
};

} // namespace tessary

template <> struct std::hash<tessary::OAuthProviderSpec> {
    std::size_t operator()(const tessary::OAuthProviderSpec& spec) const noexcept;
};
