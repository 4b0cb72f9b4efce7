// The update feed document as the server sends it: decoding throws nothing but JsonDecodeError; a
// release it accepts keeps UTF-8 text UTF-8, is not newer than itself, and compares with the
// running version without failing.
#include "FuzzSupport.h"
#include "Platform/Json.h"
#include "Update/AppcastRelease.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body = fuzz::textOf(data, size);
    tessary::AppcastRelease release;
    try {
        release = tessary::update::decodeAppcastFeed(body);
    } catch (const tessary::JsonDecodeError&) {
        return 0;
    }
    if (tessary::text::isValidUtf8(body)) {
        fuzz::requireUtf8("version", release.version);
        fuzz::requireUtf8("downloadUrl", release.downloadUrl);
        fuzz::requireUtf8("notes", release.notes);
    }
    // The order is strict: never newer than itself.
    const std::int64_t build = release.build.value_or(0);
    if (tessary::update::isNewer(release.version, build, release.version, build))
        fuzz::fail("a release is newer than itself", release.version);
    (void)tessary::update::isNewerThanRunning(release);
    return 0;
}
