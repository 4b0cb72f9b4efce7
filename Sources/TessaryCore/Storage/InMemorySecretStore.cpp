// Secrets kept in memory for the life of the process.
#include "Storage/InMemorySecretStore.h"

namespace tessary {

// Keeps one secret per account in a map, with every operation holding the same mutex while it
// touches the map.
void InMemorySecretStore::savePassword(const std::string& secret, const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    m_storage[accountId] = secret;
}

std::optional<std::string> InMemorySecretStore::loadPassword(const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    auto found = m_storage.find(accountId);
    if (found == m_storage.end())
        return std::nullopt;
    // The result is copied before the guard unlocks, so a later save cannot change it.
    return found->second;
}

void InMemorySecretStore::deletePassword(const Uuid& accountId) {
    std::lock_guard guard(m_lock);
    m_storage.erase(accountId);
}

} // namespace tessary
