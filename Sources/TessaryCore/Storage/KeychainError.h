// Failures of the secret stores (the legacy Keychain source and the encrypted vault).
#pragma once

#include "Platform/TessaryError.h"

#include <cstdint>
#include <string>

namespace tessary {

class KeychainError : public TessaryErrorBase<KeychainError> {
public:
    // vaultLocked: another process held the vault's file lock for longer than the store waits.
    enum class Kind { unhandledStatus, encodingFailed, vaultEncryptionFailed, vaultLocked };

    static KeychainError unhandledStatus(std::int32_t status) { return KeychainError(Kind::unhandledStatus, status); }
    static KeychainError encodingFailed() { return KeychainError(Kind::encodingFailed, 0); }
    static KeychainError vaultEncryptionFailed() { return KeychainError(Kind::vaultEncryptionFailed, 0); }
    static KeychainError vaultLocked() { return KeychainError(Kind::vaultLocked, 0); }

    Kind kind() const { return m_kind; }
    // The status code of unhandledStatus (0 for the other cases).
    std::int32_t status() const { return m_status; }

    bool operator==(const KeychainError& other) const { return m_kind == other.m_kind && m_status == other.m_status; }

private:
    KeychainError(Kind kind, std::int32_t status);

    Kind m_kind;
    std::int32_t m_status;
};

// The case's name.
std::string toString(KeychainError::Kind kind);

} // namespace tessary
