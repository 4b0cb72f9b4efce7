// The token bundle read back from the vault: decode never throws; a bundle that decodes writes a
// text that decodes again to the same bundle (the expiry kept to whole seconds) and the same text.
#include "FuzzSupport.h"
#include "Auth/OAuthTokenBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bundle = tessary::OAuthTokenBundle::decode(fuzz::textOf(data, size));
    if (!bundle)
        return 0;
    std::string written = bundle->encodedString();
    auto again = tessary::OAuthTokenBundle::decode(written);
    if (!again)
        fuzz::fail("written bundle does not decode", written);
    if (again->encodedString() != written)
        fuzz::fail("bundle text changed on a read and write", written);
    tessary::OAuthTokenBundle expected = *bundle;
    expected.expiresAt = again->expiresAt;
    if (!(expected == *again))
        fuzz::fail("bundle changed on a write and read", written);
    return 0;
}
