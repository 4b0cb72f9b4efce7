// The command table and the palette's filter. Titles and subtitles are rebuilt on every read so
// that toggles name what choosing them will do now and counts show the current numbers.
#include "Views/CommandPalette/CommandPaletteItem.h"

#include "Localization/AppLanguage.h"
#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AuraColor.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPalette>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstddef>

namespace tessary {
namespace {

// The Chinese source text itself is the lookup key, so rewording a literal here without changing
// the translation table breaks its lookup. The result is a finished string in the language current
// at the call.
QString key(const char* chinese) { return L10n::shared().t(QString::fromUtf8(chinese)); }

// The subtitles of the fixed commands (table keys), in table order; a subtitle with a place shows
// the value its command hands over.
// clang-format off
constexpr const char* kSubtitles[] = {
    "打开多身份写信窗口",  // compose
    "立即拉取所有已接入账号的最新邮件（当前：%1）",  // sync
    "在 1/3/5/15 分钟与仅手动间切换",  // autosync-cycle
    "支持 QQ、163、企业邮、iCloud、Gmail、Outlook 与自定义 IMAP",  // add-account
    "跨所有邮箱集中检索本地已缓存的图片、PDF 文档与压缩包附件",  // attachment-center
    "按发件人/主题/关键词自动标已读、星标、归档或移动文件夹",  // mail-rules
    "管理 VIP / 分组联系人、一键分别发送、导入导出 vCard/CSV",  // contacts-mgr
    "管理已排期的定时邮件，支持立即发送或取消编辑",  // scheduled-sends
    "实时预览并切换 8 套精致主题与语言设置",  // theme-gallery
    "查看多邮箱配置教程、效率功能介绍与完整键盘快捷键",  // help-center
    "直接阅读本地保存或归档的 RFC 5322 标准 .eml 邮件",  // open-local-eml
    "将同主题往来邮件合并为单条会话行并显示往来条数徽章",  // toggle-conversation-group
    "集中查看已设稍后提醒或彩色分类标签的邮件",  // goto-todo-reminders
    "隐藏全部邮件内容，需要 %1 或密码解锁",  // privacy-lock-now
    "保持轻量长连接，新邮件 1~2 秒内即时推送到达",  // toggle-imap-idle
    "查看内置模板或创建自定义发送模板（支持变量自动填充）",  // templates-mgr
    "修改邮件存储位置（支持迁移）或备份/恢复全部邮箱与数据至 iCloud",  // storage-icloud
    "一键复制 tessary-mcp 配置并自检 14 个 AI 工具",  // mcp-setup
    "一键清空当前视图中的所有未读标记",  // mark-all-read
    "批量勾选邮件执行已读、未读、星标或删除",  // batch-mode
    "立即聚焦邮件列表搜索框并过滤邮件",  // focus-search
    "将当前阅读邮件移至归档文件夹",  // archive-current
    "隐藏侧边栏与列表，全心聚焦当前邮件与快速回复",  // zen-focus
    "浏览全部单键操作、导航、快速回复与撤销快捷键",  // shortcut-guide
    "调整中间栏邮件列表的信息密度",  // density
    "在跟随系统 / 浅色 / 深色模式之间循环切换",  // theme-cycle
    "查看全部邮箱收件箱聚合视图",  // nav-inbox
    "集中处理所有未读邮件",  // nav-unread
    "查看全部已标星的重要邮件",  // nav-starred
};
// clang-format on
constexpr std::size_t kFixedCommandCount = std::size(kSubtitles);

// Each enumerator is the index of its subtitle in kSubtitles, so a new command goes into both
// lists at the same position. The enum is unscoped so that a row converts to an array index
// without a cast.
enum Fixed : std::size_t {
    compose, sync, autosyncCycle, addAccount, attachmentCenter, mailRules, contactsMgr, scheduledSends,
    themeGallery, helpCenter, openLocalEml, toggleConversationGroup, gotoTodoReminders, privacyLockNow,
    toggleImapIdle, templatesMgr, storageICloud, mcpSetup, markAllRead, batchMode, focusSearch,
    archiveCurrent, zenFocus, shortcutGuide, density, themeCycle, navInbox, navUnread, navStarred,
};
// Catches a subtitle or row added on one side: navStarred is 28 and the table has 29 entries. It
// compares counts, so two swapped entries still compile and show each other's subtitle. navStarred
// has to stay the last enumerator for the check to hold.
static_assert(navStarred + 1 == kFixedCommandCount);

// Appended to the subtitle of the language and theme rows that stand for the current choice.
QString activeMarker() {
    return L10n::shared().t(QStringLiteral("（当前使用中）"));
}

QColor systemColor(AccountColor color) { return swiftUIColor(color); }

// Steps to the following case in allCases order and wraps at the end: with four cases, index 3
// gives (3 + 1) % 4 = 0, the first one. The enum needs at least one case, because the size is the
// divisor.
template <typename E> E nextCase(E current) {
    const auto cases = allCases<E>();
    const auto found = std::find(cases.begin(), cases.end(), current);
    // A value that is not among the cases counts as index 0, so the step from it lands on the
    // second case.
    const std::size_t index = found == cases.end() ? 0 : std::size_t(found - cases.begin());
    return cases[(index + 1) % cases.size()];
}

// Items already built hold finished strings and keep the old language; the next
// commandPaletteItems call produces them in the new one.
void chooseLanguage(MailViewModel& viewModel, AppLanguage language) {
    L10n& l10n = L10n::shared();
    l10n.setPreference(language);
    // Picked after the switch, so the banner speaks the new language.
    const QString name = displayName(language);
    viewModel.presentation().showBanner(l10n.t(QStringLiteral("已切换界面语言：%1"), name));
}

// The palette's mailbox rows change the mailbox only: multi-selection stays.
void showMailbox(MailViewModel& viewModel, SidebarSelection::Kind kind) {
    // The filter argument is where these rows differ from the account rows further down, which
    // pass clear.
    viewModel.navigation().show(SidebarSelection::mailbox(kind), Navigation::AccountFilter::byTarget,
                                Navigation::Checked::keep);
}

// A name that is present but empty is treated like a missing one, so the address is shown instead
// of a blank. A name made of spaces still counts as a name.
QString senderDisplayText(const EmailAddress& from) {
    if (from.name && !from.name->empty()) return QString::fromStdString(*from.name);
    return QString::fromStdString(from.address);
}

// Counts user-perceived characters, not UTF-16 units: an emoji stored as a surrogate pair has a
// QString size of 2 but is one character here.
bool hasAtLeastTwoCharacters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int boundaries = 0;
    // The finder starts at position 0 and that start is not counted, so each boundary found closes
    // one character. "a" yields one boundary and then -1, hence false; "ab" reaches the second
    // boundary and returns at once, without scanning the rest of a long query.
    while (finder.toNextBoundary() >= 0) {
        if (++boundaries >= 2) return true;
    }
    return false;
}

} // namespace

