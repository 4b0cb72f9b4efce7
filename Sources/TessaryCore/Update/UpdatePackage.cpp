// Checks before a download and the verified download itself.
#include "Update/UpdatePackage.h"

#include "Platform/Crypto.h"
#include "Platform/Text.h"
#include "TessaryBuildConfig.h"
#include "Update/UpdateError.h"

#include <algorithm>

namespace tessary {

// Takes one release of the feed from its claims to a file on disk. verifyRelease checks everything
// that can be judged without the network, and downloadVerifiedPackage calls it before sending any
// request. The signature covers the version, the build and the digest, so comparing the received
// bytes with that digest ties them to the signing key. expectedDigest feeds both the signed text
// and that comparison, so the two cannot disagree about the digest's form.
std::string toString(UpdateError::Kind kind) {
    switch (kind) {
    case UpdateError::Kind::insecureURL: return "insecureURL";
    case UpdateError::Kind::digestMissing: return "digestMissing";
    case UpdateError::Kind::versionRefused: return "versionRefused";
    case UpdateError::Kind::noPublicKey: return "noPublicKey";
    case UpdateError::Kind::signatureMissing: return "signatureMissing";
    case UpdateError::Kind::signatureInvalid: return "signatureInvalid";
    case UpdateError::Kind::httpStatus: return "httpStatus";
    case UpdateError::Kind::digestMismatch: return "digestMismatch";
    }
    // Reached only by a value that is none of the enumerators. Without a default label the
    // compiler can warn when a new kind has no case.
    return "?";
}

namespace update {

namespace {

constexpr double feedTimeoutSeconds = 12;

// A URL that does not parse counts as not https.
bool isHttpsURL(std::string_view url) {
    const auto parts = http::parseURL(url);
    return parts && parts->scheme == "https";
}

} // namespace

UpdateSettings UpdateSettings::builtIn() {
    return {.feedURL = buildconfig::updateFeedURL, .publicKey = buildconfig::updatePublicKey};
}

http::Request feedRequest(std::string_view feedURL) {
    return http::Request{
        .method = "GET",
        .url = std::string(feedURL),
        .timeoutSeconds = feedTimeoutSeconds,
        .maxBodyBytes = http::smallAnswerMaxBytes,
        .httpsOnly = true,
        .followRedirects = true,
    };
}

// An absent digest and one of white space alone both come out empty, which verifyRelease reports
// as digestMissing.
std::string expectedDigest(const AppcastRelease& release) {
    return text::asciiLowercased(text::trimmed(release.sha256.value_or("")));
}

std::string signedManifest(const AppcastRelease& release) {
    // Version 4.3.0 with no build and digest " AB12 " gives "4.3.0\n0\nab12\n". An absent build
    // and a build of 0 therefore sign alike.
    return release.version + "\n" + std::to_string(release.build.value_or(0)) + "\n" + expectedDigest(release) + "\n";
}

bool isPlainVersionName(std::string_view version) {
    // These three would pass the character test below: all_of is true for an empty text, and dots
    // are allowed.
    if (version.empty() || version == "." || version == "..")
        return false;
    return std::all_of(version.begin(), version.end(),
                       [](char c) { return text::isAsciiAlphanumeric(c) || c == '.' || c == '+' || c == '-'; });
}

std::string stagedName(std::string_view version) {
    if (!isPlainVersionName(version))
        throw UpdateError(UpdateError::Kind::versionRefused, "the release's version cannot name a file");
    return "Tessary-" + std::string(version);
}

void verifyRelease(const AppcastRelease& release, std::string_view publicKey) {
    if (!isHttpsURL(release.downloadUrl))
        throw UpdateError(UpdateError::Kind::insecureURL, "the update's download URL is not https");
    if (expectedDigest(release).empty())
        throw UpdateError(UpdateError::Kind::digestMissing, "the update feed gives no SHA-256 digest");
    // Called for its exception alone. A plain version also holds no line break, so it cannot shift
    // the lines of the signed manifest.
    stagedName(release.version);
    if (publicKey.empty())
        throw UpdateError(UpdateError::Kind::noPublicKey, "this build has no key to check updates with");
    if (!release.signature)
        throw UpdateError(UpdateError::Kind::signatureMissing, "the release is not signed");
    const auto key = crypto::base64Decode(publicKey);
    const auto signature = crypto::base64Decode(text::trimmed(*release.signature));
    // A key or signature that is not valid Base64 is reported like a wrong signature.
    if (!key || !signature || !crypto::verifyEd25519(*key, signedManifest(release), *signature))
        throw UpdateError(UpdateError::Kind::signatureInvalid, "the release's signature does not verify");
}

VerifiedPackage downloadVerifiedPackage(const AppcastRelease& release, std::string_view publicKey,
                                        const std::filesystem::path& folder, const PackageDownloadOptions& options) {
    verifyRelease(release, publicKey);
    http::DownloadResult result = http::download(http::DownloadRequest{
        .url = release.downloadUrl,
        .folder = folder,
        .fileName = stagedName(release.version) + ".tar.gz",
        .maxBytes = options.maxBytes,
        .onProgress = options.onProgress,
        .stop = options.stop,
    });
    // The error_code overload keeps a failed removal from throwing in place of the UpdateError
    // that follows.
    auto discard = [&] {
        std::error_code ignored;
        std::filesystem::remove(result.file, ignored);
    };
    // Checked before the digest, so that an error page is reported with its status and not as a
    // digest mismatch.
    if (result.status < 200 || result.status > 299) {
        discard();
        throw UpdateError(UpdateError::Kind::httpStatus,
                          "the update download answered HTTP " + std::to_string(result.status), result.status);
    }
    if (crypto::hexEncoded(result.sha256) != expectedDigest(release)) {
        discard();
        throw UpdateError(UpdateError::Kind::digestMismatch, "the downloaded update is not the one signed");
    }
    return {.file = result.file, .bytes = result.bytes};
}

} // namespace update
} // namespace tessary
