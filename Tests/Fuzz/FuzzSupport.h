// Shared pieces of the fuzz harnesses: the input as text, splitting it into fields, and invariant
// checks that abort (so libFuzzer keeps the input) with a line saying what broke.
#pragma once

#include "Platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Fields separated by a NUL byte, so one input can feed several parameters.
inline std::vector<std::string_view> fields(std::string_view text, std::size_t count) {
    std::vector<std::string_view> result;
    while (result.size() + 1 < count) {
        std::size_t cut = text.find('\0');
        if (cut == std::string_view::npos)
            break;
        result.push_back(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    result.push_back(text);
    while (result.size() < count)
        result.push_back({});
    return result;
}

[[noreturn]] inline void fail(const char* what, std::string_view value) {
    std::fprintf(stderr, "invariant broken: %s (value of %zu bytes)\n", what, value.size());
    std::abort();
}

inline void requireUtf8(const char* what, std::string_view value) {
    if (!tessary::text::isValidUtf8(value))
        fail(what, value);
}

inline void requireUtf8(const char* what, const std::string& value) {
    requireUtf8(what, std::string_view(value));
}

inline void requireUtf8(const char* what, const std::optional<std::string>& value) {
    if (value)
        requireUtf8(what, std::string_view(*value));
}

} // namespace fuzz
