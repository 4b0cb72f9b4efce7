/*
 * Builds the menus once and from then on rewrites the texts, icons and enabled states of the same
 * actions from the view model. Commands are registered through add(), which files each action
 * under its MenuCommand for later lookup. Change signals ask for a deferred refresh, while opening
 * a menu refreshes it at once. Dimming only reflects whether there is something to act on; whether
 * a mail command may run is decided when it is triggered. An event filter on the whole application
 * lets the menu's chords win over a focused text field or web view.
 */
#include "Views/MainWindow/MainMenuBar.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/LaunchAtLoginToggle.h"
#include "Localization/L10n.h"
#include "ViewModels/AppUpdateService.h"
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
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/FontScaleStep.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/FocusKind.h"
#include "Views/MainWindow/UpdateRows.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// Looks the text up anew on every call and stores nothing, so a language change takes effect with
// the next refresh().
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

// The titles that are plain lookups of their Chinese key.
struct KeyedTitle {
    MenuCommand command;
    const char* key;
};
// Each command listed here must have been added by build(), because refresh() finds its action
// with map::at(), which throws for a missing entry. Launch at login, the two update rows, zen
// focus and the shortcut guide are absent since their titles depend on state or on the open menu;
// refresh() sets them separately.
constexpr KeyedTitle keyedTitles[] = {
    {MenuCommand::newMessage, "新建邮件"},
    {MenuCommand::openEMLFile, "打开本地 .eml 邮件文件…"},
    {MenuCommand::commandPalette, "快捷命令面板…"},
    {MenuCommand::searchMail, "搜索邮件"},
    {MenuCommand::findInMessage, "在当前邮件正文中查找"},
    {MenuCommand::addAccount, "添加邮箱账号…"},
    {MenuCommand::syncAll, "同步全部邮箱"},
    {MenuCommand::settings, "设置…"},
    {MenuCommand::quit, "退出 Tessary"},
    {MenuCommand::reply, "回复"},
    {MenuCommand::forward, "转发"},
    {MenuCommand::openInWindow, "在独立窗口打开当前邮件"},
    {MenuCommand::toggleRead, "切换已读 / 未读"},
    {MenuCommand::toggleStar, "切换星标"},
    {MenuCommand::archive, "归档当前邮件"},
    {MenuCommand::deleteMessage, "删除当前邮件"},
    {MenuCommand::undoDelete, "撤销删除/归档"},
    {MenuCommand::nextMessage, "下一封邮件"},
    {MenuCommand::previousMessage, "上一封邮件"},
    {MenuCommand::focusQuickReply, "聚焦快速回复"},
    {MenuCommand::goUnifiedInbox, "统一收件箱"},
    {MenuCommand::goUnread, "全部未读"},
    {MenuCommand::goStarred, "星标邮件"},
    {MenuCommand::goSent, "已发送"},
    {MenuCommand::goDrafts, "草稿箱"},
    {MenuCommand::goTodoReminders, "待办提醒与颜色标签"},
    {MenuCommand::lockNow, "立即隐私锁定"},
    {MenuCommand::textLarger, "放大正文字号"},
    {MenuCommand::textSmaller, "缩小正文字号"},
    {MenuCommand::textReset, "重置默认字号"},
    {MenuCommand::help, "Tessary 使用帮助与指南"},
    {MenuCommand::themeGallery, "主题与外观画廊"},
};

// The guide's one action carries the title of the menu it is shown in.
constexpr const char* guideTitleInView = "快捷键速查指南";
// A QAction has a single text, so the two titles take turns: the aboutToShow handlers in build()
// put the fitting one in place just before View or Help appears.
constexpr const char* guideTitleInHelp = "键盘快捷键速查";

// Commands whose item stays dimmed without a message in the reader.
constexpr MenuCommand messageCommands[] = {
    MenuCommand::reply,      MenuCommand::forward, MenuCommand::openInWindow,  MenuCommand::toggleRead,
    MenuCommand::toggleStar, MenuCommand::archive, MenuCommand::deleteMessage,
};

