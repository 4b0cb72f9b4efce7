// Looking texts up: Chinese unchanged, table hits, and keys that are not in the table.
#include "L10nTestSupport.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessary {
namespace {

using testing::SettingsSandbox;

class TextLookup : public SettingsSandbox {};

// The table is built once per process: where an earlier test of the process built it, only the
// lookups are seen here (one test per process, as `make test` runs them, sees both).
TEST_F(TextLookup, ChineseReturnsTheKeyWithoutBuildingTheTable) {
    const bool builtBefore = L10n::isTranslationTableBuilt();
    L10n l10n([] { return QStringList{QStringLiteral("en-US")}; });
    l10n.setPreference(AppLanguage::zhHans);
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("取消"));
    EXPECT_EQ(l10n.t(std::string_view("另存为")), "另存为");
    EXPECT_EQ(l10n.t(QStringLiteral("不是键")), QStringLiteral("不是键"));
    EXPECT_EQ(L10n::isTranslationTableBuilt(), builtBefore);

    l10n.setPreference(AppLanguage::en);
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("Cancel"));
    EXPECT_TRUE(L10n::isTranslationTableBuilt());
}

TEST_F(TextLookup, TextsThatAreNotKeysStayAsTheyAre) {
    L10n l10n;
    for (AppLanguage preference : {AppLanguage::en, AppLanguage::ja}) {
        l10n.setPreference(preference);
        const QString cases[] = {
            QString(),
            QStringLiteral("不是翻译表里的文字"),
            QStringLiteral("（无)"),                    // a key's full-width parenthesis written half-width
            QStringLiteral("取消 "),                    // no trimming
            QStringLiteral("Cancel"),                   // a translation is not a key
            QStringLiteral("退出沉浸专注阅读 (⌘\\\\)"), // two backslashes where the key has one
        };
        for (const QString& text : cases) {
            SCOPED_TRACE(text.toStdString());
            // Untranslated, only its key chord named as this desktop names it.
            EXPECT_EQ(l10n.t(text), linuxKeyCaption(text));
            EXPECT_EQ(l10n.t(std::string_view(text.toStdString())), linuxKeyCaption(text).toStdString());
        }
    }
}

TEST_F(TextLookup, TableHitsInEnglishAndJapanese) {
    struct Case {
        const char* key;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {"取消", "Cancel", "キャンセル"},
        {"另存为", "Save As", "別名で保存"},
        {"另存为…", "Save As…", "別名で保存…"},
        {"清空", "Clear", "クリア"},
        {"清除", "Clear", "クリア"},
        {"MCP · AI Agent", "MCP · AI Agent", "MCP · AI Agent"},
        {"保存", "Save", "保存"},
        {"抄送", "Cc", "Cc"},
        {"重要", "High", "重要"},
        {"（无）", "(None)", "（なし）"},
        {"退出沉浸专注阅读 (⌘\\)", "Exit Focus Mode (Ctrl+\\)", "集中閲覧を終了 (Ctrl+\\)"},
        {"支持变量：{{日期}}、{{发件人}}、{{收件人}}、{{项目名}}",
         "Supports variables: {{日期}}, {{发件人}}, {{收件人}}, {{项目名}}",
         "変数対応：{{日期}}、{{发件人}}、{{收件人}}、{{项目名}}"},
    };
    L10n l10n;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        l10n.setPreference(AppLanguage::en);
        EXPECT_EQ(l10n.t(key), QString::fromUtf8(c.english));
        EXPECT_EQ(l10n.t(std::string_view(c.key)), c.english);
        l10n.setPreference(AppLanguage::ja);
        EXPECT_EQ(l10n.t(key), QString::fromUtf8(c.japanese));
        EXPECT_EQ(l10n.t(std::string_view(c.key)), c.japanese);
        l10n.setPreference(AppLanguage::zhHans);
        EXPECT_EQ(l10n.t(key), linuxKeyCaption(key));
    }
}

