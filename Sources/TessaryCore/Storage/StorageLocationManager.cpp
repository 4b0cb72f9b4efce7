// The data directory, its configuration file and the size of the managed files.
#include "Storage/StorageLocationManager.h"

#include "Storage/StorageLocationSupport.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <cstdlib>
#include <system_error>


namespace tessary {

namespace fs = std::filesystem;

using namespace storage_detail;

namespace {

// Finds the data directory and reads and writes the JSON configuration that can redirect it. A
// lookup tries the environment, then the configuration, then the default folder, and a
// configuration that fails to load counts as the default one. Lookups are not cached, so each call
// sees the current environment and file. One list of managed names serves both the size total and
// the cleanup of temporaries.
constexpr const char* configFileName = "storage-config.json";

// A JsonDecodeError from one field drops the whole object: with a bad autoBackupToICloud, a valid
// customDataDirectory is lost too and loadConfig returns defaults.
std::optional<TessaryStorageConfig> decodeConfig(std::string_view text) {
    auto value = json::parse(text);
    if (!value)
        return std::nullopt;
    try {
        const Json& object = json::requireObject(*value);
        TessaryStorageConfig config;
        config.customDataDirectory = json::optionalValue<std::string>(object, "customDataDirectory");
        config.autoBackupToICloud = json::require<bool>(object, "autoBackupToICloud");
        if (auto seconds = json::optionalValue<double>(object, "lastICloudBackupDate"))
            config.lastICloudBackupDate = Date::fromReferenceDate(*seconds);
        return config;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

std::string encodeConfig(const TessaryStorageConfig& config) {
    Json object = Json::object();
    object["autoBackupToICloud"] = config.autoBackupToICloud;
    // Unset optionals are left out instead of written as null; decodeConfig reads a missing key
    // back as unset.
    if (config.customDataDirectory)
        object["customDataDirectory"] = *config.customDataDirectory;
    if (config.lastICloudBackupDate)
        object["lastICloudBackupDate"] = config.lastICloudBackupDate->secondsSinceReferenceDate();
    return json::writePretty(object);
}

} // namespace

// With XDG_DATA_HOME=/data this gives /data/Tessary; unset, empty or relative values lead to the
// home directory.
fs::path StorageLocationManager::defaultApplicationSupportDirectory() {
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/')
        return fs::path(dataHome) / "Tessary";
    return homeDirectory() / ".local" / "share" / "Tessary";
}

fs::path StorageLocationManager::configFileURL() {
    return defaultApplicationSupportDirectory() / configFileName;
}

fs::path StorageLocationManager::activeDataDirectory(const std::optional<fs::path>& configURL) {
    // A caller that names its own configuration file is not redirected by the environment.
    if (!configURL) {
        if (const char* override = std::getenv("TESSARY_STORAGE_DIR")) {
            // A blank override counts as unset, so the configuration still decides.
            std::string path = text::trimmed(override);
            if (!path.empty())
                return fs::path(path);
        }
    }
    TessaryStorageConfig config = loadConfig(configURL);
    if (config.customDataDirectory) {
        std::string path = text::trimmed(*config.customDataDirectory);
        if (!path.empty())
            return fs::path(path);
    }
    return defaultApplicationSupportDirectory();
}

fs::path StorageLocationManager::activeDatabaseURL(const std::optional<fs::path>& configURL) {
    return activeDataDirectory(configURL) / "tessary.sqlite";
}

// A missing file, a failed read and undecodable text all give the same defaults, so callers cannot
// tell them apart.
TessaryStorageConfig StorageLocationManager::loadConfig(const std::optional<fs::path>& configURL) {
    try {
        auto contents = files::readFile(configURL ? *configURL : configFileURL());
        if (!contents)
            return {};
        return decodeConfig(*contents).value_or(TessaryStorageConfig{});
    } catch (...) {
        return {};
    }
}

void StorageLocationManager::saveConfig(const TessaryStorageConfig& config, const std::optional<fs::path>& configURL) {
    fs::path file = configURL ? *configURL : configFileURL();
    // A bare file name has an empty parent path, which leaves no folder to create.
    if (file.has_parent_path())
        files::createDirectories(file.parent_path(), 0700);
    files::atomicWrite(file, encodeConfig(config), 0600);
}

const std::vector<std::string>& StorageLocationManager::managedFilenames() {
    static const std::vector<std::string> names{"tessary.sqlite", "tessary.sqlite-wal", "tessary.sqlite-shm",
                                                "vault.enc", ".vault.key"};
    return names;
}

void StorageLocationManager::removeStaleTemporaries(const fs::path& directory) noexcept {
    try {
        // Works on a copy, so the configuration name never enters the shared list that
        // directoryDataSize adds up.
        std::vector<std::string> names = managedFilenames();
        names.emplace_back(configFileName);
        files::removeStaleTemporaries(directory, names);
    } catch (...) {
        // Nothing removed; the next open tries again.
    }
}

std::int64_t StorageLocationManager::directoryDataSize(const fs::path& directory) {
    std::int64_t total = 0;
    for (const auto& name : managedFilenames()) {
        std::error_code error;
        auto size = fs::file_size(directory / name, error);
        // On an error file_size returns the largest unsigned value, so it must not be added. A
        // 4096-byte database and a 1024-byte vault with the other files absent give 5120.
        if (!error)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

} // namespace tessary
