// SHA-256, Ed25519 verification, AES-256-GCM and random bytes over OpenSSL 3 EVP; Base64 by hand so the strict and
// lenient rules are exactly ours.
#include "Platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <memory>

namespace tessary::crypto {

namespace {

// The three sizes in bytes fix the sealed layout that aesGcmSeal writes and aesGcmOpen takes
// apart: nonce, ciphertext, tag. Changing one makes data that was sealed earlier unreadable.
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
constexpr std::size_t keySize = 32;

// The deleters let unique_ptr release OpenSSL objects on every way out, including the throws and
// early returns below.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// An Ed25519 public key is 32 raw bytes and a signature 64.
constexpr std::size_t ed25519KeySize = 32;
constexpr std::size_t ed25519SignatureSize = 64;

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Builds the reverse of an alphabet at compile time: indexed by byte, it gives the value 0 to 63,
// or -1 for a byte outside the alphabet. '=' is not in either alphabet, so it also maps to -1 and
// callers must deal with padding themselves.
constexpr std::array<int, 256> decodeTable(const char* alphabet) {
    std::array<int, 256> table{};
    // Zero cannot mark a missing entry, because it is the value of 'A'.
    for (auto& v : table)
        v = -1;
    // Stops at 64 so that the string's terminating NUL gets no entry.
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto standardTable = decodeTable(standardAlphabet);
constexpr auto urlTable = decodeTable(urlAlphabet);

// Appends the encoding to `out`, written in place into its grown buffer.
void encodeInto(std::string& out, const std::uint8_t* data, std::size_t size, const char* alphabet, bool pad) {
    std::size_t full = size / 3;
    std::size_t rest = size % 3;
    // A rest of 1 or 2 bytes takes 2 or 3 characters, filled up to 4 when padding. Five bytes give
    // 4 + 4 = 8 characters padded and 4 + 3 = 7 unpadded.
    std::size_t length = full * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
    std::size_t at = out.size();
    out.resize(at + length);
    // Taken only after the resize, which may move the buffer.
    char* o = out.data() + at;
    const std::uint8_t* end = data + full * 3;
    for (const std::uint8_t* i = data; i != end; i += 3, o += 4) {
        // Three bytes form one 24-bit number that is cut into four 6-bit indexes, highest first.
        // The bytes 41 42 43 (hex) give 16, 20, 9, 3, which is "QUJD".
        std::uint32_t v = static_cast<std::uint32_t>(i[0]) << 16 | static_cast<std::uint32_t>(i[1]) << 8 | i[2];
        o[0] = alphabet[v >> 18 & 63];
        o[1] = alphabet[v >> 12 & 63];
        o[2] = alphabet[v >> 6 & 63];
        o[3] = alphabet[v & 63];
    }
    if (rest == 0)
        return;
    // The second byte is read only when it exists; the missing low bits count as zero.
    std::uint32_t v = static_cast<std::uint32_t>(end[0]) << 16 | (rest == 2 ? static_cast<std::uint32_t>(end[1]) << 8 : 0);
    o[0] = alphabet[v >> 18 & 63];
    o[1] = alphabet[v >> 12 & 63];
    if (rest == 2)
        o[2] = alphabet[v >> 6 & 63];
    // With one byte left both last places become '='; with two, the third character written above
    // stays. Without padding these places lie past the computed length and must not be touched.
    if (pad) {
        o[2] = rest == 2 ? o[2] : '=';
        o[3] = '=';
    }
}

std::string encode(const std::uint8_t* data, std::size_t size, const char* alphabet, bool pad) {
    std::string out;
    encodeInto(out, data, size, alphabet, pad);
    return out;
}

// Collects sextets: every fourth completes three bytes, and flush() writes the 1 or 2 bytes of a
// last group of 2 or 3 sextets.
struct SextetDecoder {
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0;

    // Enough for whole groups plus the two bytes a last partial group can add: 7 characters
    // reserve 3 + 2 = 5 bytes.
    explicit SextetDecoder(std::size_t textSize) { out.reserve(textSize / 4 * 3 + 2); }

    void add(int value) {
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        // Four sextets fill 24 bits exactly, and each cast keeps just the low 8 bits of its shift.
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }

    // Two sextets hold 12 bits, so the low 4 are dropped; three hold 18, so the low 2 are dropped.
    // "QUI" gives 16, 20, 8, or 66824, and the shifts by 10 and 2 yield 65 and 66, "AB". A single
    // sextet is less than a byte and produces nothing.
    void flush() {
        if (count == 2) {
            out.push_back(static_cast<std::uint8_t>(bits >> 4));
        } else if (count == 3) {
            out.push_back(static_cast<std::uint8_t>(bits >> 10));
            out.push_back(static_cast<std::uint8_t>(bits >> 2));
        }
        bits = 0;
        count = 0;
    }
};

// Strict decoding of unpadded or padded text in one alphabet.
std::optional<Bytes> decodeStrict(std::string_view text, const std::array<int, 256>& table,
                                  bool requirePadding) {
    std::size_t length = text.size();
    std::size_t padding = 0;
    // Strips at most two '='. A third one, or one in the middle, stays in the text and fails the
    // table lookup below.
    while (padding < 2 && length > 0 && text[length - 1] == '=') {
        --length;
        ++padding;
    }
    // Padding, once present, must complete a group of four even where it is optional: "QQ" and
    // "QQ==" pass for the URL alphabet, "QQ=" does not.
    if (requirePadding ? text.size() % 4 != 0 : (padding > 0 && text.size() % 4 != 0))
        return std::nullopt;
    // One leftover character carries 6 bits, too few for a byte. After this check flush() sees a
    // count of 0, 2 or 3.
    if (length % 4 == 1)
        return std::nullopt;
    SextetDecoder decoder(length);
    for (std::size_t i = 0; i < length; ++i) {
        int v = table[static_cast<unsigned char>(text[i])];
        if (v < 0)
            return std::nullopt;
        decoder.add(v);
    }
    decoder.flush();
    // A member is not moved implicitly on return, so without std::move the buffer would be copied.
    return std::move(decoder.out);
}

} // namespace

Bytes sha256(const Bytes& data) {
    return sha256(stringViewFromBytes(data));
}

Bytes sha256(std::string_view data) {
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string hexEncoded(const Bytes& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (auto b : data) {
        // High half of the byte first, so 0xAF becomes "af".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

// Defined here so that the header needs no OpenSSL types.
struct Sha256::Context {
    DigestContext digest{EVP_MD_CTX_new()};
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    if (!m_context->digest || EVP_DigestInit_ex(m_context->digest.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
}

// Defaulted here and not in the header, because unique_ptr needs the complete Context to destroy
// it. A moved-from object holds no context and may only be assigned to or destroyed.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view data) {
    if (EVP_DigestUpdate(m_context->digest.get(), data.data(), data.size()) != 1)
        throw std::runtime_error("SHA-256 failed");
}

// Finalizing ends the running hash in the context, which is not set up again here; a new message
// needs a new Sha256.
Bytes Sha256::finish() {
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->digest.get(), digest.data(), &length) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

bool verifyEd25519(const Bytes& publicKey, std::string_view message, const Bytes& signature) {
    // Checked before OpenSSL sees the buffers, so a wrong size is an ordinary false and not an
    // error.
    if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize)
        return false;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    DigestContext context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named, and the check is one call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a valid signature, 0 for a mismatch and possibly a negative number for
    // other errors. Comparing with 1 keeps an error from counting as valid.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    // RAND_bytes takes an int, so a larger count throws instead of being narrowed. A count of zero
    // returns an empty result without calling the generator.
    if (count > static_cast<std::size_t>(INT_MAX) ||
        (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1))
        throw std::runtime_error("secure random generator failed");
    return out;
}

// Each call draws a new random nonce, so sealing the same plaintext twice gives different output.
// GCM loses its protection if a nonce repeats under one key, so the nonce must not become fixed or
// be reused.
Bytes aesGcmSeal(const Bytes& key, const Bytes& plaintext) {
    if (key.size() != keySize)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    if (plaintext.size() > static_cast<std::size_t>(INT_MAX))
        throw std::invalid_argument("plaintext too large");
    Bytes out = randomBytes(nonceSize);
    // Growing keeps the nonce at the front. A 5-byte plaintext gives 12 + 5 + 16 = 33 bytes, with
    // the tag at offset 17.
    out.resize(nonceSize + plaintext.size() + tagSize);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // Initialized in two steps: the cipher is chosen first, then the nonce length is set, and only
    // then are key and nonce given, since the length has to be known before the nonce is read.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) !=
            1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), out.data() + nonceSize, &length, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1)
        throw std::runtime_error("AES-GCM encryption failed");
    // GCM produces no further ciphertext here, but this call completes the tag, which can be
    // fetched only afterwards.
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), out.data() + nonceSize + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                            out.data() + nonceSize + plaintext.size()) != 1)
        throw std::runtime_error("AES-GCM encryption failed");
    return out;
}

