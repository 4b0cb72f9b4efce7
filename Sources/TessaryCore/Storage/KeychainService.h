// The legacy Keychain credential source. This platform has no such Keychain, so every item
// lookup finds nothing; it exists so the vault's read-through migration stays one code path.
#pragma once

#include "Storage/KeychainError.h"
#include "Storage/SecretStore.h"

#include <string>
#include <utility>

namespace tessary {

class KeychainService final : public SecretStore {
public:
    // The service name of the items the earlier releases wrote.
    static constexpr const char* legacyServiceName = "com.tessary.macos.credentials";

    explicit KeychainService(std::string service) : m_service(std::move(service)) {}

    const std::string& service() const { return m_service; }

    // Throws KeychainError::encodingFailed for text that is not UTF-8, otherwise
    // KeychainError::unhandledStatus: there is no Keychain to write to.
    void savePassword(const std::string& secret, const Uuid& accountId) override;
    // Always std::nullopt: no item exists.
    std::optional<std::string> loadPassword(const Uuid& accountId) override;
    // Nothing to remove; "not found" counts as done.
    void deletePassword(const Uuid& accountId) override;

    // Status codes of the item operations.
    static constexpr std::int32_t errSecItemNotFound = -25300;
    static constexpr std::int32_t errSecNotAvailable = -25291;

private:
    std::string m_service;
};

} // namespace tessary
