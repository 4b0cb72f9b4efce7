// The credential store interface: one secret text per account, keyed by the account's id.
#pragma once

#include "Platform/Uuid.h"

#include <optional>
#include <string>

namespace tessary {

// A secret is a password or app code, or the JSON text of an OAuth token bundle.
// Implementations may be called from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Stores the secret under the account, replacing any previous one.
    virtual void savePassword(const std::string& secret, const Uuid& accountId) = 0;
    // The stored secret, or std::nullopt when there is none.
    virtual std::optional<std::string> loadPassword(const Uuid& accountId) = 0;
    virtual void deletePassword(const Uuid& accountId) = 0;
};

} // namespace tessary
