/*
 * Fills a menu with theme, language, appearance, mail fetching and lock settings, followed by a
 * few tool entries. Captions, symbols and check marks are taken from the preferences while the
 * menu is built, so they show that moment and later changes need a new build. The handlers work on
 * their own copy of the areas and read the preferences again when chosen. They outlive the builder
 * and do nothing once the preferences object is gone.
 */
#include "Views/MainWindow/PreferencesMenu.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <functional>

namespace tessary {
namespace {

using Areas = PreferencesMenuAreas;
using AreaAction = std::function<void(const Areas&)>;

QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

// The return after the switch serves a value that matches no case and gives the same symbol as
// swiss.
const char* themeSymbol(VisualVibe vibe) {
    switch (vibe) {
    case VisualVibe::swiss: return "square.grid.2x2";
    case VisualVibe::aurora: return "sparkles";
    case VisualVibe::warmPaper: return "book.pages";
    case VisualVibe::cyberMono: return "terminal";
    case VisualVibe::inkBamboo: return "leaf.fill";
    case VisualVibe::sakuraCream: return "camera.macro";
    case VisualVibe::amberSunset: return "sun.horizon.fill";
    case VisualVibe::oceanMidnight: return "water.waves";
    }
    return "square.grid.2x2";
}

// Lives only while the menu is being built; what the entries need later is copied into their
// handlers.
class MenuBuilder {
public:
    MenuBuilder(QMenu& menu, const Areas& areas)
        : m_menu(menu), m_areas(areas), m_alive(&areas.preferences) {}

    // An entry that runs `action` on the areas when chosen; an empty symbol shows none.
    // The key captions in `text` read as Linux chords.
    QAction* entry(QMenu& into, const QString& text, const char* symbol, AreaAction action) {
        // The action belongs to the menu it is added to and is also the context of its own
        // connection, so the handler goes away with it.
        QAction* item = into.addAction(actionText(linuxKeyCaption(text)));
        if (symbol)
            item->setIcon(SystemSymbol::icon(symbol, primaryColor(m_menu.palette())));
        // The areas live and go together with their view model: one of them stands for all.
        QObject::connect(item, &QAction::triggered, item,
                         [areas = m_areas, alive = m_alive, action = std::move(action)] {
                             if (alive)
                                 action(areas);
                         });
        return item;
    }

    // A preference switch: the text and symbol of the state it is in; choosing it flips it.
    QAction* toggle(QMenu& into, const char* onKey, const char* offKey, const char* offSymbol, bool isOn,
                    AreaAction flip) {
        // The state is fixed at build time for the caption and symbol only. The flip passed in
        // should read the preference itself when it runs, so that it reverses the value in force
        // then.
        return entry(into, t(isOn ? onKey : offKey), isOn ? "checkmark" : offSymbol, std::move(flip));
    }

    // A submenu of every case of an enumeration; the current case carries a check mark.
    template <typename E>
    QMenu* choices(const QString& title, E current, std::function<QString(E)> label, std::function<void(const Areas&, E)> set) {
        // The submenu goes into the top-level menu, and its title is finished text, usually with
        // the current value already filled in. Callers name E explicitly because it cannot be
        // deduced from the lambdas they pass.
        QMenu* submenu = m_menu.addMenu(actionText(title));
        for (E value : allCases<E>())
            entry(*submenu, label(value), value == current ? "checkmark" : nullptr,
                  [set, value](const Areas& areas) { set(areas, value); });
        return submenu;
    }

