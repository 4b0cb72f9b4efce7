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

// The areas a row of the list is read from.
MessageRowSources rowSources(const MessageListAreas& areas);

} // namespace tessary
