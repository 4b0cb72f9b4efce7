// Modified UTF-7: printable ASCII as itself ("&" as "&-"), everything else as "&" + base64 of
// big-endian UTF-16 over an alphabet with "," for "/" + "-".
#include "Protocols/ModifiedUTF7.h"

#include "Platform/Text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessary {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// Maps each byte to its 6-bit value, or to -1 for bytes outside the alphabet, so decodeSection
// rejects a bad character with one lookup. The table is built on the first call and shared
// afterwards.
const std::array<int, 256>& reverseAlphabet() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> values{};
        values.fill(-1);
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        return values;
    }();
    return table;
}

// Writes the collected UTF-16 units as one complete "&...-" section and empties the buffer. Doing
// nothing for an empty buffer lets encode call it before every printable character without
// producing stray empty sections, which would read back as "&".
void flush(std::u16string& pending, std::string& out) {
    if (pending.empty())
        return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pending.size() * 2);
    for (char16_t unit : pending) {
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    out.push_back('&');
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make four characters of 6 bits each, taken from the top of a 24-bit group.
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        out.push_back(alphabet[(group >> 6) & 63]);
        out.push_back(alphabet[group & 63]);
    }
    // Units are two bytes each, so one unit leaves 2 bytes here, two units leave 1 and three leave
    // none. The missing low bits are zero and no "=" padding is written. For U+00E9 the bytes 00
    // E9 give the values 0, 14 and 36, hence "&AOk-".
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t group = bytes[i] << 16;
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
    } else if (rest == 2) {
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(alphabet[(group >> 18) & 63]);
        out.push_back(alphabet[(group >> 12) & 63]);
        out.push_back(alphabet[(group >> 6) & 63]);
    }
    out.push_back('-');
    pending.clear();
}

// One base64 section between "&" and "-"; nullopt when it is not well-formed UTF-16.
std::optional<std::string> decodeSection(std::string_view section) {
    const auto& reverse = reverseAlphabet();
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : section) {
        int value = reverse[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        // Older bits simply shift out at the top; only the lowest bitCount bits still matter.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>((bits >> bitCount) & 0xFF));
        }
    }
    // Whole UTF-16 units need an even number of bytes. "AOk" carries 18 bits: two bytes, with the
    // last 2 bits left unused.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = (bytes[i] << 8) | bytes[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs its low half right after it.
            if (i + 3 >= bytes.size())
                return std::nullopt;
            char32_t low = (bytes[i + 2] << 8) | bytes[i + 3];
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step below skips the
            // low half, which the next pass would otherwise refuse as unpaired.
            text::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt; // an unpaired low surrogate
        } else {
            text::appendUtf8(out, unit);
        }
    }
    return out;
}

// Length of the valid UTF-8 sequence starting at a byte above 0x7F, or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    // Leads above 0xF4 were given length 3 by the chain above and are turned away here. The bounds
    // test also keeps a sequence cut off at the end of the name from counting as valid.
    if (lead > 0xF4 || length == 0 || pos + length > text.size())
        return 0;
    return text::isValidUtf8(text.substr(pos, length)) ? length : 0;
}

} // namespace

// Works on UTF-16 units, so a character outside the BMP enters the buffer as its two surrogates. A
// run of non-printable or non-ASCII units shares one section, closed by the next printable
// character.
std::string ModifiedUTF7::encode(std::string_view name) {
    std::u16string units = text::toUtf16(name);
    std::string out;
    std::u16string pending;
    for (char16_t unit : units) {
        if (unit >= 0x20 && unit <= 0x7E) {
            flush(pending, out);
            if (unit == '&')
                out.append("&-");
            else
                out.push_back(static_cast<char>(unit));
        } else {
            pending.push_back(unit);
        }
    }
    // A name that ends in encoded characters still has its last section waiting.
    flush(pending, out);
    return out;
}

// Walks the raw name once. Each branch consumes at least one byte, so the loop ends on any input.
std::string ModifiedUTF7::decode(std::string_view raw) {
    std::string out;
    std::size_t pos = 0;
    // The next "-" at or after the current position, found once for a whole run of "&" without
    // one (searching again for every "&" made such names quadratic).
    std::size_t nextDash = 0;
    while (pos < raw.size()) {
        auto byte = static_cast<unsigned char>(raw[pos]);
        if (byte != '&') {
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                ++pos;
            } else if (std::size_t length = utf8SequenceLength(raw, pos)) {
                // Some servers list names in raw UTF-8: keep them readable.
                out.append(raw.substr(pos, length));
                pos += length;
            } else {
                // A byte that starts no valid sequence is read as the code point of the same
                // value: a lone 0xE9 becomes U+00E9.
                text::appendUtf8(out, byte);
                ++pos;
            }
            continue;
        }
        if (pos + 1 == raw.size()) {
            out.push_back('&');
            ++pos;
            continue;
        }
        if (raw[pos + 1] == '-') {
            out.push_back('&');
            pos += 2;
            continue;
        }
        // The initial 0 forces a search at the first "&", and a dash already passed forces a new
        // one. Once npos, it stays so, because no dash can appear further right.
        if (nextDash != std::string_view::npos && nextDash <= pos)
            nextDash = raw.find('-', pos + 1);
        std::size_t dash = nextDash;
        // Without a closing dash only the "&" is copied; the characters after it go through the
        // loop as ordinary text.
        if (dash == std::string_view::npos) {
            out.push_back('&');
            ++pos;
            continue;
        }
        // For "&AOk-" at pos 0 the dash is at 4 and the section is the three characters between.
        // On failure the text is kept together with its "&" and "-".
        if (auto decoded = decodeSection(raw.substr(pos + 1, dash - pos - 1)))
            out.append(*decoded);
        else
            out.append(text::sanitizedUtf8(raw.substr(pos, dash - pos + 1)));
        pos = dash + 1;
    }
    return out;
}

} // namespace tessary
