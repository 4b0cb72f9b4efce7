// Moving the data directory, and the cloud-folder backup and restore, on real database files:
// committed rows still in the write-ahead log travel along, and a restore is all or nothing.
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"

#include "Platform/Files.h"
#include "Platform/Json.h"

#include "StorageFileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessary;
using tessary::testing::IsolatedHome;
using tessary::testing::ScopedEnvironment;
using tessary::testing::TemporaryDirectory;
using tessary::testing::modeOf;
using tessary::testing::readText;
using tessary::testing::writeText;

namespace {

// Exercises moves, backups and restores with real SQLite and vault files inside a private home,
// judging them by file names, bytes, permission bits and what a newly opened store reads. Mail
// comes from seedMail, and commitIntoLogOnly leaves a row that exists in the write-ahead log
// alone. The order of checks matters: the target folder is listed before a store is opened on it,
// because opening creates side files of its own. Refused operations are checked for what they
// leave untouched as well as for the error they throw.
std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    // A missing file counts as 0 bytes, so the assertions on the log size fail both for an empty
    // log and for none.
    return error ? 0 : size;
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code a missing folder gives an empty list and no exception, so an empty result
    // does not prove that the folder exists.
    for (const auto& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The id is random, but the creation time is fixed, because the backup test looks for its ISO-8601
// text in accounts.json.
MailAccount sampleAccount(const std::string& name) {
    return MailAccount{.id = Uuid::random(),
                       .displayName = name,
                       .emailAddress = name + "@example.org",
                       .providerId = "custom",
                       .authMethod = AuthMethod::password,
                       .imapHost = "imap.example.org",
                       .imapPort = 993,
                       .imapSecurity = SecurityMode::implicitTLS,
                       .smtpHost = "smtp.example.org",
                       .smtpPort = 465,
                       .smtpSecurity = SecurityMode::implicitTLS,
                       .color = AccountColor::blue,
                       .createdAt = Date::fromSecondsSince1970(1'700'000'000)}
        .normalized();
}

// An account with an inbox holding `count` messages.
MailAccount seedMail(MailStore& store, const std::string& name, int count) {
    // Rows are stored from parent to child: the folder refers to the account's id, and the
    // messages refer to both.
    MailAccount account = sampleAccount(name);
    store.upsertAccount(account);
    MailFolder inbox = MailFolder{.accountId = account.id,
                                  .imapName = "INBOX",
                                  .displayName = "收件箱",
                                  .delimiter = "/",
                                  .role = FolderRole::inbox,
                                  .uidValidity = 1}
                           .normalized();
    store.upsertFolders({inbox});
    std::vector<MailMessage> messages;
    // The counter gives each message its own uid, subject and date; the dates are one second
    // apart, starting at 1'700'000'001.
    for (int i = 1; i <= count; ++i) {
        messages.push_back(
            MailMessage{.accountId = account.id,
                        .folderId = inbox.id,
                        .folderRole = FolderRole::inbox,
                        .uid = static_cast<std::uint32_t>(i),
                        .subject = "Subject " + std::to_string(i),
                        .from = EmailAddress{.name = "Sender", .address = "sender@example.org"}.normalized(),
                        .date = Date::fromSecondsSince1970(1'700'000'000 + i),
                        .snippet = "snippet",
                        .textBody = "body",
                        .isBodyLoaded = true,
                        .size = 100}
                .normalized());
    }
    store.upsertMessages(messages);
    return account;
}

// Names come in the order the store returns them; a caller that expects several accounts sorts
// them first.
std::vector<std::string> accountNames(MailStore& store) {
    std::vector<std::string> names;
    for (const auto& account : store.fetchAccounts())
        names.push_back(account.displayName);
    return names;
}

// Writes one committed account row into a closed database so that it lives only in the log:
// the connection closes without the usual checkpoint, as after a crash.
void commitIntoLogOnly(const fs::path& database, const std::string& accountName) {
    sqlite3* db = nullptr;
    // Without the create flag a wrong path fails here instead of producing an empty database. A
    // failed assertion leaves just this helper, so the caller still has to check that the log has
    // content.
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Normally the last connection to close copies the log into the database and deletes it. This
    // has to be switched off before the close for the row to stay in the log.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr), SQLITE_OK);
    const char* sql = "INSERT INTO accounts (id, display_name, email_address, username, provider_id, imap_host, "
                      "imap_port, imap_security, smtp_host, smtp_port, smtp_security, color, created_at) "
                      "VALUES (?1, ?2, 'a@b.c', 'a@b.c', 'custom', 'h', 993, 'ssl_tls', 'h', 465, 'ssl_tls', 'blue', 0);";
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &insert, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::string id = Uuid::random().string();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, accountName.c_str(), -1, SQLITE_TRANSIENT);
    // No transaction is open, so the insert is committed by itself as soon as the step is done.
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Fails when fn returns normally or throws another kind of location error. An exception of a
// different type passes through and is reported by the test framework.
template <typename Fn> void expectLocationError(StorageLocationError::Kind expected, Fn&& fn) {
    try {
        fn();
        ADD_FAILURE() << "expected a StorageLocationError";
    } catch (const StorageLocationError& error) {
        EXPECT_EQ(error.kind(), expected) << error.description();
    }
}

// A fixed id lets a password saved through one vault object be looked up through another, in the
// source folder or in the target.
const Uuid vaultAccount = *Uuid::parse("11111111-2222-4333-8444-555555555555");

} // namespace

TEST(DataDirectoryMove, SameFolderIsRejectedBeforeAnythingIsCreated) {
    IsolatedHome env;
    fs::path from = env.temp / "data";
    // Three spellings of the same folder. None of these folders exists, so "other/../data" has to
    // be recognised as "data" even though "other" is absent.
    for (const fs::path& to : {from / ".", fs::path(from.string() + "/"), env.temp / "other" / ".." / "data"}) {
        SCOPED_TRACE(to.string());
        expectLocationError(StorageLocationError::Kind::sameDirectory,
                            [&] { StorageLocationManager::migrateData(from, to, true, nullptr, env.config); });
        EXPECT_FALSE(fs::exists(from));
        EXPECT_FALSE(fs::exists(env.temp / "other"));
    }
    // The rejection also comes before the new location is recorded.
    EXPECT_FALSE(fs::exists(env.config));
}

TEST(DataDirectoryMove, WithoutCopyingOnlyTheConfigurationChanges) {
    IsolatedHome env;
    fs::path from = env.temp / "from";
    fs::path to = env.temp / "new" / "place";
    // Placeholder text will do, since neither file is to be copied or opened.
    writeText(from / "tessary.sqlite", "db");
    writeText(from / "vault.enc", "vault");
    // The flag and the date are set so that the move can be seen to change the directory and keep
    // the other two fields.
    StorageLocationManager::saveConfig({std::nullopt, true, Date::fromReferenceDate(790000000.5)}, env.config);

    // The trailing "." must not reach the configuration; the stored path is compared with the
    // plain form below.
    StorageLocationManager::migrateData(from, to / ".", false, nullptr, env.config);
    EXPECT_TRUE(namesIn(to).empty());
    // The target folder is created even when nothing is copied, and is private to the owner.
    EXPECT_EQ(modeOf(to), 0700u);
    EXPECT_EQ(StorageLocationManager::loadConfig(env.config),
              (TessaryStorageConfig{to.string(), true, Date::fromReferenceDate(790000000.5)}));
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(env.config), to);
    EXPECT_EQ(readText(from / "tessary.sqlite"), "db");
}

TEST(DataDirectoryMove, OpenStoreSnapshotCarriesTheLogAndReplacesStaleFiles) {
    IsolatedHome env;
    // Under this umask an ordinary new file would get mode 0644, so finding 0600 below shows that
    // the mode was narrowed on purpose.
    tessary::testing::ScopedUmask umask(022);
    fs::path from = env.temp / "from";
    fs::path to = env.temp / "to";
    MailStore store(from / "tessary.sqlite");
    seedMail(store, "moved", 3);
    ASSERT_GT(sizeOf(from / "tessary.sqlite-wal"), 0u) << "the rows should still be in the log";
    // A foreign database with its log waits in the target.
    writeText(to / "tessary.sqlite", "old database");
    // SQLite pairs a database with side files by name alone, so a log left here would be taken for
    // the new database's log.
    writeText(to / "tessary.sqlite-wal", "foreign log");
    writeText(to / "tessary.sqlite-shm", "foreign index");

    // The open store is handed over, so the copy is taken from a live database whose latest rows
    // are still in the log.
    StorageLocationManager::migrateData(from, to, true, &store, env.config);
    // Checked before the moved database is opened, since that open may create side files with
    // these names.
    EXPECT_FALSE(fs::exists(to / "tessary.sqlite-wal"));
    EXPECT_FALSE(fs::exists(to / "tessary.sqlite-shm"));
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(env.config), to);
    EXPECT_EQ(modeOf(to / "tessary.sqlite"), 0600u);

    // The old store stays usable; the new file holds everything committed.
    EXPECT_EQ(accountNames(store), std::vector<std::string>{"moved"});
    MailStore moved(to / "tessary.sqlite");
    EXPECT_EQ(accountNames(moved), std::vector<std::string>{"moved"});
    EXPECT_EQ(moved.totalMessageCount(), 3);
}

TEST(DataDirectoryMove, ClosedDatabaseIsCopiedWithWhatIsStillInItsLog) {
    IsolatedHome env;
    tessary::testing::ScopedUmask umask(022);
    fs::path from = env.temp / "from";
    fs::path to = env.temp / "to";
    {
        // Leaving the scope closes the last connection, which moves this account out of the log
        // and into the main file.
        MailStore store(from / "tessary.sqlite");
        seedMail(store, "checkpointed", 1);
    }
    // The database now has one account in the main file and a second one in the log, so a copy of
    // the main file alone would lose the second.
    commitIntoLogOnly(from / "tessary.sqlite", "only in the log");
    ASSERT_GT(sizeOf(from / "tessary.sqlite-wal"), 0u);
    writeText(to / "tessary.sqlite-wal", "foreign log");

    // No store is passed this time, so the move has to read the closed database, log included,
    // from its path.
    StorageLocationManager::migrateData(from, to, true, nullptr, env.config);
    EXPECT_FALSE(fs::exists(to / "tessary.sqlite-wal"));
    std::vector<std::string> names = namesIn(to);
    EXPECT_EQ(names, std::vector<std::string>{"tessary.sqlite"}) << "no temporary file is left behind";
    EXPECT_EQ(modeOf(to / "tessary.sqlite"), 0600u);
    MailStore moved(to / "tessary.sqlite");
    std::vector<std::string> accounts = accountNames(moved);
    // The order of the accounts does not matter here; both being present does.
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(accounts, (std::vector<std::string>{"checkpointed", "only in the log"}));
}

TEST(DataDirectoryMove, ClosedDatabaseWhileAnotherConnectionHoldsTheLog) {
    IsolatedHome env;
    fs::path from = env.temp / "from";
    fs::path to = env.temp / "to";
    // The other program has the database open; this one passes no store.
    MailStore other(from / "tessary.sqlite");
    seedMail(other, "from the other program", 2);
    // The other store stays open during the move, so its log is in use and has not been folded in
    // by a close. The copy must still contain what that store has committed.
    StorageLocationManager::migrateData(from, to, true, nullptr, env.config);
    MailStore moved(to / "tessary.sqlite");
    EXPECT_EQ(accountNames(moved), std::vector<std::string>{"from the other program"});
    EXPECT_EQ(moved.totalMessageCount(), 2);
}

TEST(DataDirectoryMove, VaultFilesAreCopiedPrivatelyAndOnlyWhenPresent) {
    IsolatedHome env;
    fs::path from = env.temp / "from";
    fs::path to = env.temp / "to";
    {
        // The scope ends the vault object before the move, so its files are at rest when they are
        // copied.
        LocalEncryptedSecretStore vault(from, false);
        vault.savePassword("moved secret", vaultAccount);
    }
    StorageLocationManager::migrateData(from, to, true, nullptr, env.config);
    EXPECT_EQ(readText(to / "vault.enc"), readText(from / "vault.enc"));
    EXPECT_EQ(readText(to / ".vault.key"), readText(from / ".vault.key"));
    EXPECT_EQ(modeOf(to / "vault.enc"), 0600u);
    EXPECT_EQ(modeOf(to / ".vault.key"), 0600u);
    // Looked at before a vault is opened on the target, because using one can leave a lock file
    // there.
    EXPECT_FALSE(fs::exists(to / ".vault.lock"));
    EXPECT_FALSE(fs::exists(to / "tessary.sqlite")) << "no database in the source, none in the target";
    // Reading the password back needs the copied vault and the copied key together, so this shows
    // that they still match.
    EXPECT_EQ(LocalEncryptedSecretStore(to, false).loadPassword(vaultAccount), "moved secret");

    // A source with only the key: the key is copied, the target's vault stays.
    fs::path keyOnly = env.temp / "key-only";
    writeText(keyOnly / ".vault.key", std::string(32, 'k'));
    fs::path target = env.temp / "target";
    writeText(target / "vault.enc", "target's own vault");
    // The two vault files are handled separately: a file missing from the source neither stops the
    // other from being copied nor deletes its counterpart in the target.
    StorageLocationManager::migrateData(keyOnly, target, true, nullptr, env.config);
    EXPECT_EQ(readText(target / ".vault.key"), std::string(32, 'k'));
    EXPECT_EQ(readText(target / "vault.enc"), "target's own vault");
}

TEST(DataDirectoryMove, BackToTheDefaultFolderStoresNoCustomDirectory) {
    IsolatedHome env;
    fs::path custom = env.temp / "custom";
    Date lastBackup = Date::fromReferenceDate(791234567.875);
    StorageLocationManager::saveConfig({custom.string(), true, lastBackup}, env.config);
    fs::path defaultFolder = StorageLocationManager::defaultApplicationSupportDirectory();
    // The trailing slash must not hide that this is the default folder. Were it stored as a custom
    // directory, the configuration would stop following a later change of XDG_DATA_HOME.
    StorageLocationManager::migrateData(custom, fs::path(defaultFolder.string() + "/"), false, nullptr, env.config);
    EXPECT_EQ(readText(env.config), ("{\n"
                                     "  \"autoBackupToICloud\" : true,\n"
                                     "  \"lastICloudBackupDate\" : 791234567.875\n"
                                     "}"));
    EXPECT_EQ(StorageLocationManager::activeDataDirectory(env.config), defaultFolder);
}

TEST(DataDirectoryMove, UnwritableTargetIsRejected) {
    IsolatedHome env;
    // /proc/self exists and is reported as not writable even to root; a folder without write
    // permission stands for it when the test does not run as root.
    std::vector<fs::path> targets{"/proc/self"};
    fs::path locked = env.temp / "locked";
    // Root is not held back by permission bits, so this folder would count as writable in a run as
    // root.
    if (::geteuid() != 0) {
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back(locked);
    }
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        try {
            // The source folder does not exist either, yet the error has to name the target.
            StorageLocationManager::migrateData(env.temp / "from", target, true, nullptr, env.config);
            ADD_FAILURE() << "expected invalidDirectory";
        } catch (const StorageLocationError& error) {
            EXPECT_EQ(error.kind(), StorageLocationError::Kind::invalidDirectory);
            EXPECT_EQ(error.description(), "无法访问目标目录：" + target.string());
        }
    }
    // The folder was created just for runs without root; in the other case there is nothing to put
    // back.
    if (fs::exists(locked))
        fs::permissions(locked, fs::perms::owner_all);
    // A rejected target must not be recorded as the new location.
    EXPECT_FALSE(fs::exists(env.config));
}

TEST(CloudBackup, NoCloudDriveFolderMeansUnavailable) {
    IsolatedHome env;
    EXPECT_FALSE(StorageLocationManager::isICloudDriveAvailable());
    // The path is derived from HOME whether or not the folder exists, so it can be compared
    // although nothing is there.
    EXPECT_EQ(StorageLocationManager::iCloudDriveRootDirectory(),
              env.temp / "home" / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
    EXPECT_EQ(StorageLocationManager::iCloudTessaryDirectory(),
              env.temp / "home" / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / "Tessary");
    MailStore store(env.temp / "data" / "tessary.sqlite");
    // Passing no base folder selects the cloud drive, which this home lacks.
    expectLocationError(StorageLocationError::Kind::iCloudDriveUnavailable,
                        [&] { StorageLocationManager::backupToICloud(store, env.temp / "data", std::nullopt, env.config); });
    expectLocationError(StorageLocationError::Kind::iCloudDriveUnavailable,
                        [&] { StorageLocationManager::restoreFromICloud(env.temp / "restored"); });
    // Neither failed call may create part of the path it was looking for, the restore target or a
    // configuration file.
    EXPECT_FALSE(fs::exists(env.temp / "home"));
    EXPECT_FALSE(fs::exists(env.temp / "restored"));
    EXPECT_FALSE(fs::exists(env.config));
    // Inspecting reports an absent backup as no value, whereas backing up and restoring throw.
    EXPECT_EQ(StorageLocationManager::inspectICloudBackup(), std::nullopt);
}

TEST(CloudBackup, BackupWritesSnapshotRecordsVaultAndManifest) {
    IsolatedHome env;
    fs::path data = env.temp / "data";
    // An explicit base folder takes the place of the cloud drive, so this test needs no such
    // drive.
    fs::path base = env.temp / "cloud" / "Tessary";
    MailStore store(data / "tessary.sqlite");
    MailAccount account = seedMail(store, "backed up", 4);
    LocalEncryptedSecretStore(data, false).savePassword("secret", vaultAccount);

    ICloudBackupSummary summary = StorageLocationManager::backupToICloud(store, data, base, env.config);
    fs::path folder = base / "iCloudSync";
    // The exact list also shows what must stay out: the vault's lock file, the snapshot's log and
    // temporary files.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".vault.key", "accounts.json", "manifest.json",
                                                         "templates.json", "tessary-backup.sqlite", "vault.enc"}));
    EXPECT_EQ(summary.accountCount, 1);
    EXPECT_EQ(summary.messageCount, 4);
    EXPECT_EQ(summary.templateCount, 6);  // the built-in templates of a fresh database
    EXPECT_TRUE(summary.includesEncryptedVault);
    // The reported size is that of the finished snapshot, without the vault or the JSON files.
    EXPECT_EQ(summary.databaseByteSize, static_cast<std::int64_t>(sizeOf(folder / "tessary-backup.sqlite")));
    EXPECT_GT(summary.databaseByteSize, 0);
    EXPECT_EQ(modeOf(folder / "vault.enc"), 0600u);
    EXPECT_EQ(modeOf(folder / ".vault.key"), 0600u);
    EXPECT_EQ(readText(folder / "vault.enc"), readText(data / "vault.enc"));
    EXPECT_FALSE(fs::exists(folder / "tessary-backup.sqlite-wal"));

    // Manifest: sorted keys, whole-second date.
    std::string manifest = readText(folder / "manifest.json");
    EXPECT_EQ(manifest, ("{\n"
                         "  \"accountCount\" : 1,\n"
                         "  \"backedUpAt\" : \"" +
                         summary.backedUpAt.iso8601() +
                         "\",\n"
                         "  \"databaseByteSize\" : " +
                         std::to_string(summary.databaseByteSize) +
                         ",\n"
                         "  \"includesEncryptedVault\" : true,\n"
                         "  \"messageCount\" : 4,\n"
                         "  \"templateCount\" : 6\n"
                         "}"));
    auto inspected = StorageLocationManager::inspectICloudBackup(base);
    ASSERT_TRUE(inspected);
    // The manifest's date has no fraction, so a backup made at 12.75 seconds reads back as 12.
    // That is why the original time is rounded down before the comparison.
    EXPECT_EQ(inspected->backedUpAt.secondsSince1970, std::floor(summary.backedUpAt.secondsSince1970));
    // With the exact date put back, one comparison covers the remaining fields.
    ICloudBackupSummary withoutDate = *inspected;
    withoutDate.backedUpAt = summary.backedUpAt;
    EXPECT_EQ(withoutDate, summary);

    // The readable account list: the record's JSON form with ISO-8601 dates, pretty and sorted.
    auto accounts = json::parse(readText(folder / "accounts.json"));
    // The assertion ends the test before the first element of a missing or empty list is accessed.
    ASSERT_TRUE(accounts && accounts->is_array() && accounts->size() == 1);
    EXPECT_EQ(MailAccount::fromJson((*accounts)[0], JsonDateForm::iso8601), account);
    // This is the fixed creation time from sampleAccount: 1'700'000'000 seconds after the start of
    // 1970.
    EXPECT_NE(readText(folder / "accounts.json").find("\"createdAt\" : \"2023-11-14T22:13:20Z\""), std::string::npos);
    auto templates = json::parse(readText(folder / "templates.json"));
    ASSERT_TRUE(templates && templates->is_array());
    EXPECT_EQ(templates->size(), 6u);

    // The configuration keeps the full-precision time.
    EXPECT_EQ(StorageLocationManager::loadConfig(env.config).lastICloudBackupDate, summary.backedUpAt);
}

