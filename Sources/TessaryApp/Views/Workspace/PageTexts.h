// How the storage and theme pages name a text: a Chinese key looked up in the translation table.
#pragma once

#include "Localization/L10n.h"

namespace tessary::PageTexts {

inline QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

} // namespace tessary::PageTexts
