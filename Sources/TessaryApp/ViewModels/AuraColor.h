// The account colour the list, the reader and the palette tint themselves with: the account the
// sidebar selects, else the one the list is filtered to, else the one of the open message.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace tessary {

class AccountsArea;
class Navigation;
class ReaderArea;
enum class AccountColor;

// None means the platform's accent colour.
std::optional<AccountColor> activeAuraAccountColor(const Navigation& navigation, const AccountsArea& accounts,
                                                   const ReaderArea& reader);
// The account's colour, else the accent (the highlight) of `palette`: the one in force where the
// colour is painted.
QColor activeAuraColor(const Navigation& navigation, const AccountsArea& accounts, const ReaderArea& reader,
                       const QPalette& palette = QGuiApplication::palette());

} // namespace tessary
