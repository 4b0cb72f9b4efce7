// The update feed's strict decoding and the version order.
#include "Platform/Json.h"
#include "Update/AppcastRelease.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tessary {
namespace {

// Versions are compared piece by piece as numbers, and the builds decide only when the pieces are
// equal: 4.9 with build 99 loses to 4.10 with build 0. An unreadable piece counts 0 instead of
// failing, so "4.3-beta" is read as 4.0 and loses to 4.2.0 despite its build 99, while "4.+"
// equals 4.0 and wins by 99 against 48.
TEST(AppcastVersionOrder, IsNewerTable) {
    struct Case {
        const char* situation;
        const char* remote;
        std::int64_t remoteBuild;
        const char* current;
        // Builds are signed. Read as unsigned, the -1 in the table would become a huge number and
        // beat 0.
        std::int64_t currentBuild;
        // Strictly newer: equal versions with equal builds give false, so an installed release is
        // not offered again. The last row needs exact 64-bit integers, since both of its versions
        // would round to the same double.
        bool newer;
    } cases[] = {
        {"missing piece counts 0, equal builds", "4.2", 48, "4.2.0", 48, false},
        {"missing piece counts 0, remote build one higher", "4.2", 49, "4.2.0", 48, true},
        {"pieces are numbers, not text", "4.10", 0, "4.9", 0, true},
        {"older by a number", "4.9", 99, "4.10", 0, false},
        {"a piece with letters counts 0", "4.3-beta", 99, "4.2.0", 48, false},
        {"a leading letter makes the first piece 0", "v4.3", 99, "4.2.0", 48, false},
        {"a fourth piece", "4.2.0.1", 0, "4.2.0", 48, true},
        {"a zero fourth piece leaves the builds", "4.2.0.0", 49, "4.2.0", 48, true},
        {"a zero fourth piece, equal builds", "4.2.0.0", 48, "4.2.0", 48, false},
        {"no build against build 48", "4.2.0", 0, "4.2.0", 48, false},
        {"equal versions and builds", "4.2.0", 48, "4.2.0", 48, false},
        {"empty remote version is all zeros", "", 1000, "4.2.0", 48, false},
        {"two empty versions go by the builds", "", 2, "", 1, true},
        {"two empty versions, equal builds", "", 1, "", 1, false},
        {"a negative piece", "4.-1", 99, "4.2.0", 48, false},
        {"a plus sign is allowed", "4.+3", 0, "4.2.0", 48, true},
        {"a lone sign counts 0", "4.+", 99, "4.0", 48, true},
        {"empty pieces are dropped", "4..3", 0, "4.2.0", 48, true},
        {"leading and trailing dots", ".4.3.", 0, "4.2.0", 48, true},
        {"a piece out of range counts 0", "4.99999999999999999999", 99, "4.2", 48, false},
        {"spaces make a piece 0", "4. 3", 99, "4.2", 48, false},
        {"signed build comparison", "4.2.0", -1, "4.2.0", 0, false},
        {"the largest piece", "9223372036854775807", 0, "9223372036854775806", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update::isNewer(c.remote, c.remoteBuild, c.current, c.currentBuild), c.newer) << c.situation;
}

// One optional sign and then ASCII digits up to the end of the text, within the 64-bit range;
// everything else gives 0. A number out of range is not clamped: 9223372036854775808, one above
// the largest value, gives 0, while the smallest negative value is still read in full.
TEST(AppcastVersionOrder, NumberRuleOfAPieceOrBuild) {
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"48", 48}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"", 0}, {"+", 0}, {"-", 0}, {"4a", 0}, {" 4", 0},
        {"+-4", 0}, {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", 0}, {"４", 0},
    };
    // The quotes make the empty text and the leading space of " 4" visible in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(update::numberOrZero(c.text), c.value) << '"' << c.text << '"';
}

// Members without the enclosing braces, so that each test can append its own keys before closing
// the object. It holds the required version and downloadUrl, so a feed built on it fails only for
// what was added.
constexpr const char* topLevel = R"("version": "4.2.5", "build": 50, "downloadUrl": "https://example.com/old.tar.gz")";

// The top level and the linux entry disagree on every field they share, so a value taken from the
// wrong place shows up. Keys that are not known are skipped, and so is the macos signature, which
// may even be a number here; the same in the linux entry is a breach.
TEST(AppcastFeed, TheLinuxEntryWinsWithItsSignature) {
    const std::string feed = std::string("{") + topLevel + R"(,
        "pubDate": "Mon, 1 Jan", "notes": "top",
        "macos": {"version": "9.9.9", "downloadUrl": "https://example.com/mac.dmg", "signature": 5},
        "linux": {"version": "4.3.0", "build": 52, "pubDate": "Tue", "minOS": "Debian 12",
                  "downloadUrl": "https://example.com/Tessary-4.3.0.tar.gz", "sha256": "AB12",
                  "notes": "Fixes", "signature": "c2lnbmF0dXJl", "extra": [1, 2]},
        "unknown": {"anything": true}})";
    const AppcastRelease expected{
        .version = "4.3.0",
        .build = 52,
        .pubDate = "Tue",
        .minOS = "Debian 12",
        .downloadUrl = "https://example.com/Tessary-4.3.0.tar.gz",
        .sha256 = "AB12",
        .notes = "Fixes",
        .signature = "c2lnbmF0dXJl",
    };
    EXPECT_EQ(update::decodeAppcastFeed(feed), expected);
}

