// Texts of the SMTP client's failures.
#include "Protocols/SMTPError.h"

namespace tessary {

namespace {

// Composes the user-facing Chinese text of an SMTP failure and stores the raw parts beside it.
// Each named factory fixes the kind and hands its strings to the private constructor, which has
// describe() build the text for the base class. Only unexpectedReply carries a required code; the
// other two kinds store 0.
std::string describe(SMTPError::Kind kind, const std::string& message) {
    switch (kind) {
    case SMTPError::Kind::unexpectedReply:
        return "SMTP 服务器返回异常响应：" + message;
    case SMTPError::Kind::authenticationFailed:
        return "SMTP 发信认证失败（请检查邮箱授权码/密码及发信权限）：" + message;
    case SMTPError::Kind::sendFailed:
        return "邮件发送失败：" + message;
    }
    return {};
}

} // namespace

// The base class is initialised before the members, so describe() still reads message in full
// before m_message takes it by move.
SMTPError::SMTPError(Kind kind, int expected, std::string message, std::string command)
    : TessaryErrorBase(describe(kind, message)), m_kind(kind), m_expected(expected), m_message(std::move(message)),
      m_command(std::move(command)) {}

SMTPError SMTPError::unexpectedReply(int expected, std::string actual, std::string command) {
    return SMTPError(Kind::unexpectedReply, expected, std::move(actual), std::move(command));
}
SMTPError SMTPError::authenticationFailed(std::string message, std::string command) {
    return SMTPError(Kind::authenticationFailed, 0, std::move(message), std::move(command));
}
SMTPError SMTPError::sendFailed(std::string message, std::string command) {
    return SMTPError(Kind::sendFailed, 0, std::move(message), std::move(command));
}

std::string toString(SMTPError::Kind kind) {
    switch (kind) {
    case SMTPError::Kind::unexpectedReply:
        return "unexpectedReply";
    case SMTPError::Kind::authenticationFailed:
        return "authenticationFailed";
    case SMTPError::Kind::sendFailed:
        return "sendFailed";
    }
    return "?";
}

} // namespace tessary
