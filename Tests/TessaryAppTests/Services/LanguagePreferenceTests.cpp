// The language preference: stored values, system detection, resolution and change notification.
#include "L10nTestSupport.h"

#include "Localization/L10n.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::SettingsSandbox;

// Checks how a stored preference and the system's language list decide the language an L10n uses.
// The sandbox gives each test an empty store; a test fills the "tessary.appLanguage" key directly
// or through setPreference, then looks at the preference, the resolved language or a translated
// text. Most localizers here are built on the spot with a lambda standing in for the system's
// languages. The last test works on the shared localizer instead, because displayName and
// nativeMenuLabel take no localizer.
class LanguagePreference : public SettingsSandbox {};

TEST_F(LanguagePreference, StoredValueReadsBackExactly) {
    struct Case {
        const char* name;
        // nullopt means the key is absent, which differs from a key holding an unknown text such
        // as "fr", though both are expected to give `system`.
        std::optional<QString> stored;
        AppLanguage expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, AppLanguage::system},
        {"unknown language", QStringLiteral("fr"), AppLanguage::system},
        {"simplified Chinese", QStringLiteral("zh-Hans"), AppLanguage::zhHans},
        {"raw values are case-sensitive", QStringLiteral("ZH-HANS"), AppLanguage::system},
        {"English", QStringLiteral("en"), AppLanguage::en},
        {"Japanese", QStringLiteral("ja"), AppLanguage::ja},
        {"system", QStringLiteral("system"), AppLanguage::system},
        {"empty text", QString(), AppLanguage::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings;
        // The cases share the test's one store, so each removes what the one before it left;
        // otherwise a case with nothing stored could read an earlier value.
        settings.clear();
        if (c.stored)
            settings.setValue(QStringLiteral("tessary.appLanguage"), *c.stored);
        // The store has to be complete before the localizer is built on the next line, whenever
        // L10n reads it.
        settings.sync();
        L10n l10n;
        EXPECT_EQ(l10n.preference(), c.expected);
        // Reading the preference writes nothing back.
        QSettings after;
        // With nothing stored the key must stay absent, so a localizer that saved its `system`
        // default would fail the first case.
        EXPECT_EQ(after.contains(QStringLiteral("tessary.appLanguage")), c.stored.has_value());
    }
}

TEST_F(LanguagePreference, SystemLanguageDetectionTable) {
    struct Case {
        QStringList preferred;
        ResolvedLanguage expected;
    };
    // The first entry alone decides: fr-FR before zh-Hans gives English, not Chinese. Letter case
    // and "_" for "-" make no difference, and a list that is empty or starts with another language
    // falls back to English.
    const Case cases[] = {
        {{QStringLiteral("zh-Hans-CN")}, ResolvedLanguage::chinese},
        {{QStringLiteral("zh-Hant-TW")}, ResolvedLanguage::chinese},
        {{QStringLiteral("ZH-Hans")}, ResolvedLanguage::chinese},
        {{QStringLiteral("zh_CN")}, ResolvedLanguage::chinese},
        {{QStringLiteral("ja-JP")}, ResolvedLanguage::japanese},
        {{QStringLiteral("ja")}, ResolvedLanguage::japanese},
        {{QStringLiteral("en-GB")}, ResolvedLanguage::english},
        {{QStringLiteral("de-DE")}, ResolvedLanguage::english},
        {{QStringLiteral("ko-KR")}, ResolvedLanguage::english},
        {{QStringLiteral("C")}, ResolvedLanguage::english},
        {{}, ResolvedLanguage::english},
        {{QStringLiteral("fr-FR"), QStringLiteral("zh-Hans")}, ResolvedLanguage::english},
        {{QStringLiteral("ja-JP"), QStringLiteral("zh-Hans")}, ResolvedLanguage::japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(resolvedLanguageForPreferredLanguages(c.preferred), c.expected);
        // The same list goes through a whole localizer too. Nothing is stored in this test, so its
        // preference is `system` and the lambda's list decides.
        L10n followingSystem([&] { return c.preferred; });
        EXPECT_EQ(followingSystem.resolvedLanguage(), c.expected);
    }
}

TEST_F(LanguagePreference, SystemLanguageIsReadAgainOnEveryCall) {
    QStringList preferred{QStringLiteral("ja-JP")};
    // The lambda holds `preferred` by reference, so each assignment below reaches the localizer
    // without an event or a new object.
    L10n l10n([&] { return preferred; });
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::japanese);
    preferred = {QStringLiteral("zh-Hans-CN")};
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::chinese);
    // The Chinese text is itself the lookup key, so in Chinese it comes back unchanged.
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("取消"));
    preferred = {};
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("Cancel"));
}

