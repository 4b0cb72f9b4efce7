// Random (version 4) UUIDs, written as canonical upper-case text and parsed in either case.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    // Accepts the 36-character 8-4-4-4-12 form in upper or lower case; nothing else.
    static std::optional<Uuid> parse(std::string_view text);
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string string() const;

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;
};

} // namespace tessary

template <> struct std::hash<tessary::Uuid> {
    std::size_t operator()(const tessary::Uuid& uuid) const noexcept;
};
