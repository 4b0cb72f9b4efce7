// Short copyable facts found in a message: a verification code, a parcel tracking number, a
// support ticket, a receipt or order number and an amount, at most one of each.
#pragma once

#include "Models/ModelSupport.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

enum class SmartHighlightKind {
    verificationCode,
    trackingNumber,
    ticketNumber,
    receiptNumber,
    amount,
};

template <> inline std::span<const SmartHighlightKind> allCases<SmartHighlightKind>() {
    static constexpr SmartHighlightKind cases[] = {SmartHighlightKind::verificationCode, SmartHighlightKind::trackingNumber,
                                                   SmartHighlightKind::ticketNumber, SmartHighlightKind::receiptNumber,
                                                   SmartHighlightKind::amount};
    return cases;
}
// The stored form is the case name ("verificationCode").
std::string_view rawValue(SmartHighlightKind kind);

struct SmartHighlight {
    std::string id; // raw value of the kind, "::", copyValue
    SmartHighlightKind kind = SmartHighlightKind::verificationCode;
    std::string label;
    std::string copyValue;

    SmartHighlight(SmartHighlightKind kind, std::string label, std::string copyValue);

    // Numbers worth searching the mailbox for (not codes or amounts).
    bool isSearchable() const;

    bool operator==(const SmartHighlight&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SmartHighlight& highlight);

namespace SmartContentExtractor {

// At most one highlight per kind, in kind order. Only the first 4000 characters of the text
// are searched; the subject always is.
std::vector<SmartHighlight> extract(std::string_view subject, std::string_view text);

// The first highlight of `extract` that is a verification code or a tracking number, found
// without looking for the other kinds.
std::optional<SmartHighlight> codeOrTrackingNumber(std::string_view subject, std::string_view text);

} // namespace SmartContentExtractor

} // namespace tessary

template <> struct std::hash<tessary::SmartHighlight> {
    std::size_t operator()(const tessary::SmartHighlight& highlight) const noexcept;
};