QKeySequence chord(QKeyCombination combination) { return QKeySequence(combination); }

} // namespace

// Without a parent the window becomes the bar's parent. The references are kept for the bar's
// whole life, so the view model, the actions, the window and the login service have to outlive its
// use of them.
MainMenuBar::MainMenuBar(MailViewModel& viewModel, MessageActions& actions, QMainWindow& window,
                         LaunchAtLoginService& launchAtLogin, QWidget* parent)
    : QMenuBar(parent ? parent : &window), m_viewModel(viewModel), m_messageActions(actions), m_window(window),
      m_launchAtLogin(launchAtLogin) {
    // The order matters: refresh() dereferences the menus and looks up actions that exist only
    // once build() has run.
    build();
    refresh();

    connect(&viewModel.list(), &MessageListArea::changed, this, &MainMenuBar::scheduleRefresh);
    connect(&viewModel.presentation(), &PresentationArea::changed, this, &MainMenuBar::scheduleRefresh);
    connect(&viewModel.presentation(), &PresentationArea::bannerChanged, this, &MainMenuBar::scheduleRefresh);
    connect(&viewModel.lock(), &LockArea::changed, this, &MainMenuBar::scheduleRefresh);
    connect(&viewModel.navigation(), &Navigation::changed, this, &MainMenuBar::scheduleRefresh);
    connect(&viewModel.reader(), &ReaderArea::changed, this, &MainMenuBar::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &MainMenuBar::scheduleRefresh);
    connect(&launchAtLogin, &LaunchAtLoginService::isEnabledChanged, this, &MainMenuBar::scheduleRefresh);
    // A reader window opening or closing changes what find and quick reply can act on.
    connect(qApp, &QApplication::focusChanged, this, &MainMenuBar::scheduleRefresh);
    // Key events go to the focused widget and not to the menu bar, so the filter has to sit on the
    // application to see them first.
    qApp->installEventFilter(this);
}

MainMenuBar::MainMenuBar(MailViewModel& viewModel, MessageActions& actions, QMainWindow& window)
    : MainMenuBar(viewModel, actions, window, LaunchAtLoginService::shared()) {}

MainMenuBar::~MainMenuBar() = default;

// The action belongs to the menu bar and not to the menu, which lets one action appear in two
// menus, as the guide does. Application context makes the shortcut fire from every window; a
// caller that wants less narrows it on the returned action. An empty sequence leaves the item
// without a shortcut. Adding a command twice would replace its entry in m_actions.
QAction* MainMenuBar::add(QMenu* menu, MenuCommand command, const QKeySequence& shortcut, std::function<void()> run) {
    auto* item = new QAction(this);
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
        item->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    menu->addAction(item);
    m_actions[command] = item;
    return item;
}

