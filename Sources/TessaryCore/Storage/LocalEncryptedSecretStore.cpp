// The encrypted credential vault shared by the application and the MCP server.
#include "Storage/LocalEncryptedSecretStore.h"

#include "Storage/StorageLocationManager.h"

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Json.h"

#include <sys/stat.h>

namespace tessary {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t keyLength = 32;

std::optional<std::map<std::string, std::string>> decodeVaultMap(const Bytes& plaintext) {
    auto value = json::parse(stringViewFromBytes(plaintext));
    if (!value || !value->is_object())
        return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [key, member] : value->items()) {
        if (!member.is_string())
            return std::nullopt;
        map[key] = member.get<std::string>();
    }
    return map;
}

std::string encodeVaultMap(const std::map<std::string, std::string>& map) {
    Json object = Json::object();
    for (const auto& [key, secret] : map)
        object[key] = secret;
    return json::writeCompact(object);
}

void setPrivatePermissions(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
}

} // namespace

LocalEncryptedSecretStore::LocalEncryptedSecretStore(std::optional<fs::path> directoryURL, bool migrateFromLegacyKeychain,
                                                     std::chrono::milliseconds lockTimeout)
    : m_directoryURL(directoryURL ? std::move(*directoryURL) : StorageLocationManager::activeDataDirectory()),
      m_vaultURL(m_directoryURL / "vault.enc"), m_keyURL(m_directoryURL / ".vault.key"),
      m_lockFileURL(m_directoryURL / ".vault.lock"), m_lockTimeout(lockTimeout) {
    if (migrateFromLegacyKeychain)
        m_legacyKeychain = std::make_unique<KeychainService>(KeychainService::legacyServiceName);
    StorageLocationManager::removeStaleTemporaries(m_directoryURL);
}

void LocalEncryptedSecretStore::createDirectoryLocked() const {
    files::createDirectories(m_directoryURL, 0700);
}

std::optional<files::FileLock> LocalEncryptedSecretStore::lockVaultFile(files::FileLock::Mode mode) const {
    std::optional<files::FileLock> lock;
    try {
        lock = files::FileLock::lockWithin(m_lockFileURL, mode, m_lockTimeout);
    } catch (const std::exception&) {
        return std::nullopt; // advisory: the lock file cannot be opened or locked
    }
    // Waiting on without limit would hold the in-process lock, and every thread behind it, for as
    // long as the other process keeps its lock.
    if (!lock)
        throw KeychainError::vaultLocked();
    return lock;
}