// A null optional key counts as absent, and a null linux entry falls back to the top level just as
// a missing one does. In the last row "Linux" and "BUILD" hold values of the wrong type, so the
// feed would be rejected if either were taken for the real key.
TEST(AppcastFeed, WithoutALinuxEntryTheTopLevelIsTheReleaseAndHasNoSignature) {
    struct Case {
        const char* situation;
        std::string feed;
        AppcastRelease expected;
    } cases[] = {
        {"top level only, optional keys absent",
         std::string("{") + topLevel + "}",
         {.version = "4.2.5", .build = 50, .downloadUrl = "https://example.com/old.tar.gz"}},
        {"null build and null linux",
         R"({"version": "4.2.5", "build": null, "downloadUrl": "x", "linux": null, "sha256": null})",
         {.version = "4.2.5", .downloadUrl = "x"}},
        {"a top-level signature is not a field of the top level",
         std::string("{") + topLevel + R"(, "signature": "c2ln"})",
         {.version = "4.2.5", .build = 50, .downloadUrl = "https://example.com/old.tar.gz"}},
        {"a valid macos entry is decoded and ignored",
         std::string("{") + topLevel + R"(, "macos": {"version": "9.0", "downloadUrl": "https://m"}})",
         {.version = "4.2.5", .build = 50, .downloadUrl = "https://example.com/old.tar.gz"}},
        {"nothing else is checked",
         R"({"version": "v4-beta", "downloadUrl": "not a url", "sha256": "sha256:zz", "notes": ""})",
         {.version = "v4-beta", .downloadUrl = "not a url", .sha256 = "sha256:zz", .notes = ""}},
        {"keys match case-sensitively",
         R"({"version": "1", "downloadUrl": "u", "Linux": {"version": 5}, "BUILD": "x"})",
         {.version = "1", .downloadUrl = "u"}},
    };
    for (const Case& c : cases) {
        // Caught here so that a rejected feed is reported with its row and reason and the rows
        // after it still run.
        try {
            EXPECT_EQ(update::decodeAppcastFeed(c.feed), c.expected) << c.situation;
        } catch (const JsonDecodeError& error) {
            ADD_FAILURE() << c.situation << ": " << error.what();
        }
    }
}

// Version and downloadUrl are required as strings at the top level and in each entry, and optional
// keys must have the right type when present. Entries that will not be used are checked too: a
// macos version of 1 rejects the feed although its linux entry is good.
TEST(AppcastFeed, ABreachAnywhereRejectsTheWholeDocument) {
    // A std::string, because "{" + topLevel would add two pointers and not compile.
    const std::string top = topLevel;
    struct Case {
        const char* situation;
        std::string feed;
    } cases[] = {
        {"not JSON", "{\"version\": "},
        {"not an object", "[1, 2]"},
        {"missing top-level version", R"({"downloadUrl": "u"})"},
        {"null top-level downloadUrl", R"({"version": "1", "downloadUrl": null})"},
        {"only entries, no top level",
         R"({"linux": {"version": "4.3", "downloadUrl": "https://x"}, "macos": {"version": "4.3", "downloadUrl": "https://x"}})"},
        {"build as a string", R"({"version": "1", "downloadUrl": "u", "build": "52"})"},
        {"build with a fraction", R"({"version": "1", "downloadUrl": "u", "build": 52.5})"},
        {"version as a number", R"({"version": 4.2, "downloadUrl": "u"})"},
        {"notes as an array", R"({"version": "1", "downloadUrl": "u", "notes": ["a"]})"},
        {"macos not an object", "{" + top + R"(, "macos": "4.3"})"},
        {"macos without its version", "{" + top + R"(, "macos": {"downloadUrl": "https://x"}})"},
        {"macos with a string build", "{" + top + R"(, "macos": {"version": "1", "downloadUrl": "u", "build": "1"}})"},
        {"linux not an object", "{" + top + R"(, "linux": []})"},
        {"linux without its downloadUrl", "{" + top + R"(, "linux": {"version": "4.3"}})"},
        {"linux with a numeric signature", "{" + top + R"(, "linux": {"version": "1", "downloadUrl": "u", "signature": 7}})"},
        {"a broken macos entry beside a good linux one",
         "{" + top + R"(, "macos": {"version": 1, "downloadUrl": "u"}, "linux": {"version": "1", "downloadUrl": "u"}})"},
    };
    // Broken JSON and a wrong field both end in the same exception type, so a caller has one type
    // to catch.
    for (const Case& c : cases)
        EXPECT_THROW(update::decodeAppcastFeed(c.feed), JsonDecodeError) << c.situation;
}

TEST(AppcastFeed, VersionKeyCountsAMissingBuildAsZero) {
    EXPECT_EQ(update::versionKey({.version = "4.3.0", .build = 52}), "4.3.0-52");
    // A missing build and a build of 0 therefore share the key "4.3.0-0".
    EXPECT_EQ(update::versionKey({.version = "4.3.0"}), "4.3.0-0");
}

} // namespace
} // namespace tessary