// Builds the fixed commands first, then the language, vibe and account rows; this is also the
// order in which filterCommandPaletteItems leaves them. Titles, subtitles and tints are snapshots
// of the state at this call, while the actions look up the state when they run. The actions hold
// the view model by reference, so the items must not outlive it.
std::vector<CommandPaletteItem> commandPaletteItems(MailViewModel& vm, const QPalette& palette) {
    const L10n& l10n = L10n::shared();
    const QColor accent = accentColor(palette);
    const QColor secondary = secondaryLabel(palette);
    const QColor blue = systemColor(AccountColor::blue), teal = systemColor(AccountColor::teal),
                 green = systemColor(AccountColor::green), indigo = systemColor(AccountColor::indigo),
                 pink = systemColor(AccountColor::pink), orange = systemColor(AccountColor::orange),
                 red = systemColor(AccountColor::red), purple = systemColor(AccountColor::purple);
    // Used twice: as the value in the sync row's subtitle and in the title of the row that cycles
    // the interval.
    const QString syncLabel = localizedShortLabel(vm.preferences().autoSyncInterval());

    std::vector<CommandPaletteItem> items;
    // One slot for each row added below, so the vector does not reallocate while it is filled.
    items.reserve(kFixedCommandCount + allCases<AppLanguage>().size() + allCases<VisualVibe>().size() +
                  vm.accountsArea().accounts().size());
    // The row argument picks the subtitle, while the order of the add calls sets the place in the
    // list, so both should follow the enum. Shortcuts are written with Mac key symbols and turned
    // into Linux captions here; they are display text and bind no key.
    const auto add = [&](Fixed row, const char* id, const char* icon, QColor tint,
                         std::optional<QString> shortcut, QString title, std::function<void()> action,
                         const QString& subtitleValue = {}) {
        items.push_back(CommandPaletteItem{
            .id = QString::fromUtf8(id),
            .title = std::move(title),
            .subtitle = l10n.t(QString::fromUtf8(kSubtitles[row]), subtitleValue),
            .icon = icon,
            .tint = tint,
            .shortcut = shortcut ? std::optional<QString>(linuxKeyCaption(*shortcut)) : std::nullopt,
            .action = std::move(action),
        });
    };
    const auto caption = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const std::optional<QString> none;

    add(compose, "compose", "square.and.pencil", accent, caption("⌘N"), key("写新邮件"),
        [&vm] { vm.windows().openCompose(); });
    add(sync, "sync", "arrow.triangle.2.circlepath", blue, caption("⌘R"), key("同步全部邮箱"),
        [&vm] { vm.sync().syncAllAccounts(false); }, syncLabel);
    add(autosyncCycle, "autosync-cycle", "clock.arrow.2.circlepath", teal, none,
        l10n.t(QStringLiteral("切换自动收信频率（当前：%1）"), syncLabel), [&vm] {
            // Reads the interval again instead of using the one named in the title, so a change
            // made while the palette is open is stepped from correctly.
            const AutoSyncInterval next = nextCase(vm.preferences().autoSyncInterval());
            vm.preferences().setAutoSyncInterval(next);
            const QString name = localizedDisplayName(next);
            vm.presentation().showBanner(L10n::shared().t(QStringLiteral("自动收信已切换为：%1"), name));
        });
    add(addAccount, "add-account", "plus.circle", green, caption("⌘⇧A"), key("添加邮箱账号"),
        [&vm] { vm.presentation().showAddAccount(); });
    add(attachmentCenter, "attachment-center", "paperclip.circle.fill", teal, none,
        key("打开附件中心（已缓存）"), [&vm] { vm.navigation().openTool(WorkspaceToolPage::attachments); });
    add(mailRules, "mail-rules", "line.3.horizontal.decrease.circle.fill", indigo, none,
        key("管理邮件自动规则"), [&vm] { vm.navigation().openTool(WorkspaceToolPage::rules); });
    add(contactsMgr, "contacts-mgr", "person.2.fill", green, none, key("打开通讯录与联系人分组"),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::contacts); });
    // The number in the title is counted when the list is built; it does not follow the queue
    // afterwards.
    add(scheduledSends, "scheduled-sends", "clock.badge.checkmark.fill", blue, none,
        l10n.t(QStringLiteral("查看定时发送队列 (%1)"),
               QString::number(vm.workspace().scheduledSends().size())),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::scheduledSends); });
    add(themeGallery, "theme-gallery", "paintpalette.fill", pink, none,
        key("打开主题与外观画廊（8 套主题预览）"), [&vm] { vm.navigation().openTool(WorkspaceToolPage::themes); });
    // Help is F1 here: Ctrl+? is Ctrl+Shift+/, which belongs to the shortcut guide.
    add(helpCenter, "help-center", "questionmark.circle.fill", blue, caption("F1"), key("Tessary 使用帮助与指南"),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::help); });
    add(openLocalEml, "open-local-eml", "doc.richtext", teal, caption("⌘O"), key("打开本地 .eml 邮件文件…"),
        [&vm] { vm.windows().openLocalEMLFile(); });
    // The title names the state that choosing the row leads to, the opposite of the current one.
    // The action negates the preference as it stands when run.
    add(toggleConversationGroup, "toggle-conversation-group", "bubble.left.and.bubble.right.fill", indigo,
        none,
        vm.preferences().groupByConversation() ? key("关闭会话折叠列表模式") : key("开启会话折叠列表模式"),
        [&vm] { vm.preferences().setGroupByConversation(!vm.preferences().groupByConversation()); });
    // Leaves the filter and checked arguments at their defaults, unlike the three mailbox rows
    // near the end of the table, which go through showMailbox.
    add(gotoTodoReminders, "goto-todo-reminders", "bell.badge.fill", orange, caption("⌘6"),
        l10n.t(QStringLiteral("查看待办提醒与颜色标签 (%1)"),
               QString::number(vm.accountsArea().todoReminderCount())),
        [&vm] { vm.navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::todoReminders)); });
    // The unlock method's label fills the place in the subtitle. privacyLock is dereferenced on
    // every build of the list, not just when the row is chosen, so it has to be set before the
    // palette asks for its items.
    add(privacyLockNow, "privacy-lock-now", "lock.shield.fill", red, caption("⌘⌃L"), key("立即隐私锁定"),
        [&vm] { vm.lock().lockNow(); }, vm.desktop().privacyLock->biometryLabel());
    add(toggleImapIdle, "toggle-imap-idle", "bolt.horizontal.circle.fill", green, none,
        vm.preferences().enableIMAPIdlePush() ? key("关闭 IMAP IDLE 实时秒推")
                                              : key("开启 IMAP IDLE 实时秒推"),
        [&vm] { vm.preferences().setEnableIMAPIdlePush(!vm.preferences().enableIMAPIdlePush()); });
    add(templatesMgr, "templates-mgr", "doc.text.fill", orange, none, key("管理邮件发送模板"),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::templates); });
    add(storageICloud, "storage-icloud", "icloud.fill", blue, none, key("存储与备份"),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::storage); });
    add(mcpSetup, "mcp-setup", "cpu.fill", purple, none, key("MCP · AI Agent 接入"),
        [&vm] { vm.navigation().openTool(WorkspaceToolPage::mcp); });
    add(markAllRead, "mark-all-read", "envelope.open.fill", green, none, key("将当前列表全部标为已读"),
        [&vm] { vm.actions().markAllVisibleUnreadAsRead(); });
    add(batchMode, "batch-mode", "checklist", blue, none,
        vm.list().isSelectionMode() ? key("退出批量多选模式") : key("批量多选管理邮件"),
        [&vm] { vm.list().toggleSelectionMode(); });
    add(focusSearch, "focus-search", "magnifyingglass", blue, caption("/"), key("搜索邮件"),
        [&vm] { vm.navigation().raiseFocusSearchTrigger(); });
    add(archiveCurrent, "archive-current", "archivebox", teal, caption("E"), key("归档当前邮件"), [&vm] {
        // The row is listed even when no message is open; choosing it then does nothing. The
        // message is looked up at that moment, so the one archived is the one in the reader when
        // the action runs.
        if (const auto& detail = vm.reader().selectedMessageDetail()) vm.actions().archiveMessage(*detail);
    });
    add(zenFocus, "zen-focus", "arrow.up.left.and.arrow.down.right", indigo, caption("⌘\\"),
        vm.navigation().isZenFocusMode() ? key("退出沉浸专注阅读") : key("进入沉浸专注阅读"),
        [&vm] { vm.navigation().toggleZenFocus(); });
    add(shortcutGuide, "shortcut-guide", "keyboard", secondary, caption("?"), key("快捷键速查指南"),
        [&vm] { vm.presentation().showShortcutGuide(true); });
    // The title tests for compact and the action for comfortable. With two densities they agree:
    // from compact, the title offers comfortable and the action sets it. A third density would be
    // offered compact but set to comfortable, so both tests must change together.
    add(density, "density", "list.bullet", secondary, none,
        vm.preferences().listDensity() == ListDensity::compact ? key("切换为舒适列表密度")
                                                               : key("切换为紧凑列表密度"),
        [&vm] {
            PreferencesArea& preferences = vm.preferences();
            preferences.setListDensity(preferences.listDensity() == ListDensity::comfortable ? ListDensity::compact
                                                                                           : ListDensity::comfortable);
        });
    // The raw value of the appearance is itself a table key: the inner lookup translates it, and
    // the outer one puts the result into the title.
    add(themeCycle, "theme-cycle", "circle.lefthalf.filled", purple, none,
        l10n.t(QStringLiteral("切换明暗外观（当前：%1）"),
               l10n.t(QString::fromUtf8(rawValue(vm.preferences().appearance())))),
        [&vm] { vm.preferences().setAppearance(nextCase(vm.preferences().appearance())); });
    // The three mailboxes assign the selection themselves: multi-select stays as it is.
    add(navInbox, "nav-inbox", "tray.2", accent, caption("⌘1"), key("前往：统一收件箱"),
        [&vm] { showMailbox(vm, SidebarSelection::Kind::unifiedInbox); });
    add(navUnread, "nav-unread", "envelope.badge", blue, caption("⌘2"), key("前往：未读邮件"),
        [&vm] { showMailbox(vm, SidebarSelection::Kind::unread); });
    add(navStarred, "nav-starred", "star", orange, caption("⌘3"), key("前往：星标邮件"),
        [&vm] { showMailbox(vm, SidebarSelection::Kind::starred); });

    const AppLanguage currentLanguage = l10n.preference();
    for (AppLanguage language : allCases<AppLanguage>()) {
        // The language is captured by value because the loop variable is gone by the time the
        // action runs.
        items.push_back(CommandPaletteItem{
            .id = QStringLiteral("lang-") + QString::fromUtf8(rawValue(language)),
            .title = l10n.t(QStringLiteral("语言：%1"), displayName(language)),
            .subtitle =
                nativeMenuLabel(language) + (language == currentLanguage ? activeMarker() : QString()),
            .icon = "globe",
            .tint = blue,
            .shortcut = std::nullopt,
            .action = [&vm, language] { chooseLanguage(vm, language); },
        });
    }
    const std::optional<AccountColor> auraAccount =
        activeAuraAccountColor(vm.navigation(), vm.accountsArea(), vm.reader());
    // Without an account colour to take, the vibe rows fall back to the accent. The tint is worked
    // out once and shared by all of them.
    const QColor aura = auraAccount ? swiftUIColor(*auraAccount) : accent;
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        items.push_back(CommandPaletteItem{
            .id = QStringLiteral("vibe-") + QString::fromUtf8(rawValue(vibe)),
            .title = l10n.t(QStringLiteral("切换氛围：%1"), localizedTitle(vibe)),
            .subtitle = localizedSubtitle(vibe) +
                        (vibe == vm.preferences().visualVibe() ? activeMarker() : QString()),
            .icon = std::string(symbol(vibe)),
            .tint = aura,
            .shortcut = std::nullopt,
            .action = [&vm, vibe] { vm.preferences().setVisualVibe(vibe); },
        });
    }
    for (const MailAccount& account : vm.accountsArea().accounts()) {
        // A copy for the action to keep: the account reference points into the account list, which
        // may change before the row is chosen.
        const Uuid accountId = account.id;
        // The address is the subtitle, so the filter finds an account by its address as well as by
        // its display name.
        items.push_back(CommandPaletteItem{
            .id = QStringLiteral("acc-") + QString::fromStdString(accountId.string()),
            .title = l10n.t(QStringLiteral("切换账号：%1"), QString::fromStdString(account.displayName)),
            .subtitle = QString::fromStdString(account.emailAddress),
            .icon = "tray.fill",
            .tint = swiftUIColor(account.color),
            .shortcut = std::nullopt,
            .action =
                [&vm, accountId] {
                    vm.navigation().show(SidebarSelection::account(accountId), Navigation::AccountFilter::clear,
                                         Navigation::Checked::keep);
                },
        });
    }
    return items;
}

