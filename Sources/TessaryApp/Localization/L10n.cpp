// Preference persistence and the lookup through the translation table.
#include "Localization/L10n.h"

#include "Localization/KeyCaption.h"
#include "Localization/TranslationTable.h"

#include <QSettings>

#include <atomic>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tessary {
namespace {

const QString preferenceKey = QStringLiteral("tessary.appLanguage");
const char* const contextMark = "@@";

// Set by the map's initializer, so isTranslationTableBuilt can answer without building the table
// itself.
std::atomic<bool> tableBuilt{false};

using TranslationMap = std::unordered_map<std::string_view, const TranslationRow*>;

// Built on first need only; a magic static makes a second concurrent caller wait for the first.
const TranslationMap& translationMap() {
    static const TranslationMap map = [] {
        const auto rows = translationRows();
        TranslationMap built;
        built.reserve(rows.size());
        for (const TranslationRow& row : rows) {
            // The map keeps views of the keys and addresses of the rows, so the storage behind
            // translationRows() has to outlive it.
            if (!built.emplace(row.key, &row).second) {
                throw std::logic_error(std::string("duplicate translation key: ") + row.key);
            }
        }
        // Reached once every row is in. A duplicate key throws earlier, which leaves the flag
        // false and the static uninitialized, so the next lookup runs the build again.
        tableBuilt.store(true);
        return built;
    }();
    return map;
}

// Returns null when no row has the key. Any language but English gets the Japanese text, so
// callers have to deal with Chinese before they come here.
const char* lookUp(std::string_view key, ResolvedLanguage language) {
    const TranslationMap& map = translationMap();
    const auto found = map.find(key);
    if (found == map.end())
        return nullptr;
    return language == ResolvedLanguage::english ? found->second->english : found->second->japanese;
}

// The key as it is shown: without its context.
QString shownKey(const QString& key) {
    const qsizetype context = key.indexOf(QLatin1StringView(contextMark));
    return context < 0 ? key : key.left(context);
}

std::string_view shownKey(std::string_view key) {
    // Without a mark, find gives npos and substr keeps the whole key. The result is a view into
    // the caller's bytes and is valid only as long as they are.
    return key.substr(0, key.find(contextMark));
}

} // namespace

L10n& L10n::shared() {
    static L10n* instance = new L10n(); // never destroyed: views may read it during shutdown
    return *instance;
}

L10n::L10n(std::function<QStringList()> preferredLanguages, QObject* parent)
    : QObject(parent), m_preferredLanguages(std::move(preferredLanguages)) {
    const QVariant stored = QSettings().value(preferenceKey);
    if (stored.isValid()) {
        // A stored value that names no known language falls back to following the system.
        const QByteArray raw = stored.toString().toUtf8();
        m_preference = fromRawValue<AppLanguage>(std::string_view(raw.constData(), size_t(raw.size())))
                           .value_or(AppLanguage::system);
    }
}

void L10n::setPreference(AppLanguage preference) {
    QSettings().setValue(preferenceKey, QString::fromUtf8(rawValue(preference)));
    if (preference == m_preference)
        return;
    // Assigned before the signal, so a slot that asks for resolvedLanguage() already gets the new
    // answer.
    m_preference = preference;
    emit preferenceChanged(preference);
}

ResolvedLanguage L10n::resolvedLanguage() const {
    switch (m_preference) {
    case AppLanguage::system:
        return resolvedLanguageForPreferredLanguages(m_preferredLanguages());
    case AppLanguage::zhHans:
        return ResolvedLanguage::chinese;
    case AppLanguage::en:
        return ResolvedLanguage::english;
    case AppLanguage::ja:
        return ResolvedLanguage::japanese;
    }
    // Reached only if the preference holds a value outside the enumerators above.
    return ResolvedLanguage::chinese;
}

// The table writes key chords with the usual modifier signs; every text leaves here as this
// desktop names its keys.
QString L10n::t(const QString& key) const {
    return textIn(resolvedLanguage(), key);
}

QString L10n::textIn(ResolvedLanguage language, const QString& key) {
    // Chinese returns before lookUp, which is what keeps the table unbuilt. "重要@@主题预览" reads "重要"
    // here, while the other languages search for the whole key, context included, and cut the
    // context only when no row is found.
    if (language == ResolvedLanguage::chinese)
        return linuxKeyCaption(shownKey(key));
    const QByteArray utf8 = key.toUtf8();
    const char* text = lookUp(std::string_view(utf8.constData(), size_t(utf8.size())), language);
    return linuxKeyCaption(text ? QString::fromUtf8(text) : shownKey(key));
}

std::string L10n::t(std::string_view key) const {
    const ResolvedLanguage language = resolvedLanguage();
    const char* text = language == ResolvedLanguage::chinese ? nullptr : lookUp(key, language);
    const std::string_view found = text ? std::string_view(text) : shownKey(key);
    // Without a sign the UTF-8 bytes are copied straight out; the detour through UTF-16 is there
    // because linuxKeyCaption works on QString.
    if (!containsKeySign(found))
        return std::string(found);
    return linuxKeyCaption(QString::fromUtf8(found.data(), qsizetype(found.size()))).toStdString();
}

QString L10n::fill(const QString& text, const QStringList& values) {
    QString filled;
    filled.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar next = at + 1 < text.size() ? text[at + 1] : QChar();
        // Zero stands for "no place here"; a "%" at the end of the text is paired with a null
        // character and gives zero too. One digit is read, so "%12" with a single value "a"
        // becomes "a2".
        const int place = next.unicode() >= u'1' && next.unicode() <= u'9' ? next.unicode() - u'0' : 0;
        if (text[at] == u'%' && place > 0 && place <= values.size()) {
            filled += values[place - 1];
            // Skips the digit as well. The value went to the output, not back into the scanned
            // text, so a "%1" inside it is not filled again.
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

QString L10n::pick(const QString& chinese, const QString& english, const QString& japanese) const {
    return pick(resolvedLanguage(), chinese, english, japanese);
}

QString L10n::pick(ResolvedLanguage language, const QString& chinese, const QString& english,
                   const QString& japanese) {
    switch (language) {
    case ResolvedLanguage::chinese:
        return chinese;
    case ResolvedLanguage::english:
        return english;
    case ResolvedLanguage::japanese:
        return japanese;
    }
    return chinese;
}

bool L10n::isTranslationTableBuilt() {
    return tableBuilt.load();
}

} // namespace tessary
