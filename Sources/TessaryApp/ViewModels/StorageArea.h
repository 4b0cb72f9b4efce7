// The data directory as the settings show it: where it is, how large, its cloud-folder backup, and
// whether a storage operation is under way, with the operations that keep it current: the figures,
// the automatic-backup switch, compaction and the backup. Moving to another directory and restoring
// replace the workspace, which the view model does.
#pragma once

#include "Storage/StorageLocationManager.h"
#include "ViewModels/AreaState.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace tessary {

class AreaContext;

class StorageArea : public QObject {
    Q_OBJECT

public:
    // The directory the storage configuration names and its automatic-backup switch; touches no file
    // beyond the configuration. Compacts and backs up `context`'s store, and shows its banners.
    explicit StorageArea(AreaContext& context);

    // The automatic-backup switch; every choice is also written to the storage configuration file.
    void setAutoBackupToICloud(bool enabled);
    bool autoBackupToICloud() const { return m_autoBackupToICloud; }

    // The folder backups go to and come from, chosen by the person (one a sync client may keep):
    // this desktop has no cloud drive of its own. Kept in the settings under "tessary.backupFolder".
    void setBackupFolder(std::filesystem::path folder);
    const std::optional<std::filesystem::path>& backupFolder() const { return m_backupFolder; }
    // A folder is chosen and exists (one file-system test).
    bool isBackupFolderAvailable() const;

    // Measures the data directory and reads the backup manifest off the GUI thread.
    void refreshStorageStats();
    bool isUsingCustomStorage() const;
    bool isUsingICloudAsLiveDirectory() const;
    // Copies the store and the vault into the backup folder; `silent` shows no banner either way.
    QCoro::Task<> backupNowToICloud(bool silent = false);
    QCoro::Task<> compactLocalDatabase();

    // Every read-modify-write of "storage-config.json" holds this, so the switch's new directory,
    // the backup date and the automatic-backup flag never overwrite one another.
    static std::mutex& configFileMutex();

signals:
    void changed();

private:
    TESSARY_AREA_STATE(std::filesystem::path, activeStorageDirectory, setActiveStorageDirectory, changed);
    TESSARY_AREA_STATE(std::int64_t, storageUsageBytes, setStorageUsageBytes, changed) = 0;
    TESSARY_AREA_STATE(std::optional<ICloudBackupSummary>, iCloudBackupSummary, setICloudBackupSummary, changed);
    TESSARY_AREA_STATE(bool, isBusyStorageOperation, setIsBusyStorageOperation, changed) = false;

    bool m_autoBackupToICloud = false;
    std::optional<std::filesystem::path> m_backupFolder;

    AreaContext& m_context;
};

} // namespace tessary
