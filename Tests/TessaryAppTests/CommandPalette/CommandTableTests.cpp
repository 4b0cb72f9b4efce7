// The command table: what it lists in which order, the state its titles show, and what choosing
// an entry changes in the view model.
#include "CommandPaletteTestSupport.h"

#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"

namespace tessary::testing {
namespace {

// The 29 command ids in table order. The first test compares them as a sequence, so moving a
// command in the table fails it just as adding or removing one does. A new command has to be
// entered here at its own position, and the literal totals of 41 and 43 rows below move with it.
const std::vector<std::string> kFixedIds = {
    "compose",        "sync",          "autosync-cycle",   "add-account",  "attachment-center",
    "mail-rules",     "contacts-mgr",  "scheduled-sends",  "theme-gallery", "help-center",
    "open-local-eml", "toggle-conversation-group", "goto-todo-reminders", "privacy-lock-now",
    "toggle-imap-idle", "templates-mgr", "storage-icloud", "mcp-setup",    "mark-all-read",
    "batch-mode",     "focus-search",  "archive-current",  "zen-focus",    "shortcut-guide",
    "density",        "theme-cycle",   "nav-inbox",        "nav-unread",   "nav-starred",
};

// With no stored accounts the table is the 29 fixed ids, then 4 languages, then 8 themes, which
// gives 41. The expected list is built in that order, with the theme ids taken from the enum's raw
// values, so the theme rows must follow the enum's case order.
TEST_F(CommandPaletteTest, WithoutAccountsTheTableHasTheCommandsLanguagesAndThemes) {
    const auto items = table();
    // The size is asserted fatally because the indexing further down needs all 41 rows to be
    // there.
    ASSERT_EQ(items.size(), 41u);
    std::vector<std::string> expected = kFixedIds;
    for (const char* language : {"system", "zh-Hans", "en", "ja"}) expected.push_back(std::string("lang-") + language);
    for (VisualVibe vibe : allCases<VisualVibe>()) expected.push_back("vibe-" + utf8(rawValue(vibe)));
    EXPECT_EQ(ids(items), expected);
    // 41 - 8 is 33, the first index after the 29 commands and 4 languages, so this is the first
    // theme row. Its id is spelled out because the expected list takes theme ids from the enum and
    // would follow a changed raw value unnoticed.
    EXPECT_EQ(items[41 - 8].id, QStringLiteral("vibe-极简瑞士"));
    for (const auto& item : items) {
        EXPECT_FALSE(item.title.isEmpty()) << item.id.toStdString();
        EXPECT_FALSE(item.subtitle.isEmpty()) << item.id.toStdString();
        // A row without a callable action would throw when chosen, since `choose` calls the action
        // without testing it.
        EXPECT_TRUE(item.action) << item.id.toStdString();
    }
}

// Account rows come after the 41 fixed ones, so two accounts make 43 and the last two rows are
// theirs. The second account is disabled to show that a disabled account still gets its row, and
// its own name and color show that title and tint come from the account.
TEST_F(CommandPaletteTest, EveryAccountGetsARowInListOrder) {
    MailAccount disabled = makeAccount(2);
    disabled.isEnabled = false;
    disabled.displayName = "Work";
    disabled.color = AccountColor::pink;
    stored({makeAccount(1), disabled});
    const auto items = table();
    ASSERT_EQ(items.size(), 43u);
    const CommandPaletteItem& work = items.back();
    EXPECT_EQ(work.id, QStringLiteral("acc-00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(work.title, QStringLiteral("Switch Account: Work"));
    EXPECT_EQ(work.subtitle, QStringLiteral("user2@example.com"));
    EXPECT_EQ(work.icon, "tray.fill");
    EXPECT_EQ(work.tint, swiftUIColor(AccountColor::pink));
    EXPECT_EQ(items[items.size() - 2].id, QStringLiteral("acc-00000000-0000-4000-8000-000000000001"));
}

// The captions name the chords as a Linux keyboard has them; help is on F1.
TEST_F(CommandPaletteTest, ShortcutCaptionsAreLinuxChords) {
    // The table is kept in a local because `find` returns a pointer into the vector it is given;
    // the pointers used in the loop stay valid only while this vector lives.
    const auto items = table();
    const std::pair<const char*, const char*> cases[] = {
        {"compose", "Ctrl+N"},      {"sync", "Ctrl+R"},         {"add-account", "Ctrl+Shift+A"},
        {"help-center", "F1"},      {"open-local-eml", "Ctrl+O"}, {"goto-todo-reminders", "Ctrl+6"},
        {"privacy-lock-now", "Ctrl+Meta+L"}, {"focus-search", "/"}, {"archive-current", "E"},
        {"zen-focus", "Ctrl+\\"},   {"shortcut-guide", "?"},    {"nav-inbox", "Ctrl+1"},
        {"nav-unread", "Ctrl+2"},   {"nav-starred", "Ctrl+3"},
    };
    for (const auto& [id, caption] : cases) {
        const CommandPaletteItem* item = find(items, id);
        ASSERT_NE(item, nullptr) << id;
        // The caption is optional, so its presence is asserted before it is dereferenced.
        ASSERT_TRUE(item->shortcut) << id;
        EXPECT_EQ(*item->shortcut, QString::fromUtf8(caption)) << id;
    }
    // The loop above proves that the 14 listed rows have their captions; this count proves that no
    // other row has one. A new shortcut on any row must therefore be added to the cases.
    int withCaption = 0;
    for (const auto& item : items) withCaption += item.shortcut ? 1 : 0;
    EXPECT_EQ(withCaption, int(std::size(cases)));
}

// Starting from three minutes, five choices go through five, fifteen, manual and one minute and
// come back to three, so the wrap from manual to the shortest interval is covered as well.
TEST_F(CommandPaletteTest, AutoSyncCycleWrapsAndAnnouncesEveryInterval) {
    model->preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
    EXPECT_EQ(find(table(), "autosync-cycle")->title, QStringLiteral("Cycle Auto-Sync Interval (Current: Every 3m)"));
    const AutoSyncInterval expected[] = {AutoSyncInterval::fiveMinutes, AutoSyncInterval::fifteenMinutes,
                                         AutoSyncInterval::manual, AutoSyncInterval::oneMinute,
                                         AutoSyncInterval::threeMinutes};
    for (AutoSyncInterval next : expected) {
        // The previous round's banner is dismissed first, so the one found after the choice must
        // come from that choice.
        model->presentation().dismissBanner();
        choose("autosync-cycle");
        EXPECT_EQ(model->preferences().autoSyncInterval(), next);
        ASSERT_TRUE(model->presentation().bannerNotice());
        EXPECT_EQ(model->presentation().bannerNotice()->message,
                  QStringLiteral("Auto-sync: ") + localizedDisplayName(next));
        EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    }
    // The cycle ends on three minutes, not on manual, so the background sync tasks are stopped
    // before the fixture destroys the view model.
    model->sync().stopBackgroundSyncTasks();
}

// Three choices from the system setting visit light and dark and return to the start. Unlike the
// sync interval, this cycle leaves no banner behind.
TEST_F(CommandPaletteTest, AppearanceCycleGoesRoundTheThreeAppearances) {
    model->preferences().setAppearance(AppAppearance::system);
    EXPECT_EQ(find(table(), "theme-cycle")->title, QStringLiteral("Cycle Appearance (Current: Follow System)"));
    for (AppAppearance next : {AppAppearance::light, AppAppearance::dark, AppAppearance::system}) {
        choose("theme-cycle");
        EXPECT_EQ(model->preferences().appearance(), next);
    }
    EXPECT_FALSE(model->presentation().bannerNotice());
}

// Toggle rows name what choosing them does now; counts are the current ones.
TEST_F(CommandPaletteTest, TitlesFollowTheStateTheyDescribe) {
    // Each check calls `table()` again because titles are fixed when the rows are built; a table
    // kept from before a change would still show the old state.
    EXPECT_EQ(find(table(), "scheduled-sends")->title, QStringLiteral("Scheduled Sends (0)"));
    // Seven labelled messages are seven reminders.
    std::vector<MailMessage> labelled = inboxMessages(7);
    for (MailMessage& message : labelled) message.colorLabel = MailLabelColor::orange;
    storedInbox(labelled);
    EXPECT_EQ(find(table(), "goto-todo-reminders")->title, QStringLiteral("Reminders & Labels (7)"));

    // The setting is given a known value before its title is read, so the check doesn't depend on
    // the default.
    model->preferences().setGroupByConversation(false);
    EXPECT_EQ(find(table(), "toggle-conversation-group")->title, QStringLiteral("Enable Conversation Grouping"));
    choose("toggle-conversation-group");
    EXPECT_TRUE(model->preferences().groupByConversation());
    EXPECT_EQ(find(table(), "toggle-conversation-group")->title, QStringLiteral("Disable Conversation Grouping"));

    model->preferences().setListDensity(ListDensity::comfortable);
    EXPECT_EQ(find(table(), "density")->title, QStringLiteral("Switch to Compact Density"));
    choose("density");
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
    EXPECT_EQ(find(table(), "density")->title, QStringLiteral("Switch to Comfortable Density"));

    choose("zen-focus");
    EXPECT_TRUE(model->navigation().isZenFocusMode());
    EXPECT_EQ(find(table(), "zen-focus")->title, L10n::shared().t(QStringLiteral("退出沉浸专注阅读")));

    EXPECT_EQ(find(table(), "privacy-lock-now")->subtitle, QStringLiteral("Hide all mail — requires System Password or password"));
    // The language changes in the middle of the case, and the next table is already in Chinese
    // with the same view model. `TearDown` sets the preference again, so nothing has to be
    // restored here.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(find(table(), "scheduled-sends")->title, QStringLiteral("查看定时发送队列 (0)"));
    EXPECT_EQ(find(table(), "sync")->subtitle, QStringLiteral("立即拉取所有已接入账号的最新邮件（当前：") +
                                                   localizedShortLabel(model->preferences().autoSyncInterval()) + QStringLiteral("）"));
}

// Exactly the current language (the system row included) and the current theme are marked.
TEST_F(CommandPaletteTest, OnlyTheCurrentLanguageAndThemeAreMarkedActive) {
    struct Case {
        AppLanguage preference;
        const char* id;
        QString marker;
    };
    const Case cases[] = {
        {AppLanguage::system, "lang-system", QString()},
        {AppLanguage::zhHans, "lang-zh-Hans", QStringLiteral("（当前使用中）")},
        {AppLanguage::en, "lang-en", QStringLiteral(" (Active)")},
        {AppLanguage::ja, "lang-ja", QStringLiteral("（使用中）")},
    };
    for (const Case& c : cases) {
        L10n::shared().setPreference(c.preference);
        model->preferences().setVisualVibe(VisualVibe::inkBamboo);
        // The system preference has no marker of its own in the cases, because the language it
        // resolves to depends on the machine. `pick` chooses the marker for whichever language is
        // then in effect.
        const QString marker = c.marker.isEmpty() ? L10n::shared().pick(QStringLiteral("（当前使用中）"), QStringLiteral(" (Active)"),
                                                                         QStringLiteral("（使用中）"))
                                                  : c.marker;
        std::vector<std::string> marked;
        for (const auto& item : table())
            if (item.subtitle.endsWith(marker)) marked.push_back(item.id.toStdString());
        // The comparison is with the whole list in table order, language row first and theme row
        // second, so an extra marked row fails as surely as a missing one.
        EXPECT_EQ(marked, (std::vector<std::string>{c.id, "vibe-松烟墨韵"}))
            << c.id;
    }
}

// `SetUp` selects English, so the first titles are English. After the choice both the banner and a
// freshly built table are in Japanese, which shows that the language is switched before the
// announcement is worded.
TEST_F(CommandPaletteTest, ChoosingALanguageAnnouncesItInTheNewLanguage) {
    EXPECT_EQ(find(table(), "lang-system")->title, QStringLiteral("Language: Follow System"));
    EXPECT_EQ(find(table(), "lang-system")->subtitle, QStringLiteral("Follow System / 跟随系统 / システム"));
    choose("lang-ja");
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::ja);
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("表示言語を変更しました：日本語"));
    EXPECT_EQ(find(table(), "lang-en")->title, QStringLiteral("言語：English"));
}

TEST_F(CommandPaletteTest, ThemeRowsSetTheThemeAndShareTheAuraTint) {
    MailAccount account = makeAccount(1);
    account.color = AccountColor::orange;
    stored({account});
    // Showing the orange account makes its color the one the theme rows take their tint from. The
    // table is built only after this has finished, since tints are fixed in the rows.
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::account(account.id)); }));
    const auto items = table();
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        const CommandPaletteItem* row = find(items, "vibe-" + utf8(rawValue(vibe)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tint, swiftUIColor(AccountColor::orange));
        EXPECT_EQ(row->icon, std::string(symbol(vibe)));
        EXPECT_EQ(row->title, QStringLiteral("Theme: ") + localizedTitle(vibe));
    }
    choose("vibe-" + utf8(rawValue(VisualVibe::cyberMono)));
    EXPECT_EQ(model->preferences().visualVibe(), VisualVibe::cyberMono);
}

