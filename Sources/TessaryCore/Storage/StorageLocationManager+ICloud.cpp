// Backup into the cloud-drive folder "iCloudSync" and restore from it: a database snapshot, the
// accounts and templates as readable JSON, the vault with its key, and a manifest written last.
#include "Storage/StorageLocationManager.h"

#include "Storage/MailStore.h"
#include "Storage/StorageLocationSupport.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/JsonDate.h"

#include <system_error>
#include <vector>

namespace tessary {

namespace fs = std::filesystem;
using namespace storage_detail;

namespace {

constexpr const char* backupFolderName = "iCloudSync";
constexpr const char* snapshotName = "tessary-backup.sqlite";
constexpr const char* manifestName = "manifest.json";
// Backup and restore both loop over this list, so a name added here is copied in both directions,
// under the same name on each side.
constexpr const char* vaultNames[] = {"vault.enc", ".vault.key"};

// A base given by the caller is used as it is, without the cloud-drive check. The result does not
// include backupFolderName; callers append it.
fs::path resolveBaseFolder(const std::optional<fs::path>& iCloudBaseDirectory) {
    if (iCloudBaseDirectory)
        return *iCloudBaseDirectory;
    if (!StorageLocationManager::isICloudDriveAvailable())
        throw StorageLocationError::iCloudDriveUnavailable();
    return StorageLocationManager::iCloudTessaryDirectory();
}

// A rename within one volume replaces the target in a single step, so callers put the temporary
// file beside its target.
void renameOrThrow(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw std::system_error(error, "cannot replace " + to.string());
}

} // namespace

// The keys and the date form must match those in fromJson(), which reads this object back from the
// manifest.
Json ICloudBackupSummary::toJson() const {
    Json object = Json::object();
    object["backedUpAt"] = json::encode(backedUpAt, JsonDateForm::iso8601);
    object["accountCount"] = accountCount;
    object["messageCount"] = messageCount;
    object["templateCount"] = templateCount;
    object["includesEncryptedVault"] = includesEncryptedVault;
    object["databaseByteSize"] = databaseByteSize;
    return object;
}

ICloudBackupSummary ICloudBackupSummary::fromJson(const Json& value) {
    const Json& object = json::requireObject(value);
    ICloudBackupSummary summary;
    summary.backedUpAt = json::requireDate(object, "backedUpAt", JsonDateForm::iso8601);
    summary.accountCount = json::require<int>(object, "accountCount");
    summary.messageCount = json::require<int>(object, "messageCount");
    summary.templateCount = json::require<int>(object, "templateCount");
    summary.includesEncryptedVault = json::require<bool>(object, "includesEncryptedVault");
    summary.databaseByteSize = json::require<std::int64_t>(object, "databaseByteSize");
    return summary;
}

fs::path StorageLocationManager::iCloudDriveRootDirectory() {
    return homeDirectory() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
}

fs::path StorageLocationManager::iCloudTessaryDirectory() {
    return iCloudDriveRootDirectory() / "Tessary";
}

// The error_code overload does not throw on a filesystem error, so a folder that is missing or
// cannot be examined counts as unavailable.
bool StorageLocationManager::isICloudDriveAvailable() {
    std::error_code error;
    return fs::is_directory(iCloudDriveRootDirectory(), error);
}

// The database content comes from `store`, and `sourceDataDirectory` supplies only the vault
// files, so both must belong to the same data directory.
ICloudBackupSummary StorageLocationManager::backupToICloud(MailStore& store, const fs::path& sourceDataDirectory,
                                                           const std::optional<fs::path>& iCloudBaseDirectory,
                                                           const std::optional<fs::path>& configURL) {
    const fs::path folder = resolveBaseFolder(iCloudBaseDirectory) / backupFolderName;
    files::createDirectories(folder, 0700);

    // The new snapshot replaces the old one only once it is complete.
    const fs::path snapshot = folder / snapshotName;
    const fs::path pendingSnapshot = temporarySiblingPath(snapshot);
    std::vector<MailAccount> accounts;
    std::vector<MailTemplate> templates;
    int messageCount = 0;
    try {
        // The export and the three reads share one runExclusive call because the JSON files and
        // the counts have to describe the same state as the snapshot.
        store.runExclusive([&] {
            store.exportCleanSnapshot(pendingSnapshot);
            accounts = store.fetchAccounts();
            templates = store.fetchTemplates();
            messageCount = store.totalMessageCount();
        });
        renameOrThrow(pendingSnapshot, snapshot);
    } catch (...) {
        // Whether the export, a read or the rename failed, the unfinished file is removed and the
        // earlier snapshot stays.
        removeIgnoringErrors(pendingSnapshot);
        throw;
    }

    Json accountList = Json::array();
    for (const auto& account : accounts)
        accountList.push_back(account.toJson(JsonDateForm::iso8601));
    files::atomicWrite(folder / "accounts.json", json::writePretty(accountList), 0600);
    Json templateList = Json::array();
    for (const auto& tmpl : templates)
        templateList.push_back(tmpl.toJson(JsonDateForm::iso8601));
    files::atomicWrite(folder / "templates.json", json::writePretty(templateList), 0600);

    bool includesEncryptedVault = false;
    for (const char* name : vaultNames) {
        // A data directory without vault files is not an error; the backup then simply reports no
        // vault.
        if (!fileExists(sourceDataDirectory / name))
            continue;
        copyFileReplacing(sourceDataDirectory / name, folder / name);
        setPrivatePermissionsIgnoringErrors(folder / name);
        // Wrapping in string_view compares the characters, where two plain pointers would compare
        // addresses. The key file alone does not set the flag.
        if (std::string_view(name) == "vault.enc")
            includesEncryptedVault = true;
    }

    ICloudBackupSummary summary;
    std::error_code sizeError;
    auto size = fs::file_size(snapshot, sizeError);
    // On failure file_size returns the largest unsigned value, which would turn into -1 in the
    // signed field, so 0 is stored instead.
    summary.databaseByteSize = sizeError ? 0 : static_cast<std::int64_t>(size);
    summary.backedUpAt = Date::now();
    summary.accountCount = static_cast<int>(accounts.size());
    summary.messageCount = messageCount;
    summary.templateCount = static_cast<int>(templates.size());
    summary.includesEncryptedVault = includesEncryptedVault;
    // inspectICloudBackup() reads only this file. Writing it after the other files means that a
    // new summary appears only once everything it describes is in place.
    files::atomicWrite(folder / manifestName, json::writePretty(summary.toJson()), 0600);

    try {
        // The configuration is loaded, changed in one field and saved, so the other settings are
        // carried over.
        TessaryStorageConfig config = loadConfig(configURL);
        config.lastICloudBackupDate = summary.backedUpAt;
        saveConfig(config, configURL);
    } catch (const std::exception&) {
        // The backup itself succeeded; only the displayed date is stale.
    }
    return summary;
}

// A manifest that is absent, does not parse or does not convert gives std::nullopt. The drive's
// availability is not tested: without the drive, there is simply no manifest to read.
std::optional<ICloudBackupSummary> StorageLocationManager::inspectICloudBackup(
    const std::optional<fs::path>& iCloudBaseDirectory) {
    try {
        fs::path base = iCloudBaseDirectory ? *iCloudBaseDirectory : iCloudTessaryDirectory();
        auto contents = files::readFile(base / backupFolderName / manifestName);
        if (!contents)
            return std::nullopt;
        auto value = json::parse(*contents);
        if (!value)
            return std::nullopt;
        return ICloudBackupSummary::fromJson(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// No connection may be open on the target's database during this call, since its file is replaced
// and its log removed. accounts.json and templates.json are not read back; the database comes from
// the snapshot alone.
ICloudBackupSummary StorageLocationManager::restoreFromICloud(const fs::path& targetDirectory,
                                                              const std::optional<fs::path>& iCloudBaseDirectory) {
    const fs::path base = resolveBaseFolder(iCloudBaseDirectory);
    const fs::path folder = base / backupFolderName;
    const fs::path snapshot = folder / snapshotName;
    if (!fileExists(snapshot))
        throw StorageLocationError::iCloudBackupNotFound();
    // A damaged snapshot is refused before anything in the target changes.
    verifyDatabaseFile(snapshot);

    files::createDirectories(targetDirectory, 0700);
    // The guard is a named object and lives until the function returns, so it spans the copies,
    // the log removal and the renames.
    files::FolderWriteGuard writing(targetDirectory);

    // Every file is copied under a temporary name first; the old files stay in place until all
    // copies have succeeded.
    struct Pending {
        // Emptied once the file has been renamed, which tells discardPending() that no copy is
        // left to remove.
        fs::path temporary;
        fs::path target;
    };
    std::vector<Pending> pending;
    auto discardPending = [&] {
        for (const auto& item : pending)
            removeIgnoringErrors(item.temporary);
    };
    try {
        const fs::path databaseFile = targetDirectory / "tessary.sqlite";
        pending.push_back({copyToTemporarySibling(snapshot, databaseFile), databaseFile});
        for (const char* name : vaultNames) {
            if (!fileExists(folder / name))
                continue;
            pending.push_back({copyToTemporarySibling(folder / name, targetDirectory / name), targetDirectory / name});
        }

        // The restored file must never be combined with the old database's log.
        removeIgnoringErrors(targetDirectory / "tessary.sqlite-wal");
        // Both files go before the renames, so an interruption between the steps cannot leave the
        // new database beside the old log.
        removeIgnoringErrors(targetDirectory / "tessary.sqlite-shm");
        for (std::size_t i = 0; i < pending.size(); ++i) {
            renameOrThrow(pending[i].temporary, pending[i].target);
            // If the second of three renames fails, the first entry is already empty and its new
            // file stays, while the two remaining copies are removed.
            pending[i].temporary.clear();
        }
    } catch (...) {
        discardPending();
        throw;
    }

    // The resolved `base` is passed, so the manifest is read from the same folder as the snapshot.
    // A missing or unreadable manifest does not fail the restore.
    if (auto summary = inspectICloudBackup(base))
        return *summary;
    // This substitute leaves the three counts unset here, dates the summary at the time of the
    // restore and takes its size from the whole target directory.
    ICloudBackupSummary summary;
    summary.backedUpAt = Date::now();
    summary.includesEncryptedVault = fileExists(targetDirectory / "vault.enc");
    summary.databaseByteSize = directoryDataSize(targetDirectory);
    return summary;
}

} // namespace tessary
