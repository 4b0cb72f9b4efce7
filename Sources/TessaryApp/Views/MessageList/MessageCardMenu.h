// The context menu of a message card, built afresh each time it opens from the message's current
// state; every item ends in the row's callback.
#pragma once

class QMenu;
class QWidget;

namespace tessary {

class MailViewModel;
class MessageActions;
struct MailMessage;

// The caller owns the menu.
QMenu* makeMessageCardMenu(MailViewModel& viewModel, MessageActions& actions, const MailMessage& message, QWidget* parent);

} // namespace tessary
