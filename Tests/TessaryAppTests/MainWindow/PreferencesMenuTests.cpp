// The top bar's preferences menu, opened and chosen from with real clicks: switches show the
// state they are in and flip it, choices mark the current case, theme and language entries
// confirm with a banner, and the lock entries reach the privacy lock.
#include "MainWindowTestSupport.h"

#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/MainWindow/BottomNotices.h"

#include <QLabel>

#include <functional>

namespace tessary::testing {
namespace {

// The label of a switch carries its state, so finding the entry by its text already checks what
// the menu shows before the click flips it.
TEST_F(MainWindowTest, SwitchesShowTheirStateAndFlipIt) {
    open();
    struct Case {
        const char* on;
        const char* off;
        std::function<bool(const MailViewModel&)> value;
    };
    // Each row joins the two labels of a switch with the preference it must change, so an entry
    // wired to the wrong preference fails its own row.
    const Case cases[] = {
        {"按同主题会话折叠（开）", "按同主题会话折叠（关）", [](const MailViewModel& m) { return m.preferences().groupByConversation(); }},
        {"IMAP IDLE 实时推送（开）", "IMAP IDLE 实时推送（关）", [](const MailViewModel& m) { return m.preferences().enableIMAPIdlePush(); }},
        {"新邮件系统通知（开）", "新邮件系统通知（关）", [](const MailViewModel& m) { return m.preferences().enableNewMailNotifications(); }},
        {"启动器未读角标（开）", "启动器未读角标（关）", [](const MailViewModel& m) { return m.preferences().showDockUnreadBadge(); }},
        {"自动加载邮件图片（开）", "自动加载邮件图片（关）", [](const MailViewModel& m) { return m.preferences().autoLoadRemoteImages(); }},
        {"屏蔽隐藏追踪像素（开）", "屏蔽隐藏追踪像素（关）", [](const MailViewModel& m) { return m.preferences().stripTrackingPixels(); }},
    };
    for (const Case& c : cases) {
        // Two rounds flip the switch there and back, which covers both directions and leaves the
        // preference as it was.
        for (int round = 0; round < 2; ++round) {
            // The starting state is read and not assumed, so the test does not depend on the
            // default of any switch.
            const bool before = c.value(*model);
            const QString shown = QString::fromUtf8(before ? c.on : c.off);
            QMenu* menu = openPreferences();
            click(menu, action(menu, shown));
            EXPECT_EQ(c.value(*model), !before) << c.on;
            // The next opening shows the new state.
            menu = openPreferences();
            EXPECT_NE(std::find_if(menu->actions().begin(), menu->actions().end(),
                                   [&](QAction* a) { return a->text() == QString::fromUtf8(before ? c.off : c.on); }),
                      menu->actions().end())
                << c.on;
            // No entry was chosen this time, so the menu is still open and has to be closed before
            // the next round clicks the button again.
            menu->close();
        }
    }
}

TEST_F(MainWindowTest, ChoicesMarkTheCurrentCaseAndSetIt) {
    open();
    QMenu* menu = openPreferences();
    // Found by prefix because the rest of the title names the current choice, which this test does
    // not fix in advance.
    QMenu* sync = click(menu, actionStartingWith(menu, QStringLiteral("收信频率：")));
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->actions().size(), 5);
    // The icon is the mark. Comparing both sides for every entry demands it on the current
    // interval and forbids it on the others.
    for (QAction* item : sync->actions())
        EXPECT_EQ(!item->icon().isNull(), item->text() == localizedDisplayName(model->preferences().autoSyncInterval()))
            << item->text().toStdString();
    click(sync, action(sync, localizedDisplayName(AutoSyncInterval::fifteenMinutes)));
    EXPECT_EQ(model->preferences().autoSyncInterval(), AutoSyncInterval::fifteenMinutes);
    EXPECT_FALSE(model->presentation().bannerNotice().has_value()); // choices show no banner

    menu = openPreferences();
    // After the choice, the title must carry the new interval in its short form, while the entries
    // in the submenu use the full name.
    EXPECT_NE(actionStartingWith(menu, QStringLiteral("收信频率：") + localizedShortLabel(AutoSyncInterval::fifteenMinutes)),
              nullptr);
    QMenu* appearance = click(menu, actionStartingWith(menu, QStringLiteral("外观：")));
    ASSERT_NE(appearance, nullptr);
    click(appearance, action(appearance, QStringLiteral("深色")));
    EXPECT_EQ(model->preferences().appearance(), AppAppearance::dark);
    // The choice must reach the window's colour scheme as well as the stored preference, with no
    // wait in between.
    EXPECT_EQ(window->colorSchemeController()->colorScheme(), ColorScheme::dark);

