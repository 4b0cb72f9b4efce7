// The Settings window's content: the mailboxes with the general preferences, then the template,
// storage and MCP pages without their own headers. It keeps no state: every control reads and
// writes the areas or the launch-at-login service, and adding or editing a mailbox sets the
// presentation's state to which the main window answers with the account sheet.
#pragma once

#include "Models/MailAccount.h"

#include <QTabWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tessary {

class AccountSettingsRow;
class AccountsArea;
class LaunchAtLoginService;
class PreferencesArea;
class PresentationArea;
class ShapeButton;
class StorageArea;
class Windows;
class WorkspaceArea;

// What the Settings window's pages work on. The storage page is made by whoever opens the window:
// it replaces the data folder, which only the owner of the areas can do.
struct SettingsAreas {
    PreferencesArea& preferences;
    PresentationArea& presentation;
    AccountsArea& accounts;
    WorkspaceArea& workspace;
    Windows& windows;
    const StorageArea& storage;
    std::function<QWidget*(QWidget* parent)> makeStoragePage;
};

class AccountsSettingsTab : public QWidget {
    Q_OBJECT

public:
    // The mailboxes of `accounts`, each row editing its signature in `workspace`; the preferences
    // and the launch-at-login outcome are told through `presentation`.
    AccountsSettingsTab(PreferencesArea& preferences, PresentationArea& presentation, AccountsArea& accounts,
                        WorkspaceArea& workspace, LaunchAtLoginService& launchAtLogin, QWidget* parent = nullptr);

    ShapeButton* addButton() const { return m_add; }
    QComboBox* syncIntervalPicker() const { return m_syncPicker; }
    QComboBox* undoSendPicker() const { return m_undoPicker; }
    QCheckBox* notificationToggle() const { return m_notify; }
    QCheckBox* badgeToggle() const { return m_badge; }
    QCheckBox* launchAtLoginToggle() const { return m_launch; }
    QCheckBox* startSilentlyToggle() const { return m_silent; }
    // The rows as shown, in the order of the accounts; empty with the empty state.
    std::vector<AccountSettingsRow*> rows() const;
    bool showsEmptyState() const;

    // The launch-at-login texts in the language in force.
    static QString launchAtLoginLabel();
    static QString startSilentlyLabel();

private:
    void retranslate();
    void refreshPreferences();
    void refreshAccounts();
    void rebuildRows();

    PreferencesArea& m_preferences;
    PresentationArea& m_presentation;
    AccountsArea& m_accountsArea;
    WorkspaceArea& m_workspace;
    LaunchAtLoginService& m_launchAtLogin;
    QLabel* m_title;
    QLabel* m_subtitle;
    ShapeButton* m_add;
    QLabel* m_syncLabel;
    QComboBox* m_syncPicker;
    QLabel* m_undoLabel;
    QComboBox* m_undoPicker;
    QCheckBox* m_notify;
    QCheckBox* m_badge;
    QCheckBox* m_launch;
    QCheckBox* m_silent;
    QStackedWidget* m_listOrEmpty;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_emptyText;
    std::vector<MailAccount> m_shownAccounts;
};

class AccountsSettingsView : public QTabWidget {
    Q_OBJECT

public:
    AccountsSettingsView(const SettingsAreas& areas, LaunchAtLoginService& launchAtLogin, QWidget* parent = nullptr);
    explicit AccountsSettingsView(const SettingsAreas& areas, QWidget* parent = nullptr);

    AccountsSettingsTab* accountsTab() const { return m_accounts; }

    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 520;

private:
    void retranslate();

    AccountsSettingsTab* m_accounts;
};

} // namespace tessary
