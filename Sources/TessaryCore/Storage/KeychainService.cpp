// The legacy Keychain source.
#include "Storage/KeychainService.h"

#include "Platform/Text.h"

namespace tessary {

void KeychainService::savePassword(const std::string& secret, const Uuid&) {
    if (!text::isValidUtf8(secret))
        throw KeychainError::encodingFailed();
    // No Keychain exists here, so an add can only report it as unavailable.
    throw KeychainError::unhandledStatus(errSecNotAvailable);
}

std::optional<std::string> KeychainService::loadPassword(const Uuid&) {
    return std::nullopt;
}

void KeychainService::deletePassword(const Uuid&) {}

} // namespace tessary
