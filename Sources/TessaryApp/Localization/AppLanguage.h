// The user's language preference and the language in effect, with the detection of the system's.
#pragma once

#include "Models/ModelSupport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <string_view>

namespace tessary {

// The preference stored under "tessary.appLanguage"; declaration order is the order of every menu.
enum class AppLanguage { system, zhHans, en, ja };
template <> inline std::span<const AppLanguage> allCases<AppLanguage>() {
    static constexpr AppLanguage cases[] = {AppLanguage::system, AppLanguage::zhHans, AppLanguage::en,
                                            AppLanguage::ja};
    return cases;
}
std::string_view rawValue(AppLanguage language);

// Each language named in its own language; only `system` follows the language in effect.
QString displayName(AppLanguage language);
// For a menu that must be readable whatever language is in effect.
QString nativeMenuLabel(AppLanguage language);

// Chinese means the source texts themselves.
enum class ResolvedLanguage { chinese, english, japanese };

// The language the first of the given preferred-language tags asks for (English for none).
ResolvedLanguage resolvedLanguageForPreferredLanguages(const QStringList& preferredLanguages);
// The current user's preferred languages as Qt resolves them from LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG; read again on every call, nothing cached.
QStringList systemPreferredLanguages();
ResolvedLanguage detectSystemLanguage();
// `source` asked once and kept until the application receives a locale change (QEvent::LocaleChange,
// how the platform reports a changed system language); asked on every call until an application
// runs on the calling thread. The shared localizer reads the system's languages through it: they
// are looked up on every font and text, and Qt itself reads them again only on such a change.
std::function<QStringList()> keptUntilLocaleChange(std::function<QStringList()> source);

} // namespace tessary