TEST(CloudBackup, DefaultBaseFolderWhenTheCloudDriveFolderExists) {
    IsolatedHome env;
    // Creating this folder is enough to make the cloud drive count as available; the Tessary
    // folder below it is left for the backup to create.
    fs::create_directories(env.temp / "home" / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
    EXPECT_TRUE(StorageLocationManager::isICloudDriveAvailable());
    MailStore store(env.temp / "data" / "tessary.sqlite");
    seedMail(store, "to the cloud folder", 1);
    StorageLocationManager::backupToICloud(store, env.temp / "data", std::nullopt, env.config);
    EXPECT_TRUE(fs::exists(StorageLocationManager::iCloudTessaryDirectory() / "iCloudSync" / "manifest.json"));
    auto summary = StorageLocationManager::inspectICloudBackup();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->accountCount, 1);
    // No password was ever saved in the data folder, so there was no vault to include.
    EXPECT_FALSE(summary->includesEncryptedVault);

    store.close();
    ICloudBackupSummary restored = StorageLocationManager::restoreFromICloud(env.temp / "restored");
    // The restore returns the same summary as the inspection, the rounded date included.
    EXPECT_EQ(restored, *summary);
    MailStore reopened(env.temp / "restored" / "tessary.sqlite");
    EXPECT_EQ(accountNames(reopened), std::vector<std::string>{"to the cloud folder"});
}

