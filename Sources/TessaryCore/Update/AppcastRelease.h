// The update feed: one release as the feed describes it, the strict decoding of the feed document,
// and the version order that decides whether a release is newer than the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

struct AppcastRelease {
    // Normally dotted numbers (4.3.0); ordered by update::isNewer.
    std::string version;
    // The tie-break of the version order; absent counts as 0.
    std::optional<std::int64_t> build;
    // Free text, carried unchanged.
    std::optional<std::string> pubDate;
    std::optional<std::string> minOS;
    // Text, not a parsed URL; only https is ever downloaded.
    std::string downloadUrl;
    // Hexadecimal SHA-256 of the package.
    std::optional<std::string> sha256;
    std::optional<std::string> notes;
    // Base64 of the Ed25519 signature of update::signedManifest(*this); only the "linux" entry has one.
    std::optional<std::string> signature;

    bool operator==(const AppcastRelease&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AppcastRelease& release);

namespace update {

// The effective release of a feed document: its "linux" object when present and not null, else
// the top-level fields. The top level and a "macos" object are decoded by the same strict rules
// either way (required "version" and "downloadUrl", every present key of its type), and a "macos"
// release is never used. Throws JsonDecodeError, rejecting the whole document, on any breach.
AppcastRelease decodeAppcastFeed(std::string_view body);

// Whether the remote release is newer: versions compared piece by piece as signed numbers (pieces
// split at ".", empty ones dropped, anything but an optional sign and digits counting 0, missing
// ones 0), equal versions by their builds. Equal releases are not newer.
bool isNewer(std::string_view remoteVersion, std::int64_t remoteBuild, std::string_view currentVersion,
             std::int64_t currentBuild);

// A text of an optional "+" or "-" and digits as its number, anything else (or out of range) 0:
// one version piece, or the running build number.
std::int64_t numberOrZero(std::string_view text);

// The release against the running version and build (TessaryVersion).
bool isNewerThanRunning(const AppcastRelease& release);

// The version, "-" and the build in decimal (0 when absent): what identifies a staged copy.
std::string versionKey(const AppcastRelease& release);

} // namespace update
} // namespace tessary