// Menus and items start with empty texts; refresh() fills them in. The lambdas hold references to
// the view model or this bar and read the state when triggered, not when built.
void MainMenuBar::build() {
    MailViewModel& model = m_viewModel;

    m_file = addMenu(QString());
    add(m_file, MenuCommand::newMessage, chord(Qt::CTRL | Qt::Key_N), [&model] { model.windows().openCompose(); });
    add(m_file, MenuCommand::openEMLFile, chord(Qt::CTRL | Qt::Key_O), [&model] { model.windows().openLocalEMLFile(); });
    add(m_file, MenuCommand::commandPalette, chord(Qt::CTRL | Qt::Key_K),
        [&model] { model.presentation().toggleCommandPalette(); });
    add(m_file, MenuCommand::searchMail, chord(Qt::CTRL | Qt::Key_F), [&model] { model.navigation().raiseFocusSearchTrigger(); });
    add(m_file, MenuCommand::findInMessage, chord(Qt::CTRL | Qt::ALT | Qt::Key_F), [&model] {
        // Only the lock is checked here, not the full gate, because find also serves the separate
        // reader windows, where the gate would refuse.
        if (!model.lock().isLocked()) model.navigation().triggerInEmailFind();
    });
    add(m_file, MenuCommand::addAccount, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
        [&model] { model.presentation().showAddAccount(); });
    m_file->addSeparator();
    add(m_file, MenuCommand::syncAll, chord(Qt::CTRL | Qt::Key_R), [&model] { model.sync().syncAllAccounts(false); });
    // The platform's application menu has no counterpart here: its Settings and launch-at-login
    // items live in File.
    m_file->addSeparator();
    add(m_file, MenuCommand::settings, chord(Qt::CTRL | Qt::Key_Comma), [&model] { model.desktop().openSettings(); });
    add(m_file, MenuCommand::launchAtLogin, {}, [this] { toggleLaunchAtLogin(m_viewModel.presentation(), m_launchAtLogin); });
    // So do the update rows: restart into a staged release, or check for one.
    add(m_file, MenuCommand::restartToUpdate, {}, [this] {
        // The service arrives through attachUpdateService() after the menus are built, so the
        // pointer is tested at the time of the click.
        if (m_update) m_update->downloadAndInstallUpdate();
    });
    add(m_file, MenuCommand::checkForUpdates, {}, [this] {
        if (m_update) checkForUpdatesAndReport(*m_update, m_viewModel.presentation());
    });
    m_file->addSeparator();
    // The tray's quit item, here as well: a desktop without a tray has no other. Its chord acts in
    // this window only, so it never competes with the tray menu's own while that menu is open.
    add(m_file, MenuCommand::quit, chord(Qt::CTRL | Qt::Key_Q), [this] { m_viewModel.desktop().quitApplication(); })
        ->setShortcutContext(Qt::WindowShortcut);
    // The login setting can change outside the application, so its status is read again before
    // refresh() draws the check mark from it.
    connect(m_file, &QMenu::aboutToShow, this, [this] {
        m_launchAtLogin.refreshStatus();
        refresh();
    });

    m_mail = addMenu(QString());
    add(m_mail, MenuCommand::reply, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] {
        // The message is held as a copy, so it stays intact even if the operation changes the
        // selection while it runs.
        if (const auto message = gatedMessage()) m_viewModel.windows().openReply(*message, false, QString());
    });
    add(m_mail, MenuCommand::forward, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] {
        if (const auto message = gatedMessage()) m_viewModel.windows().openForward(*message);
    });
    add(m_mail, MenuCommand::openInWindow, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] {
        if (const auto message = gatedMessage()) m_viewModel.windows().openMessageInStandaloneWindow(*message);
    });
    m_mail->addSeparator();
    add(m_mail, MenuCommand::toggleRead, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [this] {
        if (const auto message = gatedMessage()) m_messageActions.toggleRead(*message);
    });
    add(m_mail, MenuCommand::toggleStar, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_L), [this] {
        if (const auto message = gatedMessage()) m_messageActions.toggleStarred(*message);
    });
    m_mail->addSeparator();
    add(m_mail, MenuCommand::archive, chord(Qt::CTRL | Qt::Key_E), [this] {
        if (const auto message = gatedMessage()) m_messageActions.archiveMessage(*message);
    });
    add(m_mail, MenuCommand::deleteMessage, chord(Qt::CTRL | Qt::Key_Backspace), [this] {
        // The gate is called directly because a refusal needs its own answer here. With the focus
        // in a text, Ctrl+Backspace deletes to the beginning of the line; on any other refusal,
        // such as a tool page without text focus, nothing happens.
        if (!canExecuteMainWindowMailShortcut()) {
            if (isTextInput(activeFocusKind())) deleteToBeginningOfLineInFocusedText();
            return;
        }
        if (const auto& message = m_viewModel.reader().selectedMessageDetail()) m_messageActions.deleteMessage(*message);
    });
    add(m_mail, MenuCommand::undoDelete, chord(Qt::CTRL | Qt::Key_Z), [this] {
        // Every refusal of the gate passes the undo to the focused text. This is reached only
        // while a delete or archive can be undone: otherwise the item is disabled, its shortcut
        // does not fire, and Ctrl+Z is left to the text field itself.
        if (!canExecuteMainWindowMailShortcut()) {
            undoInFocusedText();
            return;
        }
        m_messageActions.undoLastDelete();
    });
    m_mail->addSeparator();
    add(m_mail, MenuCommand::nextMessage, chord(Qt::CTRL | Qt::Key_Down), [this] { stepMessage(1); });
    add(m_mail, MenuCommand::previousMessage, chord(Qt::CTRL | Qt::Key_Up), [this] { stepMessage(-1); });
    add(m_mail, MenuCommand::focusQuickReply, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [&model] {
        if (!model.lock().isLocked()) model.navigation().triggerQuickReplyFocus();
    });

    m_go = addMenu(QString());
    using Kind = SidebarSelection::Kind;
    const std::pair<MenuCommand, Kind> destinations[] = {
        {MenuCommand::goUnifiedInbox, Kind::unifiedInbox}, {MenuCommand::goUnread, Kind::unread},
        {MenuCommand::goStarred, Kind::starred},           {MenuCommand::goSent, Kind::unifiedSent},
        {MenuCommand::goDrafts, Kind::unifiedDrafts},      {MenuCommand::goTodoReminders, Kind::todoReminders},
    };
    // The order of the destinations decides their digits, since the key codes of the digits are
    // consecutive: the first entry gets Ctrl+1, goSent as the fourth gets Key_1 + 3, so Ctrl+4,
    // and the last gets Ctrl+6. Moving an entry changes its shortcut.
    int digit = 0;
    for (const auto& [command, kind] : destinations)
        add(m_go, command, chord(Qt::CTRL | Qt::Key(Qt::Key_1 + digit++)),
            [&model, kind] { model.navigation().show(SidebarSelection::mailbox(kind)); });

    m_view = addMenu(QString());
    add(m_view, MenuCommand::zenFocus, chord(Qt::CTRL | Qt::Key_Backslash),
        [&model] { model.navigation().toggleZenFocus(); });
    // Shift+/ is "?" on most layouts; the guide is one action however the key arrives.
    QAction* guide = add(m_view, MenuCommand::shortcutGuide, chord(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash),
                         [&model] { model.presentation().toggleShortcutGuide(); });
    // This replaces the single shortcut set by add() with both forms; the application context
    // stays as it was.
    guide->setShortcuts({chord(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash), chord(Qt::CTRL | Qt::SHIFT | Qt::Key_Question)});
    add(m_view, MenuCommand::lockNow, chord(Qt::CTRL | Qt::META | Qt::Key_L),
        [&model] { model.lock().lockNow(); });
    m_view->addSeparator();
    add(m_view, MenuCommand::textLarger, chord(Qt::CTRL | Qt::Key_Equal),
        [&model] { model.preferences().setReaderFontScale(steppedReaderFontScale(model.preferences().readerFontScale(), 0.1)); });
    add(m_view, MenuCommand::textSmaller, chord(Qt::CTRL | Qt::Key_Minus),
        [&model] { model.preferences().setReaderFontScale(steppedReaderFontScale(model.preferences().readerFontScale(), -0.1)); });
    add(m_view, MenuCommand::textReset, chord(Qt::CTRL | Qt::Key_0), [&model] { model.preferences().setReaderFontScale(1.0); });
    m_view->addSeparator();
    // The theme items go into a map of their own and carry no shortcuts, so isOwnShortcut() has no
    // need to look at them.
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        QAction* item = m_view->addAction(QString());
        connect(item, &QAction::triggered, this, [&model, vibe] { model.preferences().setVisualVibe(vibe); });
        m_themeActions[vibe] = item;
    }
    // The title comes after refresh(), so that View shows its own wording even if Help was the
    // last menu to change it.
    connect(m_view, &QMenu::aboutToShow, this, [this, guide] {
        refresh();
        guide->setText(actionText(t(guideTitleInView)));
    });

    m_help = addMenu(QString());
    add(m_help, MenuCommand::help, chord(Qt::Key_F1), [&model] { model.navigation().openTool(WorkspaceToolPage::help); });
    add(m_help, MenuCommand::themeGallery, {}, [&model] { model.navigation().openTool(WorkspaceToolPage::themes); });
    m_help->addSeparator();
    m_help->addAction(guide);
    // At this moment the menu is not visible yet, so refresh() still writes the View title. The
    // Help title has to follow it, or the menu would open with the wrong one.
    connect(m_help, &QMenu::aboutToShow, this, [this, guide] {
        refresh();
        guide->setText(actionText(t(guideTitleInHelp)));
    });

    // File, View and Help have handlers of their own above; these two need nothing beyond the
    // plain refresh.
    for (QMenu* menu : {m_mail, m_go})
        connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::refresh);
}

