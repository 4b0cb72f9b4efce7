// One message as a fetch returns it, and the flag pair of a flag refresh.
#pragma once

#include "Platform/Bytes.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace tessary {

struct IMAPFetchedMessage {
    std::uint32_t uid = 0;
    std::set<std::string> flags; // lower-cased: "\\seen", "\\flagged", ...
    std::int64_t size = 0;       // RFC822.SIZE, else the length of rawData
    Bytes rawData;               // the header block or the whole message; empty when none came

    bool isRead() const { return flags.count("\\seen") > 0; }
    bool isStarred() const { return flags.count("\\flagged") > 0; }

    bool operator==(const IMAPFetchedMessage&) const = default;
};

// Read and starred state of one message, as a flag refresh reports it.
struct IMAPFlagState {
    bool isRead = false;
    bool isStarred = false;

    bool operator==(const IMAPFlagState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IMAPFetchedMessage& message) {
    out << "IMAPFetchedMessage{uid=" << message.uid << ", flags=[";
    bool first = true;
    for (const auto& flag : message.flags) {
        out << (first ? "" : " ") << flag;
        first = false;
    }
    return out << "], size=" << message.size << ", rawData=" << message.rawData.size() << " bytes}";
}

inline std::ostream& operator<<(std::ostream& out, const IMAPFlagState& state) {
    return out << "(read=" << state.isRead << ", starred=" << state.isStarred << ")";
}

} // namespace tessary
