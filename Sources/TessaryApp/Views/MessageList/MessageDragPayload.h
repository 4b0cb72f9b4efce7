// How a message drag travels (its text, see MessageDragText.h) and how a drop target reads it back.
#pragma once

#include "ViewModels/MessageDragText.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;

namespace tessary {

// The private type the payload travels in besides plain text.
inline constexpr char kMessageDragMimeType[] = "application/x-tessary-message-ids";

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
