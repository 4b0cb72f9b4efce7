// Server-supplied OAuth texts: the XOAUTH2 error challenge and an identity token's claims. Never
// throw; what they return is UTF-8.
#include "FuzzSupport.h"
#include "Protocols/XOAuth2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fuzz::fields(fuzz::textOf(data, size), 2);
    fuzz::requireUtf8("decodeChallenge", tessary::XOAuth2::decodeChallenge(parts[0]));
    tessary::OAuthIdentity identity = tessary::XOAuth2::extractIdentityFromIDToken(parts[1]);
    fuzz::requireUtf8("identity email", identity.email);
    fuzz::requireUtf8("identity name", identity.name);
    return 0;
}
