// Version 4 UUIDs from the secure random generator.
#include "Platform/Uuid.h"

#include "Platform/Crypto.h"
#include "Platform/Text.h"

#include <cstring>

namespace tessary {

// Creates, parses, prints and hashes 16-byte UUIDs. Parsing and printing share one layout, two hex
// digits per byte with dashes before bytes 4, 6, 8 and 10, so printed text parses back to an equal
// value.
Uuid Uuid::random() {
    Uuid uuid;
    Bytes random = crypto::randomBytes(uuid.bytes.size());
    std::memcpy(uuid.bytes.data(), random.data(), uuid.bytes.size());
    // Keeps the low four random bits: 0xAB becomes 0x4B.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40); // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps text[i + 1] in range and yields exactly 16 bytes: 36 characters less
    // 4 dashes is 32 digits.
    if (text.size() != 36)
        return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = text::hexDigitValue(text[i]);
        int low = text::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace tessary

std::size_t std::hash<tessary::Uuid>::operator()(const tessary::Uuid& uuid) const noexcept {
    std::size_t h = 1469598103934665603ull;
    // Multiplying after each byte makes the result depend on byte order as well as content.
    for (auto b : uuid.bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}
