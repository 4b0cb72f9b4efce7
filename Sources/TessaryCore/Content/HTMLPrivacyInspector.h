// Removes tracking images (open pixels) from received HTML before it is shown or printed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct HTMLPrivacyReport {
    std::string sanitizedHTML;            // the input without the blocked image tags
    std::int64_t blockedCount = 0;        // image tags removed
    std::vector<std::string> blockedDomains; // distinct lower-cased hosts, ascending

    bool operator==(const HTMLPrivacyReport&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HTMLPrivacyReport& report);

namespace HTMLPrivacyInspector {

HTMLPrivacyReport inspectAndSanitize(std::string_view html);

} // namespace HTMLPrivacyInspector

} // namespace tessary
