// The encrypted vault, its key and lock files, the legacy Keychain source and the in-memory store;
// two real processes saving into one vault at the same time.
#include "Storage/InMemorySecretStore.h"
#include "Storage/KeychainService.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Json.h"

#include "StorageFileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tessary;
using tessary::testing::TemporaryDirectory;
using tessary::testing::modeOf;
using tessary::testing::startThisProgram;
using tessary::testing::waitForExit;

namespace {

// Carries the job from startWorker to the re-executed copy. It must be unset in a normal test run,
// because any value makes the program act as a worker and exit.
constexpr const char* workerVariable = "TESSARY_VAULT_TEST_WORKER";

// Builds a distinct, repeatable account for each worker and index, so parent and child can name
// the same entry without exchanging it. Worker 10 with index 26 gives
// 0000000A-0000-4000-8000-00000000001A. The text is 36 characters, and the buffer of 37 leaves
// room for the terminator.
Uuid workerAccount(int worker, int index) {
    char text[37];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", worker, index);
    return *Uuid::parse(text);
}

// A re-executed copy of this test program becomes a vault writer when the variable is set
// ("<directory>|<worker number>|<count>"): it saves `count` secrets, checking each one reads back.
const bool workerRan = [] {
    // This runs during static initialization, before main and so before any test. accountA and
    // accountB are defined further down and are not constructed yet, so the worker code must not
    // use them.
    const char* job = std::getenv(workerVariable);
    if (!job)
        return false;
    std::string text(job);
    // For "/tmp/x/shared|1|100" the separators are found at 13 and 15, which gives the directory,
    // then "1" from position 14 with length 1, then "100" from position 16. The directory itself
    // must not contain a '|'.
    auto first = text.find('|');
    auto second = text.find('|', first + 1);
    fs::path directory = text.substr(0, first);
    int worker = std::stoi(text.substr(first + 1, second - first - 1));
    int count = std::stoi(text.substr(second + 1));
    // The exit status is the worker's whole report to the parent: 0 means every secret read back,
    // 3 means at least one did not, 2 means the vault threw. The parent expects 0.
    int status = 0;
    try {
        LocalEncryptedSecretStore store(directory, false);
        for (int i = 0; i < count; ++i) {
            std::string secret = "worker-" + std::to_string(worker) + "-secret-" + std::to_string(i);
            store.savePassword(secret, workerAccount(worker, i));
            if (store.loadPassword(workerAccount(worker, i)) != secret)
                status = 3;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vault worker failed: %s\n", error.what());
        status = 2;
    }
    // Ends the process here so that the child never reaches main and never runs the tests, which
    // would start workers of their own. _Exit runs no destructors, but the store is local to the
    // try block and is already gone.
    std::_Exit(status);
}();

pid_t startWorker(const fs::path& directory, int worker, int count) {
    return startThisProgram(std::string(workerVariable) + "=" + directory.string() + "|" +
                                              std::to_string(worker) + "|" + std::to_string(count));
}

// A file that gives no contents becomes empty Bytes, the same result as a file of zero length.
// Tests that must tell the two apart check existence or size as well.
Bytes readBytes(const fs::path& path) {
    auto contents = files::readFile(path);
    return contents ? bytesFromString(*contents) : Bytes{};
}

// Overwrites the file in place, with no temporary and no lock, and creates it with the permissions
// the umask allows. A mode of 0600 expected on such a file later therefore has to come from the
// store.
void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to make comparison with a
    // fixed list possible. Hidden files are included, which matters because the key and lock files
    // start with a dot.
    std::sort(names.begin(), names.end());
    return names;
}

const Uuid accountA = *Uuid::parse("11111111-2222-4333-8444-555555555555");
// Written in lower case on purpose for the tests: the vault's JSON must hold it in upper case.
// accountA has digits only and could not show the difference.
const Uuid accountB = *Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

// Runs the operation and requires a KeychainError of exactly this kind and text. Any other
// exception type passes through and fails the test, so a file system error cannot be mistaken for
// a damaged vault. ADD_FAILURE does not throw by default, so the checks after a missing error
// still run.
template <typename Fn> void expectVaultError(Fn&& fn) {
    try {
        fn();
        ADD_FAILURE() << "expected vaultEncryptionFailed";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::vaultEncryptionFailed);
        EXPECT_EQ(error.description(), "本地加密凭据库读写失败");
    }
}

} // namespace

