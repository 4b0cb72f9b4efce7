/*
 * Checks the crypto helpers against fixed vectors, against a second computation done in the test,
 * and by round trips. An AES-GCM box is one byte string laid out as nonce, ciphertext, tag, so the
 * tests join such strings from parts and damage them by position. Base64 has a strict decoder that
 * refuses irregular text and a lenient one that skips it, and two tests put the same inputs
 * through both. The Ed25519 test takes keys and signatures as base64 from the signing helpers and
 * decodes them before verifying. Comparison data comes from generators with fixed seeds, so a
 * failure repeats.
 */
#include "Platform/Crypto.h"

#include "TestSupport.h"
#include "UpdateSigning.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace tessary;
using namespace tessary::crypto;

namespace {

// Takes two digits per step. The i + 1 bound leaves out an odd last digit, and a pair such as "zz"
// makes std::stoi throw. "0aff" gives the bytes 0x0A and 0xFF.
Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The first argument is a copy, so the caller's nonce stays intact and can go in front of the next
// ciphertext.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Crypto, Sha256KnownVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The 56-byte message matters for the padding: 56 bytes, one marker byte and the 8-byte length
    // make 65, one more than a 64-byte block, so a second block is needed. The million letters run
    // the block loop 15625 times before the padding.
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Text and bytes have an overload each, and both must give the same digest.
        EXPECT_EQ(hexEncoded(sha256(c.input)), c.digest);
        EXPECT_EQ(hexEncoded(sha256(bytesFromString(c.input))), c.digest);
    }
}

TEST(Crypto, RandomBytes) {
    EXPECT_TRUE(randomBytes(0).empty());
    // A set keeps one copy of equal values, so a single repeated draw would leave fewer than 32
    // entries. With 16 random bytes per draw, a repeat by chance is out of the question in
    // practice.
    std::set<Bytes> seen;
    for (int i = 0; i < 32; ++i)
        seen.insert(randomBytes(16));
    EXPECT_EQ(seen.size(), 32u);
}

