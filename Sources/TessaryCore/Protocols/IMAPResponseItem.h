// One logical IMAP response: its physical lines joined by LF around the literals it announced,
// and the literal bytes in announcement order.
#pragma once

#include "Platform/Bytes.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessary {

struct IMAPResponseItem {
    std::string line;
    std::vector<Bytes> literals;

    bool operator==(const IMAPResponseItem&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IMAPResponseItem& item) {
    out << "IMAPResponseItem{line=\"" << item.line << "\", literals=[";
    for (std::size_t i = 0; i < item.literals.size(); ++i)
        out << (i ? ", " : "") << item.literals[i].size() << " bytes";
    return out << "]}";
}

} // namespace tessary