// For signals, which may come in quick succession. Opening a menu calls refresh() directly
// instead, because the texts must be right before it is shown.
void MainMenuBar::scheduleRefresh() { m_refresh.request(); }

// Derives everything from the current state and keeps no record of earlier runs, so it may be
// called at any time after build() and any number of times.
void MainMenuBar::refresh() {
    m_file->setTitle(actionText(t("文件")));
    m_mail->setTitle(actionText(t("邮件")));
    m_go->setTitle(actionText(t("前往")));
    m_view->setTitle(actionText(t("视图")));
    m_help->setTitle(actionText(t("帮助")));

    for (const KeyedTitle& title : keyedTitles) action(title.command)->setText(actionText(t(title.key)));
    action(MenuCommand::launchAtLogin)->setText(actionText(launchAtLoginTitle()));
    // The check mark is an icon on an ordinary action; an empty icon takes it away again.
    action(MenuCommand::launchAtLogin)
        ->setIcon(m_launchAtLogin.isEnabled() ? SystemSymbol::icon("checkmark", primaryColor(m_file->palette())) : QIcon());
    // m_update is null until a service is attached, and this call is made in that state too, first
    // from the constructor.
    refreshUpdateRows(m_update, *action(MenuCommand::restartToUpdate), *action(MenuCommand::checkForUpdates),
                      primaryColor(m_file->palette()));
    // The title names what the next click does, so it offers to leave the mode while the mode is
    // on.
    action(MenuCommand::zenFocus)->setText(actionText(t(m_viewModel.navigation().isZenFocusMode() ? "退出沉浸专注阅读" : "进入沉浸专注阅读")));
    // While either menu is open its title is left alone. Otherwise a refresh set off by some
    // signal would put the View wording into an open Help menu.
    if (!m_view->isVisible() && !m_help->isVisible()) shortcutGuideAction()->setText(actionText(t(guideTitleInView)));
    for (const auto& [vibe, item] : m_themeActions) {
        const QString name = localizedTitle(vibe);
        item->setText(actionText(L10n::shared().t(QStringLiteral("氛围：%1"), name)));
    }
    refreshEnabledStates();
}

