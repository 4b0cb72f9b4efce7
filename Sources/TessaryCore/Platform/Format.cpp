// Byte counts as file sizes in decimal units, worded and rounded like the desktop's file size
// display: "Zero KB", "1 byte", "532 bytes", whole KB, MB with one decimal, GB and above with two,
// trailing zeros dropped. Rounding is the number formatter's default, half to even, on the exact
// decimal quotient (1.25 MB shows as "1.2 MB", 1.35 MB as "1.4 MB").
#include "Platform/Format.h"

#include <cstdlib>

namespace tessary::format {

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

std::uint64_t power10(int exponent) {
    std::uint64_t value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

} // namespace

std::string fileSize(std::int64_t bytes) {
    if (bytes == 0)
        return "Zero KB";
    std::string sign = bytes < 0 ? "-" : "";
    std::uint64_t magnitude =
        bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    if (magnitude == 1)
        return sign + "1 byte";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + " bytes";

    for (std::size_t index = 0; index < std::size(units); ++index) {
        const Unit& unit = units[index];
        int exponent = 3 * static_cast<int>(index + 1);
        std::uint64_t divisor = power10(exponent - unit.fractionDigits);
        std::uint64_t rounded = magnitude / divisor;
        std::uint64_t remainder = magnitude % divisor;
        if (remainder * 2 > divisor || (remainder * 2 == divisor && rounded % 2 == 1))
            ++rounded;
        std::uint64_t scale = power10(unit.fractionDigits);
        // 999.6 KB reads as 1 MB: a value that rounds up to 1000 moves to the next unit.
        if (rounded >= 1000 * scale && index + 1 < std::size(units))
            continue;
        std::string text = std::to_string(rounded / scale);
        std::uint64_t fraction = rounded % scale;
        if (fraction != 0) {
            std::string digits = std::to_string(fraction);
            digits.insert(0, static_cast<std::size_t>(unit.fractionDigits) - digits.size(), '0');
            while (!digits.empty() && digits.back() == '0')
                digits.pop_back();
            text += "." + digits;
        }
        return sign + text + " " + unit.name;
    }
    return sign + std::to_string(magnitude) + " bytes";
}

} // namespace tessary::format
