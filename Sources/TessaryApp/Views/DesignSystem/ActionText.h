// Texts put on actions and menus. Qt reads a "&" there as the mark of a mnemonic ("Help & Guide"
// would show "Help _Guide"); every text an action or a menu gets passes here first.
#pragma once

#include <QString>

namespace tessary {

// The text with every "&" doubled, which the menu shows as one "&".
QString actionText(const QString& text);

} // namespace tessary
