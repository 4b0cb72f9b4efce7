// Raw values, names and the system-language rule of the language preference.
#include "Localization/AppLanguage.h"

#include "Localization/L10n.h"

#include <QLocale>

namespace tessary {

std::string_view rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return "system";
    case AppLanguage::zhHans:
        return "zh-Hans";
    case AppLanguage::en:
        return "en";
    case AppLanguage::ja:
        return "ja";
    }
    return {};
}

QString displayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::system:
        return L10n::shared().pick(QStringLiteral("跟随系统"), QStringLiteral("Follow System"),
                                   QStringLiteral("システムに従う"));
    case AppLanguage::zhHans:
        return QStringLiteral("简体中文");
    case AppLanguage::en:
        return QStringLiteral("English");
    case AppLanguage::ja:
        return QStringLiteral("日本語");
    }
    return {};
}

QString nativeMenuLabel(AppLanguage language) {
    if (language == AppLanguage::system) {
        return QStringLiteral("Follow System / 跟随系统 / システム");
    }
    return displayName(language);
}

ResolvedLanguage resolvedLanguageForPreferredLanguages(const QStringList& preferredLanguages) {
    // Only the first entry counts; every Chinese variant, Traditional included, gets the source texts.
    const QString first =
        preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first().toLower();
    if (first.startsWith(QLatin1String("zh")))
        return ResolvedLanguage::chinese;
    if (first.startsWith(QLatin1String("ja")))
        return ResolvedLanguage::japanese;
    return ResolvedLanguage::english;
}

QStringList systemPreferredLanguages() {
    return QLocale::system().uiLanguages();
}

ResolvedLanguage detectSystemLanguage() {
    return resolvedLanguageForPreferredLanguages(systemPreferredLanguages());
}

} // namespace tessary
