// The account colour the list, the reader and the palette tint themselves with: the account the
// sidebar selects, else the one the list is filtered to, else the one of the open message.
#pragma once

#include <QColor>

#include <optional>

namespace tessary {

class AccountsArea;
class Navigation;
class ReaderArea;
enum class AccountColor;

// None means the platform's accent colour.
std::optional<AccountColor> activeAuraAccountColor(const Navigation& navigation, const AccountsArea& accounts,
                                                   const ReaderArea& reader);
// The account's colour, else the application palette's highlight.
QColor activeAuraColor(const Navigation& navigation, const AccountsArea& accounts, const ReaderArea& reader);

} // namespace tessary