std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& combined) {
    if (key.size() != keySize)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    // The lower bound of 28 bytes keeps the subtraction below from wrapping around; exactly 28 is
    // a sealed empty plaintext. The upper bound keeps the length within the int OpenSSL takes.
    if (combined.size() < nonceSize + tagSize || combined.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    std::size_t cipherSize = combined.size() - nonceSize - tagSize;
    Bytes plaintext(cipherSize);
    // Copied because the control call takes a pointer to non-const data.
    Bytes tag(combined.end() - tagSize, combined.end());
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) !=
            1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), combined.data()) != 1 ||
        EVP_DecryptUpdate(context.get(), plaintext.data(), &length, combined.data() + nonceSize,
                          static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
        return std::nullopt;
    int finalLength = 0;
    // The tag is compared here. The plaintext buffer is already filled by now but unauthenticated,
    // so it must not leave this function unless this call succeeds.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &finalLength) != 1)
        return std::nullopt;
    return plaintext;
}

std::string base64Encode(const Bytes& data) {
    return encode(data.data(), data.size(), standardAlphabet, true);
}

std::string base64Encode(std::string_view data) {
    return encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), standardAlphabet, true);
}

// Empty text decodes to empty bytes, not to std::nullopt.
std::optional<Bytes> base64Decode(std::string_view text) {
    return decodeStrict(text, standardTable, true);
}

