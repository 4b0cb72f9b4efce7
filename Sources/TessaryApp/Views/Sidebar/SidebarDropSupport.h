// What a sidebar row reads from a drop: the texts a drag carries and the first of them that is a
// message drag payload. Only drags that started in this application are taken.
#pragma once

#include "Views/MessageList/MessageDragPayload.h"

#include <QString>
#include <QStringList>

#include <optional>

class QDropEvent;
class QMimeData;

namespace tessary {

// The texts of a drag in the order they are examined: the plain text, then the private type.
QStringList droppedTexts(const QMimeData& data);

// The first text that begins with the payload prefix (exact and case-sensitive), whole.
std::optional<QString> firstMessagePayload(const QStringList& texts);

// The drag began in one of this application's widgets (another program's drag has no source here).
bool isOwnDrag(const QDropEvent& event);

} // namespace tessary
