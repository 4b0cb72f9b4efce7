// The text a message drag carries, written by the list and read back by the sidebar's drop
// targets: "tessary-msg:" and the message ids, one line feed between two ids.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;

namespace tessary {

inline constexpr char kMessageDragPrefix[] = "tessary-msg:";
// The private type the payload travels in besides plain text.
inline constexpr char kMessageDragMimeType[] = "application/x-tessary-message-ids";

// The payload for these ids, in the order given.
QString messageDragPayload(const std::vector<std::string>& ids);

// Plain text and the private type, both holding the payload.
std::unique_ptr<QMimeData> makeMessageDragMimeData(const QString& payload);

// The payload a drop offers: the private type first, then the plain text, whichever begins with
// the prefix (case-sensitive). None for a drag that did not start in this application (Qt gives
// a source widget only for drags of this process), so text dragged in from elsewhere never moves
// mail.
std::optional<QString> droppedMessagePayload(const QDropEvent& event);
// The same test on the raw parts, for drag-enter handling and tests.
std::optional<QString> droppedMessagePayload(const QMimeData* data, bool startedInThisApplication);

} // namespace tessary
