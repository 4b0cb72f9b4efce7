// The context menu of a message card, built afresh each time it opens from the message's current
// state; every item ends in the row's callback.
#pragma once

class QMenu;
class QWidget;

namespace tessary {

struct MailMessage;
struct MessageListAreas;

// The caller owns the menu.
QMenu* makeMessageCardMenu(const MessageListAreas& areas, const MailMessage& message, QWidget* parent);

} // namespace tessary
