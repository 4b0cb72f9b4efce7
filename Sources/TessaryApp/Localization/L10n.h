// The one text localizer: the language preference and the lookup of Chinese source texts.
//
// Text goes in and out as QString: the callers are views and the view model, which hold QString
// already, and a view's fixed text is a literal. A std::string overload serves code that builds a
// text from library values (UTF-8) before it crosses into Qt.
#pragma once

#include "Localization/AppLanguage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessary {

class L10n : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::AppLanguage preference READ preference WRITE setPreference NOTIFY preferenceChanged)

public:
    // The instance the application uses, created on first use and kept until the process ends.
    static L10n& shared();

    // Reads "tessary.appLanguage" from the default QSettings; the preferred languages come from
    // the given source (the system's, kept until a locale change, for the shared instance).
    explicit L10n(std::function<QStringList()> preferredLanguages = keptUntilLocaleChange(systemPreferredLanguages),
                  QObject* parent = nullptr);

    AppLanguage preference() const { return m_preference; }
    // Writes the raw value on every assignment; notifies only on a change.
    void setPreference(AppLanguage preference);

    // Resolved again on every call, asking the source: with `system`, a changed system language
    // shows at the next call (for the shared instance, the next after the locale change event).
    ResolvedLanguage resolvedLanguage() const;

    // The key itself while Chinese is in effect or when the table has no row for it; key chords
    // in it read as this desktop names them (linuxKeyCaption). A key may end in a context after
    // "@@" ("重要@@主题预览"), where one Chinese text needs two translations; the context is never
    // shown.
    QString t(const QString& key) const;
    std::string t(std::string_view key) const;

    // A text that carries values: the row of `key` (the Chinese text with numbered places, "%1",
    // "%2", …) in the language in effect, its places filled with the values in one pass, so a value
    // that itself holds "%1" or a key sign is shown as it is. A number is written in digits only.
    template <typename... Values>
    QString t(const QString& key, const Values&... values) const {
        return fill(t(key), {placeValue(values)...});
    }

    // The row of `key` in a given language, for a text written in a language chosen for it rather
    // than the one in effect (a configuration written for a chosen language).
    static QString textIn(ResolvedLanguage language, const QString& key);
    template <typename... Values>
    static QString textIn(ResolvedLanguage language, const QString& key, const Values&... values) {
        return fill(textIn(language, key), {placeValue(values)...});
    }

    // Fills the numbered places of `text` (%1 to %9) with `values` in one pass; a place without a
    // value stays as written.
    static QString fill(const QString& text, const QStringList& values);

    // One of three variants of a text built where it is used, by the language in effect.
    QString pick(const QString& chinese, const QString& english, const QString& japanese) const;
    // The variant of a given language.
    static QString pick(ResolvedLanguage language, const QString& chinese, const QString& english,
                        const QString& japanese);

    // Whether the translation table has been built in this process (it is not while only Chinese
    // has been looked up).
    static bool isTranslationTableBuilt();

signals:
    void preferenceChanged(tessary::AppLanguage preference);

private:
    static QString placeValue(const QString& value) { return value; }
    static QString placeValue(const char* value) { return QString::fromUtf8(value); }
    static QString placeValue(const std::string& value) { return QString::fromStdString(value); }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    static QString placeValue(Number value) {
        return QString::number(value);
    }

    std::function<QStringList()> m_preferredLanguages;
    AppLanguage m_preference = AppLanguage::system;
};

} // namespace tessary

Q_DECLARE_METATYPE(tessary::AppLanguage)
