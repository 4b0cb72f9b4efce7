// Texts of the secret stores' failures.
#include "Storage/KeychainError.h"

namespace tessary {

namespace {

// Gives each secret store failure its user-facing message and its case name. The constructor
// passes the message to the base class and keeps the kind and status, so callers can tell failures
// apart without reading the text.
std::string describe(KeychainError::Kind kind, std::int32_t status) {
    switch (kind) {
    case KeychainError::Kind::unhandledStatus:
        return "macOS 钥匙串访问错误（状态码：" + std::to_string(status) + "）";
    case KeychainError::Kind::encodingFailed:
        return "无法编码密码数据";
    case KeychainError::Kind::vaultEncryptionFailed:
        return "本地加密凭据库读写失败";
    case KeychainError::Kind::vaultLocked:
        return "本地加密凭据库正被另一个程序占用，请稍后重试";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

// describe takes the parameters because the base is initialised before m_kind and m_status.
KeychainError::KeychainError(Kind kind, std::int32_t status)
    : TessaryErrorBase(describe(kind, status)), m_kind(kind), m_status(status) {}

std::string toString(KeychainError::Kind kind) {
    switch (kind) {
    case KeychainError::Kind::unhandledStatus: return "unhandledStatus";
    case KeychainError::Kind::encodingFailed: return "encodingFailed";
    case KeychainError::Kind::vaultEncryptionFailed: return "vaultEncryptionFailed";
    case KeychainError::Kind::vaultLocked: return "vaultLocked";
    }
    return "?";
}

} // namespace tessary
