// The storage page: where the data folder is and how much it holds, moving it or compacting the
// database, and the backup card over a folder the person chooses. Every operation and its banner belong to the
// storage area (moving the folder and restoring, which replace the workspace, to the view model); the page shows
// the storage state and starts the operations.
#pragma once

#include "Desktop/FileManagerReveal.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace tessary {

class AmbientAuraBackdrop;
class MailViewModel;
class ShapeButton;
class StorageArea;
class SubtleIconButton;
class ToggleSwitch;
class WorkspacePageHeader;

class StorageAndICloudView : public QWidget {
    Q_OBJECT

public:
    // With `showPageHeader` the operations sit in the page header (the main window's tool page);
    // without it, in a bar at the bottom (the Settings window's tab). `viewModel` moves the folder and
    // restores, and gives the preferences, the banner and the desktop's folder chooser.
    StorageAndICloudView(MailViewModel& viewModel, StorageArea& storage, std::function<void()> dismissAction = {},
                         bool showPageHeader = true, QWidget* parent = nullptr);

    // Where reveals go; the desktop's file manager unless a test points it elsewhere.
    void setFileManagerReveal(FileManagerReveal reveal) { m_reveal = std::move(reveal); }

    // The kind of folder in use, in the language in effect.
    QString locationTag() const;
    // The folder the migration prompt offers, as last set.
    const std::optional<std::filesystem::path>& pendingTargetDirectory() const { return m_pendingTarget; }
    // The alerts while they are up.
    QMessageBox* migrationPrompt() const { return m_migrationPrompt; }
    QMessageBox* restoreConfirmation() const { return m_restoreConfirm; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeaderButtons();
    QWidget* buildBottomBar();
    QWidget* buildLocalSection();
    QWidget* buildICloudSection();
    void refresh();

    void pickCustomDirectory();
    void offerTarget(std::filesystem::path target);
    void showMigrationPrompt();
    void showRestoreConfirmation();
    void startBackup();
    void revealICloudFolder();
    void pickBackupFolder();

    MailViewModel& m_viewModel;
    StorageArea& m_storage;
    std::function<void()> m_dismissAction;
    bool m_showPageHeader;
    FileManagerReveal m_reveal = FileManagerReveal::desktop();
    std::optional<std::filesystem::path> m_pendingTarget;
    QPointer<QMessageBox> m_migrationPrompt;
    QPointer<QMessageBox> m_restoreConfirm;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;

    // Header (or bottom bar) operations.
    ShapeButton* m_restoreButton = nullptr;
    ShapeButton* m_backupButton = nullptr;
    ShapeButton* m_closeButton = nullptr;
    QWidget* m_bottomBar = nullptr;

    // Local folder.
    QLabel* m_localHeading = nullptr;
    QLabel* m_usageLabel = nullptr;
    QWidget* m_folderTile = nullptr;
    QLabel* m_folderName = nullptr;
    QLabel* m_locationTag = nullptr;
    QLabel* m_folderPath = nullptr;
    SubtleIconButton* m_revealButton = nullptr;
    QLabel* m_changeTitle = nullptr;
    QLabel* m_changeDetail = nullptr;
    ShapeButton* m_resetDefaultsButton = nullptr;
    ShapeButton* m_chooseFolderButton = nullptr;
    QLabel* m_compactTitle = nullptr;
    QLabel* m_compactDetail = nullptr;
    ShapeButton* m_compactButton = nullptr;

    // Backup folder.
    QLabel* m_iCloudHeading = nullptr;
    QLabel* m_backupFolderTitle = nullptr;
    QLabel* m_backupFolderPath = nullptr;
    ShapeButton* m_chooseBackupFolderButton = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_backupTitle = nullptr;
    QLabel* m_backupDate = nullptr;
    QLabel* m_vaultNote = nullptr;
    SubtleIconButton* m_iCloudRevealButton = nullptr;
    QLabel* m_autoTitle = nullptr;
    QLabel* m_autoDetail = nullptr;
    ToggleSwitch* m_autoBackupSwitch = nullptr;
    QLabel* m_liveTitle = nullptr;
    QLabel* m_liveDetail = nullptr;
    QLabel* m_liveActive = nullptr;
    ShapeButton* m_liveFolderButton = nullptr;
};

} // namespace tessary
