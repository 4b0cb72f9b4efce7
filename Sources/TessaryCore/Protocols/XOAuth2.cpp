// PKCE, state, XOAUTH2 and identity-token helpers.
#include "Protocols/XOAuth2.h"

#include "Platform/Crypto.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <vector>

namespace tessary {

// Makes the random and encoded strings of an OAuth sign-in and reads the two kinds of server text
// that come back. The PKCE and state values all pass through this unpadded encoding, while the
// SASL response uses standard base64. Both readers treat bad input as an ordinary result, nullopt
// or an empty identity.
std::string XOAuth2::base64URLEncode(const Bytes& bytes) { return crypto::base64UrlEncode(bytes); }

PKCEPair XOAuth2::generatePKCE() {
    // 48 is a multiple of 3, so the encoding has no padding to drop, and 64 characters lie within
    // the 43 to 128 that RFC 7636 allows.
    std::string verifier = base64URLEncode(crypto::randomBytes(48));
    std::string challenge = pkceChallenge(verifier);
    return PKCEPair{std::move(verifier), std::move(challenge)};
}

std::string XOAuth2::pkceChallenge(std::string_view verifier) { return base64URLEncode(crypto::sha256(verifier)); }

std::string XOAuth2::randomState() { return base64URLEncode(crypto::randomBytes(24)); }

std::string XOAuth2::saslInitialResponse(std::string_view username, std::string_view accessToken) {
    std::string raw;
    // The fixed parts take 5 + 1 + 12 + 2 = 20 bytes.
    raw.reserve(username.size() + accessToken.size() + 20);
    raw += "user=";
    raw += username;
    // Appended apart from "auth": in one literal, the hex escape would swallow the "a" as another
    // digit.
    raw += '\x01';
    raw += "auth=Bearer ";
    raw += accessToken;
    raw += "\x01\x01";
    return crypto::base64Encode(raw);
}

std::optional<std::string> XOAuth2::decodeChallenge(std::string_view challenge) {
    const std::string trimmedText = text::trimmed(challenge);
    if (trimmedText.empty())
        return std::nullopt;
    auto bytes = crypto::base64Decode(trimmedText);
    if (!bytes)
        return std::nullopt;
    std::string decoded = stringFromBytes(*bytes);
    if (decoded.empty() || !text::isValidUtf8(decoded))
        return std::nullopt;
    auto parsed = json::parse(decoded);
    if (!parsed || !parsed->is_object())
        return decoded;

    std::vector<std::string> parts;
    // A status may be a string or a number; "400" and 400 both give "status=400".
    if (auto status = parsed->find("status"); status != parsed->end())
        parts.push_back("status=" + (status->is_string() ? status->get<std::string>() : status->dump()));
    if (auto scope = parsed->find("scope"); scope != parsed->end() && scope->is_string() && !scope->get<std::string>().empty())
        parts.push_back("required_scope=" + scope->get<std::string>());
    if (auto message = parsed->find("message");
        message != parsed->end() && message->is_string() && !message->get<std::string>().empty())
        parts.push_back(message->get<std::string>());
    if (parts.empty())
        return decoded;
    return text::joined(parts, ", ");
}

OAuthIdentity XOAuth2::extractIdentityFromIDToken(std::string_view idToken) {
    std::vector<std::string_view> pieces;
    // Empty pieces are dropped, so the claims are the second non-empty piece of
    // header.payload.signature.
    for (std::string_view piece : text::split(idToken, '.')) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    if (pieces.size() < 2)
        return {};

    std::string claims(pieces[1]);
    for (char& c : claims) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // Restores the padding that base64url tokens omit: 6 characters get two "=" to reach 8.
    while (claims.size() % 4 != 0)
        claims += '=';
    auto bytes = crypto::base64Decode(claims);
    if (!bytes)
        return {};
    auto parsed = json::parse(stringFromBytes(*bytes));
    if (!parsed || !parsed->is_object())
        return {};

    OAuthIdentity identity;
    // The first claim that is a string wins; a missing or non-string email moves on to the next
    // key.
    for (const char* key : {"email", "preferred_username", "upn"}) {
        auto claim = parsed->find(key);
        if (claim != parsed->end() && claim->is_string()) {
            identity.email = claim->get<std::string>();
            break;
        }
    }
    if (auto name = parsed->find("name"); name != parsed->end() && name->is_string())
        identity.name = name->get<std::string>();
    return identity;
}

} // namespace tessary
