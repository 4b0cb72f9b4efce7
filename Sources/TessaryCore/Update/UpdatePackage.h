// The way from a release of the feed to a package on disk that may be installed: the build's feed
// and key, the feed request, the signed manifest, the checks made before anything is downloaded,
// and the download whose streamed digest must equal the signed one.
#pragma once

#include "Platform/Http.h"
#include "Update/AppcastRelease.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessary::update {

// What this build was configured with; empty values are features left out.
struct UpdateSettings {
    // The feed; empty: no checks are made.
    std::string feedURL;
    // Base64 of the 32 raw bytes of the Ed25519 key that signs releases; empty: nothing is ever
    // downloaded.
    std::string publicKey;

    // The cache variables TESSARY_UPDATE_FEED_URL and TESSARY_UPDATE_PUBLIC_KEY.
    static UpdateSettings builtIn();
    bool operator==(const UpdateSettings&) const = default;
};

// GET of the feed: https only with redirects, 12 s, the small-answer body limit.
http::Request feedRequest(std::string_view feedURL);

// The feed's digest trimmed of white space and lower-cased; empty when the feed gives none.
std::string expectedDigest(const AppcastRelease& release);

// The UTF-8 text the release signature covers: "<version>\n<build>\n<sha256>\n", the build 0 when
// absent and the digest as expectedDigest gives it.
std::string signedManifest(const AppcastRelease& release);

// A version made only of [0-9A-Za-z.+-] and neither empty, "." nor "..": one that may name a file.
bool isPlainVersionName(std::string_view version);

// "Tessary-" + the version: the name of the staged package and folder. Throws UpdateError
// versionRefused when the version is not a plain name.
std::string stagedName(std::string_view version);

// Every check made before a download, in this order: https URL (insecureURL), a digest
// (digestMissing), a plain version (versionRefused), a key in this build (noPublicKey), a signature
// (signatureMissing) that the key made over the signed manifest (signatureInvalid). Throws
// UpdateError for the first that fails.
void verifyRelease(const AppcastRelease& release, std::string_view publicKey);

// Large enough for any package we ship, small enough to stop a server that never ends.
inline constexpr std::uint64_t packageMaxBytes = std::uint64_t{2} << 30;

struct PackageDownloadOptions {
    std::uint64_t maxBytes = packageMaxBytes;
    // Throttled; called on the downloading thread.
    http::ProgressCallback onProgress;
    std::stop_token stop;
};

struct VerifiedPackage {
    // folder / (stagedName(version) + ".tar.gz"), now the caller's.
    std::filesystem::path file;
    std::int64_t bytes = 0;
};

// verifyRelease, then the download into `folder` (private, files::makeUniqueTemporaryDirectory),
// whose streamed SHA-256 must equal the signed digest. Throws UpdateError (the checks, an HTTP
// status outside 200 to 299, digestMismatch), http::HttpError, CancellationError or
// std::system_error; after any throw no file of the download is left in `folder`.
VerifiedPackage downloadVerifiedPackage(const AppcastRelease& release, std::string_view publicKey,
                                        const std::filesystem::path& folder,
                                        const PackageDownloadOptions& options = {});

} // namespace tessary::update