TEST(CloudBackup, LaterBackupWithoutVaultKeepsTheOlderVaultCopy) {
    IsolatedHome env;
    fs::path base = env.temp / "cloud";
    fs::path withVault = env.temp / "with-vault";
    fs::path withoutVault = env.temp / "without-vault";
    LocalEncryptedSecretStore(withVault, false).savePassword("secret", vaultAccount);
    // The same empty store serves both backups; just the data folder, where the vault is looked
    // for, changes.
    MailStore store(withVault / "tessary.sqlite");
    StorageLocationManager::backupToICloud(store, withVault, base, env.config);
    std::string vault = readText(base / "iCloudSync" / "vault.enc");

    fs::create_directories(withoutVault);
    ICloudBackupSummary second = StorageLocationManager::backupToICloud(store, withoutVault, base, env.config);
    // The flag describes this backup, not the folder: it is false although an older vault copy
    // still lies beside the new snapshot.
    EXPECT_FALSE(second.includesEncryptedVault);
    EXPECT_EQ(second.messageCount, 0);
    EXPECT_EQ(readText(base / "iCloudSync" / "vault.enc"), vault);
    EXPECT_TRUE(fs::exists(base / "iCloudSync" / ".vault.key"));
}

TEST(CloudBackup, SnapshotIncludesRowsStillInTheLog) {
    IsolatedHome env;
    fs::path data = env.temp / "data";
    fs::path base = env.temp / "cloud";
    MailStore store(data / "tessary.sqlite");
    seedMail(store, "in the log", 5);
    // Guards the premise: had the rows already reached the main file, a plain file copy would pass
    // this test too.
    ASSERT_GT(sizeOf(data / "tessary.sqlite-wal"), 0u);
    StorageLocationManager::backupToICloud(store, data, base, env.config);
    // The snapshot is opened in place and must hold the five messages by itself, without the log
    // of the original.
    MailStore copy(base / "iCloudSync" / "tessary-backup.sqlite");
    EXPECT_EQ(accountNames(copy), std::vector<std::string>{"in the log"});
    EXPECT_EQ(copy.totalMessageCount(), 5);
}

