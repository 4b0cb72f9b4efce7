// The main window's menu bar: File, Mail, Go, View and Help. Each item calls one operation of the
// view model or flips one of its flags. The shortcuts act from every window of the application,
// as a global menu bar's would; the mail commands on the selected message pass a gate first and
// some hand their key back to the focused text instead.
#pragma once

#include "Models/MailMessage.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "Views/DesignSystem/DeferredRefresh.h"

#include <QMenuBar>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QKeyEvent;
class QMainWindow;
class QMenu;

namespace tessary {

class AppUpdateService;
class LaunchAtLoginService;
class MailViewModel;
class MessageActions;

enum class MenuCommand {
    // File
    newMessage,
    openEMLFile,
    commandPalette,
    searchMail,
    findInMessage,
    addAccount,
    syncAll,
    settings,
    launchAtLogin,
    restartToUpdate,
    checkForUpdates,
    quit,
    // Mail
    reply,
    forward,
    openInWindow,
    toggleRead,
    toggleStar,
    archive,
    deleteMessage,
    undoDelete,
    nextMessage,
    previousMessage,
    focusQuickReply,
    // Go
    goUnifiedInbox,
    goUnread,
    goStarred,
    goSent,
    goDrafts,
    goTodoReminders,
    // View
    zenFocus,
    shortcutGuide, // one action, in View and in Help
    lockNow,
    textLarger,
    textSmaller,
    textReset,
    // Help
    help,
    themeGallery,
};

class MainMenuBar : public QMenuBar {
    Q_OBJECT

public:
    MainMenuBar(MailViewModel& viewModel, MessageActions& actions, QMainWindow& window, LaunchAtLoginService& launchAtLogin,
                QWidget* parent = nullptr);
    MainMenuBar(MailViewModel& viewModel, MessageActions& actions, QMainWindow& window);
    ~MainMenuBar() override;

    QAction* action(MenuCommand command) const { return m_actions.at(command); }
    QAction* themeAction(VisualVibe vibe) const { return m_themeActions.at(vibe); }
    QAction* shortcutGuideAction() const { return action(MenuCommand::shortcutGuide); }

    QMenu* fileMenu() const { return m_file; }
    QMenu* mailMenu() const { return m_mail; }
    QMenu* goMenu() const { return m_go; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* helpMenu() const { return m_help; }

    // The gate of the mail commands: not locked, no tool page, this window active without a modal
    // dialog over it, and no text field or editor holding the focus.
    bool canExecuteMainWindowMailShortcut() const;

    // The reader's text scale one step (±0.1) on, as the reader's own menu steps it.
    static double steppedReaderFontScale(double current, double step);

    // Titles, check marks and enabled states from the current state, at once.
    void refresh();

    // Shows the update rows of File for this service (none in a build without a feed).
    void attachUpdateService(AppUpdateService& service);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void scheduleRefresh();
    void refreshEnabledStates();
    QAction* add(QMenu* menu, MenuCommand command, const QKeySequence& shortcut, std::function<void()> run);
    // Whether an enabled item of this bar answers the key.
    bool isOwnShortcut(const QKeyEvent& event) const;

    // The message a gated command acts on: none when the gate refuses or nothing is selected.
    std::optional<MailMessage> gatedMessage() const;
    void stepMessage(int offset);

    MailViewModel& m_viewModel;
    MessageActions& m_messageActions;
    QMainWindow& m_window;
    LaunchAtLoginService& m_launchAtLogin;
    AppUpdateService* m_update = nullptr;
    QMenu* m_file = nullptr;
    QMenu* m_mail = nullptr;
    QMenu* m_go = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_help = nullptr;
    std::map<MenuCommand, QAction*> m_actions;
    std::map<VisualVibe, QAction*> m_themeActions;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
};

} // namespace tessary