TEST(EncryptedVault, FreshDirectoryLoadCreatesOnlyTheFolderAndLockFile) {
    TemporaryDirectory temp;
    fs::path directory = temp / "nested" / "data";
    LocalEncryptedSecretStore store(directory, false);

    // Even a load takes the lock, so the folder and lock file must exist by then. No key is made,
    // since there is nothing to decrypt.
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{".vault.lock"});
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(directory / ".vault.lock"), 0600u);
    EXPECT_EQ(fs::file_size(directory / ".vault.lock"), 0u);
}

TEST(EncryptedVault, FirstSaveWritesPrivateKeyAndSealedCompactMap) {
    TemporaryDirectory temp;
    LocalEncryptedSecretStore store(temp.path(), false);
    store.savePassword("pa\"ss wörd", accountB);

    Bytes key = readBytes(temp / ".vault.key");
    // The key file is the raw 32-byte AES-256 key with no header or encoding. The rest of the test
    // opens the vault with it, hence ASSERT.
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(modeOf(temp / ".vault.key"), 0600u);
    EXPECT_EQ(modeOf(temp / "vault.enc"), 0600u);

    Bytes sealed = readBytes(temp / "vault.enc");
    auto plaintext = crypto::aesGcmOpen(key, sealed);
    ASSERT_TRUE(plaintext);
    // The sealed form adds 28 bytes to the plaintext: a 12-byte nonce in front and the 16-byte GCM
    // tag.
    EXPECT_EQ(sealed.size(), plaintext->size() + 28);
    // Canonical upper-case account text, compact JSON.
    EXPECT_EQ(stringFromBytes(*plaintext), R"({"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE":"pa\"ss wörd"})");
    EXPECT_EQ(store.loadPassword(accountB), "pa\"ss wörd");

    // Every write uses a fresh nonce.
    store.savePassword("pa\"ss wörd", accountB);
    Bytes again = readBytes(temp / "vault.enc");
    // Key and plaintext are the same in both saves, so only a new nonce can make the first 12
    // bytes differ. Repeating a GCM nonce under one key would break its secrecy and its
    // authentication.
    EXPECT_NE(Bytes(again.begin(), again.begin() + 12), Bytes(sealed.begin(), sealed.begin() + 12));
}

TEST(EncryptedVault, ReadsAnyObjectOfStringsAndKeepsForeignMembers) {
    TemporaryDirectory temp;
    Bytes key = crypto::randomBytes(32);
    writeBytes(temp / ".vault.key", key);
    std::string text = R"({ "other" : "x",
        "11111111-2222-4333-8444-555555555555" : "v" })";
    writeBytes(temp / "vault.enc", crypto::aesGcmSeal(key, bytesFromString(text)));
    LocalEncryptedSecretStore store(temp.path(), false);
    EXPECT_EQ(store.loadPassword(accountA), "v");
    // A save rewrites the whole map, so members it does not recognise, such as "other", have to be
    // carried through the parse and the new seal or they would be lost.
    store.savePassword("b", accountB);
    auto plaintext = crypto::aesGcmOpen(key, readBytes(temp / "vault.enc"));
    ASSERT_TRUE(plaintext);
    auto map = json::parse(stringFromBytes(*plaintext));
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["other"], "x");
    EXPECT_EQ((*map)["AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"], "b");
}

TEST(EncryptedVault, EmptySecretCountsAsNone) {
    TemporaryDirectory temp;
    LocalEncryptedSecretStore store(temp.path(), true);
    store.savePassword("", accountA);
    // The vault reports an empty secret as no secret. InMemorySecretStore differs here and returns
    // the empty string, as its own test shows.
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
}

TEST(EncryptedVault, ZeroByteVaultIsEmptyAndGetsAKey) {
    TemporaryDirectory temp;
    writeBytes(temp / "vault.enc", {});
    LocalEncryptedSecretStore store(temp.path(), false);
    // An existing file of zero bytes is read as an empty map and not as damage. Unlike a load with
    // no vault file at all, this load does create the key, yet it leaves the vault at zero bytes.
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    EXPECT_EQ(fs::file_size(temp / ".vault.key"), 32u);
    EXPECT_EQ(modeOf(temp / ".vault.key"), 0600u);
    EXPECT_EQ(fs::file_size(temp / "vault.enc"), 0u);
}

