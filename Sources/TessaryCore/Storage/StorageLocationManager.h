// Where the local data lives: the data directory and its configuration file, the size of the
// managed files, moving the data directory, and the cloud-folder backup and restore.
#pragma once

#include "Storage/StorageLocationError.h"

#include "Platform/Date.h"
#include "Platform/Json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

class MailStore;

// "storage-config.json": always kept in the default folder.
struct TessaryStorageConfig {
    // Path of the data directory when it is not the default one.
    std::optional<std::string> customDataDirectory;
    bool autoBackupToICloud = false;
    std::optional<Date> lastICloudBackupDate;

    bool operator==(const TessaryStorageConfig&) const = default;
};

// "manifest.json" of a backup.
struct ICloudBackupSummary {
    Date backedUpAt;
    int accountCount = 0;
    int messageCount = 0;
    int templateCount = 0;
    bool includesEncryptedVault = false;
    std::int64_t databaseByteSize = 0;

    // The manifest form: dates as ISO-8601 text with whole seconds; all six keys required.
    Json toJson() const;
    // JsonDecodeError on a missing, null or mistyped key.
    static ICloudBackupSummary fromJson(const Json& json);

    bool operator==(const ICloudBackupSummary&) const = default;
};

class StorageLocationManager {
public:
    StorageLocationManager() = delete;

    // $XDG_DATA_HOME/Tessary, by default ~/.local/share/Tessary.
    static std::filesystem::path defaultApplicationSupportDirectory();
    static std::filesystem::path configFileURL();

    // TESSARY_STORAGE_DIR (only when no configuration URL is given), else the configured custom
    // directory, else the default folder. Never fails and creates nothing.
    static std::filesystem::path activeDataDirectory(const std::optional<std::filesystem::path>& configURL = std::nullopt);
    static std::filesystem::path activeDatabaseURL(const std::optional<std::filesystem::path>& configURL = std::nullopt);

    // The default configuration when the file is missing or unreadable.
    static TessaryStorageConfig loadConfig(const std::optional<std::filesystem::path>& configURL = std::nullopt);
    // Written atomically with mode 0600; throws the file-system error.
    static void saveConfig(const TessaryStorageConfig& config,
                           const std::optional<std::filesystem::path>& configURL = std::nullopt);

    // Removes what killed writers of the data files (database snapshots, vault, key and
    // configuration) left under temporary names in `directory`, unless a write is in progress
    // there. Never throws.
    static void removeStaleTemporaries(const std::filesystem::path& directory) noexcept;

    // Bytes used by the database, its log files and the vault files of a folder.
    static std::int64_t directoryDataSize(const std::filesystem::path& directory);

    // Copies the data (when asked) to `to` and points the configuration at it. The database is
    // copied as a snapshot that includes what is still in the write-ahead log.
    static void migrateData(const std::filesystem::path& from, const std::filesystem::path& to, bool copyExistingData,
                            MailStore* activeStore = nullptr,
                            const std::optional<std::filesystem::path>& configURL = std::nullopt);

    // The cloud-drive folder: home + "Library/Mobile Documents/com~apple~CloudDocs". It does not
    // exist on this platform unless made by hand, so a backup needs a base folder from the caller.
    static std::filesystem::path iCloudDriveRootDirectory();
    static std::filesystem::path iCloudTessaryDirectory();
    static bool isICloudDriveAvailable();

    static ICloudBackupSummary backupToICloud(MailStore& store, const std::filesystem::path& sourceDataDirectory,
                                              const std::optional<std::filesystem::path>& iCloudBaseDirectory = std::nullopt,
                                              const std::optional<std::filesystem::path>& configURL = std::nullopt);
    // std::nullopt when there is no readable manifest.
    static std::optional<ICloudBackupSummary> inspectICloudBackup(
        const std::optional<std::filesystem::path>& iCloudBaseDirectory = std::nullopt);
    // All or nothing: the snapshot is checked first, every file is copied under a temporary name
    // in the target, and only then renamed into place.
    static ICloudBackupSummary restoreFromICloud(const std::filesystem::path& targetDirectory,
                                                 const std::optional<std::filesystem::path>& iCloudBaseDirectory = std::nullopt);

private:
    static const std::vector<std::string>& managedFilenames();
};

} // namespace tessary