// `data` must not view into `out`, whose buffer may move when it grows.
void appendBase64(std::string& out, std::string_view data) {
    encodeInto(out, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), standardAlphabet, true);
}

Bytes base64DecodeLenient(std::string_view text, std::size_t* kept) {
    // Written by index into a buffer of the largest possible size, trimmed at the end. Whole
    // groups of four alphabet characters (nearly all of a mail body's lines) decode at once.
    Bytes out(text.size() / 4 * 3 + 3);
    std::uint8_t* o = out.data();
    std::uint32_t bits = 0;
    int count = 0;
    // Same bit arithmetic as SextetDecoder::flush(), writing through the pointer; a lone sextet is
    // dropped.
    auto flush = [&] {
        if (count == 2) {
            *o++ = static_cast<std::uint8_t>(bits >> 4);
        } else if (count == 3) {
            *o++ = static_cast<std::uint8_t>(bits >> 10);
            *o++ = static_cast<std::uint8_t>(bits >> 2);
        }
        bits = 0;
        count = 0;
    };
    const auto* i = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = i + text.size();
    std::size_t skipped = 0;
    while (i != end) {
        // The fast path may start only on a group boundary; with sextets pending it would split
        // the groups wrongly.
        if (count == 0) {
            while (end - i >= 4) {
                int a = standardTable[i[0]], b = standardTable[i[1]], c = standardTable[i[2]], d = standardTable[i[3]];
                // The OR is negative as soon as one value is -1, so one test covers four
                // characters. Line breaks and '=' end the fast path and go through the
                // single-character path below.
                if ((a | b | c | d) < 0)
                    break;
                std::uint32_t v = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                                  static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
                o[0] = static_cast<std::uint8_t>(v >> 16);
                o[1] = static_cast<std::uint8_t>(v >> 8);
                o[2] = static_cast<std::uint8_t>(v);
                o += 3;
                i += 4;
            }
            if (i == end)
                break;
        }
        unsigned char ch = *i++;
        if (ch == '=') {
            // Padding closes the current quantum, so concatenated encodings still decode.
            flush();
            continue;
        }
        int v = standardTable[ch];
        if (v < 0) {
            // Skipped characters leave the pending sextets alone, so a group may continue across a
            // line break.
            ++skipped;
            continue;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            o[0] = static_cast<std::uint8_t>(bits >> 16);
            o[1] = static_cast<std::uint8_t>(bits >> 8);
            o[2] = static_cast<std::uint8_t>(bits);
            o += 3;
            bits = 0;
            count = 0;
        }
    }
    flush();
    out.resize(static_cast<std::size_t>(o - out.data()));
    // '=' is not counted as skipped: "QUJD" followed by CR LF has 6 characters, 2 skipped and 4
    // kept.
    if (kept)
        *kept = text.size() - skipped;
    return out;
}

std::string base64UrlEncode(const Bytes& data) {
    return encode(data.data(), data.size(), urlAlphabet, false);
}

std::optional<Bytes> base64UrlDecode(std::string_view text) {
    return decodeStrict(text, urlTable, false);
}

} // namespace tessary::crypto