TEST(CloudBackup, RestoreReplacesDatabaseAndVaultAndDropsTheForeignLog) {
    IsolatedHome env;
    tessary::testing::ScopedUmask umask(022);
    fs::path base = env.temp / "cloud";
    fs::path source = env.temp / "source";
    fs::path target = env.temp / "target";
    {
        MailStore store(source / "tessary.sqlite");
        seedMail(store, "restored account", 2);
        LocalEncryptedSecretStore(source, false).savePassword("restored secret", vaultAccount);
        StorageLocationManager::backupToICloud(store, source, base, env.config);
    }
    {
        // The target starts with a database and a vault of its own, so the checks below tell
        // replaced files from newly added ones.
        MailStore old(target / "tessary.sqlite");
        seedMail(old, "old account", 1);
        LocalEncryptedSecretStore(target, false).savePassword("old secret", vaultAccount);
    }
    // Written after the old store is closed, as an open store would be using side files with these
    // names itself.
    writeText(target / "tessary.sqlite-wal", "foreign log");
    writeText(target / "tessary.sqlite-shm", "foreign index");

    ICloudBackupSummary summary = StorageLocationManager::restoreFromICloud(target, base);
    EXPECT_EQ(summary.accountCount, 1);
    EXPECT_EQ(summary.messageCount, 2);
    EXPECT_FALSE(fs::exists(target / "tessary.sqlite-wal"));
    EXPECT_FALSE(fs::exists(target / "tessary.sqlite-shm"));
    EXPECT_EQ(modeOf(target / "vault.enc"), 0600u);
    EXPECT_EQ(modeOf(target / ".vault.key"), 0600u);
    EXPECT_EQ(modeOf(target / "tessary.sqlite"), 0600u);
    // The lock file comes from saving the old password and stays. The list is taken before a store
    // is opened here, so a side file or temporary file would have to come from the restore.
    EXPECT_EQ(namesIn(target), (std::vector<std::string>{".vault.key", ".vault.lock", "tessary.sqlite", "vault.enc"}));
    MailStore restored(target / "tessary.sqlite");
    EXPECT_EQ(accountNames(restored), std::vector<std::string>{"restored account"});
    // This works if the vault and its key were replaced together; the old key would not fit the
    // restored vault.
    EXPECT_EQ(LocalEncryptedSecretStore(target, false).loadPassword(vaultAccount), "restored secret");
}

