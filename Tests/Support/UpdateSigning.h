// Releases signed at test time: the test-only key pair in Tests/Fixtures/update, other signers
// made with openssl, and signatures made by `openssl pkeyutl` over the release's manifest.
#pragma once

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Update/AppcastRelease.h"
#include "Update/UpdatePackage.h"

#include "TestSupport.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary::testing {

inline std::filesystem::path updateSigningKey() {
    return std::filesystem::path(TESSARY_FIXTURES_DIR) / "update" / "signing-key.pem";
}

// The fixture key's public half in the form a build pins.
inline std::string updatePublicKey() {
    return text::trimmed(files::readFile(std::filesystem::path(TESSARY_FIXTURES_DIR) / "update" / "signing-key.pub.b64")
                             .value_or(""));
}

// A new Ed25519 private key in `folder`: a signer no build trusts.
inline std::filesystem::path generateSigningKey(const std::filesystem::path& folder) {
    const auto key = folder / "other-signer.pem";
    if (runProgram({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", key.string()}) != 0)
        throw std::runtime_error("openssl genpkey failed");
    return key;
}

// Base64 of the Ed25519 signature that `key` makes over `message`.
inline std::string opensslSignature(const std::filesystem::path& key, std::string_view message,
                                    const std::filesystem::path& folder) {
    const auto in = folder / "manifest.txt";
    const auto out = folder / "manifest.sig";
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    files::writeNewFile(folder, in.filename().string(), message);
    if (runProgram({"/usr/bin/openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key.string(), "-in", in.string(),
                    "-out", out.string()}) != 0)
        throw std::runtime_error("openssl pkeyutl failed");
    return crypto::base64Encode(files::readFile(out).value_or(""));
}

// The release with its signature by `key` over its manifest.
inline AppcastRelease signedBy(AppcastRelease release, const std::filesystem::path& key,
                               const std::filesystem::path& folder) {
    release.signature = opensslSignature(key, update::signedManifest(release), folder);
    return release;
}

} // namespace tessary::testing
