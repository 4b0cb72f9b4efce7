// The areas the list column works on, handed down to its body, its cards with their menus and the
// bands that read several of them. The main window builds it from its areas.
#pragma once

namespace tessary {

class AccountsArea;
class MessageActions;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class ReaderArea;
class Windows;
struct MessageRowSources;

struct MessageListAreas {
    Navigation& navigation;
    MessageListArea& list;
    PreferencesArea& preferences;
    AccountsArea& accounts;
    ReaderArea& reader;
    PresentationArea& presentation;
    Windows& windows;
    // The message changes the column's cards, bands and batch bar make.
    MessageActions& actions;
};

// The list column's areas of their owner (the view model); a template, as readerAreasOf is.
template <typename Owner>
MessageListAreas listAreasOf(Owner& owner) {
    return MessageListAreas{.navigation = owner.navigation(),
                            .list = owner.list(),
                            .preferences = owner.preferences(),
                            .accounts = owner.accountsArea(),
                            .reader = owner.reader(),
                            .presentation = owner.presentation(),
                            .windows = owner.windows(),
                            .actions = owner.actions()};
}

// The areas a row of the list is read from.
MessageRowSources rowSources(const MessageListAreas& areas);

} // namespace tessary
