// One entry of the mailbox list.
#pragma once

#include "Models/MailFolder.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tessary {

struct IMAPMailboxInfo {
    std::string rawName;      // as the server sends it (modified UTF-7), unquoted
    std::string decodedName;  // Unicode form for display
    std::string delimiter;    // "/" when the server lists NIL
    std::vector<std::string> attributes; // as listed, in the server's letter case
    FolderRole role = FolderRole::custom;
    bool isSelectable = true;

    bool operator==(const IMAPMailboxInfo&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IMAPMailboxInfo& info) {
    out << "IMAPMailboxInfo{raw=\"" << info.rawName << "\", decoded=\"" << info.decodedName << "\", delimiter=\""
        << info.delimiter << "\", attributes=[";
    for (std::size_t i = 0; i < info.attributes.size(); ++i)
        out << (i ? " " : "") << info.attributes[i];
    return out << "], role=" << rawValue(info.role) << ", selectable=" << info.isSelectable << "}";
}

} // namespace tessary

template <> struct std::hash<tessary::IMAPMailboxInfo> {
    std::size_t operator()(const tessary::IMAPMailboxInfo& info) const noexcept {
        std::size_t seed = std::hash<std::string>()(info.rawName);
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(std::hash<std::string>()(info.decodedName));
        mix(std::hash<std::string>()(info.delimiter));
        for (const auto& attribute : info.attributes)
            mix(std::hash<std::string>()(attribute));
        mix(static_cast<std::size_t>(info.role));
        mix(info.isSelectable);
        return seed;
    }
};