    menu = openPreferences();
    // The remaining choices repeat the same steps. The menu is opened afresh for each, since
    // choosing an entry closes it.
    QMenu* undo = click(menu, actionStartingWith(menu, QStringLiteral("撤销发送延迟：")));
    ASSERT_NE(undo, nullptr);
    click(undo, action(undo, localizedDisplayName(UndoSendDelay::tenSeconds)));
    EXPECT_EQ(model->preferences().undoSendDelay(), UndoSendDelay::tenSeconds);

    menu = openPreferences();
    QMenu* read = click(menu, actionStartingWith(menu, QStringLiteral("自动标为已读：")));
    ASSERT_NE(read, nullptr);
    click(read, action(read, localizedDisplayName(AutoMarkReadDelay::manual)));
    EXPECT_EQ(model->preferences().autoMarkReadDelay(), AutoMarkReadDelay::manual);

    menu = openPreferences();
    QMenu* density = click(menu, actionStartingWith(menu, QStringLiteral("列表密度：")));
    ASSERT_NE(density, nullptr);
    // Density entries are labelled with localizedTitle, unlike the interval and delay entries
    // above, which use localizedDisplayName.
    click(density, action(density, localizedTitle(ListDensity::compact)));
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
}

TEST_F(MainWindowTest, ThemeEntriesSwitchAndConfirm) {
    open();
    QMenu* menu = openPreferences();
    // The expected title is built from the theme in force, so a different default theme would not
    // break the lookup.
    const QString currentTitle = QStringLiteral("快速切换：") + localizedTitle(model->preferences().visualVibe());
    QMenu* themes = click(menu, action(menu, currentTitle));
    ASSERT_NE(themes, nullptr);
    ASSERT_EQ(themes->actions().size(), 8);
    const VisualVibe chosen = VisualVibe::oceanMidnight;
    // An entry reads title, middle dot, subtitle, and the lookup needs the whole text to match.
    click(themes, action(themes, localizedTitle(chosen) + QStringLiteral(" · ") + localizedSubtitle(chosen)));
    EXPECT_EQ(model->preferences().visualVibe(), chosen);
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(model->presentation().bannerNotice()->message,
              QStringLiteral("已切换主题风格：") + localizedTitle(chosen) + QStringLiteral("（") +
                  localizedSubtitle(chosen) + QStringLiteral("）"));
    // Kept because choosing the same theme again yields the same message; only a new identifier
    // can show that a second banner was raised.
    const Uuid firstBanner = model->presentation().bannerNotice()->id;

    // The submenu's title names the theme now in force; choosing it again confirms again.
    menu = openPreferences();
    themes = click(menu, action(menu, QStringLiteral("快速切换：") + localizedTitle(chosen)));
    ASSERT_NE(themes, nullptr);
    click(themes, action(themes, localizedTitle(chosen) + QStringLiteral(" · ") + localizedSubtitle(chosen)));
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_NE(model->presentation().bannerNotice()->id, firstBanner);
}

// SetUp puts the interface into Chinese, so the menu is first searched by its Chinese title and,
// after the switch, by the English one.
TEST_F(MainWindowTest, LanguageEntriesConfirmInTheLanguageChosen) {
    open();
    QMenu* menu = openPreferences();
    QMenu* languages = click(menu, action(menu, QStringLiteral("语言 / Language / 言語")));
    ASSERT_NE(languages, nullptr);
    click(languages, action(languages, displayName(AppLanguage::en)));
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::en);
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    // The message is already English, so the language has to change before the confirmation is
    // worded.
    EXPECT_EQ(model->presentation().bannerNotice()->message,
              QStringLiteral("Language set to ") + displayName(AppLanguage::en));
    // The window redraws in the new language at once.
    EXPECT_EQ(window->topBar()->paletteButton()->accessibleName(), QStringLiteral("Command Palette"));
    EXPECT_EQ(window->noticeSlot()->banner()->messageLabel()->text(),
              model->presentation().bannerNotice()->message);

