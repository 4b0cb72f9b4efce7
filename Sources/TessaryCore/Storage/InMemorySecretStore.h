// Secrets kept in memory for the life of the process (tests and previews).
#pragma once

#include "Storage/SecretStore.h"

#include <mutex>
#include <unordered_map>

namespace tessary {

class InMemorySecretStore final : public SecretStore {
public:
    InMemorySecretStore() = default;

    // Never throws; an empty secret is stored and returned as it is.
    void savePassword(const std::string& secret, const Uuid& accountId) override;
    std::optional<std::string> loadPassword(const Uuid& accountId) override;
    void deletePassword(const Uuid& accountId) override;

private:
    std::mutex m_lock;
    std::unordered_map<Uuid, std::string> m_storage;
};

} // namespace tessary