TEST_F(CommandPaletteTest, ArchiveWithNothingInTheReaderChangesNothing) {
    storedInbox(inboxMessages(3));
    // The load opened the newest message; the reader is emptied as selecting nothing does.
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(std::nullopt, false); }));
    choose("archive-current");
    // Events are processed for 50 ms so that work the action might have queued can show its
    // effect; checking at once could pass before anything had happened.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(model->list().messages().size(), 3u);
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_FALSE(model->actions().canUndoLastDelete());
}

// Unread and starred keep an account filter; the unified inbox and the account rows clear it.
TEST_F(CommandPaletteTest, MailboxRowsKeepOrClearTheAccountFilter) {
    const MailAccount one = makeAccount(1), two = makeAccount(2);
    stored({one, two});
    struct Case {
        const char* id;
        SidebarSelection selection;
        bool keepsFilter;
    };
    const Case cases[] = {
        {"nav-unread", SidebarSelection::mailbox(SidebarSelection::Kind::unread), true},
        {"nav-starred", SidebarSelection::mailbox(SidebarSelection::Kind::starred), true},
        {"nav-inbox", SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), false},
        {"acc-00000000-0000-4000-8000-000000000002", SidebarSelection::account(two.id), false},
    };
    for (const Case& c : cases) {
        // The filter is set anew in each round because the inbox and account rows clear it.
        model->navigation().filterByAccount(one.id);
        // The call is a toggle, and the mode is still on from the round before, so an
        // unconditional call would switch it off.
        if (!model->list().isSelectionMode()) model->list().toggleSelectionMode();
        choose(c.id);
        EXPECT_EQ(model->navigation().selection(), c.selection) << c.id;
        EXPECT_EQ(model->navigation().accountFilterId(), c.keepsFilter ? std::optional<Uuid>(one.id) : std::nullopt) << c.id;
        // They assign the selection directly: multi-select stays.
        EXPECT_TRUE(model->list().isSelectionMode()) << c.id;
    }
    // The reminders row is the contrast to the loop: multi-select is still on from the last case,
    // and this row ends it.
    choose("goto-todo-reminders");
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders));
    EXPECT_FALSE(model->list().isSelectionMode());
}

