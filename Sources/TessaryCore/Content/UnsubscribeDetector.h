// Finds a newsletter's unsubscribe link (a web page with a host, or a mailto address).
#pragma once

#include "Platform/Url.h"

#include <optional>
#include <ostream>
#include <string>

namespace tessary {

struct UnsubscribeTarget {
    std::string url;         // the absolute URL to open
    bool isMailto = false;
    std::string hostDisplay; // the host, or the whole URL when it has none (mailto)

    explicit UnsubscribeTarget(const Url& url);

    bool operator==(const UnsubscribeTarget&) const = default;
};

std::ostream& operator<<(std::ostream& out, const UnsubscribeTarget& target);

namespace UnsubscribeDetector {

// Anchors whose text says unsubscribe win, then the first anchor whose URL says it, then a web
// address on a text line that mentions unsubscribing.
std::optional<UnsubscribeTarget> extractTarget(const std::optional<std::string>& htmlBody,
                                               const std::optional<std::string>& textBody);

} // namespace UnsubscribeDetector

} // namespace tessary
