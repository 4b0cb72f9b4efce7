// PKCE values, the sign-in state, the SASL XOAUTH2 string and identity-token reading.
// All pure apart from the random generator; safe from any thread.
#pragma once

#include "Platform/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// RFC 7636 verifier and its S256 challenge.
struct PKCEPair {
    std::string verifier;
    std::string challenge;

    bool operator==(const PKCEPair&) const = default;
};

// Claims read out of an OpenID Connect identity token (unverified).
struct OAuthIdentity {
    std::optional<std::string> email;
    std::optional<std::string> name;

    bool operator==(const OAuthIdentity&) const = default;
};

struct XOAuth2 {
    XOAuth2() = delete;

    // Unpadded base64url (RFC 4648 section 5).
    static std::string base64URLEncode(const Bytes& bytes);
    // 48 random bytes as a 64-character verifier, and its 43-character challenge.
    static PKCEPair generatePKCE();
    // base64url(SHA-256(verifier)), the "S256" method.
    static std::string pkceChallenge(std::string_view verifier);
    // 24 random bytes as 32 base64url characters; a new one for every sign-in.
    static std::string randomState();

    // base64("user=" user ^A "auth=Bearer " token ^A ^A): what AUTHENTICATE XOAUTH2 / AUTH XOAUTH2 send.
    static std::string saslInitialResponse(std::string_view username, std::string_view accessToken);
    // The server's base64 JSON error challenge as a short text for error messages.
    static std::optional<std::string> decodeChallenge(std::string_view challenge);
    // "email" (else "preferred_username", else "upn") and "name"; the signature is not checked.
    static OAuthIdentity extractIdentityFromIDToken(std::string_view idToken);
};

} // namespace tessary
