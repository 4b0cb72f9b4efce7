// Byte-to-text decoding by charset name over ICU converters. Every decoder here is strict: a byte
// sequence that is invalid or unmapped in the charset makes the whole decode fail, so callers can
// fall back to another charset instead of getting silent substitution characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::charset {

// Decodes with the ICU converter of that name (ICU's converter names and all their aliases).
// std::nullopt when no converter has the name or any byte sequence is invalid or unmapped.
std::optional<std::string> decode(std::string_view bytes, std::string_view converterName);

// True when the name is a charset name of the IANA registry (or a MIME name) that ICU can convert.
bool isRegisteredName(std::string_view ianaName);
// Decodes by IANA registry name only; std::nullopt for names outside the registry or invalid bytes.
std::optional<std::string> decodeRegistered(std::string_view bytes, std::string_view ianaName);

// UTF-16: a leading byte-order mark decides the byte order and is dropped; without one the given
// default applies. Unpaired surrogates and an odd byte count fail.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndianWithoutMark);

// Strict UTF-8: the bytes themselves when they are valid UTF-8, otherwise std::nullopt.
std::optional<std::string> decodeUtf8(std::string_view bytes);
// ISO-8859-1: every byte is one character, so it never fails.
std::string decodeLatin1(std::string_view bytes);

// A charset ICU's detector finds the bytes may be in, by its converter name ("GB18030",
// "windows-1252", ...), with how sure it is (0 to 100).
struct DetectedCharset {
    std::string name;
    int confidence = 0;
    bool operator==(const DetectedCharset&) const = default;
};
// Every charset the detector can name for the bytes, the likeliest first; empty when it cannot run.
std::vector<DetectedCharset> detect(std::string_view bytes);

} // namespace tessary::charset
