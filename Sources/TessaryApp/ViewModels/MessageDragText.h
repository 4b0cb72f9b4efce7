// The text a message drag carries, written by the list and read back by the sidebar's drop
// targets: "tessary-msg:" and the message ids, one line feed between two ids.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tessary {

inline constexpr char kMessageDragPrefix[] = "tessary-msg:";

// The payload for these ids, in the order given.
QString messageDragPayload(const std::vector<std::string>& ids);

} // namespace tessary