    QMenu& menu() { return m_menu; }
    const Areas& areas() const { return m_areas; }

private:
    QMenu& m_menu;
    Areas m_areas;
    // Becomes null when the preferences object is destroyed, which tells the handlers that the
    // references in their copy of the areas are no longer usable.
    QPointer<PreferencesArea> m_alive;
};

// Switches the app lock and arms locking at launch only if the lock is on afterwards; if it stayed
// off, the launch setting is left as it was. The pointers are taken by value so that they live in
// the coroutine and survive the menu handler that started it. The lock must exist at the call,
// since it is used without a check.
QCoro::Task<> armLockOnLaunch(QPointer<LockArea> lock, QPointer<PreferencesArea> preferences) {
    co_await lock->toggleEnabled();
    // The preferences may have been destroyed while the toggle was awaited, so they are checked
    // before use.
    if (!preferences)
        co_return;
    if (preferences->isAppLockEnabled())
        preferences->setLockOnLaunch(true);
}

void addThemeSection(MenuBuilder& b) {
    const Areas& model = b.areas();
    QMenu& menu = b.menu();
    menu.addSection(actionText(t("主题与外观")));
    b.entry(menu, t("打开主题与外观画廊（8 套预览）…"), "paintpalette.fill",
            [](const Areas& m) { m.navigation.openTool(WorkspaceToolPage::themes); });

    QMenu* themes = menu.addMenu(actionText(
        L10n::shared().t(QStringLiteral("快速切换：%1"), localizedTitle(model.preferences.visualVibe()))));
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        const QString text = localizedTitle(vibe) + QStringLiteral(" · ") + localizedSubtitle(vibe);
        // The current theme shows a check mark in place of its own symbol.
        b.entry(*themes, text, vibe == model.preferences.visualVibe() ? "checkmark" : themeSymbol(vibe), [vibe](const Areas& m) {
            // The theme is set before the banner is composed, and the banner text is looked up at
            // the click, so it follows the interface language of that moment.
            m.preferences.setVisualVibe(vibe);
            const QString title = localizedTitle(vibe);
            const QString message =
                L10n::shared().t(QStringLiteral("已切换主题风格：%1（%2）"), title, localizedSubtitle(vibe));
            m.presentation.showBanner(message, false, false);
        });
    }

