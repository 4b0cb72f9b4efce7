// The system's version, compiled in; every place that states the version uses these texts.
// Both come from the project version and build number in the top CMakeLists.txt.
#pragma once

#include "TessaryBuildConfig.h"

#include <string_view>

namespace tessary {

struct TessaryVersion {
    // Marketing version: three decimal numbers joined by full stops.
    static constexpr std::string_view current = buildconfig::version;
    // Build number: decimal digits only.
    static constexpr std::string_view build = buildconfig::buildNumber;
};

} // namespace tessary
