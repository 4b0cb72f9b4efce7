// The help centre's tables as shown on this desktop, and their search.
#include "Localization/KeyCaption.h"
#include "Views/Workspace/HelpCenterContent.h"

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

// Pins down the help centre's tables and their search without opening a window. helpTopics and
// helpShortcuts give the rows for a language, and the filter functions narrow those rows by a
// query; small helpers reduce the rows to ids, keys or texts so that whole lists can be compared
// at once. The lock's name is passed in by the caller, so the tests use one fixed label and look
// for it in the results.
const QString lockLabel = QStringLiteral("System Password");
constexpr ResolvedLanguage languages[] = {ResolvedLanguage::chinese, ResolvedLanguage::english, ResolvedLanguage::japanese};

QStringList keysOf(const std::vector<HelpShortcut>& rows) {
    QStringList keys;
    for (const HelpShortcut& row : rows) keys << row.keys;
    return keys;
}

QStringList idsOf(const std::vector<HelpTopic>& topics) {
    QStringList ids;
    for (const HelpTopic& topic : topics) ids << topic.id;
    return ids;
}

// Gathers the texts that the checks for unwanted words go through. Ids and icon names are left
// out; a new text field in either type must be added here to be covered.
QStringList everyText(const std::vector<HelpTopic>& topics, const std::vector<HelpShortcut>& shortcuts) {
    QStringList texts;
    for (const HelpTopic& topic : topics) texts << topic.title << topic.summary << topic.steps;
    for (const HelpShortcut& row : shortcuts) texts << row.keys << row.title;
    return texts;
}

TEST(HelpTopics, KeepTheirOrderStepsAndIdentityInEveryLanguage) {
    for (ResolvedLanguage language : languages) {
        const std::vector<HelpTopic> topics = helpTopics(language, lockLabel);
        // The order matters beyond this test: others reach the privacy topic by index 3 and the
        // accounts topic by index 0.
        EXPECT_EQ(idsOf(topics), (QStringList{QStringLiteral("accounts"), QStringLiteral("compose"), QStringLiteral("triage"),
                                              QStringLiteral("privacy"), QStringLiteral("mcp")}));
        std::vector<qsizetype> steps;
        for (const HelpTopic& topic : topics) steps.push_back(topic.steps.size());
        // One number per topic in the order above, so accounts has four steps and mcp two.
        EXPECT_EQ(steps, (std::vector<qsizetype>{4, 3, 3, 3, 2}));
        EXPECT_EQ(topics[4].icon, QStringLiteral("cpu.fill"));
        EXPECT_EQ(topics[4].tint, AccountColor::indigo);
        const std::vector<HelpShortcut> shortcuts = helpShortcuts(language);
        // Stops here on a wrong size, before the lists of keys are compared.
        ASSERT_EQ(shortcuts.size(), 16u);
        EXPECT_EQ(keysOf(shortcuts), keysOf(helpShortcuts(ResolvedLanguage::english))) << "keys are the same in every language";
        // removeDuplicates returns how many entries it removed, so zero means that no two rows
        // show the same keys.
        EXPECT_EQ(keysOf(shortcuts).removeDuplicates(), 0);
        EXPECT_EQ(helpTopics(language, lockLabel), topics) << "two reads give equal contents";
    }
    EXPECT_EQ(helpTopics(ResolvedLanguage::chinese, lockLabel)[4].title, QStringLiteral("AI Agent 接入（tessary-mcp 14 个工具）"));
    EXPECT_EQ(helpShortcuts(ResolvedLanguage::japanese)[0].title, QStringLiteral("次 / 前のメッセージ"));
}

