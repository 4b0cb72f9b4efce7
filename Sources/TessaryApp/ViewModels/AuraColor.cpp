/*
 * Turns the current navigation and reader state into one tint, resolving an account id to its
 * colour through the accounts area. Nothing is kept between calls, so a result holds only for the
 * state it was read from.
 */
#include "ViewModels/AuraColor.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

namespace tessary {

std::optional<AccountColor> activeAuraAccountColor(const Navigation& navigation, const AccountsArea& accounts,
                                                   const ReaderArea& reader) {
    // An id that resolves to no account does not end the search: control falls through to the
    // filter, then to the open message.
    if (const auto selected = navigation.selection().accountId()) {
        if (const auto found = accounts.account(*selected)) return found->color;
    }
    if (navigation.accountFilterId()) {
        if (const auto found = accounts.account(*navigation.accountFilterId())) return found->color;
    }
    if (reader.selectedMessageDetail()) {
        if (const auto found = accounts.account(reader.selectedMessageDetail()->accountId)) return found->color;
    }
    return std::nullopt;
}

QColor activeAuraColor(const Navigation& navigation, const AccountsArea& accounts, const ReaderArea& reader,
                       const QPalette& palette) {
    if (const auto color = activeAuraAccountColor(navigation, accounts, reader)) return swiftUIColor(*color);
    return palette.color(QPalette::Highlight);
}

} // namespace tessary