TEST(Crypto, AesGcmKnownAnswer) {
    // GCM test vectors with a zero 256-bit key and a zero 96-bit nonce.
    const Bytes key(32, 0);
    const Bytes nonce(12, 0);
    // With no ciphertext the box is 12 + 16 = 28 bytes, the shortest that can be opened. The
    // result must be present but empty, which callers can tell apart from a refused box.
    auto emptyOpened = aesGcmOpen(key, concat(nonce, fromHex("530f8afbc74536b9a963b4f1c4cb738b")));
    ASSERT_TRUE(emptyOpened);
    EXPECT_TRUE(emptyOpened->empty());

    // The first line of hex is the 16 bytes of ciphertext, the second the 16-byte tag.
    auto opened = aesGcmOpen(key, concat(nonce, fromHex("cea7403d4d606b6e074ec5d3baf39d18"
                                                        "d0d1c8a799996bf0265b98b5d48ab919")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, Bytes(16, 0));
}

TEST(Crypto, AesGcmRoundTripAndLayout) {
    const Bytes key = randomBytes(32);
    for (const std::string& plaintext : {std::string(), std::string("secret"), std::string(100000, 'x')}) {
        Bytes sealed = aesGcmSeal(key, bytesFromString(plaintext));
        // The ciphertext is as long as the plaintext, so "secret" seals to 12 + 6 + 16 = 34 bytes.
        EXPECT_EQ(sealed.size(), 12 + plaintext.size() + 16);
        auto opened = aesGcmOpen(key, sealed);
        ASSERT_TRUE(opened);
        EXPECT_EQ(stringFromBytes(*opened), plaintext);
    }
    // A fresh nonce every time.
    EXPECT_NE(aesGcmSeal(key, bytesFromString("same")), aesGcmSeal(key, bytesFromString("same")));
}

TEST(Crypto, AesGcmDetectsTampering) {
    const Bytes key = randomBytes(32);
    const Bytes sealed = aesGcmSeal(key, bytesFromString("account password"));
    // The 16-byte plaintext gives a box of 44 bytes. Positions 0 and 11 are the ends of the nonce,
    // 12 and 27 (44 - 17) the ends of the ciphertext, and 43 the last byte of the tag.
    for (std::size_t position :
         {std::size_t{0}, std::size_t{11}, std::size_t{12}, sealed.size() - 17, sealed.size() - 1}) {
        // Each pass starts from the untouched box, so exactly one bit is wrong at a time.
        Bytes tampered = sealed;
        tampered[position] ^= 0x01;
        EXPECT_FALSE(aesGcmOpen(key, tampered)) << "flipped byte " << position;
    }
    Bytes otherKey = key;
    otherKey[0] ^= 0x80;
    EXPECT_FALSE(aesGcmOpen(otherKey, sealed));
    // Damaged lengths give an empty result, not an exception. 27 bytes is one short of nonce plus
    // tag, so there is not even room for an empty message.
    EXPECT_FALSE(aesGcmOpen(key, Bytes(sealed.begin(), sealed.end() - 1)));
    EXPECT_FALSE(aesGcmOpen(key, Bytes(27, 0)));
    EXPECT_FALSE(aesGcmOpen(key, Bytes()));
}

// A key that is not 32 bytes long throws, unlike a box that fails to open. The 16-byte key has a
// length AES itself allows but is refused here, and the 40-byte box is long enough that only the
// key can be the cause.
TEST(Crypto, AesGcmRejectsWrongKeySize) {
    EXPECT_THROW(aesGcmSeal(Bytes(16, 0), bytesFromString("x")), std::invalid_argument);
    EXPECT_THROW(aesGcmOpen(Bytes(31, 0), Bytes(40, 0)), std::invalid_argument);
}

TEST(Crypto, Base64Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // Lengths 0 to 6 go through each remainder of a division by three twice or more: remainder 0
    // needs no padding, 1 needs two signs, 2 needs one.
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="},
                                           {"fooba", "Zm9vYmE="},
                                           {"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(base64Encode(bytesFromString(c.plain)), c.encoded);
        auto decoded = base64Decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(stringFromBytes(*decoded), c.plain);
        EXPECT_EQ(stringFromBytes(base64DecodeLenient(c.encoded)), c.plain);
    }
    // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the standard
    // and the URL-safe alphabets differ.
    EXPECT_EQ(base64Encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
    EXPECT_EQ(base64UrlEncode(Bytes{0xFB, 0xFF, 0xBF}), "-_-_");
    // The URL-safe form is written without padding.
    EXPECT_EQ(base64UrlEncode(bytesFromString("f")), "Zg");
}

TEST(Crypto, Base64StrictRefusesWhatLenientSkips) {
    struct Case {
        const char* situation;
        const char* text;
        const char* lenient;
    };
    // The lenient column follows from two rules: characters outside the standard alphabet are
    // skipped, and "=" ends the current group. So "Zg==Zm8=" gives "f" and then "fo", while the
    // last "Y" of "Zm9vY" holds only six bits, too few for a byte, and is dropped.
    const std::vector<Case> cases = {
        {"missing padding", "Zm8", "fo"},
        {"line breaks", "Zm9v\r\nYmFy", "foobar"},
        {"spaces", "Zm9v YmFy", "foobar"},
        {"URL-safe characters", "-_-_", ""},
        {"padding in the middle", "Zg==Zm8=", "ffo"},
        {"too much padding", "Zg===", "f"},
        {"stray single character", "Zm9vY", "foo"},
        {"junk between quanta", "Zm9v*YmFy!", "foobar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_FALSE(base64Decode(c.text));
        EXPECT_EQ(stringFromBytes(base64DecodeLenient(c.text)), c.lenient);
    }
}

TEST(Crypto, Base64LenientDecodesGroupsAndStrayCharactersAlike) {
    // Whole groups of four decode at once; everything else one character at a time. Both must
    // give what reading every character on its own gives, and count the characters kept.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string others[] = {"=", "==", "\r\n", "\n", " ", "*", "-", "\xFF"};
    std::mt19937 random(11);
    for (int sample = 0; sample < 2000; ++sample) {
        std::string text;
        // Up to 199 pieces, about one in six of them padding, white space or junk. That leaves
        // runs of whole groups as well as groups broken at each position.
        for (std::size_t i = 0, n = random() % 200; i < n; ++i)
            text += random() % 6 ? std::string(1, alphabet[random() % 64]) : others[random() % std::size(others)];
        Bytes expected;
        std::uint32_t bits = 0;
        int count = 0;
        std::size_t kept = 0;
        // Ends a group early. Two characters hold 12 bits, so the top eight are one byte (shift
        // 4). Three hold 18 bits, which give two bytes (shifts 10 and 2). A lone character gives
        // nothing, and the leftover low bits are discarded.
        auto flush = [&] {
            if (count == 2)
                expected.push_back(static_cast<std::uint8_t>(bits >> 4));
            if (count == 3) {
                expected.push_back(static_cast<std::uint8_t>(bits >> 10));
                expected.push_back(static_cast<std::uint8_t>(bits >> 2));
            }
            bits = 0;
            count = 0;
        };
        for (char c : text) {
            std::size_t value = alphabet.find(c);
            if (c == '=') {
                // Padding adds no bits but counts as kept, so it is part of the number the decoder
                // must report.
                ++kept;
                flush();
            } else if (value != std::string::npos) {
                ++kept;
                bits = bits << 6 | static_cast<std::uint32_t>(value);
                if (++count == 4) {
                    // Four characters fill 24 bits, taken out as three bytes from the top down.
                    for (int shift : {16, 8, 0})
                        expected.push_back(static_cast<std::uint8_t>(bits >> shift));
                    bits = 0;
                    count = 0;
                }
            }
        }
        // Text may stop in the middle of a group without padding, and what it holds still has to
        // come out.
        flush();
        SCOPED_TRACE(text);
        std::size_t reported = 0;
        EXPECT_EQ(base64DecodeLenient(text, &reported), expected);
        EXPECT_EQ(reported, kept);
        // The text already in the string must survive, since appending may not start over.
        std::string appended = "prefix:";
        appendBase64(appended, text);
        EXPECT_EQ(appended, "prefix:" + base64Encode(text));
    }
}

// Padding is optional here, but the standard alphabet's "+" and "/" are refused, and so is a lone
// character that cannot fill a byte.
TEST(Crypto, Base64UrlDecode) {
    EXPECT_EQ(base64UrlDecode("-_-_"), (Bytes{0xFB, 0xFF, 0xBF}));
    EXPECT_EQ(base64UrlDecode("Zg"), bytesFromString("f"));
    EXPECT_EQ(base64UrlDecode("Zg=="), bytesFromString("f"));
    EXPECT_FALSE(base64UrlDecode("+/+/"));
    EXPECT_FALSE(base64UrlDecode("Z"));
    const Bytes random = randomBytes(33);
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(random)), random);
}

TEST(Crypto, Sha256FedInPiecesEqualsTheWholeDigest) {
    std::mt19937 generator(7);
    std::string data(300000, '\0');
    for (auto& c : data)
        c = static_cast<char>(generator());
    // SHA-256 works on 64-byte blocks, so the sizes feed it less than a block, one byte short of
    // it, exactly one, many at once and everything in a single call.
    for (std::size_t piece : {1u, 63u, 64u, 65536u, 300000u}) {
        Sha256 hash;
        // substr shortens the last piece by itself: with 65536 the fifth piece has the remaining
        // 37856 bytes.
        for (std::size_t at = 0; at < data.size(); at += piece)
            hash.update(std::string_view(data).substr(at, piece));
        EXPECT_EQ(hash.finish(), sha256(data)) << "pieces of " << piece;
    }
    // Finishing without any update gives the digest of empty text.
    EXPECT_EQ(hexEncoded(Sha256().finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, Ed25519AcceptsOnlyTheKeysSignatureOfTheMessage) {
    tessary::testing::TemporaryDirectory folder;
    const Bytes key = *base64Decode(tessary::testing::updatePublicKey());
    const std::string message = "4.3.0\n52\nabc\n";
    const Bytes signature = *base64Decode(tessary::testing::opensslSignature(tessary::testing::updateSigningKey(),
                                                                            message, folder.path()));
    // Stops the test here on a wrong length, because the steps below index into the signature and
    // shorten it.
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_TRUE(verifyEd25519(key, message, signature));

    // A well-formed signature of the same message under a newly generated key, so the key is the
    // only thing that does not match.
    const Bytes otherSignature = *base64Decode(tessary::testing::opensslSignature(
        tessary::testing::generateSigningKey(folder.path()), message, folder.path()));
    EXPECT_FALSE(verifyEd25519(key, message, otherSignature)) << "another signer";
    EXPECT_FALSE(verifyEd25519(key, "4.3.0\n52\nabd\n", signature)) << "another message";
    Bytes flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(verifyEd25519(key, message, flipped)) << "a changed signature";
    // Wrong lengths, 31 bytes for the key and 63 for the signature, are answered with false and
    // not with an exception.
    EXPECT_FALSE(verifyEd25519(Bytes(key.begin(), key.end() - 1), message, signature)) << "a short key";
    EXPECT_FALSE(verifyEd25519(key, message, Bytes(signature.begin(), signature.end() - 1))) << "a short signature";
    EXPECT_FALSE(verifyEd25519(Bytes(32, 0), message, signature)) << "a key of zeros";
}