TEST(HelpTopics, KeyChordsShowAsThisDesktopNamesThem) {
    // Indexes count from zero and follow the order of the table, so inserting a row shifts the
    // expectations below.
    const QStringList keys = keysOf(helpShortcuts(ResolvedLanguage::english));
    EXPECT_EQ(keys[1], QStringLiteral("C / Ctrl+N"));
    // The doubled spaces belong to the text as shown, and the search for keys with double spaces
    // depends on them.
    EXPECT_EQ(keys[6], QStringLiteral("/  /  Ctrl+F"));
    EXPECT_EQ(keys[7], QStringLiteral("?  /  Ctrl+Shift+/"));
    EXPECT_EQ(keys[12], QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(keys[13], QStringLiteral("Ctrl+\\"));
    EXPECT_EQ(keys[14], QStringLiteral("Ctrl+Meta+L"));
    EXPECT_EQ(helpTopics(ResolvedLanguage::english, lockLabel)[0].steps[0],
              QStringLiteral("Click + in the top bar or press Ctrl+Shift+A to add an account; server settings are auto-detected."));
    // Goes through all three languages, since a key sign could remain in a single translation.
    for (ResolvedLanguage language : languages)
        for (const QString& text : everyText(helpTopics(language, lockLabel), helpShortcuts(language)))
            EXPECT_FALSE(containsKeySign(text.toStdString())) << text.toStdString();
}

TEST(HelpTopics, NameTheTrayAndTheLocksOwnWordingInsteadOfOtherPlatformsFacilities) {
    for (ResolvedLanguage language : languages) {
        const std::vector<HelpTopic> topics = helpTopics(language, lockLabel);
        // The names are UTF-8 literals and need fromUtf8 to match the Chinese and Japanese ones.
        for (const QString& text : everyText(topics, helpShortcuts(language)))
            for (const char* foreign : {"Touch ID", "macOS", "Menu Bar", "菜单栏", "メニューバー", "iCloud 同步", "iCloud backup", "iCloud 同期"})
                EXPECT_FALSE(text.contains(QString::fromUtf8(foreign))) << foreign << " in " << text.toStdString();
        const HelpTopic& privacy = topics[3];
        // The label passed in must turn up in the summary and in the second step, in each
        // language.
        EXPECT_TRUE(privacy.summary.contains(lockLabel)) << privacy.summary.toStdString();
        EXPECT_TRUE(privacy.steps[1].contains(lockLabel)) << privacy.steps[1].toStdString();
    }
    EXPECT_EQ(helpTopics(ResolvedLanguage::english, lockLabel)[3].steps[0],
              QStringLiteral("Closing the main window keeps Tessary alive in the system tray with live IMAP IDLE push and tracker blocking."));
}

TEST(HelpSearch, TrimsIgnoresCaseAndMatchesTheKeysAsShown) {
    const std::vector<HelpTopic> topics = helpTopics(ResolvedLanguage::english, lockLabel);
    const std::vector<HelpShortcut> shortcuts = helpShortcuts(ResolvedLanguage::english);
    struct Case {
        const char* name;
        QString query;
        QStringList topicIds;
        QStringList keys;
    };
    const QStringList allIds = idsOf(topics);
    const QStringList allKeys = keysOf(shortcuts);
    // Expected ids and keys for each query; empty braces mean no match. Blanks are trimmed to an
    // empty query, which keeps everything. Ctrl+Z also finds the row E / Ctrl+E, whose keys do not
    // contain it, so the other text of a row is searched as well.
    const Case cases[] = {
        {"empty", QString(), allIds, allKeys},
        {"blanks and line breaks", QStringLiteral("  \n\t "), allIds, allKeys},
        {"lower case finds capitals", QStringLiteral("imap"),
         {QStringLiteral("accounts"), QStringLiteral("privacy")}, {}},
        {"only one step of a topic", QStringLiteral("auto-draft"), {QStringLiteral("compose")}, {}},
        {"a chord as shown, trimmed", QStringLiteral("  Ctrl+Z "), {}, {QStringLiteral("E / Ctrl+E"), QStringLiteral("Ctrl+Z")}},
        {"a chord in lower case", QStringLiteral("ctrl+shift+l"), {}, {QStringLiteral("S / Ctrl+Shift+L")}},
        {"the other platform's sign matches nothing", QStringLiteral("⌘ Z"), {}, {}},
        {"keys with their double spaces", QStringLiteral("/  /"), {}, {QStringLiteral("/  /  Ctrl+F")}},
        {"nothing", QStringLiteral("no such words"), {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<HelpTopic> found = filteredHelpTopics(topics, c.query);
        EXPECT_EQ(idsOf(found), c.topicIds) << c.name;
        EXPECT_EQ(keysOf(filteredHelpShortcuts(shortcuts, c.query)), c.keys) << c.name;
        // Filtering keeps or drops whole topics: auto-draft occurs in one step of compose, yet all
        // three of its steps must remain. The id leads back to the topic's place in the unfiltered
        // list.
        for (const HelpTopic& topic : found)
            EXPECT_EQ(topic.steps, topics[size_t(allIds.indexOf(topic.id))].steps) << c.name << ": a kept topic keeps every step";
    }
}

} // namespace
} // namespace tessary::testing