// Surrounding spaces go and case is folded, so "  Mail " becomes "mail". Text compared with the
// needle has to be lowercased too. A query of spaces becomes empty, which the filter takes as no
// query.
QString commandPaletteNeedle(const QString& query) { return query.trimmed().toLower(); }

CommandPaletteItem messagePaletteItem(MailViewModel& vm, const MailMessage& message) {
    const QString separator = QStringLiteral(" · ");
    const auto account = vm.accountsArea().account(message.accountId);
    // The action captures this copy, not the message, which may have left the list by the time the
    // row is chosen.
    std::string messageId = message.id;
    // If the message's account is not found, the row is still built, with blue as its tint.
    return CommandPaletteItem{
        .id = QStringLiteral("mail-") + QString::fromStdString(message.id),
        .title = QString::fromStdString(message.subject),
        .subtitle = L10n::shared().t(QStringLiteral("邮件")) + separator + senderDisplayText(message.from) + separator +
                    MailDateFormatter::shortRelative(message.date),
        .icon = message.isRead ? "envelope.open" : "envelope.badge.fill",
        .tint = swiftUIColor(account ? account->color : AccountColor::blue),
        .shortcut = std::nullopt,
        .action = [&vm, messageId] { vm.list().selectMessage(messageId, true); },
    };
}

