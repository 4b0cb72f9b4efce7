// The reader's more-actions menu: text size, HTML rendering and the browser, colour label, snooze
// and move submenus, find, note, .eml forward and export, contacts, plain text, print, the two
// sheets, the sender filter and blocking. Built afresh each time it opens, for the shown message.
#pragma once

#include "Models/MailFolder.h"
#include "Models/MailMessage.h"

#include <string>
#include <vector>

class QMenu;

namespace tessary {

class AccountsArea;
class ReaderContext;

namespace ReaderMoreMenu {

// Fills `menu` (emptied first) for the context's shown message; nothing without one.
void populate(QMenu& menu, ReaderContext& context);

// The folders a message can be moved to: its account's folders other than its own, in order.
std::vector<MailFolder> moveTargets(const AccountsArea& accounts, const MailMessage& message);

// The part of an address the domain block names: the last non-empty piece after splitting at
// every "@" (the whole address without "@"); none for an empty address.
std::optional<std::string> blockedDomainPiece(const std::string& address);

} // namespace ReaderMoreMenu
} // namespace tessary
