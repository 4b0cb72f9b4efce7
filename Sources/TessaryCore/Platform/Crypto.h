// SHA-256 (whole or streamed), Ed25519 verification, AES-256-GCM (combined form), secure random
// bytes and Base64, over OpenSSL.
#pragma once

#include "Platform/Bytes.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessary::crypto {

Bytes sha256(const Bytes& data);
Bytes sha256(std::string_view data);
// Lower-case hexadecimal.
std::string hexEncoded(const Bytes& data);

// SHA-256 fed piece by piece, so data that never sits in memory whole can be hashed.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view data);
    // The 32-byte digest; the object takes no more data afterwards.
    Bytes finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Whether `signature` is a valid Ed25519 signature of `message` under `publicKey`, the key's 32 raw
// bytes. A key or signature of the wrong size is simply not valid.
bool verifyEd25519(const Bytes& publicKey, std::string_view message, const Bytes& signature);

// Cryptographically secure random bytes; throws std::runtime_error if the generator fails.
Bytes randomBytes(std::size_t count);

// AES-256-GCM. The combined form is nonce (12 bytes) + ciphertext + tag (16 bytes).
// A key that is not 32 bytes throws std::invalid_argument.
Bytes aesGcmSeal(const Bytes& key, const Bytes& plaintext);
// std::nullopt when the combined data is too short or fails authentication.
std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& combined);

// Standard alphabet with padding.
std::string base64Encode(const Bytes& data);
std::string base64Encode(std::string_view data);
// The same encoding appended to `out`, without a temporary copy of a large encoding.
void appendBase64(std::string& out, std::string_view data);
// Strict standard Base64 (padding required); std::nullopt on any other character.
std::optional<Bytes> base64Decode(std::string_view text);
// Lenient decoding for mail bodies: skips characters outside the alphabet, tolerates missing padding.
// `kept`, when given, gets the number of alphabet and padding characters in the text.
Bytes base64DecodeLenient(std::string_view text, std::size_t* kept = nullptr);
// URL-safe alphabet without padding (RFC 4648 section 5), as PKCE uses.
std::string base64UrlEncode(const Bytes& data);
// Strict URL-safe decoding; padding may be present or left out.
std::optional<Bytes> base64UrlDecode(std::string_view text);

} // namespace tessary::crypto