// Takes the items by value, removes the ones that do not match and keeps the order of the rest.
// Matching messages are appended after the commands.
std::vector<CommandPaletteItem> filterCommandPaletteItems(MailViewModel& vm, std::vector<CommandPaletteItem> items,
                                                          const QString& query) {
    const QString needle = commandPaletteNeedle(query);
    // An empty needle returns the whole command list and adds no messages.
    if (needle.isEmpty()) return items;
    // Matches the text as displayed, so a command is found by its wording in the current language;
    // ids and shortcuts are not searched.
    std::erase_if(items, [&needle](const CommandPaletteItem& item) {
        return !item.title.toLower().contains(needle) && !item.subtitle.toLower().contains(needle);
    });
    // A single character still narrows the commands but brings in no messages, since it would
    // match nearly any of them.
    if (!hasAtLeastTwoCharacters(needle)) return items;

    constexpr std::size_t kMessageRows = 5;
    // Converts to QString before lowercasing, so letters outside ASCII are compared without regard
    // to case too.
    const auto holds = [&needle](const std::string& text) { return QString::fromStdString(text).toLower().contains(needle); };
    std::size_t added = 0;
    // Walks the message list's current messages in their own order and stops at the cap: of seven
    // matches the first five are added, with no ranking.
    for (const MailMessage& message : vm.list().messages()) {
        if (added == kMessageRows) break;
        // The address is tested apart from the display text, because a sender with a name shows
        // that name and could not be found by address otherwise. A hit in the snippet counts
        // although the row does not show the snippet.
        if (holds(message.subject) || senderDisplayText(message.from).toLower().contains(needle) ||
            holds(message.from.address) || holds(message.snippet)) {
            items.push_back(messagePaletteItem(vm, message));
            ++added;
        }
    }
    return items;
}

} // namespace tessary
