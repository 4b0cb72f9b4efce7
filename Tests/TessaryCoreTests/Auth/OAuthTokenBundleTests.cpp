// JSON form and expiry of the OAuth token bundle.
#include "Platform/Json.h"
#include "Auth/OAuthTokenBundle.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// The optional fields are all absent, which lets the encoding test expect the required keys and
// nothing else. Only the expiry varies between tests.
OAuthTokenBundle minimalBundle(Date expiresAt) {
    return OAuthTokenBundle{.accessToken = "at",
                            .refreshToken = std::nullopt,
                            .expiresAt = expiresAt,
                            .tokenEndpoint = "https://example.com/token",
                            .clientId = "cid",
                            .clientSecret = std::nullopt,
                            .scope = "openid email",
                            .userEmail = std::nullopt,
                            .userDisplayName = std::nullopt};
}

} // namespace

// The values sit one second either side of the margin: 119 is already expiring, 121 is not. The
// upper one relies on the check running within a second of building the bundle.
TEST(OAuthTokenBundle, ExpiryMarginIsOneHundredTwentySeconds) {
    EXPECT_TRUE(minimalBundle(Date::now().addingSeconds(119)).isExpiredOrExpiringSoon());
    EXPECT_TRUE(minimalBundle(Date::now().addingSeconds(-5)).isExpiredOrExpiringSoon());
    EXPECT_FALSE(minimalBundle(Date::now().addingSeconds(121)).isExpiredOrExpiringSoon());
    // Exactly at the margin counts as expiring: the bundle is built a moment before the check.
    EXPECT_TRUE(minimalBundle(Date::now().addingSeconds(120)).isExpiredOrExpiringSoon());
}

TEST(OAuthTokenBundle, MinimalBundleWritesExactlyTheFiveRequiredKeys) {
    // The fraction shows that encoding drops part seconds: .75 is written as 09:30:00, where
    // rounding would give 09:30:01.
    OAuthTokenBundle bundle = minimalBundle(Date::fromSecondsSince1970(1772357400.75));
    std::string text = bundle.encodedString();
    // The whole text is compared, so key order, the escaped slashes and the leaving out of absent
    // optionals are all part of the stored form.
    EXPECT_EQ(text, R"({"accessToken":"at","expiresAt":"2026-03-01T09:30:00Z","tokenEndpoint":"https:\/\/example.com\/token",)"
                    R"("clientId":"cid","scope":"openid email"})");
    auto decoded = OAuthTokenBundle::decode(text);
    ASSERT_TRUE(decoded);
    OAuthTokenBundle expected = bundle;
    // The decoded bundle equals the original only after its expiry is cut to the whole second.
    expected.expiresAt = Date::fromSecondsSince1970(1772357400);
    EXPECT_EQ(*decoded, expected);
}

TEST(OAuthTokenBundle, FullBundleRoundTrips) {
    // The empty client secret must come back as an empty string and not as absent. The expiry is a
    // whole second, so full equality can hold, and the name and address check that non-ASCII text
    // survives.
    OAuthTokenBundle bundle{.accessToken = "at",
                            .refreshToken = "rt",
                            .expiresAt = Date::fromSecondsSince1970(1772357400),
                            .tokenEndpoint = "https://example.com/token",
                            .clientId = "cid",
                            .clientSecret = "",
                            .scope = "",
                            .userEmail = "张三@example.com",
                            .userDisplayName = "张三"};
    auto decoded = OAuthTokenBundle::decode(bundle.encodedString());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bundle);
}

TEST(OAuthTokenBundle, DecodingAcceptsNullOptionalsAndIgnoresUnknownKeys) {
    // A key set to null and a key left out, such as userDisplayName, are both accepted. The
    // unknown "extra" key holds an array, which must be skipped whole.
    auto decoded = OAuthTokenBundle::decode(
        R"({"accessToken":"a","refreshToken":null,"expiresAt":"2026-03-01T09:30:00Z","tokenEndpoint":"t",)"
        R"("clientId":"c","clientSecret":null,"scope":"s","userEmail":null,"extra":[1]})");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->refreshToken);
    EXPECT_FALSE(decoded->clientSecret);
    EXPECT_EQ(decoded->expiresAt, Date::fromSecondsSince1970(1772357400));
}

TEST(OAuthTokenBundle, UnreadableTextsGiveNothing) {
    // This fragment has no braces and no scope. The cases built on it close it in different ways,
    // so each has just one thing wrong.
    const char* valid = R"("accessToken":"a","expiresAt":"2026-03-01T09:30:00Z","tokenEndpoint":"t","clientId":"c")";
    struct Case {
        const char* situation;
        std::string text;
    };
    // Decoding is all or nothing: a wrong type in an optional key rejects the bundle just as a
    // missing required key does. Fractional seconds are refused on reading, which fits an encoder
    // that writes whole seconds.
    const Case cases[] = {
        {"empty text", ""},
        {"empty object", "{}"},
        {"plain password", "hunter2 password"},
        {"expiresAt as a number", R"({"accessToken":"a","expiresAt":1772357400,"tokenEndpoint":"t","clientId":"c","scope":"s"})"},
        {"expiresAt with fractional seconds",
         R"({"accessToken":"a","expiresAt":"2026-03-01T09:30:00.5Z","tokenEndpoint":"t","clientId":"c","scope":"s"})"},
        {"scope missing", std::string("{") + valid + "}"},
        {"required key null", std::string("{") + valid + R"(,"scope":null})"},
        {"optional key of the wrong type", std::string("{") + valid + R"(,"scope":"s","refreshToken":5})"},
        {"top level is an array", "[]"},
        {"not UTF-8", "{\"accessToken\":\"\xff\"}"},
    };
    // Bad text gives an empty result and no exception, which is how validAccessToken can report it
    // as a missing bundle.
    for (const Case& c : cases)
        EXPECT_FALSE(OAuthTokenBundle::decode(c.text)) << c.situation;
}