LocalEncryptedSecretStore::FileStamp LocalEncryptedSecretStore::currentVaultFileStamp() const {
    struct stat info {};
    if (::stat(m_vaultURL.c_str(), &info) != 0)
        return {};
    FileStamp stamp;
    stamp.mtimeNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

Bytes LocalEncryptedSecretStore::loadOrCreateSymmetricKeyLocked() {
    createDirectoryLocked();
    // A key file that exists but cannot be read fails here rather than being replaced: a new key
    // would make the vault unreadable for good.
    auto existing = files::readFile(m_keyURL);
    if (existing && existing->size() == keyLength)
        return bytesFromString(*existing);

    // Never put a new key beside a vault that holds data: its secrets would be lost for good.
    struct stat info {};
    if (::stat(m_vaultURL.c_str(), &info) == 0 && info.st_size > 0)
        throw KeychainError::vaultEncryptionFailed();

    Bytes key = crypto::randomBytes(keyLength);
    files::atomicWrite(m_keyURL, key, 0600);
    setPrivatePermissions(m_keyURL);
    return key;
}

LocalEncryptedSecretStore::VaultMap LocalEncryptedSecretStore::loadVaultMapLocked() {
    FileStamp stamp = currentVaultFileStamp();
    if (m_cache && m_cacheStamp == stamp) {
        if (stamp == FileStamp{})
            return *m_cache;
        auto contents = files::readFile(m_vaultURL);
        if (contents && *contents == m_cacheSealed)
            return *m_cache;
    }

    // Caches what the file holds now, with the stamp and sealed bytes it was read at.
    auto remember = [&](VaultMap map, FileStamp readAt, std::string sealed) {
        m_cache = map;
        m_cacheStamp = readAt;
        m_cacheSealed = std::move(sealed);
        return map;
    };

    std::error_code error;
    if (!fs::exists(m_vaultURL, error))
        return remember({}, FileStamp{}, {});

    Bytes key = loadOrCreateSymmetricKeyLocked();
    auto contents = files::readFile(m_vaultURL);
    // Removed between the check and the read: the same as no vault.
    if (!contents)
        return remember({}, FileStamp{}, {});
    if (contents->empty())
        return remember({}, stamp, {});

    auto plaintext = crypto::aesGcmOpen(key, bytesFromString(*contents));
    if (!plaintext)
        throw KeychainError::vaultEncryptionFailed();
    auto map = decodeVaultMap(*plaintext);
    if (!map)
        throw KeychainError::vaultEncryptionFailed();
    return remember(std::move(*map), stamp, std::move(*contents));
}

void LocalEncryptedSecretStore::persistVaultMapLocked(const VaultMap& map) {
    Bytes key = loadOrCreateSymmetricKeyLocked();
    std::string plaintext = encodeVaultMap(map);
    Bytes sealed;
    try {
        sealed = crypto::aesGcmSeal(key, bytesFromString(plaintext));
    } catch (const std::exception&) {
        throw KeychainError::vaultEncryptionFailed();
    }
    if (sealed.size() != plaintext.size() + 28)
        throw KeychainError::vaultEncryptionFailed();
    files::atomicWrite(m_vaultURL, sealed, 0600);
    setPrivatePermissions(m_vaultURL);
    m_cacheStamp = currentVaultFileStamp();
    m_cacheSealed = stringFromBytes(sealed);
}

void LocalEncryptedSecretStore::savePassword(const std::string& secret, const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    createDirectoryLocked();
    auto fileLock = lockVaultFile(files::FileLock::Mode::exclusive);
    VaultMap map = loadVaultMapLocked();
    map[accountId.string()] = secret;
    persistVaultMapLocked(map);
    m_cache = std::move(map);
}

std::optional<std::string> LocalEncryptedSecretStore::loadPassword(const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    createDirectoryLocked();
    const std::string key = accountId.string();
    {
        auto fileLock = lockVaultFile(files::FileLock::Mode::shared);
        VaultMap map = loadVaultMapLocked();
        auto found = map.find(key);
        if (found != map.end() && !found->second.empty())
            return found->second;
    }
    if (!m_legacyKeychain)
        return std::nullopt;

    std::optional<std::string> legacy;
    try {
        legacy = m_legacyKeychain->loadPassword(accountId);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!legacy || legacy->empty())
        return std::nullopt;

    // Best effort: copy the legacy value into the vault under the exclusive lock, re-reading
    // the vault first so a concurrent write from the other program is kept.
    try {
        createDirectoryLocked();
        auto fileLock = lockVaultFile(files::FileLock::Mode::exclusive);
        VaultMap map = loadVaultMapLocked();
        map[key] = *legacy;
        persistVaultMapLocked(map);
        m_cache = std::move(map);
    } catch (const std::exception&) {
    }
    return legacy;
}

void LocalEncryptedSecretStore::deletePassword(const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    createDirectoryLocked();
    {
        auto fileLock = lockVaultFile(files::FileLock::Mode::exclusive);
        VaultMap map = loadVaultMapLocked();
        map.erase(accountId.string());
        persistVaultMapLocked(map);
        m_cache = std::move(map);
    }
    if (m_legacyKeychain) {
        try {
            m_legacyKeychain->deletePassword(accountId);
        } catch (const std::exception&) {
        }
    }
}

} // namespace tessary
