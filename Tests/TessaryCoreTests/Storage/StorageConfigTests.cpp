// The data directory: TESSARY_STORAGE_DIR, the configuration file and the managed-file size.
#include "Storage/StorageLocationManager.h"

#include "Platform/Files.h"

#include "StorageFileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tessary;
using tessary::testing::IsolatedHome;
using tessary::testing::ScopedEnvironment;
using tessary::testing::TemporaryDirectory;
using tessary::testing::modeOf;
using tessary::testing::readText;
using tessary::testing::writeText;

// Pins down where the data directory is looked for and what the configuration file looks like on
// disk. A usable TESSARY_STORAGE_DIR wins over the default configuration file, that file's custom
// directory comes next, and the XDG folder is the fallback; passing a configuration path leaves
// the variable out. IsolatedHome redirects HOME and XDG_DATA_HOME and unsets the storage variable,
// so it must be constructed before any path is resolved. Further tests cover the exact JSON text,
// the permission bits, the size sum and the error texts.
TEST(DataDirectory, DefaultFolderFollowsTheXdgDataHome) {
    IsolatedHome env;
    EXPECT_EQ(StorageLocationManager::defaultApplicationSupportDirectory(), env.temp / "xdg" / "Tessary");
    EXPECT_EQ(StorageLocationManager::configFileURL(), env.temp / "xdg" / "Tessary" / "storage-config.json");
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(), env.temp / "xdg" / "Tessary");
    EXPECT_EQ(StorageLocationManager::activeDatabaseURL(), env.temp / "xdg" / "Tessary" / "tessary.sqlite");
    // An unset variable and a relative path are treated alike: both lead to .local/share under
    // HOME.
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
        ScopedEnvironment unset("XDG_DATA_HOME", value);
        EXPECT_EQ(StorageLocationManager::defaultApplicationSupportDirectory(),
                  env.temp / "home" / ".local" / "share" / "Tessary");
    }
    // Resolving creates nothing.
    EXPECT_FALSE(fs::exists(env.temp / "xdg"));
}

TEST(DataDirectory, EnvironmentOverride) {
    IsolatedHome env;
    fs::path configured = env.temp / "configured";
    // Saved without a path, so it lands in the default configuration file, which the row with
    // nothing but blanks falls back to.
    StorageLocationManager::saveConfig({configured.string(), false, std::nullopt});
    struct Case {
        const char* situation;
        std::string value;
        fs::path expected;
    };
    // Blanks are trimmed at both ends but kept inside: "  /srv/mail data \n" becomes "/srv/mail
    // data". A tilde is not expanded, and a relative path is not made absolute.
    const std::vector<Case> cases = {
        {"absolute path with blanks and a line break around it", "  /srv/mail data \n", "/srv/mail data"},
        {"only blanks: the configuration decides", " \t\n ", configured},
        {"a tilde is not the home folder", "~/mail", "~/mail"},
        {"relative path stays relative", "data/here", "data/here"},
        {"ideographic space trimmed", "\u3000/x\u3000", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Lives for one pass of the loop, so the rows do not see one another's value.
        ScopedEnvironment override("TESSARY_STORAGE_DIR", c.value);
        EXPECT_EQ(StorageLocationManager::activeDataDirectory(), c.expected);
        EXPECT_EQ(StorageLocationManager::activeDatabaseURL(), c.expected / "tessary.sqlite");
    }
    // With a configuration URL the variable is not consulted at all.
    fs::path other = env.temp / "other-config.json";
    StorageLocationManager::saveConfig({"/from/other/config", false, std::nullopt}, other);
    ScopedEnvironment override("TESSARY_STORAGE_DIR", "/from/environment");
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(other), fs::path("/from/other/config"));
    // A missing file at an explicit path gives the default folder, neither the variable's value
    // nor the directory saved in the default file.
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(env.temp / "missing.json"), env.temp / "xdg" / "Tessary");
}

