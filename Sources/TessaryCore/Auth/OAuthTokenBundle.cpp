// JSON form of the token bundle.
#include "Auth/OAuthTokenBundle.h"

#include "Platform/Json.h"

#include <ostream>

namespace tessary {

// Decides when a stored bundle needs refreshing and converts it to and from JSON text. The expiry
// test moves the present forward by the margin, so with 120 seconds a token expiring at 12:02:00
// already counts as expiring at 12:00:00. Encoding and decoding share their key names, so a key
// renamed on one side alone makes stored bundles unreadable or silently drops an optional field.
bool OAuthTokenBundle::isExpiredOrExpiringSoon() const {
    return Date::now().addingSeconds(expiryMarginSeconds) >= expiresAt;
}

std::string OAuthTokenBundle::encodedString() const {
    Json object = Json::object();
    object["accessToken"] = accessToken;
    // An absent optional gets no key at all, which decode reads back as absent.
    if (refreshToken)
        object["refreshToken"] = *refreshToken;
    object["expiresAt"] = expiresAt.iso8601();
    object["tokenEndpoint"] = tokenEndpoint;
    object["clientId"] = clientId;
    if (clientSecret)
        object["clientSecret"] = *clientSecret;
    object["scope"] = scope;
    if (userEmail)
        object["userEmail"] = *userEmail;
    if (userDisplayName)
        object["userDisplayName"] = *userDisplayName;
    return json::writeCompact(object);
}

std::optional<OAuthTokenBundle> OAuthTokenBundle::decode(std::string_view text) {
    try {
        auto parsed = json::parse(text);
        if (!parsed || !parsed->is_object())
            return std::nullopt;
        const Json& object = *parsed;
        // Read before the bundle is built, because a date that does not parse rejects the whole
        // text, however complete the other fields are.
        auto expiresAt = Date::parseISO8601(json::require<std::string>(object, "expiresAt"));
        if (!expiresAt)
            return std::nullopt;
        return OAuthTokenBundle{
            .accessToken = json::require<std::string>(object, "accessToken"),
            .refreshToken = json::optionalValue<std::string>(object, "refreshToken"),
            .expiresAt = *expiresAt,
            .tokenEndpoint = json::require<std::string>(object, "tokenEndpoint"),
            .clientId = json::require<std::string>(object, "clientId"),
            .clientSecret = json::optionalValue<std::string>(object, "clientSecret"),
            .scope = json::require<std::string>(object, "scope"),
            .userEmail = json::optionalValue<std::string>(object, "userEmail"),
            .userDisplayName = json::optionalValue<std::string>(object, "userDisplayName"),
        };
    } catch (...) {
        // Whatever is thrown while the fields are read ends here, so the caller gets a complete
        // bundle or nothing.
        return std::nullopt;
    }
}

void PrintTo(const OAuthTokenBundle& bundle, std::ostream* out) {
    *out << "OAuthTokenBundle{expiresAt=" << bundle.expiresAt.iso8601() << ", tokenEndpoint=" << bundle.tokenEndpoint
         << ", clientId=" << bundle.clientId << ", scope=" << bundle.scope
         << ", refreshToken=" << (bundle.refreshToken ? "present" : "none")
         << ", clientSecret=" << (bundle.clientSecret ? "present" : "none")
         << ", userEmail=" << bundle.userEmail.value_or("none")
         << ", userDisplayName=" << bundle.userDisplayName.value_or("none") << "}";
}

} // namespace tessary
