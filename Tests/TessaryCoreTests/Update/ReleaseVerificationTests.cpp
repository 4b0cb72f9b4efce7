// What is checked about a release before anything is downloaded: the signed manifest under the
// build's key, the https URL, the digest and a version that may name a file.
#include "Update/UpdateError.h"
#include "Update/UpdatePackage.h"

#include "TestSupport.h"
#include "UpdateSigning.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessary {
namespace {

using testing::TemporaryDirectory;
using testing::thrownError;

// These tests build one sample release, sign it with a test key and check which kind of error, if
// any, verification reports. Signing covers the version, build and normalised digest but not the
// URL, so the cases show both what breaks a signature and what is refused for its own sake. The
// name and feed request tests stand apart and need no signature.
const std::string digest(64, 'a');

// The signature is left unset, so a test has to pass this through signedBy before verification can
// succeed.
AppcastRelease release() {
    return {.version = "4.3.0", .build = 52, .downloadUrl = "https://example.com/Tessary-4.3.0.tar.gz", .sha256 = digest};
}

// Turns the throwing check into a comparable value: nullopt means that verifyRelease threw no
// UpdateError.
std::optional<UpdateError::Kind> refusal(const AppcastRelease& candidate, const std::string& key) {
    auto error = thrownError<UpdateError>([&] { update::verifyRelease(candidate, key); });
    return error ? std::optional(error->kind()) : std::nullopt;
}

TEST(ReleaseVerification, TheManifestIsVersionBuildAndNormalisedDigest) {
    EXPECT_EQ(update::signedManifest(release()), "4.3.0\n52\n" + digest + "\n");
    // The digest is trimmed and lowercased without a length check, and an unset build is written
    // as 0.
    EXPECT_EQ(update::signedManifest({.version = "4.3.0", .sha256 = "  ABCDEF\n"}), "4.3.0\n0\nabcdef\n");
    // A missing digest still leaves its empty third line, so the manifest keeps its three line
    // ends.
    EXPECT_EQ(update::signedManifest({.version = "4.3.0"}), "4.3.0\n0\n\n");
}

TEST(ReleaseVerification, OnlyTheBuildsKeysSignatureOfTheManifestPasses) {
    TemporaryDirectory folder;
    const std::string key = testing::updatePublicKey();
    // A fatal check, because with a malformed key the refusals below would prove nothing.
    ASSERT_EQ(key.size(), 44u);
    const AppcastRelease good = testing::signedBy(release(), testing::updateSigningKey(), folder.path());
    EXPECT_EQ(refusal(good, key), std::nullopt);

    // The content is the same and properly signed, so the key is the sole difference.
    const AppcastRelease otherSigner =
        testing::signedBy(release(), testing::generateSigningKey(folder.path()), folder.path());
    EXPECT_EQ(refusal(otherSigner, key), UpdateError::Kind::signatureInvalid) << "a signer the build does not pin";
    EXPECT_EQ(refusal(good, ""), UpdateError::Kind::noPublicKey) << "a build without a key";

    // Each row changes one field and keeps the old signature. The expected kinds also fix the
    // order of checks: "../../bin" and a missing digest both alter the manifest, yet they must be
    // reported as versionRefused and digestMissing, not signatureInvalid.
    struct Case {
        const char* situation;
        void (*change)(AppcastRelease&);
        UpdateError::Kind kind;
    } cases[] = {
        {"another version under the same signature", [](AppcastRelease& r) { r.version = "4.3.1"; },
         UpdateError::Kind::signatureInvalid},
        {"another build", [](AppcastRelease& r) { r.build = 53; }, UpdateError::Kind::signatureInvalid},
        {"another digest", [](AppcastRelease& r) { r.sha256 = std::string(64, 'b'); },
         UpdateError::Kind::signatureInvalid},
        {"a signature that is not Base64", [](AppcastRelease& r) { r.signature = "not base64!"; },
         UpdateError::Kind::signatureInvalid},
        {"a truncated signature", [](AppcastRelease& r) { r.signature = r.signature->substr(0, 40); },
         UpdateError::Kind::signatureInvalid},
        {"no signature", [](AppcastRelease& r) { r.signature.reset(); }, UpdateError::Kind::signatureMissing},
        {"plain http", [](AppcastRelease& r) { r.downloadUrl = "http://example.com/p.tar.gz"; },
         UpdateError::Kind::insecureURL},
        {"a file URL", [](AppcastRelease& r) { r.downloadUrl = "file:///tmp/p.tar.gz"; }, UpdateError::Kind::insecureURL},
        {"not a URL", [](AppcastRelease& r) { r.downloadUrl = "Tessary.tar.gz"; }, UpdateError::Kind::insecureURL},
        {"no digest", [](AppcastRelease& r) { r.sha256.reset(); }, UpdateError::Kind::digestMissing},
        {"a blank digest", [](AppcastRelease& r) { r.sha256 = " \n"; }, UpdateError::Kind::digestMissing},
        {"a version that climbs out of the folder", [](AppcastRelease& r) { r.version = "../../bin"; },
         UpdateError::Kind::versionRefused},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one change from leaking into the next.
        AppcastRelease changed = good;
        c.change(changed);
        EXPECT_EQ(refusal(changed, key), c.kind) << c.situation;
    }

    // No new signature is needed, as the URL is not part of the manifest.
    AppcastRelease capitals = good;
    capitals.downloadUrl = "HTTPS://example.com/Tessary-4.3.0.tar.gz";
    EXPECT_EQ(refusal(capitals, key), std::nullopt) << "https in capitals";
    AppcastRelease spacedDigest = good;
    // Normalising brings this back to 64 lowercase letters, the very text that was signed.
    spacedDigest.sha256 = " " + text::asciiUppercased(digest) + "\n";
    EXPECT_EQ(refusal(spacedDigest, key), std::nullopt) << "a digest with blanks and capitals signs the same";
}

TEST(ReleaseVerification, StagedNamesComeOnlyFromPlainVersions) {
    // Dots are harmless inside a longer name, so "..4" and "4.." pass while "." and ".." alone do
    // not.
    for (const char* version : {"4.3.0", "4.3.0-beta.1", "4.3+build.7", "A-Z.a-z", "..4", "4.."})
        EXPECT_TRUE(update::isPlainVersionName(version)) << version;
    for (const char* version : {"", ".", "..", "4.3/0", "../4", "4 3", "4\n3", "4_3", "4.3~1", "版本", "/4.3"})
        EXPECT_FALSE(update::isPlainVersionName(version)) << version;
    EXPECT_EQ(update::stagedName("4.3.0"), "Tessary-4.3.0");
    // stagedName refuses a bad version itself, even when verifyRelease has not run first.
    auto refused = thrownError<UpdateError>([] { update::stagedName(".."); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), UpdateError::Kind::versionRefused);
}

TEST(ReleaseVerification, TheFeedRequestIsHttpsOnlyAndFollowsRedirects) {
    const http::Request request = update::feedRequest("https://updates.example.com/appcast.json");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutSeconds, 12);
    EXPECT_TRUE(request.httpsOnly);
    EXPECT_TRUE(request.followRedirects);
    EXPECT_TRUE(request.headers.empty());
}

} // namespace
} // namespace tessary
