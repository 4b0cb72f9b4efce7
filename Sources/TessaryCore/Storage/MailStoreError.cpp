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
    : std::runtime_error(prefixFor(kind) + message), m_kind(kind), m_message(std::move(message)) {}

} // namespace tessary
