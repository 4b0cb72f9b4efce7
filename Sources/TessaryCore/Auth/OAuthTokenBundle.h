// The tokens of one signed-in OAuth account, stored as JSON text in the account's vault slot.
#pragma once

#include "Platform/Date.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace tessary {

struct OAuthTokenBundle {
    // Tokens closer than this to their expiry are refreshed before use.
    static constexpr double expiryMarginSeconds = 120;

    std::string accessToken;
    std::optional<std::string> refreshToken;
    Date expiresAt;
    std::string tokenEndpoint;
    std::string clientId;
    std::optional<std::string> clientSecret;
    std::string scope;
    std::optional<std::string> userEmail;
    std::optional<std::string> userDisplayName;

    // The token expires within the next 120 seconds or already has.
    bool isExpiredOrExpiringSoon() const;

    // Compact JSON; expiresAt as ISO-8601 UTC with whole seconds; absent optionals left out.
    std::string encodedString() const;
    // std::nullopt for anything that is not a complete bundle; never throws.
    static std::optional<OAuthTokenBundle> decode(std::string_view text);

    bool operator==(const OAuthTokenBundle&) const = default;
};

// Test output only: the tokens themselves are not printed.
void PrintTo(const OAuthTokenBundle& bundle, std::ostream* out);

} // namespace tessary
