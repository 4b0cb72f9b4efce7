// Raw values, names and the system-language rule of the language preference.
#include "Localization/AppLanguage.h"

#include "Localization/L10n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessary {
namespace {

// Marks the kept languages stale when the application hears of a locale change.
class LocaleChangeWatch : public QObject {
public:
    explicit LocaleChangeWatch(std::atomic<bool>& stale) : m_stale(stale) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange)
            m_stale.store(true);
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool>& m_stale;
};

struct KeptLanguages {
    std::function<QStringList()> source;
    std::mutex mutex;
    std::optional<QStringList> kept;
    std::atomic<bool> stale{true};
    // The variables the languages were resolved from when they were kept.
    std::array<std::optional<std::string>, 4> environment;
    QPointer<QCoreApplication> watched;
    std::unique_ptr<LocaleChangeWatch> watch;
};

// Qt resolves the system's languages from these variables each time it is asked.
std::array<std::optional<std::string>, 4> localeEnvironment() {
    std::array<std::optional<std::string>, 4> values;
    std::size_t i = 0;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name)) values[i] = value;
        ++i;
    }
    return values;
}

} // namespace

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
        return L10n::shared().t(QStringLiteral("跟随系统"));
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

std::function<QStringList()> keptUntilLocaleChange(std::function<QStringList()> source) {
    auto state = std::make_shared<KeptLanguages>();
    state->source = std::move(source);
    return [state] {
        QCoreApplication* application = QCoreApplication::instance();
        const std::lock_guard lock(state->mutex);
        if (!state->watch || state->watched != application) {
            // Without the watch on this application nothing tells of a change: ask every time.
            if (!application || QThread::currentThread() != application->thread())
                return state->source();
            state->watch = std::make_unique<LocaleChangeWatch>(state->stale);
            application->installEventFilter(state->watch.get());
            state->watched = application;
            state->stale.store(true);
        }
        auto environment = localeEnvironment();
        if (state->stale.exchange(false) || !state->kept || environment != state->environment) {
            state->kept = state->source();
            state->environment = std::move(environment);
        }
        return *state->kept;
    };
}

ResolvedLanguage detectSystemLanguage() {
    return resolvedLanguageForPreferredLanguages(systemPreferredLanguages());
}

} // namespace tessary