TEST_F(TextLookup, ValuesFillTheNumberedPlacesOfTheRowInEffect) {
    L10n l10n;
    const QString key = QStringLiteral("设置标签失败：%1");
    const QString error = QStringLiteral("database is locked");
    l10n.setPreference(AppLanguage::zhHans);
    EXPECT_EQ(l10n.t(key, error), QStringLiteral("设置标签失败：database is locked"));
    l10n.setPreference(AppLanguage::en);
    EXPECT_EQ(l10n.t(key, error), QStringLiteral("Could not set the label: database is locked"));
    l10n.setPreference(AppLanguage::ja);
    EXPECT_EQ(l10n.t(key, error), QStringLiteral("ラベルを設定できませんでした：database is locked"));

    // A value is put in as it is: its own places and key signs are not read again.
    l10n.setPreference(AppLanguage::en);
    EXPECT_EQ(l10n.t(key, QStringLiteral("%1 ⌘Z %2")), QStringLiteral("Could not set the label: %1 ⌘Z %2"));
    // A key without a row still has its places filled.
    EXPECT_EQ(l10n.t(QStringLiteral("未知：%1"), 3), QStringLiteral("未知：3"));
}

// One Chinese text with two meanings has a row per meaning, told apart by a context after "@@"
// that no language shows.
TEST_F(TextLookup, AContextAfterTheKeyChoosesTheRowAndIsNeverShown) {
    struct Case {
        const char* key;
        const char* chinese;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {"重要", "重要", "High", "重要"},
        {"重要@@主题预览", "重要", "VIP", "重要"},
        {"待办提醒", "待办提醒", "To-Do Reminders", "ToDo リマインダー"},
        {"待办提醒@@侧边栏", "待办提醒", "Reminders", "リマインダー"},
        {"不是键@@某处", "不是键", "不是键", "不是键"}, // no row: the key without its context
    };
    L10n l10n;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        for (const auto& [language, shown] :
             {std::pair{AppLanguage::zhHans, c.chinese}, std::pair{AppLanguage::en, c.english},
              std::pair{AppLanguage::ja, c.japanese}}) {
            l10n.setPreference(language);
            EXPECT_EQ(l10n.t(key), QString::fromUtf8(shown));
            EXPECT_EQ(l10n.t(std::string_view(c.key)), shown);
        }
    }
}

// A text written for a chosen language reads that language's row whatever the preference is.
TEST_F(TextLookup, TextInAChosenLanguageIgnoresThePreference) {
    L10n l10n;
    l10n.setPreference(AppLanguage::ja);
    const QString key = QStringLiteral("设置标签失败：%1");
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::english, key, QStringLiteral("x")),
              QStringLiteral("Could not set the label: x"));
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::chinese, key, QStringLiteral("x")),
              QStringLiteral("设置标签失败：x"));
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::japanese, QStringLiteral("取消")), QStringLiteral("キャンセル"));
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::english, QStringLiteral("重要@@主题预览")),
              QStringLiteral("VIP"));
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::chinese, QStringLiteral("重要@@主题预览")),
              QStringLiteral("重要"));
    EXPECT_EQ(L10n::textIn(ResolvedLanguage::english, QStringLiteral("撤销 ⌘Z")),
              QStringLiteral("Undo Ctrl+Z"));
    EXPECT_EQ(l10n.t(QStringLiteral("取消")), QStringLiteral("キャンセル"));
}

TEST(TextFill, PlacesAreFilledByNumberInOnePass) {
    struct Case {
        const char* text;
        QStringList values;
        const char* filled;
    };
    const Case cases[] = {
        {"%2 之后是 %1", {QStringLiteral("a"), QStringLiteral("b")}, "b 之后是 a"},
        {"%1%1", {QStringLiteral("x")}, "xx"},
        {"%1 与 %3", {QStringLiteral("a")}, "a 与 %3"}, // a place without a value stays
        {"100% 完成 %0 %", {QStringLiteral("a")}, "100% 完成 %0 %"},
        {"%1", {QStringLiteral("%2"), QStringLiteral("b")}, "%2"},
        {"%12", {QStringLiteral("a")}, "a2"}, // places run from %1 to %9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(L10n::fill(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.filled));
    }
}

} // namespace
} // namespace tessary