    menu = openPreferences();
    languages = click(menu, action(menu, QStringLiteral("Language / 语言 / 言語")));
    ASSERT_NE(languages, nullptr);
    const Uuid firstBanner = model->presentation().bannerNotice()->id;
    // English is already in force here. The preference does not change, yet the choice must still
    // raise a new banner.
    click(languages, action(languages, displayName(AppLanguage::en)));
    EXPECT_NE(model->presentation().bannerNotice()->id, firstBanner);
    menu = openPreferences();
    // Chords as Linux writes them; the "&" of a title is shown, not taken as a mnemonic.
    EXPECT_NE(action(menu, QStringLiteral("Open Local .eml File… (Ctrl+O)")), nullptr);
    // Qt takes a single "&" in an action's text as a mnemonic marker, so a literal one is written
    // double. iconText() removes mnemonics and turns the pair back into one.
    QAction* help = action(menu, QStringLiteral("Tessary Help && Guide (F1)"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->iconText(), QStringLiteral("Tessary Help & Guide (F1)"));
    // The entries were only looked up, so nothing has closed the menu yet.
    menu->close();
}

// Covers entries that open something or lock the app. Their labels include the shortcut where
// there is one, so a changed chord fails the lookup.
TEST_F(MainWindowTest, LockEntriesAndPageEntries) {
    open();
    QMenu* menu = openPreferences();
    click(menu, action(menu, QStringLiteral("打开主题与外观画廊（8 套预览）…")));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::themes));
    menu = openPreferences();
    click(menu, action(menu, QStringLiteral("Tessary 使用帮助与指南 (F1)")));
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::help));
    menu = openPreferences();
    click(menu, action(menu, QStringLiteral("键盘快捷键速查 (Ctrl+Shift+/)")));
    // The shortcut guide is a state of the presentation area and not a page, so it is checked
    // there and not through the navigation selection.
    EXPECT_TRUE(model->presentation().showingShortcutGuide());

    // With the lock on, lock at launch flips without asking anyone.
    model->preferences().setIsAppLockEnabled(true);
    // Fixes the starting state, so the entry is sure to read as off for the first click and as on
    // for the second.
    model->preferences().setLockOnLaunch(false);
    menu = openPreferences();
    click(menu, action(menu, QStringLiteral("启动时自动锁定（关）")));
    EXPECT_TRUE(model->preferences().lockOnLaunch());
    menu = openPreferences();
    click(menu, action(menu, QStringLiteral("启动时自动锁定（开）")));
    EXPECT_FALSE(model->preferences().lockOnLaunch());

    // Lock now locks even with the lock preference off.
    model->preferences().setIsAppLockEnabled(false);
    menu = openPreferences();
    click(menu, action(menu, QStringLiteral("立即锁定 Tessary (Ctrl+Meta+L)")));
    // Checked straight after the click: locking asks for nothing and needs no wait.
    EXPECT_TRUE(model->lock().isLocked());
}

TEST_F(MainWindowTest, LockAtLaunchAsksFirstWhileTheLockIsOff) {
    open();
    // lockOnLaunch stored as on while the lock itself is off reads as off.
    model->preferences().setLockOnLaunch(true);
    // With the lock off, the stored true is masked, so the entry found below is the one marked
    // off, and clicking it turns the feature on.
    model->preferences().setIsAppLockEnabled(false);
    QMenu* menu = openPreferences();
    click(menu, action(menu, QStringLiteral("启动时自动锁定（关）")));
    // Authentication answers later, so the result is awaited. No answer was queued, and the
    // recording lock then lets the request succeed.
    EXPECT_TRUE(waitUntil([&] { return model->preferences().isAppLockEnabled(); }));
    // Exactly one prompt: turning on the lock and lock at launch together must not ask twice.
    EXPECT_EQ(desktop.lock->reasons.size(), 1u);
    EXPECT_TRUE(model->preferences().lockOnLaunch());
}

TEST_F(MainWindowTest, LockAtLaunchStaysOffWhenAuthenticationFails) {
    open();
    model->preferences().setLockOnLaunch(false);
    // Queued before the click, so the request the click causes is the one that receives this
    // refusal.
    desktop.lock->answers.push_back(PrivacyLockService::Outcome{false, QStringLiteral("认证失败")});
    QMenu* menu = openPreferences();
    click(menu, action(menu, QStringLiteral("启动时自动锁定（关）")));
    // Both preferences are off from the start, so checking them at once would prove nothing. The
    // single request together with the banner shows that the refusal has been handled.
    EXPECT_TRUE(waitUntil([&] {
        return desktop.lock->reasons.size() == 1 && model->presentation().bannerNotice().has_value();
    }));
    EXPECT_FALSE(model->preferences().isAppLockEnabled());
    EXPECT_FALSE(model->preferences().lockOnLaunch());
}

} // namespace
} // namespace tessary::testing
