// The main window's left column: the unified mailboxes, the saved searches, the accounts with
// their folders and the workspace tools in a scrolling area, and the sync footer pinned under it,
// on the theme's sidebar backdrop. It reads its areas and calls them; all it keeps itself is
// which accounts are expanded and the targets of its three folder dialogs.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Platform/Date.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "ViewModels/ViewModelRecords.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/Sidebar/SidebarDialogs.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessary {

class AccountsArea;
class CustomAccountSidebarItem;
class MessageActions;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class SyncArea;
class WorkspaceArea;
struct SidebarDropTarget;
class SidebarSpinner;
class SidebarTextButton;
class SidebarNavRow;
class SidebarSectionTitle;
class SidebarSymbolButton;

// The label of the sync menu: a spinner and "syncing", or the status dot and the status text.
class SyncStatusButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SyncStatusButton(QWidget* parent = nullptr);

    void setStatus(bool syncing, QColor dot, QString text);
    bool showsSpinner() const { return m_syncing; }
    QColor dotColor() const { return m_dot; }
    QString statusText() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SidebarSpinner* m_spinner;
    bool m_syncing = false;
    QColor m_dot;
    QString m_text;
};

// The areas the sidebar reads and calls.
struct SidebarAreas {
    Navigation& navigation;
    MessageListArea& list;
    AccountsArea& accounts;
    WorkspaceArea& workspace;
    PreferencesArea& preferences;
    PresentationArea& presentation;
    SyncArea& sync;
    // Drops, mark-all and emptying the trash.
    MessageActions& actions;
};

// The sidebar's areas of their owner (the view model); a template, as readerAreasOf is.
template <typename Owner>
SidebarAreas sidebarAreasOf(Owner& owner) {
    return SidebarAreas{.navigation = owner.navigation(),
                        .list = owner.list(),
                        .accounts = owner.accountsArea(),
                        .workspace = owner.workspace(),
                        .preferences = owner.preferences(),
                        .presentation = owner.presentation(),
                        .sync = owner.sync(),
                        .actions = owner.actions()};
}

class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(const SidebarAreas& areas, QWidget* parent = nullptr);
    ~SidebarView() override;

    // The newest last sync over all accounts, enabled or not; none when none has synced.
    std::optional<Date> latestSyncDate() const;
    static std::optional<Date> latestSyncDate(const std::vector<MailAccount>& accounts);

    // The column's parts as they stand after the last refresh.
    const std::vector<SidebarNavRow*>& mailboxRows() const { return m_mailboxRows; }
    const std::vector<SidebarNavRow*>& savedSearchRows() const { return m_savedSearchRows; }
    QWidget* savedSearchSection() const { return m_savedSearchSection; }
    QString accountCountText() const;
    QAbstractButton* addAccountButton() const;
    const std::vector<CustomAccountSidebarItem*>& accountItems() const { return m_accountItems; }
    CustomAccountSidebarItem* accountItem(const Uuid& accountId) const;
    // The nine tool rows in table order; the scheduled-send row is hidden while there is none.
    const std::vector<SidebarNavRow*>& toolRows() const { return m_toolRows; }
    SyncStatusButton* syncStatusButton() const { return m_syncButton; }
    // Builds and shows the sync menu below its label (what a click does).
    QMenu* openSyncMenu();
    QMenu* syncMenu() const { return m_syncMenu; }
    QAbstractButton* demoExitButton() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // The column's own state.
    const std::unordered_set<Uuid>& expandedAccountIds() const { return m_expandedAccountIds; }
    bool showingEmptyTrashAlert() const { return m_showingEmptyTrashAlert; }
    const std::optional<MailFolder>& emptyTargetFolder() const { return m_emptyTargetFolder; }
    const std::optional<MailAccount>& newFolderTargetAccount() const { return m_newFolderTargetAccount; }
    const QString& newFolderNameInput() const { return m_newFolderNameInput; }
    struct RenameTarget {
        MailFolder folder;
        MailAccount account;
    };
    const std::optional<RenameTarget>& renameFolderTarget() const { return m_renameFolderTarget; }
    const QString& renameFolderNameInput() const { return m_renameFolderNameInput; }
    EmptyTrashAlert* emptyTrashAlert() const { return m_emptyTrashAlert; }
    FolderNameDialog* newFolderDialog() const { return m_newFolderDialog; }
    FolderNameDialog* renameDialog() const { return m_renameDialog; }

    // Runs a pending refresh at once.
    void refreshNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void refreshMailboxes();
    void refreshSavedSearches();
    void refreshAccounts();
    void refreshTools();
    void refreshFooter();

    void buildMailboxSection(QVBoxLayout* into);
    void buildAccountSection(QVBoxLayout* into);
    void buildToolSection(QVBoxLayout* into);
    QWidget* buildFooter();
    // The footer's row of the sync status and the demo's exit button.
    QWidget* m_footer = nullptr;
    CustomAccountSidebarItem* makeAccountItem(const MailAccount& account);

    // What a click on a mailbox, account or folder runs.
    void select(const SidebarSelection& selection);
    // Hands a drop to the message actions on the next turn; the drop counts as taken at once.
    bool queueDrop(const QString& payload, SidebarDropTarget target);

    // The dialogs follow the state fields: setting a target shows its dialog, closing clears it.
    void openEmptyTrashAlert(std::optional<MailFolder> folder);
    void openNewFolderDialog(const MailAccount& account);
    void openRenameDialog(const MailFolder& folder, const MailAccount& account);
    void finishEmptyTrashAlert(bool confirmed);
    void finishNewFolderDialog(bool confirmed);
    void finishRenameDialog(bool confirmed);

    SidebarAreas m_areas;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    // The look the view's own fill was last asked to paint with.
    std::optional<VisualVibe> m_filledVibe;

    QScrollArea* m_scroll;
    SidebarSectionTitle* m_mailboxHeader = nullptr;
    std::vector<SidebarNavRow*> m_mailboxRows;
    QWidget* m_savedSearchSection = nullptr;
    QVBoxLayout* m_savedSearchLayout = nullptr;
    SidebarSectionTitle* m_savedSearchHeader = nullptr;
    std::vector<SidebarNavRow*> m_savedSearchRows;
    std::vector<Uuid> m_savedSearchIds;
    QWidget* m_accountHeader = nullptr;
    SidebarSectionTitle* m_accountCountTitle = nullptr;
    SidebarSymbolButton* m_addAccountButton = nullptr;
    QVBoxLayout* m_accountLayout = nullptr;
    std::vector<CustomAccountSidebarItem*> m_accountItems;
    SidebarSectionTitle* m_toolHeader = nullptr;
    std::vector<SidebarNavRow*> m_toolRows;
    SyncStatusButton* m_syncButton = nullptr;
    QPointer<QMenu> m_syncMenu;
    SidebarTextButton* m_demoExitButton = nullptr;

    std::unordered_set<Uuid> m_expandedAccountIds;
    bool m_showingEmptyTrashAlert = false;
    std::optional<MailFolder> m_emptyTargetFolder;
    std::optional<MailAccount> m_newFolderTargetAccount;
    QString m_newFolderNameInput;
    std::optional<RenameTarget> m_renameFolderTarget;
    QString m_renameFolderNameInput;
    QPointer<EmptyTrashAlert> m_emptyTrashAlert;
    QPointer<FolderNameDialog> m_newFolderDialog;
    QPointer<FolderNameDialog> m_renameDialog;
};

} // namespace tessary
