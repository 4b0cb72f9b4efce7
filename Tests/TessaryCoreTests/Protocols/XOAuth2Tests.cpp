// PKCE, state, the XOAUTH2 initial response, server challenges and identity tokens.
#include "Platform/Crypto.h"
#include "Protocols/XOAuth2.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessary;

namespace {

// Any '+', '/' or '=' makes this false, so a value that still has its padding fails. Empty text
// passes, which is why the callers check the length separately.
bool isBase64UrlAlphabet(const std::string& text) {
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Builds a token of three pieces: a fixed header, the claims, and an empty last piece after the
// final dot. base64URLEncode() drops the padding, so whoever reads the token has to work out the
// missing '=' from the length of the middle piece.
std::string claimsToken(const std::string& claimsJson) {
    return "eyJhbGciOiJub25lIn0." + XOAuth2::base64URLEncode(bytesFromString(claimsJson)) + ".";
}

} // namespace

// The 16 bits of 0xFB 0xFF split into 111110, 111111 and 1111 filled up to 111100, which are 62,
// 63 and 60. The first two are the values whose characters differ between the two alphabets, so
// one input covers both replacements and the dropped '='.
TEST(OAuthXOAuth2, Base64UrlReplacesPlusAndSlashAndDropsPadding) {
    // 0xFB 0xFF is "+/8=" in standard base64.
    EXPECT_EQ(XOAuth2::base64URLEncode(Bytes{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(XOAuth2::base64URLEncode(Bytes{}), "");
}

// Pins the whole S256 step: SHA-256 over the characters of the verifier, then base64url without
// padding.
TEST(OAuthXOAuth2, PkceChallengeMatchesRfc7636Vector) {
    EXPECT_EQ(XOAuth2::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OAuthXOAuth2, GeneratedPkcePairsHaveFixedLengthsAndMatchingChallenge) {
    std::set<std::string> verifiers;
    for (int i = 0; i < 20; ++i) {
        PKCEPair pair = XOAuth2::generatePKCE();
        EXPECT_EQ(pair.verifier.size(), 64u);
        // A SHA-256 digest has 32 bytes, which base64 turns into 44 characters ending in one '='.
        // Without it 43 are left, whatever the verifier's length.
        EXPECT_EQ(pair.challenge.size(), 43u);
        EXPECT_TRUE(isBase64UrlAlphabet(pair.verifier)) << pair.verifier;
        EXPECT_TRUE(isBase64UrlAlphabet(pair.challenge)) << pair.challenge;
        // Recomputed independently of pkceChallenge().
        std::string expected = crypto::base64Encode(crypto::sha256(pair.verifier));
        // Turns standard base64 into the URL alphabet by hand, so that an error in
        // base64URLEncode() cannot hide by appearing on both sides of the comparison.
        for (char& c : expected)
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        while (!expected.empty() && expected.back() == '=')
            expected.pop_back();
        EXPECT_EQ(pair.challenge, expected);
        verifiers.insert(pair.verifier);
    }
    // The set drops duplicates, so 20 entries mean that no verifier came up twice.
    EXPECT_EQ(verifiers.size(), 20u);
}

TEST(OAuthXOAuth2, StateIsThirtyTwoUrlSafeCharacters) {
    std::set<std::string> states;
    for (int i = 0; i < 20; ++i) {
        std::string state = XOAuth2::randomState();
        EXPECT_EQ(state.size(), 32u);
        EXPECT_TRUE(isBase64UrlAlphabet(state)) << state;
        states.insert(state);
    }
    EXPECT_EQ(states.size(), 20u);
}

TEST(OAuthXOAuth2, InitialResponseHoldsUserTokenAndSeparators) {
    std::string response = XOAuth2::saslInitialResponse("u", "t");
    // The plain text has 22 bytes: 6 for "user=u", 1 separator, 13 for "auth=Bearer t" and 2
    // closing separators. That fills eight groups of three, the last holding a single byte, hence
    // 32 characters and two '='.
    EXPECT_EQ(response.size(), 32u);
    EXPECT_EQ(response.substr(30), "==");
    auto decoded = crypto::base64Decode(response);
    ASSERT_TRUE(decoded);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows; the
    // 'a' of "auth" would become part of it.
    EXPECT_EQ(stringFromBytes(*decoded), std::string("user=u\x01" "auth=Bearer t\x01\x01"));

    auto real = crypto::base64Decode(XOAuth2::saslInitialResponse("someone@example.com", "ya29.a0-token"));
    ASSERT_TRUE(real);
    EXPECT_EQ(stringFromBytes(*real), std::string("user=someone@example.com\x01" "auth=Bearer ya29.a0-token\x01\x01"));
    // Empty user and token are not refused: the labels and all three separators are still written.
    EXPECT_EQ(stringFromBytes(*crypto::base64Decode(XOAuth2::saslInitialResponse("", ""))),
              std::string("user=\x01" "auth=Bearer \x01\x01"));
}

TEST(OAuthXOAuth2, ServerChallengesDecodeToShortTexts) {
    struct Case {
        const char* situation;
        std::string challenge;
        std::optional<std::string> expected;
    };
    const std::string gmailJson = R"({"status":"400","schemes":"Bearer","scope":"https://mail.google.com/"})";
    const std::string numericStatus = R"({"status":400,"scope":"s","other":1})";
    const std::string unrelatedJson = R"({"schemes":"Bearer"})";
    const std::string withMessage = R"({"status":"401","message":"token expired"})";
    // Status may be a string or a number and scope is shown as required_scope, while a message is
    // added without a label. An object with none of these keys comes back as its decoded text.
    // Blank input, bad or unpadded base64 and bytes that are not UTF-8 give no value at all rather
    // than an empty string.
    const Case cases[] = {
        {"gmail challenge with string status", crypto::base64Encode(gmailJson),
         "status=400, required_scope=https://mail.google.com/"},
        {"numeric status and a key that is not read", crypto::base64Encode(numericStatus), "status=400, required_scope=s"},
        {"status and message", crypto::base64Encode(withMessage), "status=401, token expired"},
        {"object with none of the keys", crypto::base64Encode(unrelatedJson), unrelatedJson},
        {"plain text", crypto::base64Encode(std::string_view("invalid credentials")), "invalid credentials"},
        {"white space around the challenge", "  \r\n" + crypto::base64Encode(numericStatus) + " \r\n",
         "status=400, required_scope=s"},
        {"only blanks", "   \r\n", std::nullopt},
        {"not base64", "not base64!", std::nullopt},
        {"base64 without padding", "YWJjZA", std::nullopt},
        {"decodes to invalid UTF-8", crypto::base64Encode(Bytes{0xFF, 0xFE}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XOAuth2::decodeChallenge(c.challenge), c.expected) << c.situation;
}

// A claim that is null or not a string counts as absent, and the address is then taken from
// another claim. Input that cannot be read gives an identity with both fields empty, not an error.
TEST(OAuthXOAuth2, IdentityTokenClaimsAreReadInOrderOfPreference) {
    struct Case {
        const char* situation;
        std::string token;
        OAuthIdentity expected;
    };
    // The padding cases depend on the length of the JSON: {"email":"ab"} has 14 bytes and encodes
    // to 19 characters, one short of a multiple of four, while {"email":"a"} has 13 bytes and
    // encodes to 18, two short. In the last case the empty piece between the two dots is skipped,
    // so the claims still count as the second piece.
    const Case cases[] = {
        {"email and name", claimsToken(R"({"email":"a@example.com","name":"张三"})"), {"a@example.com", "张三"}},
        {"email null, preferred user name set", claimsToken(R"({"email":null,"preferred_username":"b@example.com"})"),
         {"b@example.com", std::nullopt}},
        {"email not a string", claimsToken(R"({"email":5,"upn":"c@corp.example"})"), {"c@corp.example", std::nullopt}},
        {"only upn", claimsToken(R"({"upn":"u@corp.example"})"), {"u@corp.example", std::nullopt}},
        {"value kept as is", claimsToken(R"({"email":" name without at "})"), {" name without at ", std::nullopt}},
        {"one padding character needed", claimsToken(R"({"email":"ab"})"), {"ab", std::nullopt}},
        {"two padding characters needed", claimsToken(R"({"email":"a"})"), {"a", std::nullopt}},
        {"single piece", "eyJlbWFpbCI6ImFAYi5jIn0", {}},
        {"claims not base64", "header.!!!!.sig", {}},
        {"claims not an object", claimsToken("[1,2]"), {}},
        {"empty pieces dropped", "header.." + XOAuth2::base64URLEncode(bytesFromString(R"({"name":"N"})")) + "..",
         {std::nullopt, "N"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XOAuth2::extractIdentityFromIDToken(c.token), c.expected) << c.situation;
}
