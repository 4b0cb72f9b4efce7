// Texts of the IMAP client's failures.
#include "Protocols/IMAPError.h"

#include "Platform/Text.h"

namespace tessary {

namespace {

// Microsoft-hosted servers give this answer while a mailbox is not ready yet.
constexpr std::string_view busyAnswer = "user is authenticated but not connected";

// Shared by serverBusy and by an authenticationFailed whose text carries the busy answer, so both
// read the same to the user.
std::string busyDescription(const std::string& detail) {
    return "Outlook / Microsoft 365 服务器临时拒绝连接（" + detail + "），请稍后重试；若持续出现请在账号设置中重新进行 Microsoft OAuth 授权并确认邮箱已启用 IMAP。";
}

// Builds the message handed to the base class; command is used for commandFailed alone.
std::string describe(IMAPError::Kind kind, const std::string& command, const std::string& detail) {
    switch (kind) {
    case IMAPError::Kind::greetingFailed:
        return "IMAP 服务器握手失败：" + detail;
    case IMAPError::Kind::commandFailed:
        return "IMAP 指令 " + command + " 执行失败：" + detail;
    case IMAPError::Kind::authenticationFailed: {
        // Tested before "xoauth2", so an answer that holds both phrases is described as a busy
        // server. The error's kind stays authenticationFailed; just the wording changes.
        if (IMAPError::saysServerBusy(detail))
            return busyDescription(detail);
        if (text::lowercased(detail).find("xoauth2") != std::string::npos)
            return "OAuth 2.0 认证失败（请在账号设置中重新授权登录）：" + detail;
        return "IMAP 登录验证失败（请确认是否开启了 IMAP 服务并使用授权码/专用密码）：" + detail;
    }
    case IMAPError::Kind::unsafeLoginRequired:
        return "邮箱服务器拒绝访问（需要客户端 ID 声明）：" + detail;
    case IMAPError::Kind::protocolError:
        return "IMAP 协议解析错误：" + detail;
    case IMAPError::Kind::serverBusy:
        return busyDescription(detail);
    }
    // Reached only by a value outside the enumeration. Having no default case lets the compiler
    // warn when a new Kind lacks a text.
    return {};
}

} // namespace

// Bases are initialised before members, so describe() reads command and text while they are still
// intact; the moves into m_command and m_text come afterwards.
IMAPError::IMAPError(Kind kind, std::string command, std::string text)
    : TessaryErrorBase(describe(kind, command, text)), m_kind(kind), m_command(std::move(command)),
      m_text(std::move(text)) {}

// Every factory except commandFailed passes an empty command, so command() is empty for those
// kinds.
IMAPError IMAPError::greetingFailed(std::string greeting) { return IMAPError(Kind::greetingFailed, {}, std::move(greeting)); }
IMAPError IMAPError::commandFailed(std::string command, std::string response) {
    return IMAPError(Kind::commandFailed, std::move(command), std::move(response));
}
IMAPError IMAPError::authenticationFailed(std::string text) { return IMAPError(Kind::authenticationFailed, {}, std::move(text)); }
IMAPError IMAPError::unsafeLoginRequired(std::string text) { return IMAPError(Kind::unsafeLoginRequired, {}, std::move(text)); }
IMAPError IMAPError::protocolError(std::string text) { return IMAPError(Kind::protocolError, {}, std::move(text)); }
IMAPError IMAPError::serverBusy(std::string answer) { return IMAPError(Kind::serverBusy, {}, std::move(answer)); }

// Finds the phrase anywhere in the answer, so a status word before it or a full stop after it does
// no harm. Since the answer is lower-cased first, busyAnswer itself must stay in lower case.
bool IMAPError::saysServerBusy(std::string_view answer) {
    return text::lowercased(answer).find(busyAnswer) != std::string::npos;
}

std::string toString(IMAPError::Kind kind) {
    switch (kind) {
    case IMAPError::Kind::greetingFailed: return "greetingFailed";
    case IMAPError::Kind::commandFailed: return "commandFailed";
    case IMAPError::Kind::authenticationFailed: return "authenticationFailed";
    case IMAPError::Kind::unsafeLoginRequired: return "unsafeLoginRequired";
    case IMAPError::Kind::protocolError: return "protocolError";
    case IMAPError::Kind::serverBusy: return "serverBusy";
    }
    return "?";
}

} // namespace tessary
