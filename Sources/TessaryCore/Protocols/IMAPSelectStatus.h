// What opening a mailbox reports.
#pragma once

#include <cstdint>
#include <ostream>

namespace tessary {

struct IMAPSelectStatus {
    std::int64_t exists = 0;
    std::uint32_t uidValidity = 0; // 0 when the server sent none
    std::uint32_t uidNext = 0;     // 0 when the server sent none

    bool operator==(const IMAPSelectStatus&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IMAPSelectStatus& status) {
    return out << "IMAPSelectStatus{exists=" << status.exists << ", uidValidity=" << status.uidValidity
               << ", uidNext=" << status.uidNext << "}";
}

} // namespace tessary