    QMenu* languages = menu.addMenu(SystemSymbol::icon("globe", primaryColor(menu.palette())),
                                    actionText(t("语言 / Language / 言語")));
    // The language choice is held by L10n, not by the preferences area, so the check mark is taken
    // from there.
    const AppLanguage currentLanguage = L10n::shared().preference();
    for (AppLanguage language : allCases<AppLanguage>()) {
        b.entry(*languages, displayName(language), language == currentLanguage ? "checkmark" : nullptr,
                [language](const Areas& m) {
                    L10n::shared().setPreference(language);
                    // Written in the language just chosen.
                    const QString name = displayName(language);
                    m.presentation.showBanner(L10n::shared().t(QStringLiteral("已切换界面语言：%1"), name), false, false);
                });
    }
}

void addAppearanceSection(MenuBuilder& b) {
    const Areas& model = b.areas();
    QMenu& menu = b.menu();
    menu.addSection(actionText(t("明暗外观与密度")));
    // The raw value of the appearance serves as the translation key. Its length is passed along
    // with the data, so the text needs no terminating zero. The same lambda labels the submenu
    // title and its entries, which keeps the two alike.
    const auto appearanceLabel = [](AppAppearance a) {
        return L10n::shared().t(QString::fromUtf8(rawValue(a).data(), qsizetype(rawValue(a).size())));
    };
    b.choices<AppAppearance>(
        L10n::shared().t(QStringLiteral("外观：%1"), appearanceLabel(model.preferences.appearance())),
        model.preferences.appearance(), appearanceLabel,
        [](const Areas& m, AppAppearance a) { m.preferences.setAppearance(a); });
    b.choices<ListDensity>(
        L10n::shared().t(QStringLiteral("列表密度：%1"), localizedTitle(model.preferences.listDensity())),
        model.preferences.listDensity(), [](ListDensity d) { return localizedTitle(d); },
        [](const Areas& m, ListDensity d) { m.preferences.setListDensity(d); });
    // Both state texts are complete translation keys, so a translation is needed for the on and
    // the off form.
    b.toggle(menu, "按同主题会话折叠（开）", "按同主题会话折叠（关）", "bubble.left.and.bubble.right",
             model.preferences.groupByConversation(), [](const Areas& m) { m.preferences.setGroupByConversation(!m.preferences.groupByConversation()); });
}

void addFetchingSection(MenuBuilder& b) {
    const Areas& model = b.areas();
    QMenu& menu = b.menu();
    menu.addSection(actionText(t("自动收信与提醒")));
    // The title carries the short label to stay compact, while the entries inside use the longer
    // display name; the two delay menus below do the same.
    b.choices<AutoSyncInterval>(
        L10n::shared().t(QStringLiteral("收信频率：%1"),
                         localizedShortLabel(model.preferences.autoSyncInterval())),
        model.preferences.autoSyncInterval(), [](AutoSyncInterval v) { return localizedDisplayName(v); },
        [](const Areas& m, AutoSyncInterval v) { m.preferences.setAutoSyncInterval(v); });
    b.toggle(menu, "IMAP IDLE 实时推送（开）", "IMAP IDLE 实时推送（关）", "bolt.slash", model.preferences.enableIMAPIdlePush(),
             [](const Areas& m) { m.preferences.setEnableIMAPIdlePush(!m.preferences.enableIMAPIdlePush()); });
    b.toggle(menu, "新邮件系统通知（开）", "新邮件系统通知（关）", "bell.slash", model.preferences.enableNewMailNotifications(),
             [](const Areas& m) { m.preferences.setEnableNewMailNotifications(!m.preferences.enableNewMailNotifications()); });
    // The unread count is shown on the launcher's icon here.
    b.toggle(menu, "启动器未读角标（开）", "启动器未读角标（关）", "app.badge", model.preferences.showDockUnreadBadge(),
             [](const Areas& m) { m.preferences.setShowDockUnreadBadge(!m.preferences.showDockUnreadBadge()); });
    b.toggle(menu, "自动加载邮件图片（开）", "自动加载邮件图片（关）", "eye.slash", model.preferences.autoLoadRemoteImages(),
             [](const Areas& m) { m.preferences.setAutoLoadRemoteImages(!m.preferences.autoLoadRemoteImages()); });
    b.toggle(menu, "屏蔽隐藏追踪像素（开）", "屏蔽隐藏追踪像素（关）", "shield.slash", model.preferences.stripTrackingPixels(),
             [](const Areas& m) { m.preferences.setStripTrackingPixels(!m.preferences.stripTrackingPixels()); });
    b.choices<UndoSendDelay>(
        L10n::shared().t(QStringLiteral("撤销发送延迟：%1"),
                         localizedShortLabel(model.preferences.undoSendDelay())),
        model.preferences.undoSendDelay(), [](UndoSendDelay v) { return localizedDisplayName(v); },
        [](const Areas& m, UndoSendDelay v) { m.preferences.setUndoSendDelay(v); });
    b.choices<AutoMarkReadDelay>(
        L10n::shared().t(QStringLiteral("自动标为已读：%1"),
                         localizedShortLabel(model.preferences.autoMarkReadDelay())),
        model.preferences.autoMarkReadDelay(), [](AutoMarkReadDelay v) { return localizedDisplayName(v); },
        [](const Areas& m, AutoMarkReadDelay v) { m.preferences.setAutoMarkReadDelay(v); });
}

void addLockAndToolEntries(MenuBuilder& b) {
    const Areas& model = b.areas();
    QMenu& menu = b.menu();
    menu.addSeparator();
    b.entry(menu, t("立即锁定 Tessary (⌘⌃L)"), "lock.fill", [](const Areas& m) { m.lock.lockNow(); });
    // Shown as on only when both settings are on. With the app lock off and lockOnLaunch still
    // true, the entry reads as off, because the launch setting has no lock to act on.
    const bool lockAtLaunch = model.preferences.isAppLockEnabled() && model.preferences.lockOnLaunch();
    b.entry(menu, t(lockAtLaunch ? "启动时自动锁定（开）" : "启动时自动锁定（关）"),
            lockAtLaunch ? "lock.shield.fill" : "lock.open", [](const Areas& m) {
                // With the lock on, only the launch setting flips and the lock itself stays on.
                // With the lock off, it has to be switched on first, which is asynchronous and may
                // not succeed.
                if (m.preferences.isAppLockEnabled())
                    m.preferences.setLockOnLaunch(!m.preferences.lockOnLaunch());
                else {
                    // The returned task is dropped on purpose: a QCoro task starts at once and
                    // runs on without its handle.
                    armLockOnLaunch(QPointer<LockArea>(&m.lock), QPointer<PreferencesArea>(&m.preferences));
                }
            });
    menu.addSeparator();
    b.entry(menu, t("打开本地 .eml 邮件文件… (⌘O)"), "doc.richtext", [](const Areas& m) { m.windows.openLocalEMLFile(); });
    // Help is F1 here (the menu bar's chord).
    b.entry(menu, t("Tessary 使用帮助与指南") + QStringLiteral(" (F1)"), "questionmark.circle",
            [](const Areas& m) { m.navigation.openTool(WorkspaceToolPage::help); });
    b.entry(menu, t("键盘快捷键速查 (⌘⇧/)"), "keyboard",
            [](const Areas& m) { m.presentation.showShortcutGuide(true); });
}

} // namespace

// Adds to whatever the menu already holds, so a caller that reuses a menu has to clear it first or
// the entries appear twice. The order of the calls is the order of the sections on screen.
void buildPreferencesMenu(QMenu& menu, const Areas& areas) {
    MenuBuilder builder(menu, areas);
    addThemeSection(builder);
    addAppearanceSection(builder);
    addFetchingSection(builder);
    addLockAndToolEntries(builder);
}

} // namespace tessary