// Only the address is kept, so the service must live as long as the update rows can be used.
void MainMenuBar::attachUpdateService(AppUpdateService& service) {
    m_update = &service;
    connect(&service, &AppUpdateService::stateChanged, this, &MainMenuBar::scheduleRefresh);
    refresh();
}

// Kept apart from refresh() so that the event filter can bring just these states up to date on a
// key press. The gate plays no part here: an item may be enabled and its command still refuse.
void MainMenuBar::refreshEnabledStates() {
    const bool hasMessage = m_viewModel.reader().selectedMessageDetail().has_value();
    for (MenuCommand command : messageCommands) action(command)->setEnabled(hasMessage);
    // With no message selected but a reader window open, find and quick reply stay enabled while
    // reply, archive and the other message commands are dimmed.
    const bool readerShown = hasMessage || m_viewModel.desktop().readerWindows->hasOpenWindows();
    action(MenuCommand::findInMessage)->setEnabled(readerShown);
    action(MenuCommand::focusQuickReply)->setEnabled(readerShown);
    action(MenuCommand::undoDelete)->setEnabled(m_messageActions.canUndoLastDelete());
}

bool MainMenuBar::canExecuteMainWindowMailShortcut() const {
    if (m_viewModel.lock().isLocked()) return false;
    if (m_viewModel.navigation().selection().kind() == SidebarSelection::Kind::tool) return false;
    // While another application is in front, activeWindow() is null, so the comparison refuses in
    // that case as well.
    if (QApplication::activeWindow() != &m_window) return false;
    if (QApplication::activeModalWidget()) return false;
    return !isTextInput(activeFocusKind());
}

