// User-facing texts of the mail database errors.
#include "Storage/MailStoreError.h"

namespace tessary {

namespace {

std::string prefixFor(MailStoreError::Kind kind) {
    switch (kind) {
    case MailStoreError::Kind::openFailed:
        return "无法打开本地邮件数据库：";
    case MailStoreError::Kind::executionFailed:
        return "数据库执行失败：";
    case MailStoreError::Kind::prepareFailed:
        return "数据库语句准备失败：";
    }
    return {};
}

} // namespace

MailStoreError::MailStoreError(Kind kind, std::string message)
    // The user-facing text: the case's prefix immediately followed by the message.
    : TessaryErrorBase(prefixFor(kind) + message), m_kind(kind), m_message(std::move(message)) {}

std::string toString(MailStoreError::Kind kind) {
    switch (kind) {
    case MailStoreError::Kind::openFailed: return "openFailed";
    case MailStoreError::Kind::executionFailed: return "executionFailed";
    case MailStoreError::Kind::prepareFailed: return "prepareFailed";
    }
    return "?";
}

} // namespace tessary
