// The quick-settings menu behind the top bar's sliders button: themes, language, appearance and
// density, the background behaviours, the undo-send and mark-read delays, the privacy lock, and
// the .eml, help and shortcut-guide entries. Built afresh each time it opens, so every title,
// check mark and on/off label shows the state at that moment.
#pragma once

class QMenu;

namespace tessary {

class MailViewModel;

void buildPreferencesMenu(QMenu& menu, MailViewModel& viewModel);

} // namespace tessary
