// Key captions as a Linux keyboard names them. The captions of the shortcut tables are written
// with the usual modifier signs; here each sign becomes the key's name joined to the next key
// with "+", as the desktop writes chords ("⌘⇧A" and "⌘ ⇧ A" both read "Ctrl+Shift+A").
#pragma once

#include <QString>

#include <string_view>

namespace tessary {

// ⌘ is Ctrl, ⌥ Alt, ⌃ Meta and ⇧ Shift; a blank right after a sign is dropped, everything else
// (other keys, " / " between alternatives, words) stays as written.
QString linuxKeyCaption(const QString& caption);
// Whether UTF-8 text holds any of the four signs.
bool containsKeySign(std::string_view text);

} // namespace tessary
