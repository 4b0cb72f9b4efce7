// Texts of the sync engine's own failures.
#include "Sync/SyncError.h"

namespace tessary {

namespace {

// Fixes the message of a sync failure when the error is built: a factory picks the kind, and the
// private constructor passes the text to the base class. A kind outside the enum gets an empty
// text here and "?" as its name.
std::string describe(SyncError::Kind kind, const std::string& emailAddress) {
    switch (kind) {
    case SyncError::Kind::missingCredentials:
        return "未在加密凭据库中找到 " + emailAddress + " 的授权码或 OAuth 令牌，请重新验证该账号";
    case SyncError::Kind::folderNotFound:
        return "未找到目标邮件文件夹";
    }
    return {};
}

} // namespace

// The base is initialised before the members, so describe reads the address before it is moved
// away.
SyncError::SyncError(Kind kind, std::string emailAddress)
    : TessaryErrorBase(describe(kind, emailAddress)), m_kind(kind), m_emailAddress(std::move(emailAddress)) {}

SyncError SyncError::missingCredentials(std::string emailAddress) {
    return SyncError(Kind::missingCredentials, std::move(emailAddress));
}
SyncError SyncError::folderNotFound() { return SyncError(Kind::folderNotFound, {}); }

std::string toString(SyncError::Kind kind) {
    switch (kind) {
    case SyncError::Kind::missingCredentials: return "missingCredentials";
    case SyncError::Kind::folderNotFound: return "folderNotFound";
    }
    return "?";
}

} // namespace tessary
