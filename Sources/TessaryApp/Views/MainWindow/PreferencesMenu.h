// The quick-settings menu behind the top bar's sliders button: themes, language, appearance and
// density, the background behaviours, the undo-send and mark-read delays, the privacy lock, and
// the .eml, help and shortcut-guide entries. Built afresh each time it opens, so every title,
// check mark and on/off label shows the state at that moment.
#pragma once

class QMenu;

namespace tessary {

class LockArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class Windows;

// The areas the menu reads and changes.
struct PreferencesMenuAreas {
    PreferencesArea& preferences;
    LockArea& lock;
    Navigation& navigation;
    PresentationArea& presentation;
    Windows& windows;
};

void buildPreferencesMenu(QMenu& menu, const PreferencesMenuAreas& areas);

} // namespace tessary
