// The areas a compose window works on, handed by the window's owner to the sheet and its regions.
#pragma once

namespace tessary {

class AccountsArea;
class Navigation;
class PreferencesArea;
class SendingArea;
class WorkspaceArea;
struct DesktopServices;

// What a compose window works on: it sends and schedules through `sending`, keeps drafts,
// signatures and templates in `workspace`, writes from the accounts of `accounts`, follows the
// editor and reading preferences, opens the templates page through `navigation`, and chooses
// files with the desktop's panels.
struct ComposeAreas {
    SendingArea& sending;
    WorkspaceArea& workspace;
    AccountsArea& accounts;
    PreferencesArea& preferences;
    Navigation& navigation;
    const DesktopServices& desktop;
};

// A compose window's areas of their owner (the view model); a template, so that this floor needs
// no view-model header.
template <typename Owner>
ComposeAreas composeAreasOf(Owner& owner) {
    return ComposeAreas{.sending = owner.sending(),
                        .workspace = owner.workspace(),
                        .accounts = owner.accountsArea(),
                        .preferences = owner.preferences(),
                        .navigation = owner.navigation(),
                        .desktop = owner.desktop()};
}

} // namespace tessary