TEST(DataDirectory, UnreadableConfigurationMeansTheDefault) {
    IsolatedHome env;
    fs::path config = env.temp / "config.json";
    fs::path defaultFolder = env.temp / "xdg" / "Tessary";
    struct Case {
        const char* situation;
        std::string text;
        fs::path expectedDirectory;
    };
    // A missing flag or a wrong type in any of the three known fields discards the whole file,
    // even when its directory is fine by itself. The last row is the one that yields "/x": the
    // blanks are trimmed and the unknown key is ignored.
    const std::vector<Case> cases = {
        {"only customDataDirectory, no autoBackupToICloud", R"({"customDataDirectory":"/x"})", defaultFolder},
        {"not JSON", "{", defaultFolder},
        {"an array", "[]", defaultFolder},
        {"custom directory of the wrong type", R"({"autoBackupToICloud":false,"customDataDirectory":3})", defaultFolder},
        {"flag of the wrong type", R"({"autoBackupToICloud":"yes","customDataDirectory":"/x"})", defaultFolder},
        {"date of the wrong type", R"({"autoBackupToICloud":false,"customDataDirectory":"/x","lastICloudBackupDate":"now"})", defaultFolder},
        {"empty custom directory", R"({"autoBackupToICloud":false,"customDataDirectory":""})", defaultFolder},
        {"blank custom directory", R"({"autoBackupToICloud":false,"customDataDirectory":" \n "})", defaultFolder},
        {"null custom directory", R"({"autoBackupToICloud":true,"customDataDirectory":null})", defaultFolder},
        {"trimmed custom directory and unknown keys", R"({"autoBackupToICloud":false,"extra":1,"customDataDirectory":" /x "})", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        writeText(config, c.text);
        EXPECT_EQ(StorageLocationManager::activeDataDirectory(config), c.expectedDirectory);
    }
    writeText(config, R"({"customDataDirectory":"/x"})");
    // The result is the complete default configuration, not one that keeps the readable "/x".
    EXPECT_EQ(StorageLocationManager::loadConfig(config), TessaryStorageConfig{});
    EXPECT_EQ(StorageLocationManager::loadConfig(env.temp / "none.json"), TessaryStorageConfig{});
    // Nothing is written back to repair a damaged file.
    EXPECT_EQ(readText(config), R"({"customDataDirectory":"/x"})");
}

TEST(DataDirectory, ConfigurationFileExactForm) {
    IsolatedHome env;
    // Fields without a value are left out of the file instead of being written as null, so the
    // flag stands alone.
    StorageLocationManager::saveConfig({std::nullopt, false, std::nullopt});
    fs::path file = env.temp / "xdg" / "Tessary" / "storage-config.json";
    EXPECT_EQ(readText(file), "{\n  \"autoBackupToICloud\" : false\n}");
    // The file and the folder created for it are private to the owner.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    // The fraction .25 has an exact binary form, so the date can be compared for equality after
    // its trip through text.
    TessaryStorageConfig full{"/data/Tessary Mail", true, Date::fromReferenceDate(788000000.25)};
    StorageLocationManager::saveConfig(full);
    // The text is compared byte for byte: keys in sorted order, a blank on both sides of the
    // colon, slashes escaped and no line break at the end.
    EXPECT_EQ(readText(file), "{\n"
                              "  \"autoBackupToICloud\" : true,\n"
                              "  \"customDataDirectory\" : \"\\/data\\/Tessary Mail\",\n"
                              "  \"lastICloudBackupDate\" : 788000000.25\n"
                              "}");
    EXPECT_EQ(StorageLocationManager::loadConfig(), full);
    // Overwriting an existing file must leave it as private as creating it did.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(), fs::path("/data/Tessary Mail"));
}

TEST(DataDirectory, SizeCountsOnlyTheManagedFiles) {
    TemporaryDirectory temp;
    writeText(temp / "tessary.sqlite", std::string(4096, 'x'));
    writeText(temp / ".vault.lock", "");
    EXPECT_EQ(StorageLocationManager::directoryDataSize(temp.path()), 4096);
    writeText(temp / "tessary.sqlite-wal", std::string(100, 'w'));
    writeText(temp / "tessary.sqlite-shm", std::string(10, 's'));
    writeText(temp / "vault.enc", std::string(30, 'v'));
    writeText(temp / ".vault.key", std::string(32, 'k'));
    writeText(temp / "storage-config.json", std::string(500, 'c'));
    writeText(temp / "attachments" / "file", std::string(700, 'a'));
    // The managed files add up to 4268 bytes. The sizes differ, so counting the 500 bytes of
    // configuration or the 700 bytes of attachment would show in the sum.
    EXPECT_EQ(StorageLocationManager::directoryDataSize(temp.path()), 4096 + 100 + 10 + 30 + 32);
    // A folder that does not exist has size 0 and raises no error.
    EXPECT_EQ(StorageLocationManager::directoryDataSize(temp / "does-not-exist"), 0);
}

TEST(DataDirectory, ErrorTexts) {
    EXPECT_EQ(StorageLocationError::invalidDirectory("/a b").description(), "无法访问目标目录：/a b");
    EXPECT_EQ(StorageLocationError::iCloudDriveUnavailable().description(),
              "未检测到本机 iCloud 云盘目录（请确认已在 macOS 系统设置中登录 Apple 账户并开启 iCloud 云盘）");
    EXPECT_EQ(StorageLocationError::iCloudBackupNotFound().description(), "备份文件夹中尚未找到 Tessary 备份数据");
    // Wrapped in std::string because EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_EQ(std::string(StorageLocationError::sameDirectory().what()), "选择的目录与当前数据目录相同");
}
