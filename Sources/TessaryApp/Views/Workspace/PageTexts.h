// The two ways the storage and theme pages name a text: three literals picked by the language in
// effect, or a Chinese key looked up in the translation table.
#pragma once

#include "Localization/L10n.h"

namespace tessary::PageTexts {

inline QString pick(const char* chinese, const char* english, const char* japanese) {
    return L10n::shared().pick(QString::fromUtf8(chinese), QString::fromUtf8(english), QString::fromUtf8(japanese));
}
inline QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

} // namespace tessary::PageTexts