TEST(CloudBackup, RestoreWithoutVaultInTheBackupKeepsTheTargetsVault) {
    IsolatedHome env;
    fs::path base = env.temp / "cloud";
    {
        MailStore store(env.temp / "source" / "tessary.sqlite");
        // The source folder has no vault, so the backup contains a snapshot and no vault files.
        StorageLocationManager::backupToICloud(store, env.temp / "source", base, env.config);
    }
    fs::path target = env.temp / "target";
    LocalEncryptedSecretStore(target, false).savePassword("target's own", vaultAccount);
    ICloudBackupSummary summary = StorageLocationManager::restoreFromICloud(target, base);
    EXPECT_FALSE(summary.includesEncryptedVault);
    // A backup without a vault must not cost the target its saved passwords.
    EXPECT_EQ(LocalEncryptedSecretStore(target, false).loadPassword(vaultAccount), "target's own");
}

TEST(CloudBackup, RestoreRefusesADamagedSnapshotAndLeavesTheOldFiles) {
    IsolatedHome env;
    fs::path base = env.temp / "cloud";
    fs::path folder = base / "iCloudSync";
    {
        MailStore store(env.temp / "source" / "tessary.sqlite");
        // Two hundred messages make the snapshot big enough to be damaged beyond its first page.
        seedMail(store, "backup", 200);
        LocalEncryptedSecretStore(env.temp / "source", false).savePassword("backup secret", vaultAccount);
        StorageLocationManager::backupToICloud(store, env.temp / "source", base, env.config);
    }
    std::string good = readText(folder / "tessary-backup.sqlite");
    // Ensures that the overwritten range, bytes 4096 to 4295, lies inside the file and that half
    // of the file is still more than two pages.
    ASSERT_GT(good.size(), 4096u * 4);
    std::string damagedPage = good;
    // The first page, with the SQLite file header, stays intact, so checking the header alone
    // would not reveal the damage.
    std::fill(damagedPage.begin() + 4096, damagedPage.begin() + 4096 + 200, '\x5a');  // page 2 header
    std::string truncated = good.substr(0, good.size() / 2);
    struct Case {
        const char* situation;
        std::string snapshot;
    };
    const std::vector<Case> cases = {
        {"not a database at all", "this is no SQLite file, just text long enough to matter......"},
        {"a page overwritten", damagedPage},
        {"cut off half-way", truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::path target = env.temp / "target";
        // Each case starts with a fresh target, so a file changed in one case cannot influence the
        // next.
        fs::remove_all(target);
        {
            MailStore old(target / "tessary.sqlite");
            seedMail(old, "old account", 1);
            LocalEncryptedSecretStore(target, false).savePassword("old secret", vaultAccount);
        }
        // An empty log is put back after the close, so the name comparison below also notices a
        // restore that removes side files before it has checked the snapshot.
        writeText(target / "tessary.sqlite-wal", "");
        std::string oldDatabase = readText(target / "tessary.sqlite");
        std::string oldVault = readText(target / "vault.enc");
        std::vector<std::string> before = namesIn(target);
        // Just the snapshot is replaced; the vault and the manifest of the backup stay good, so
        // copying the vault before checking the snapshot would show up below.
        writeText(folder / "tessary-backup.sqlite", c.snapshot);

        // Damage is reported as a MailStoreError; a StorageLocationError is what a backup that
        // cannot be found produces.
        EXPECT_THROW(StorageLocationManager::restoreFromICloud(target, base), MailStoreError);
        EXPECT_EQ(namesIn(target), before) << "no temporary file is left and nothing is removed";
        EXPECT_EQ(readText(target / "tessary.sqlite"), oldDatabase);
        EXPECT_EQ(readText(target / "vault.enc"), oldVault);
        // Six is the full set of a backup with a vault, so the check has left neither a log nor a
        // temporary copy there.
        EXPECT_EQ(namesIn(folder).size(), 6u) << "the check creates nothing beside the snapshot";
        MailStore reopened(target / "tessary.sqlite");
        // The refused restore leaves a target that still opens and reads as before.
        EXPECT_EQ(accountNames(reopened), std::vector<std::string>{"old account"});
    }
}

TEST(CloudBackup, RestoreWithoutSnapshotOrManifest) {
    IsolatedHome env;
    fs::path base = env.temp / "cloud";
    // No backup has been made yet, so even the base folder is absent. The target must not be
    // created in that case.
    expectLocationError(StorageLocationError::Kind::iCloudBackupNotFound,
                        [&] { StorageLocationManager::restoreFromICloud(env.temp / "target", base); });
    EXPECT_FALSE(fs::exists(env.temp / "target"));

    {
        MailStore store(env.temp / "source" / "tessary.sqlite");
        seedMail(store, "x", 3);
        StorageLocationManager::backupToICloud(store, env.temp / "source", base, env.config);
    }
    // A manifest that lacks one key is no manifest.
    auto manifest = json::parse(readText(base / "iCloudSync" / "manifest.json"));
    // The rest of the manifest stays valid, so the missing value below is due to this one key.
    manifest->erase("templateCount");
    writeText(base / "iCloudSync" / "manifest.json", json::writePretty(*manifest));
    EXPECT_EQ(StorageLocationManager::inspectICloudBackup(base), std::nullopt);

    // Taken before the restore as a lower bound for the time in its summary.
    Date before = Date::now();
    ICloudBackupSummary summary = StorageLocationManager::restoreFromICloud(env.temp / "target", base);
    // Without a usable manifest the restore still succeeds, and the summary carries a time no
    // earlier than the start of the restore instead of the time of the backup.
    EXPECT_GE(summary.backedUpAt, before);
    // The snapshot holds one account and three messages, yet the counts are 0: without a manifest
    // they are not worked out from the database.
    EXPECT_EQ(summary.accountCount, 0);
    EXPECT_EQ(summary.messageCount, 0);
    EXPECT_EQ(summary.templateCount, 0);
    EXPECT_FALSE(summary.includesEncryptedVault);
    // The size, by contrast, is real: it equals the sum of the managed files now in the target.
    EXPECT_EQ(summary.databaseByteSize, StorageLocationManager::directoryDataSize(env.temp / "target"));
    EXPECT_GT(summary.databaseByteSize, 0);
}
