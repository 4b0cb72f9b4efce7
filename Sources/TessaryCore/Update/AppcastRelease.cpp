// Strict decoding of the update feed and the version order.
#include "Update/AppcastRelease.h"

#include "Models/TessaryVersion.h"
#include "Platform/Json.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tessary {

// Turns the update feed's JSON into one release and decides whether that release is newer than the
// running build. The feed's "linux" entry wins over the top-level release. A feed that does not
// decode throws JsonDecodeError, while a version piece that is not a number quietly counts as 0.
// Versions are compared piece by piece, and the build number only breaks a tie.
std::ostream& operator<<(std::ostream& out, const AppcastRelease& release) {
    auto optionalText = [&](const char* name, const std::optional<std::string>& value) {
        out << ", " << name << "=" << (value ? "\"" + *value + "\"" : "none");
    };
    out << "AppcastRelease{version=\"" << release.version << "\", build=";
    if (release.build)
        out << *release.build;
    else
        out << "none";
    optionalText("pubDate", release.pubDate);
    optionalText("minOS", release.minOS);
    out << ", downloadUrl=\"" << release.downloadUrl << "\"";
    optionalText("sha256", release.sha256);
    optionalText("notes", release.notes);
    optionalText("signature", release.signature);
    return out << "}";
}

namespace update {

namespace {

// One release object; `where` names it in the error ("" for the top level).
AppcastRelease decodeRelease(const Json& object, std::string_view where, bool withSignature) {
    try {
        json::requireObject(object);
        AppcastRelease release{
            .version = json::require<std::string>(object, "version"),
            .build = json::optionalValue<std::int64_t>(object, "build"),
            .pubDate = json::optionalValue<std::string>(object, "pubDate"),
            .minOS = json::optionalValue<std::string>(object, "minOS"),
            .downloadUrl = json::require<std::string>(object, "downloadUrl"),
            .sha256 = json::optionalValue<std::string>(object, "sha256"),
            .notes = json::optionalValue<std::string>(object, "notes"),
        };
        // Read for the "linux" entry alone; a signature at the top level or under "macos" is
        // ignored.
        if (withSignature)
            release.signature = json::optionalValue<std::string>(object, "signature");
        return release;
    } catch (const JsonDecodeError& error) {
        // Top-level errors pass through unchanged; nested ones gain their key, as in "linux":
        // followed by the description.
        if (where.empty())
            throw;
        throw JsonDecodeError("\"" + std::string(where) + "\": " + error.description());
    }
}

// Splits at dots and drops empty pieces, so "1..2" gives {1, 2} and "" gives no pieces. A piece
// such as "2b" becomes 0.
std::vector<std::int64_t> versionPieces(std::string_view version) {
    std::vector<std::int64_t> pieces;
    std::size_t start = 0;
    while (start <= version.size()) {
        std::size_t end = version.find('.', start);
        if (end == std::string_view::npos)
            end = version.size();
        if (end > start)
            pieces.push_back(numberOrZero(version.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

} // namespace

AppcastRelease decodeAppcastFeed(std::string_view body) {
    const auto document = json::parse(body);
    if (!document)
        throw JsonDecodeError("the update feed is not JSON");
    // Decoded even when a "linux" entry replaces it, so a top level without a version or
    // downloadUrl fails the whole feed.
    AppcastRelease topLevel = decodeRelease(*document, "", false);
    // The result is discarded: decoding serves only to reject a feed whose "macos" entry is
    // malformed.
    if (const Json* macos = json::optional(*document, "macos"))
        decodeRelease(*macos, "macos", false);
    if (const Json* linuxEntry = json::optional(*document, "linux"))
        return decodeRelease(*linuxEntry, "linux", true);
    return topLevel;
}

std::int64_t numberOrZero(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Refuses a lone sign, spaces and a second sign. Past this point text is not empty, which
    // text.front() below relies on.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // from_chars reads a leading "-" but not a "+"; the minus stays so the lowest value still fits.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value too large for 64 bits, such as 9223372036854775808, ends here and yields 0.
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size())
        return 0;
    return value;
}

// Pieces compare as numbers, so "1.10" beats "1.9". The shorter version is padded with zeros:
// "1.2" equals "1.2.0", and then the higher build wins. Equal builds are not newer.
bool isNewer(std::string_view remoteVersion, std::int64_t remoteBuild, std::string_view currentVersion,
             std::int64_t currentBuild) {
    const auto remote = versionPieces(remoteVersion);
    const auto current = versionPieces(currentVersion);
    for (std::size_t i = 0; i < std::max(remote.size(), current.size()); ++i) {
        const std::int64_t r = i < remote.size() ? remote[i] : 0;
        const std::int64_t c = i < current.size() ? current[i] : 0;
        if (r != c)
            return r > c;
    }
    return remoteBuild > currentBuild;
}

// A release without a build counts as build 0, so at an equal version it does not beat a running
// build of 0 or more.
bool isNewerThanRunning(const AppcastRelease& release) {
    return isNewer(release.version, release.build.value_or(0), TessaryVersion::current,
                   numberOrZero(TessaryVersion::build));
}

// Version "1.4" with build 12 gives "1.4-12"; a missing build gives the same key as build 0.
std::string versionKey(const AppcastRelease& release) {
    return release.version + "-" + std::to_string(release.build.value_or(0));
}

} // namespace update
} // namespace tessary
