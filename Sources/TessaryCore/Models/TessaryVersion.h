// The system's version, compiled in; every place that states the version uses these texts.
#pragma once

#include <string_view>

namespace tessary {

struct TessaryVersion {
    // Marketing version: three decimal numbers joined by full stops.
    static constexpr std::string_view current = "4.2.0";
    // Build number: decimal digits only.
    static constexpr std::string_view build = "48";
};

} // namespace tessary