TEST_F(CommandPaletteTest, FlagsAndToolPagesAreSetByTheirRows) {
    choose("add-account");
    EXPECT_TRUE(model->presentation().showingAddAccount());
    choose("shortcut-guide");
    EXPECT_TRUE(model->presentation().showingShortcutGuide());
    // The trigger is a counter, so the check is against its value just before the choice: one
    // choice adds exactly one.
    const auto trigger = model->navigation().focusSearchTrigger();
    choose("focus-search");
    EXPECT_EQ(model->navigation().focusSearchTrigger(), trigger + 1);
    choose("batch-mode");
    EXPECT_TRUE(model->list().isSelectionMode());
    const std::pair<const char*, WorkspaceToolPage> tools[] = {
        {"attachment-center", WorkspaceToolPage::attachments}, {"mail-rules", WorkspaceToolPage::rules},
        {"contacts-mgr", WorkspaceToolPage::contacts},         {"scheduled-sends", WorkspaceToolPage::scheduledSends},
        {"theme-gallery", WorkspaceToolPage::themes},          {"help-center", WorkspaceToolPage::help},
        {"templates-mgr", WorkspaceToolPage::templates},       {"storage-icloud", WorkspaceToolPage::storage},
        {"mcp-setup", WorkspaceToolPage::mcp},
    };
    // The nine tool rows run on the same view model, each replacing the selection left by the one
    // before, so a row that did nothing would show the previous page and fail.
    for (const auto& [id, page] : tools) {
        choose(id);
        EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(page)) << id;
    }
    // Locking comes last, so no other row in this case is chosen on a locked view model.
    choose("privacy-lock-now");
    EXPECT_TRUE(model->lock().isLocked());
}

} // namespace
} // namespace tessary::testing
