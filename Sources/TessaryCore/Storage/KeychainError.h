// Failures of the secret stores (the legacy Keychain source and the encrypted vault).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessary {

class KeychainError : public std::runtime_error {
public:
    // vaultLocked: another process held the vault's file lock for longer than the store waits.
    enum class Case { unhandledStatus, encodingFailed, vaultEncryptionFailed, vaultLocked };

    static KeychainError unhandledStatus(std::int32_t status) { return KeychainError(Case::unhandledStatus, status); }
    static KeychainError encodingFailed() { return KeychainError(Case::encodingFailed, 0); }
    static KeychainError vaultEncryptionFailed() { return KeychainError(Case::vaultEncryptionFailed, 0); }
    static KeychainError vaultLocked() { return KeychainError(Case::vaultLocked, 0); }

    Case errorCase() const { return m_case; }
    // The status code of unhandledStatus (0 for the other cases).
    std::int32_t status() const { return m_status; }
    std::string description() const { return what(); }

    bool operator==(const KeychainError& other) const { return m_case == other.m_case && m_status == other.m_status; }

private:
    KeychainError(Case errorCase, std::int32_t status);
    static std::string describe(Case errorCase, std::int32_t status);

    Case m_case;
    std::int32_t m_status;
};

} // namespace tessary
