// update::downloadVerifiedPackage and the feed against the update rig, with packages signed at
// test time: nothing is fetched before the signature verifies, and nothing stays on disk unless
// the streamed digest is the signed one.
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Update/AppcastRelease.h"
#include "Update/UpdateError.h"
#include "Update/UpdatePackage.h"

#include "TestSupport.h"
#include "UpdateRig.h"
#include "UpdateSigning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessary {
namespace {

using testing::TemporaryDirectory;
using testing::UpdateRig;
using testing::thrownError;

// publishSigned puts bytes on the rig and returns their path with a signed release, and
// downloadError runs the download and hands back its UpdateError, if any. The failure tests then
// compare three things: the kind of error, the rig's request count and whether the folder is
// empty. Together these show at which stage a release was refused. A test that changes a release
// and still wants to get past the signature check must sign it again. The package is 2,097,157
// bytes, of which randomContents leaves the last five zero.
constexpr std::size_t packageSize = 2 * 1024 * 1024 + 5;

// A package published on the rig and a release of it signed by `key`, its digest that of `signedContents`.
struct Published {
    // The path below /files/, in the form that rig.hits expects.
    std::string path;
    AppcastRelease release;
};

// The order matters: the file is published first because its URL goes into the release, and the
// release is signed last, once its fields are filled in. Passing signedContents gives the release
// the digest of other bytes than those served.
Published publishSigned(const UpdateRig& rig, const std::string& contents, const std::filesystem::path& key,
                        const std::filesystem::path& work, const std::string& version = "4.3.0",
                        std::optional<std::string> signedContents = std::nullopt) {
    const std::string path = rig.publish("Tessary-linux.tar.gz", contents);
    AppcastRelease release{
        .version = version,
        .build = 52,
        .downloadUrl = rig.fileURL(path),
        .sha256 = crypto::hexEncoded(crypto::sha256(signedContents.value_or(contents))),
    };
    return {path, testing::signedBy(release, key, work)};
}

// Drops the package on success and returns an empty optional, so it suits only the tests that
// expect a failure.
std::optional<UpdateError> downloadError(const AppcastRelease& release, const std::string& key,
                                         const std::filesystem::path& folder) {
    return thrownError<UpdateError>([&] { update::downloadVerifiedPackage(release, key, folder); });
}

TEST(VerifiedPackage, ASignedPackageIsKeptWhole) {
    UpdateRig rig;
    TemporaryDirectory work;
    const std::string contents = testing::randomContents(packageSize);
    const auto published = publishSigned(rig, contents, testing::updateSigningKey(), work.path());
    const auto folder = files::makeUniqueTemporaryDirectory("tessary-dl");
    const update::VerifiedPackage package =
        update::downloadVerifiedPackage(published.release, testing::updatePublicKey(), folder);
    // The local name is built from the release's version, not from the published name
    // Tessary-linux.tar.gz. That is why a version has to be a plain name.
    EXPECT_EQ(package.file, folder / "Tessary-4.3.0.tar.gz");
    EXPECT_EQ(package.bytes, static_cast<std::int64_t>(packageSize));
    EXPECT_EQ(files::readFile(package.file), contents);
    // This folder is a bare path rather than a TemporaryDirectory, so the test removes it itself.
    std::filesystem::remove_all(folder);
}

TEST(VerifiedPackage, AWrongSignerOrAKeylessBuildFetchesNothing) {
    UpdateRig rig;
    TemporaryDirectory work;
    TemporaryDirectory folder;
    // Signed with a newly generated key but checked against the usual public key, so the signature
    // is well formed and still does not match.
    const auto otherSigner = publishSigned(rig, "package", testing::generateSigningKey(work.path()), work.path());
    auto wrongSigner = downloadError(otherSigner.release, testing::updatePublicKey(), folder.path());
    ASSERT_TRUE(wrongSigner);
    EXPECT_EQ(wrongSigner->kind(), UpdateError::Kind::signatureInvalid);

    // The same wrongly signed release now gives noPublicKey, so the missing key is reported ahead
    // of the bad signature.
    auto keyless = downloadError(otherSigner.release, "", folder.path());
    ASSERT_TRUE(keyless);
    EXPECT_EQ(keyless->kind(), UpdateError::Kind::noPublicKey);

    // A copy, so that otherSigner keeps its signature. A missing signature has its own kind, apart
    // from an invalid one.
    AppcastRelease unsigned_ = otherSigner.release;
    unsigned_.signature.reset();
    auto notSigned = downloadError(unsigned_, testing::updatePublicKey(), folder.path());
    ASSERT_TRUE(notSigned);
    EXPECT_EQ(notSigned->kind(), UpdateError::Kind::signatureMissing);

    // One count covers all three attempts above, since they share the same download URL.
    EXPECT_EQ(rig.hits(otherSigner.path), 0) << "the package was fetched before its signature verified";
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(VerifiedPackage, ADigestMismatchDeletesTheDownload) {
    UpdateRig rig;
    TemporaryDirectory work;
    TemporaryDirectory folder;
    // The signer signed other bytes than the server sends: the signature verifies, the bytes do not.
    const auto published = publishSigned(rig, testing::randomContents(packageSize, 2), testing::updateSigningKey(),
                                         work.path(), "4.3.0", testing::randomContents(packageSize, 3));
    // Both bodies are equally long and differ only in their seed, 2 and 3, so the size cannot give
    // the mismatch away; the digest has to.
    auto mismatch = downloadError(published.release, testing::updatePublicKey(), folder.path());
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->kind(), UpdateError::Kind::digestMismatch);
    EXPECT_EQ(rig.hits(published.path), 1) << "the package was downloaded in full";
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the unverified file was left behind";
}

TEST(VerifiedPackage, AnErrorStatusLeavesNoFile) {
    UpdateRig rig;
    TemporaryDirectory work;
    TemporaryDirectory folder;
    AppcastRelease release = publishSigned(rig, "package", testing::updateSigningKey(), work.path()).release;
    release.downloadUrl = rig.fileURL("no-such/Tessary.tar.gz");
    // Signed again after the URL changed, so that the signature matches the release as it now
    // stands and the attempt reaches the server.
    release = testing::signedBy(release, testing::updateSigningKey(), work.path());
    auto status = downloadError(release, testing::updatePublicKey(), folder.path());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind(), UpdateError::Kind::httpStatus);
    EXPECT_EQ(status->status(), 404);
    // http::download saves the body of a 404 as a file, so an empty folder shows that the error
    // page was removed afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(VerifiedPackage, AVersionThatIsNotAPlainNameIsRefusedBeforeFetching) {
    UpdateRig rig;
    TemporaryDirectory work;
    TemporaryDirectory folder;
    // Placed in the file name, "../../bin" would give "Tessary-../../bin.tar.gz", which climbs out
    // of the folder. The name made from ".." has no slash and is refused all the same, and the
    // third begins like an ordinary version. The releases are properly signed, so the refusal is
    // due to the version alone.
    for (const char* version : {"../../bin", "..", "4.3/../../x"}) {
        const auto published = publishSigned(rig, "package", testing::updateSigningKey(), work.path(), version);
        auto refused = downloadError(published.release, testing::updatePublicKey(), folder.path());
        ASSERT_TRUE(refused) << version;
        EXPECT_EQ(refused->kind(), UpdateError::Kind::versionRefused) << version;
        EXPECT_EQ(rig.hits(published.path), 0) << version;
        // Each round publishes under the same name as a new file, so the previous copy has to go
        // first.
        std::filesystem::remove_all(std::filesystem::path(testing::requireRigValue("update", "UPDATE_WWW_DIR")) /
                                    published.path);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(UpdateFeed, TheLinuxEntryIsFetchedOverHttpsAndDecoded) {
    UpdateRig rig;
    const std::string feed = rig.publish("appcast.json", R"({
        "version": "4.2.9", "downloadUrl": "https://example.com/old.tar.gz",
        "macos": {"version": "4.3.0", "build": 52, "downloadUrl": "https://example.com/Tessary.dmg"},
        "linux": {"version": "4.3.0", "build": 52, "downloadUrl": "https://example.com/Tessary-4.3.0.tar.gz",
                  "sha256": "00", "signature": "c2ln"}})");
    const http::Response response = http::send(update::feedRequest(rig.fileURL(feed)));
    ASSERT_EQ(response.status, 200);
    const AppcastRelease release = update::decodeAppcastFeed(response.body);
    // Comparing the whole release would expose a field taken from the top level or the macos
    // entry. The digest "00" is far too short for SHA-256 and still decodes, so decoding does not
    // check it.
    EXPECT_EQ(release, (AppcastRelease{.version = "4.3.0",
                                       .build = 52,
                                       .downloadUrl = "https://example.com/Tessary-4.3.0.tar.gz",
                                       .sha256 = "00",
                                       .signature = "c2ln"}));
    // Both the version and the build are higher here, so this does not show which of them decides.
    EXPECT_TRUE(update::isNewer(release.version, 52, "4.2.0", 48));
}

} // namespace
} // namespace tessary
