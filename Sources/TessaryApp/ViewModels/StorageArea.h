// The data directory as the settings show it: where it is, how large, its cloud-folder backup, and
// whether a storage operation is under way. The view model's storage operations keep it current.
#pragma once

#include "Storage/StorageLocationManager.h"
#include "ViewModels/AreaState.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessary {

class StorageArea : public QObject {
    Q_OBJECT

public:
    // The directory the storage configuration names and its automatic-backup switch; touches no file
    // beyond the configuration.
    StorageArea();

    // The automatic-backup switch; every choice is also written to the storage configuration file.
    void setAutoBackupToICloud(bool enabled);
    bool autoBackupToICloud() const { return m_autoBackupToICloud; }

signals:
    void changed();

private:
    friend class MailViewModel;

    TESSARY_AREA_STATE(std::filesystem::path, activeStorageDirectory, setActiveStorageDirectory, changed);
    TESSARY_AREA_STATE(std::int64_t, storageUsageBytes, setStorageUsageBytes, changed) = 0;
    TESSARY_AREA_STATE(std::optional<ICloudBackupSummary>, iCloudBackupSummary, setICloudBackupSummary, changed);
    TESSARY_AREA_STATE(bool, isBusyStorageOperation, setIsBusyStorageOperation, changed) = false;

    bool m_autoBackupToICloud = false;
};

} // namespace tessary
