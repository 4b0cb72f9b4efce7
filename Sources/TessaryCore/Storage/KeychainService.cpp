// The legacy Keychain source and the error texts of the secret stores.
#include "Storage/KeychainService.h"

#include "Platform/Text.h"

namespace tessary {

KeychainError::KeychainError(Case errorCase, std::int32_t status)
    : std::runtime_error(describe(errorCase, status)), m_case(errorCase), m_status(status) {}

std::string KeychainError::describe(Case errorCase, std::int32_t status) {
    switch (errorCase) {
    case Case::unhandledStatus:
        return "macOS 钥匙串访问错误（状态码：" + std::to_string(status) + "）";
    case Case::encodingFailed:
        return "无法编码密码数据";
    case Case::vaultEncryptionFailed:
        return "本地加密凭据库读写失败";
    case Case::vaultLocked:
        return "本地加密凭据库正被另一个程序占用，请稍后重试";
    }
    return {};
}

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
