// Moving the data directory: copy the database as a snapshot and the vault files, then point the
// storage configuration at the new folder.
#include "Storage/StorageLocationManager.h"

#include "Storage/MailStore.h"
#include "Storage/StorageLocationSupport.h"

#include "Platform/Files.h"

#include <system_error>

#include <unistd.h>

namespace tessary {

namespace fs = std::filesystem;
using namespace storage_detail;

void StorageLocationManager::migrateData(const fs::path& from, const fs::path& to, bool copyExistingData,
                                         MailStore* activeStore, const std::optional<fs::path>& configURL) {
    const fs::path source = standardized(from);
    const fs::path target = standardized(to);
    if (source == target)
        throw StorageLocationError::sameDirectory();

    files::createDirectories(to, 0700);
    if (::access(to.c_str(), W_OK) != 0)
        throw StorageLocationError::invalidDirectory(to.string());

    if (copyExistingData) {
        files::FolderWriteGuard writing(to);
        // The database: a snapshot that carries what is still in the write-ahead log, written
        // under a temporary name and renamed into place only once it is complete.
        const fs::path databaseFile = to / "tessary.sqlite";
        const fs::path sourceDatabase = from / "tessary.sqlite";
        if (activeStore || fileExists(sourceDatabase)) {
            const fs::path snapshot = temporarySiblingPath(databaseFile);
            try {
                if (activeStore)
                    activeStore->exportCleanSnapshot(snapshot);
                else
                    vacuumDatabaseInto(sourceDatabase, snapshot);
            } catch (...) {
                removeIgnoringErrors(snapshot);
                throw;
            }
            // Owner-only like the database it replaces, whatever mode SQLite gave the snapshot;
            // its -wal and -shm take that mode when the store opens it.
            setPrivatePermissionsIgnoringErrors(snapshot);
            // Stale log files in the target would be paired with the new file.
            removeIgnoringErrors(to / "tessary.sqlite-wal");
            removeIgnoringErrors(to / "tessary.sqlite-shm");
            std::error_code error;
            fs::rename(snapshot, databaseFile, error);
            if (error) {
                removeIgnoringErrors(snapshot);
                throw std::system_error(error, "cannot replace " + databaseFile.string());
            }
        }

        for (const char* name : {"vault.enc", ".vault.key"}) {
            if (!fileExists(from / name))
                continue;
            copyFileReplacing(from / name, to / name);
            setPrivatePermissionsIgnoringErrors(to / name);
        }
    }

    TessaryStorageConfig config = loadConfig(configURL);
    if (target == standardized(defaultApplicationSupportDirectory()))
        config.customDataDirectory.reset();
    else
        config.customDataDirectory = target.string();
    saveConfig(config, configURL);
}

} // namespace tessary