TEST(EncryptedVault, DamagedVaultFailsEveryOperationAndStaysUnchanged) {
    Bytes key = crypto::randomBytes(32);
    Bytes good = crypto::aesGcmSeal(key, bytesFromString(R"({"11111111-2222-4333-8444-555555555555":"secret"})"));
    Bytes flipped = good;
    // Byte 20 lies past the 12-byte nonce, so the nonce is intact and a single flipped bit must be
    // caught by GCM authentication.
    flipped[20] ^= 0x01;
    struct Case {
        const char* situation;
        Bytes vault;
    };
    // The first three cases fail while opening: 27 bytes is one less than nonce and tag need, and
    // the other two fail authentication. The last three decrypt correctly but are not a JSON
    // object whose values are all strings.
    const std::vector<Case> cases = {
        {"vault of 27 bytes", Bytes(27, 0x42)},
        {"one byte changed", flipped},
        {"sealed under another key", crypto::aesGcmSeal(crypto::randomBytes(32), bytesFromString("{}"))},
        {"plaintext is an array", crypto::aesGcmSeal(key, bytesFromString("[]"))},
        {"a member is not a string", crypto::aesGcmSeal(key, bytesFromString(R"({"a":1})"))},
        {"plaintext is not JSON", crypto::aesGcmSeal(key, bytesFromString("not json"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        TemporaryDirectory temp;
        writeBytes(temp / ".vault.key", key);
        writeBytes(temp / "vault.enc", c.vault);
        LocalEncryptedSecretStore store(temp.path(), false);
        expectVaultError([&] { store.loadPassword(accountA); });
        // Saving and deleting have to read the old map first, so they fail before anything is
        // written. Starting from an empty map instead would destroy data that might still be
        // recovered.
        expectVaultError([&] { store.savePassword("new", accountA); });
        expectVaultError([&] { store.deletePassword(accountA); });
        EXPECT_EQ(readBytes(temp / "vault.enc"), c.vault);
        EXPECT_EQ(readBytes(temp / ".vault.key"), key);
    }
}

TEST(EncryptedVault, KeyOfWrongLengthIsNeverReplacedBesideAVaultWithData) {
    // No bytes at all, one too few and one too many: the key must be exactly 32 bytes and is
    // neither padded nor cut.
    for (std::size_t length : {std::size_t(0), std::size_t(31), std::size_t(33)}) {
        SCOPED_TRACE(length);
        TemporaryDirectory temp;
        {
            LocalEncryptedSecretStore writer(temp.path(), false);
            writer.savePassword("keep me", accountA);
        }
        Bytes realKey = readBytes(temp / ".vault.key");
        Bytes vault = readBytes(temp / "vault.enc");
        Bytes badKey = crypto::randomBytes(length);
        writeBytes(temp / ".vault.key", badKey);

        // A new instance, so no key or map remembered by the writer can hide the bad key file.
        LocalEncryptedSecretStore store(temp.path(), false);
        expectVaultError([&] { store.loadPassword(accountA); });
        expectVaultError([&] { store.savePassword("other", accountB); });
        expectVaultError([&] { store.deletePassword(accountA); });
        EXPECT_EQ(readBytes(temp / ".vault.key"), badKey);
        EXPECT_EQ(readBytes(temp / "vault.enc"), vault);

        // Putting the real key back recovers every secret.
        writeBytes(temp / ".vault.key", realKey);
        // The same instance has just failed three times, so this also shows that a failure is not
        // remembered and the key file is read again.
        EXPECT_EQ(store.loadPassword(accountA), "keep me");
    }
}

TEST(EncryptedVault, MissingKeyBesideAVaultWithDataIsNotRecreated) {
    TemporaryDirectory temp;
    {
        LocalEncryptedSecretStore writer(temp.path(), false);
        writer.savePassword("keep me", accountA);
    }
    fs::remove(temp / ".vault.key");
    LocalEncryptedSecretStore store(temp.path(), false);
    expectVaultError([&] { store.savePassword("other", accountB); });
    // A new key could not open the existing vault and would hide the fact that the real one is
    // missing. The save fails and leaves the gap visible, so the old key can still be put back.
    EXPECT_FALSE(fs::exists(temp / ".vault.key"));
}

TEST(EncryptedVault, KeyOfWrongLengthIsReplacedWhenNoSecretsExist) {
    struct Case {
        const char* situation;
        std::optional<Bytes> vault;
    };
    // With no vault or an empty one, nothing is sealed under the bad key, so replacing it loses
    // nothing. This is the counterpart of the two tests above, where the vault holds data.
    for (const auto& c : std::vector<Case>{{"no vault file", std::nullopt}, {"empty vault file", Bytes{}}}) {
        SCOPED_TRACE(c.situation);
        TemporaryDirectory temp;
        writeBytes(temp / ".vault.key", Bytes(31, 0x01));
        if (c.vault)
            writeBytes(temp / "vault.enc", *c.vault);
        LocalEncryptedSecretStore store(temp.path(), false);
        store.savePassword("fresh", accountA);
        Bytes key = readBytes(temp / ".vault.key");
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(modeOf(temp / ".vault.key"), 0600u);
        EXPECT_TRUE(crypto::aesGcmOpen(key, readBytes(temp / "vault.enc")));
        EXPECT_EQ(store.loadPassword(accountA), "fresh");
    }
}

TEST(EncryptedVault, DeleteRewritesTheVaultEvenWithoutAnEntry) {
    TemporaryDirectory temp;
    LocalEncryptedSecretStore store(temp.path(), true);
    // Deleting from a folder with no vault still creates a key and seals an empty map. The file
    // then holds 30 bytes, 2 for "{}" and 28 of overhead, and not zero.
    store.deletePassword(accountA);
    Bytes key = readBytes(temp / ".vault.key");
    auto plaintext = crypto::aesGcmOpen(key, readBytes(temp / "vault.enc"));
    ASSERT_TRUE(plaintext);
    EXPECT_EQ(stringFromBytes(*plaintext), "{}");

    store.savePassword("one", accountA);
    store.savePassword("two", accountB);
    store.deletePassword(accountA);
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    EXPECT_EQ(store.loadPassword(accountB), "two");
}

TEST(EncryptedVault, SecondInstanceSeesWritesDespiteItsCache) {
    TemporaryDirectory temp;
    LocalEncryptedSecretStore first(temp.path(), false);
    LocalEncryptedSecretStore second(temp.path(), false);
    first.savePassword("v1", accountA);
    EXPECT_EQ(second.loadPassword(accountA), "v1");
    first.savePassword("v2", accountA);
    EXPECT_EQ(second.loadPassword(accountA), "v2");
    // This save must build on "v2", which the other instance wrote. Had it started from an older
    // map, the last check below would not find "v2".
    second.savePassword("b", accountB);
    EXPECT_EQ(first.loadPassword(accountB), "b");
    EXPECT_EQ(first.loadPassword(accountA), "v2");
}

TEST(EncryptedVault, CachedMapIsNotTakenForANewerFileWithTheSameStamp) {
    // On this platform a replaced vault can get the old file's inode number back, and with coarse
    // file times the replacement can carry the same modification time. Reproduce that: rewrite
    // the file in place with other contents of the same length, then put the old time back.
    TemporaryDirectory temp;
    LocalEncryptedSecretStore writer(temp.path(), false);
    LocalEncryptedSecretStore reader(temp.path(), false);
    writer.savePassword("aaaa", accountA);
    ASSERT_EQ(reader.loadPassword(accountA), "aaaa");

    struct stat before {};
    ASSERT_EQ(::stat((temp / "vault.enc").c_str(), &before), 0);
    Bytes newer = crypto::aesGcmSeal(readBytes(temp / ".vault.key"),
                                     bytesFromString(R"({"11111111-2222-4333-8444-555555555555":"bbbb"})"));
    // Both plaintexts are 47 bytes, so both sealed files are 75. If the sizes differed, a cache
    // could notice the change by size alone and the test would prove nothing.
    ASSERT_EQ(newer.size(), static_cast<std::size_t>(before.st_size));
    {
        // Opening with in and out neither creates nor truncates the file, so the new bytes land in
        // the same inode.
        std::fstream out(temp / "vault.enc", std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(newer.data()), static_cast<std::streamsize>(newer.size()));
    }
    // utimensat expects the access time first and the modification time second.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "vault.enc").c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat((temp / "vault.enc").c_str(), &after), 0);
    // These assertions confirm the setup: inode, size and modification time now match the file the
    // reader cached. A cache that trusts those three alone would answer "aaaa" below.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    EXPECT_EQ(reader.loadPassword(accountA), "bbbb");
    // A save through the stale instance must not write the old map back.
    reader.savePassword("b", accountB);
    EXPECT_EQ(writer.loadPassword(accountA), "bbbb");
    EXPECT_EQ(writer.loadPassword(accountB), "b");
}

TEST(EncryptedVault, UnreadableFilesFailWithTheFileSystemError) {
    // A folder in place of a file cannot be read, whoever runs the test.
    TemporaryDirectory temp;
    writeBytes(temp / ".vault.key", crypto::randomBytes(32));
    fs::create_directory(temp / "vault.enc");
    LocalEncryptedSecretStore store(temp.path(), false);
    // The key here is valid, so the error comes from the vault path. It stays a std::system_error
    // and is not turned into vaultEncryptionFailed, which keeps an I/O failure apart from damaged
    // contents.
    EXPECT_THROW(store.loadPassword(accountA), std::system_error);

    // An unreadable key is reported, never replaced: it may be the only key of the vault.
    TemporaryDirectory other;
    // With an empty vault a key of the wrong length would be replaced. The folder in the key's
    // place shows that a key which cannot be read is treated differently.
    writeBytes(other / "vault.enc", {});
    fs::create_directory(other / ".vault.key");
    LocalEncryptedSecretStore second(other.path(), false);
    EXPECT_THROW(second.savePassword("x", accountA), std::system_error);
    EXPECT_TRUE(fs::is_directory(other / ".vault.key"));
    EXPECT_EQ(fs::file_size(other / "vault.enc"), 0u);
}

TEST(EncryptedVault, ResolvesTheActiveDataDirectoryOnce) {
    TemporaryDirectory temp;
    tessary::testing::ScopedEnvironment env("TESSARY_STORAGE_DIR", (temp / "first").string());
    // The directory is settled in the constructor. The variable changes before the first save, so
    // a store that looked it up on use would write into "second".
    LocalEncryptedSecretStore store;
    ::setenv("TESSARY_STORAGE_DIR", (temp / "second").c_str(), 1);
    store.savePassword("x", accountA);
    EXPECT_EQ(store.directoryURL(), temp / "first");
    EXPECT_TRUE(fs::exists(temp / "first" / "vault.enc"));
    EXPECT_FALSE(fs::exists(temp / "second"));
}

TEST(EncryptedVault, TwoProcessesSavingAtOnceLoseNothing) {
    TemporaryDirectory temp;
    fs::path directory = temp / "shared";
    constexpr int count = 100;
    // Workers 1 and 2 and this process as 3 use separate accounts, so no writer may overwrite
    // another's entry. Each save reads, changes and rewrites the whole map; without a lock held
    // across all three steps, two savers could start from the same map and the later one would
    // drop the other's entry.
    pid_t first = startWorker(directory, 1, count);
    pid_t second = startWorker(directory, 2, count);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Saves from this process interleave with both children as well.
    LocalEncryptedSecretStore store(directory, false);
    for (int i = 0; i < count; ++i)
        store.savePassword("parent-" + std::to_string(i), workerAccount(3, i));
    EXPECT_EQ(waitForExit(first, std::chrono::seconds(60)), 0);
    EXPECT_EQ(waitForExit(second, std::chrono::seconds(60)), 0);

    LocalEncryptedSecretStore reader(directory, false);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(reader.loadPassword(workerAccount(1, i)), "worker-1-secret-" + std::to_string(i));
        EXPECT_EQ(reader.loadPassword(workerAccount(2, i)), "worker-2-secret-" + std::to_string(i));
        EXPECT_EQ(reader.loadPassword(workerAccount(3, i)), "parent-" + std::to_string(i));
    }
    auto plaintext = crypto::aesGcmOpen(readBytes(directory / ".vault.key"), readBytes(directory / "vault.enc"));
    ASSERT_TRUE(plaintext);
    // Exactly 300 members: 100 from each of the three writers, with none lost and none added.
    EXPECT_EQ(json::parse(stringFromBytes(*plaintext))->size(), std::size_t(3 * count));
}

TEST(EncryptedVault, ThreadsOnTwoInstancesOfOneProcessLoseNothing) {
    // Each instance has its own in-process lock; only the file lock keeps them apart.
    TemporaryDirectory temp;
    LocalEncryptedSecretStore first(temp.path(), false);
    LocalEncryptedSecretStore second(temp.path(), false);
    constexpr int perThread = 25;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker) {
        threads.emplace_back([&, worker] {
            // Workers 0 and 2 share the first instance, 1 and 3 the second, so threads compete
            // both within one instance and between the two. The worker number is captured by value
            // because the loop variable changes while the threads run.
            LocalEncryptedSecretStore& store = worker % 2 ? second : first;
            for (int i = 0; i < perThread; ++i)
                store.savePassword("t" + std::to_string(worker) + "-" + std::to_string(i), workerAccount(10 + worker, i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int worker = 0; worker < 4; ++worker) {
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(first.loadPassword(workerAccount(10 + worker, i)), "t" + std::to_string(worker) + "-" + std::to_string(i));
    }
}

TEST(EncryptedVault, ALockHeldElsewhereEndsInVaultLockedAfterTheWaitAndChangesNothing) {
    TemporaryDirectory temp;
    // A wait of 50 ms keeps the four cases that must time out short. The default is checked
    // separately at the end of the test.
    LocalEncryptedSecretStore store(temp.path(), false, std::chrono::milliseconds(50));
    store.savePassword("before", accountA);
    const Bytes sealed = readBytes(store.vaultURL());

    struct Case {
        const char* situation;
        files::FileLock::Mode held;
        std::function<void()> operation;
        // True when the operation must wait for the held lock and give up with vaultLocked. Only a
        // load beside a shared lock goes ahead, since readers may share while a save or delete
        // needs the file to itself.
        bool waits;
    };
    const Case cases[] = {
        {"save beside a writer", files::FileLock::Mode::exclusive, [&] { store.savePassword("after", accountA); }, true},
        {"delete beside a writer", files::FileLock::Mode::exclusive, [&] { store.deletePassword(accountA); }, true},
        {"load beside a writer", files::FileLock::Mode::exclusive, [&] { store.loadPassword(accountA); }, true},
        {"save beside a reader", files::FileLock::Mode::shared, [&] { store.savePassword("after", accountB); }, true},
        {"load beside a reader", files::FileLock::Mode::shared, [&] { store.loadPassword(accountA); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Another descriptor conflicts as another process's would.
        files::FileLock other(store.lockFileURL(), c.held);
        try {
            c.operation();
            // Reached when the operation returned normally, which is right only for the case that
            // does not wait. The catch block below checks the opposite, so each case is judged on
            // either path.
            EXPECT_FALSE(c.waits) << "went on beside the other lock";
        } catch (const KeychainError& error) {
            EXPECT_TRUE(c.waits);
            EXPECT_EQ(error.kind(), KeychainError::Kind::vaultLocked);
            EXPECT_EQ(error.description(), "本地加密凭据库正被另一个程序占用，请稍后重试");
        }
        EXPECT_EQ(readBytes(store.vaultURL()), sealed);
    }
    // The last lock was released at the end of its loop pass, so the same store works again and
    // still holds the value from before the failed saves and the delete.
    EXPECT_EQ(store.loadPassword(accountA), "before");
    EXPECT_EQ(LocalEncryptedSecretStore::defaultLockTimeout, std::chrono::seconds(10));
}

TEST(EncryptedVault, OpeningRemovesTemporariesOfKilledWritesButNotOfAWriteInProgress) {
    TemporaryDirectory temp;
    // What killed writers leave (atomic writes and copies), and files that are not theirs.
    const std::vector<std::string> stale{".vault.enc.tmp-0123456789ab", "..vault.key.tmp-ba9876543210",
                                         ".tessary.sqlite.tmp-0A1B2C3D-0000-4000-8000-00000000000E",
                                         ".storage-config.json.tmp-00ff00ff00ff"};
    // Each name misses the pattern in one way: a target that is not a data file, no leading dot, a
    // suffix that is not hex, and the vault itself. The vault holds just the text "partial", so
    // the constructor must not try to decrypt it.
    const std::vector<std::string> others{".notes.txt.tmp-0123456789ab", "vault.enc.tmp-0123456789ab",
                                          ".vault.enc.tmp-not-hex", "vault.enc"};
    auto plant = [&](const std::vector<std::string>& names) {
        for (const auto& name : names)
            tessary::testing::writeText(temp / name, "partial");
    };
    // Keeps the order of the given list, so equality with that list means every file is still
    // there and an empty result means all are gone.
    auto present = [&](const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const auto& name : names)
            if (fs::exists(temp / name))
                found.push_back(name);
        return found;
    };
    plant(stale);
    plant(others);
    {
        // A write in progress elsewhere: its temporaries stay, whatever their names.
        files::FolderWriteGuard writing(temp.path());
        LocalEncryptedSecretStore store(temp.path(), false);
        // The guard is still held here, as it was when the store opened. Cleaning is skipped
        // without an error, and the next opening after the guard is released does it.
        EXPECT_EQ(present(stale), stale);
    }
    { LocalEncryptedSecretStore store(temp.path(), false); }
    EXPECT_EQ(present(stale), std::vector<std::string>{});
    EXPECT_EQ(present(others), others);

    // Opening the data directory's database does the same.
    plant(stale);
    { MailStore store(temp / "tessary.sqlite"); }
    EXPECT_EQ(present(stale), std::vector<std::string>{});
    EXPECT_EQ(present(others), others);
}

TEST(LegacyKeychain, FindsNothingAndKeepsItsErrorTexts) {
    KeychainService keychain(KeychainService::legacyServiceName);
    EXPECT_EQ(keychain.service(), "com.tessary.macos.credentials");
    // Loading and deleting succeed quietly, so code that consults this source needs no special
    // handling. Saving throws, because silently dropping a secret would lose it.
    EXPECT_EQ(keychain.loadPassword(accountA), std::nullopt);
    EXPECT_NO_THROW(keychain.deletePassword(accountA));
    try {
        keychain.savePassword("x", accountA);
        ADD_FAILURE() << "there is no Keychain to save into";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::unhandledStatus);
    }
    // The bytes FF and FE never occur in valid UTF-8. EXPECT_THROW proves that an exception is
    // thrown; the try block after it has no failure of its own for a missing one and just checks
    // the kind, which must be encodingFailed and not unhandledStatus.
    EXPECT_THROW(keychain.savePassword(std::string("\xff\xfe"), accountA), KeychainError);
    try {
        keychain.savePassword(std::string("\xff\xfe"), accountA);
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::encodingFailed);
    }

    EXPECT_EQ(KeychainError::unhandledStatus(-25300).description(), "macOS 钥匙串访问错误（状态码：-25300）");
    // The same text must come out of what(), so callers that catch std::exception show the same
    // message.
    EXPECT_EQ(std::string(KeychainError::unhandledStatus(0).what()), "macOS 钥匙串访问错误（状态码：0）");
    EXPECT_EQ(KeychainError::encodingFailed().description(), "无法编码密码数据");
    EXPECT_EQ(KeychainError::vaultEncryptionFailed().description(), "本地加密凭据库读写失败");
    EXPECT_EQ(KeychainError::vaultLocked().description(), "本地加密凭据库正被另一个程序占用，请稍后重试");
}

TEST(LegacyKeychain, MigrationOnIsAnHonestNoOp) {
    TemporaryDirectory temp;
    LocalEncryptedSecretStore store(temp.path(), true);
    // With the flag on, a miss in the vault still ends in nullopt, and the lookup must not leave a
    // vault file behind.
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    EXPECT_FALSE(fs::exists(temp / "vault.enc"));
    store.savePassword("vault only", accountA);
    EXPECT_EQ(store.loadPassword(accountA), "vault only");
    EXPECT_NO_THROW(store.deletePassword(accountA));
}

TEST(InMemorySecrets, KeepsEmptyStringsAndDeletes) {
    InMemorySecretStore store;
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    store.savePassword("", accountA);
    // An empty string is a stored value here, distinct from nullopt, so the delete further down
    // has a real entry to remove.
    EXPECT_EQ(store.loadPassword(accountA), "");
    store.savePassword("s", accountB);
    store.deletePassword(accountA);
    EXPECT_EQ(store.loadPassword(accountA), std::nullopt);
    EXPECT_EQ(store.loadPassword(accountB), "s");
}