// The shared localizer's source: the system's languages are asked once and again after the
// application hears of a locale change; a change of the preference shows at once either way.
TEST_F(LanguagePreference, KeptSystemLanguageFollowsALocaleChangeAndThePreference) {
    QStringList preferred{QStringLiteral("ja-JP")};
    int asked = 0;
    // The counter sits inside the wrapped source, so it counts real questions to the system and
    // not the localizer's calls to the wrapper.
    L10n l10n(keptUntilLocaleChange([&] {
        ++asked;
        return preferred;
    }));
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::japanese);
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::japanese);
    EXPECT_EQ(asked, 1);

    preferred = {QStringLiteral("zh-Hans-CN")};
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack, be sent again below, and needs no running event loop.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::chinese);
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("取消"));

    l10n.setPreference(AppLanguage::en);
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("Cancel"));
    l10n.setPreference(AppLanguage::ja);
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::japanese);
    // Going back to `system` yields Chinese, the languages as of the last locale change, not the
    // Japanese of the start.
    l10n.setPreference(AppLanguage::system);
    EXPECT_EQ(l10n.resolvedLanguage(), ResolvedLanguage::chinese);

    preferred = {};
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("Cancel"));
}

TEST_F(LanguagePreference, ExplicitChoiceOverridesTheSystem) {
    // The system stays Japanese throughout, so the Chinese and English rows are the ones that
    // prove an explicit choice wins.
    L10n l10n([] { return QStringList{QStringLiteral("ja-JP")}; });
    const std::pair<AppLanguage, ResolvedLanguage> cases[] = {
        {AppLanguage::system, ResolvedLanguage::japanese},
        {AppLanguage::zhHans, ResolvedLanguage::chinese},
        {AppLanguage::en, ResolvedLanguage::english},
        {AppLanguage::ja, ResolvedLanguage::japanese},
    };
    for (const auto& [preference, expected] : cases) {
        l10n.setPreference(preference);
        EXPECT_EQ(l10n.resolvedLanguage(), expected);
    }
}

TEST_F(LanguagePreference, EveryAssignmentIsStoredButOnlyChangesNotify) {
    L10n l10n([] { return QStringList{QStringLiteral("en-US")}; });
    std::vector<AppLanguage> changes;
    // A lambda connected without a receiver runs directly inside setPreference, so `changes` can
    // be checked right after each call.
    QObject::connect(&l10n, &L10n::preferenceChanged, [&](AppLanguage changed) { changes.push_back(changed); });
    QSettings settings;

    l10n.setPreference(AppLanguage::ja);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(settings.value(QStringLiteral("tessary.appLanguage")).toString(), QStringLiteral("ja"));

    // The same value again: written again (even after someone else changed the stored text), no signal.
    settings.setValue(QStringLiteral("tessary.appLanguage"), QStringLiteral("garbage"));
    l10n.setPreference(AppLanguage::ja);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(settings.value(QStringLiteral("tessary.appLanguage")).toString(), QStringLiteral("ja"));

    l10n.setPreference(AppLanguage::zhHans);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(settings.value(QStringLiteral("tessary.appLanguage")).toString(), QStringLiteral("zh-Hans"));
    // Choosing `system` stores that word; it does not remove the key.
    l10n.setPreference(AppLanguage::system);
    EXPECT_EQ(settings.value(QStringLiteral("tessary.appLanguage")).toString(), QStringLiteral("system"));
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes, (std::vector<AppLanguage>{AppLanguage::ja, AppLanguage::zhHans, AppLanguage::system}));
}

TEST_F(LanguagePreference, RawValuesAndNames) {
    EXPECT_EQ(rawValue(AppLanguage::system), "system");
    EXPECT_EQ(rawValue(AppLanguage::zhHans), "zh-Hans");
    EXPECT_EQ(rawValue(AppLanguage::en), "en");
    EXPECT_EQ(rawValue(AppLanguage::ja), "ja");
    EXPECT_EQ(allCases<AppLanguage>().size(), 4u);
    // Each raw value must lead back to its own language, or a stored choice would be lost on the
    // next read.
    for (AppLanguage language : allCases<AppLanguage>()) {
        EXPECT_EQ(fromRawValue<AppLanguage>(rawValue(language)), language);
    }
    EXPECT_EQ(fromRawValue<AppLanguage>("EN"), std::nullopt);

    // Only `system` is translated; the menu label of `system` is the same in every language.
    L10n& shared = L10n::shared();
    const std::tuple<AppLanguage, const char*, const char*> cases[] = {
        {AppLanguage::zhHans, "跟随系统", "Follow System / 跟随系统 / システム"},
        {AppLanguage::en, "Follow System", "Follow System / 跟随系统 / システム"},
        {AppLanguage::ja, "システムに従う", "Follow System / 跟随系统 / システム"},
    };
    for (const auto& [preference, systemName, menuLabel] : cases) {
        // The shared localizer is switched first because the name functions below follow it.
        shared.setPreference(preference);
        EXPECT_EQ(displayName(AppLanguage::system), QString::fromUtf8(systemName));
        EXPECT_EQ(nativeMenuLabel(AppLanguage::system), QString::fromUtf8(menuLabel));
        EXPECT_EQ(displayName(AppLanguage::zhHans), QStringLiteral("简体中文"));
        EXPECT_EQ(displayName(AppLanguage::en), QStringLiteral("English"));
        EXPECT_EQ(displayName(AppLanguage::ja), QStringLiteral("日本語"));
        EXPECT_EQ(nativeMenuLabel(AppLanguage::ja), QStringLiteral("日本語"));
    }
}

} // namespace
} // namespace tessary
