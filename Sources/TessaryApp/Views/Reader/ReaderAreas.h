// The areas a reader works on: what its sections read and change, handed to each of them through
// the reader's ReaderContext. The main window's reader and every standalone reader window get the
// same ones.
#pragma once

namespace tessary {

class AccountsArea;
class LockArea;
class MessageActions;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class ReaderArea;
class SendingArea;
class Windows;
class WorkspaceArea;
struct DesktopServices;

struct ReaderAreas {
    ReaderArea& reader;
    Navigation& navigation;
    MessageListArea& list;
    AccountsArea& accounts;
    PreferencesArea& preferences;
    PresentationArea& presentation;
    LockArea& lock;
    WorkspaceArea& workspace;
    Windows& windows;
    SendingArea& sending;
    // The reader's sections change the shown message through these.
    MessageActions& actions;
    const DesktopServices& desktop;
};

// The reader's areas of their owner (the view model, which hands every reader the same ones).
// A template, so that this floor needs no view-model header: it is read where the owner is known.
template <typename Owner>
ReaderAreas readerAreasOf(Owner& owner) {
    return ReaderAreas{.reader = owner.reader(),
                       .navigation = owner.navigation(),
                       .list = owner.list(),
                       .accounts = owner.accountsArea(),
                       .preferences = owner.preferences(),
                       .presentation = owner.presentation(),
                       .lock = owner.lock(),
                       .workspace = owner.workspace(),
                       .windows = owner.windows(),
                       .sending = owner.sending(),
                       .actions = owner.actions(),
                       .desktop = owner.desktop()};
}

} // namespace tessary
