// The tray icon and its menu: reachable while the main window is hidden, with the unread count
// drawn into the icon. Where the desktop has no tray host the icon is absent and nothing else
// changes (the single instance brings the window back).
#pragma once

#include "Localization/AppLanguage.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tessary {

class AccountsArea;
class AppDelegate;
class AppUpdateService;
class LaunchAtLoginService;
class PresentationArea;
class SyncArea;
class Windows;

class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    // The unread count of `accounts`; composing through `windows`, syncing through `sync`, and
    // the outcome of a switch told through `presentation`.
    MenuBarExtra(const AccountsArea& accounts, Windows& windows, SyncArea& sync, PresentationArea& presentation,
                 AppDelegate& delegate, LaunchAtLoginService& launchAtLogin, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // The first line of the menu for `unread` messages.
    static QString headerText(ResolvedLanguage language, std::int64_t unread);
    static QString languageMenuTitle(ResolvedLanguage language);
    // The icon's symbol and the number drawn over its corner (none below 1, at most 99). The
    // symbol is none where the icon is the application's own (the mail state); a staged update
    // waiting for its restart shows its symbol instead.
    static std::optional<std::string_view> labelSymbol(std::int64_t unread, bool updateReady = false);
    static std::optional<QString> labelCount(std::int64_t unread);
    // The icon as drawn, `side` pixels square; a symbol in `color`.
    static QImage renderLabel(std::int64_t unread, int side, const QColor& color, bool updateReady = false);

    // Shows the update item (restart into the staged release, or check) for this service.
    void attachUpdateService(AppUpdateService& service);

    QMenu* menu() const { return m_menu; }
    // Null where the desktop has no tray host.
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // The icon currently set, for tests and hosts that ask.
    QImage currentLabel() const { return m_label; }

    QAction* headerAction() const { return m_header; }
    QAction* openAction() const { return m_open; }
    QAction* composeAction() const { return m_compose; }
    QAction* syncAction() const { return m_sync; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QAction* launchAtLoginAction() const { return m_launchAtLoginItem; }
    QAction* restartToUpdateAction() const { return m_restartToUpdate; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction* quitAction() const { return m_quit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void refreshLabel();
    void chooseLanguage(AppLanguage language);
    void toggleLaunchAtLogin();

    const AccountsArea& m_accounts;
    Windows& m_windows;
    SyncArea& m_syncArea;
    PresentationArea& m_presentation;
    AppDelegate& m_delegate;
    LaunchAtLoginService& m_launchAtLogin;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QImage m_label;
    QAction* m_header = nullptr;
    QAction* m_open = nullptr;
    QAction* m_compose = nullptr;
    QAction* m_sync = nullptr;
    QMenu* m_languageMenu = nullptr;
    QAction* m_launchAtLoginItem = nullptr;
    QAction* m_restartToUpdate = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QAction* m_quit = nullptr;
    AppUpdateService* m_update = nullptr;
};

} // namespace tessary
