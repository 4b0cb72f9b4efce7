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

class MailViewModel;
class ReaderContext;

namespace ReaderMoreMenu {

// Fills `menu` (emptied first) for the context's shown message; nothing without one.
void populate(QMenu& menu, ReaderContext& context);

// One step (±0.1) of the text size from `current`: to the next tenth in the step's direction, so
// that 1.0 stays reachable from the ends (1.35 down gives 1.3, 0.85 up gives 0.9), then kept within
// 0.85 … 1.35. The reader's menu and the theme gallery's stepper both move by it.
double steppedFontScale(double current, double step);

// The folders a message can be moved to: its account's folders other than its own, in order.
std::vector<MailFolder> moveTargets(const MailViewModel& viewModel, const MailMessage& message);

// The part of an address the domain block names: the last non-empty piece after splitting at
// every "@" (the whole address without "@"); none for an empty address.
std::optional<std::string> blockedDomainPiece(const std::string& address);

} // namespace ReaderMoreMenu
} // namespace tessary
