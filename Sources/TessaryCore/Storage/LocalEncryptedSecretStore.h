// The credential vault in use by both programs: an AES-256-GCM sealed JSON map in "vault.enc",
// its raw key in ".vault.key", and ".vault.lock" whose flock lets the application and the MCP
// server share the files (shared to read, exclusive to write).
#pragma once

#include "Storage/KeychainService.h"
#include "Storage/SecretStore.h"

#include "Platform/Bytes.h"
#include "Platform/Files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessary {

class LocalEncryptedSecretStore final : public SecretStore {
public:
    // Creates no file. Without a directory the active data directory is resolved once, here.
    // With migration on, a secret missing from the vault is looked up in the legacy Keychain
    // and copied into the vault.
    // Stale temporaries of killed vault writes in the directory are removed. An operation waits at
    // most `lockTimeout` for another process's file lock and then throws KeychainError::vaultLocked,
    // changing nothing.
    explicit LocalEncryptedSecretStore(std::optional<std::filesystem::path> directoryURL = std::nullopt,
                                       bool migrateFromLegacyKeychain = false,
                                       std::chrono::milliseconds lockTimeout = defaultLockTimeout);

    static constexpr std::chrono::milliseconds defaultLockTimeout{10'000};

    void savePassword(const std::string& secret, const Uuid& accountId) override;
    // An empty stored secret counts as none.
    std::optional<std::string> loadPassword(const Uuid& accountId) override;
    void deletePassword(const Uuid& accountId) override;

    const std::filesystem::path& directoryURL() const { return m_directoryURL; }
    const std::filesystem::path& vaultURL() const { return m_vaultURL; }
    const std::filesystem::path& keyURL() const { return m_keyURL; }
    const std::filesystem::path& lockFileURL() const { return m_lockFileURL; }

private:
    // Identifies one version of "vault.enc": a replacement by rename always changes the inode.
    struct FileStamp {
        std::optional<std::int64_t> mtimeNanoseconds;
        std::optional<std::int64_t> size;
        std::optional<std::uint64_t> inode;
        bool operator==(const FileStamp&) const = default;
    };
    using VaultMap = std::map<std::string, std::string>;

    void createDirectoryLocked() const;
    VaultMap loadVaultMapLocked();
    void persistVaultMapLocked(const VaultMap& map);
    Bytes loadOrCreateSymmetricKeyLocked();
    FileStamp currentVaultFileStamp() const;
    // The file lock for one operation: absent when the lock file cannot be opened or locked
    // (the work then goes on under the in-process lock alone); vaultLocked after the timeout.
    std::optional<files::FileLock> lockVaultFile(files::FileLock::Mode mode) const;

    std::mutex m_lock;
    std::filesystem::path m_directoryURL;
    std::filesystem::path m_vaultURL;
    std::filesystem::path m_keyURL;
    std::filesystem::path m_lockFileURL;
    std::chrono::milliseconds m_lockTimeout;
    std::unique_ptr<KeychainService> m_legacyKeychain;
    std::optional<VaultMap> m_cache;
    FileStamp m_cacheStamp;
    // The sealed bytes `m_cache` was read from or written as. Here a replaced file can get the
    // old inode number back and file times can be coarse, so an equal stamp is confirmed
    // against the bytes (every write has a fresh nonce) before the cache is used.
    std::string m_cacheSealed;
};

} // namespace tessary