// Evaluates the gate first, so a selected message is not handed out while, say, the window is
// locked or a text field has the focus.
std::optional<MailMessage> MainMenuBar::gatedMessage() const {
    if (!canExecuteMainWindowMailShortcut()) return std::nullopt;
    return m_viewModel.reader().selectedMessageDetail();
}

// Tries three targets in turn. If the gate allows, the list selection moves by the offset. If a
// text has the focus, the caret jumps to the end of the text for 1 and to its beginning for -1.
// Otherwise a separate reader window in front moves to its neighbouring message, provided the lock
// is off.
void MainMenuBar::stepMessage(int offset) {
    if (canExecuteMainWindowMailShortcut()) {
        m_viewModel.list().selectAdjacentMessage(offset);
        return;
    }
    if (isTextInput(activeFocusKind())) {
        if (offset > 0) moveToEndOfDocumentInFocusedText();
        else moveToBeginningOfDocumentInFocusedText();
        return;
    }
    const auto& readers = m_viewModel.desktop().readerWindows;
    if (!m_viewModel.lock().isLocked() && readers->isKeyWindowStandalone())
        readers->navigateKeyWindow(offset);
}

double MainMenuBar::steppedReaderFontScale(double current, double step) {
    return steppedFontScale(current, step);
}

bool MainMenuBar::isOwnShortcut(const QKeyEvent& event) const {
    // Keys on the number pad carry an extra modifier that the stored shortcuts lack. With it
    // removed, Ctrl+0 typed there matches the item for Ctrl+0.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(event.key())));
    // The whole shortcut list of each item is compared, so both chords of the guide count. A
    // disabled item claims nothing, which leaves its key to the focused text.
    for (const auto& [command, item] : m_actions)
        if (item->isEnabled() && item->shortcuts().contains(pressed)) return true;
    return false;
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Text fields and the web view claim some of these chords for themselves (undo, line
    // editing). The menu answers them first, as a menu bar's key equivalents do, and hands the
    // key back to the text where its command says so.
    if (event->type() == QEvent::ShortcutOverride && !QApplication::activePopupWidget()) {
        // A deferred refresh may still be pending, and isOwnShortcut() depends on the enabled
        // states, so they are brought up to date first. Without an open popup menu this runs for
        // each shortcut override in the application, which is why it is not the full refresh().
        refreshEnabledStates();
        const FocusKind kind = activeFocusKind();
        // Qt sends ShortcutOverride before it looks for a matching shortcut, and a widget that
        // accepts it gets the key as plain input. Returning true keeps the event from the widget,
        // so the shortcut goes to the menu's action.
        if ((isTextInput(kind) || kind == FocusKind::webView) && isOwnShortcut(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMenuBar::eventFilter(watched, event);
}

} // namespace tessary
