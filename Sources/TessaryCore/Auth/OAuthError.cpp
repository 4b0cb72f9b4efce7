// User-facing texts of OAuthError.
#include "Auth/OAuthError.h"

namespace tessary {

namespace {

// Builds the message the constructor hands to the base class. Five kinds weave text into their
// sentence; the other four return a fixed one, so text given with them appears in detail() but not
// in the message. A new Kind needs a case here and in toString().
std::string describe(OAuthError::Kind kind, const std::string& text) {
    switch (kind) {
    case OAuthError::Kind::invalidConfiguration:
        return "OAuth 配置无效：" + text;
    case OAuthError::Kind::listenerFailed:
        return "无法启动本地授权回调服务：" + text;
    case OAuthError::Kind::authorizationDenied:
        return "浏览器授权未通过：" + text;
    case OAuthError::Kind::tokenExchangeFailed:
        return "获取或刷新 OAuth 令牌失败：" + text;
    case OAuthError::Kind::missingRequiredScope:
        return "未授予邮箱读写权限（缺少 " + text +
               "）！请在浏览器授权页面务必勾选全部邮件权限（例如 Gmail 的「阅读、撰写、发送及永久删除您的全部电子邮件」），然后重新点击继续。";
    case OAuthError::Kind::stateMismatch:
        return "OAuth 安全状态校验（state）不匹配，请重试";
    case OAuthError::Kind::timeout:
        return "等待浏览器授权超时，请重新点击授权";
    case OAuthError::Kind::missingTokenBundle:
        return "未找到该账号的 OAuth 授权令牌，请重新授权登录";
    case OAuthError::Kind::missingRefreshToken:
        return "该 OAuth 令牌已过期且无 refresh_token，请重新完成浏览器授权";
    }
    // Reached when kind holds a value outside the enumerators; the message is then empty.
    return {};
}

} // namespace

// describe() reads detail before it is moved from: a base class is initialised ahead of the
// members, whatever order the list is written in.
OAuthError::OAuthError(Kind kind, std::string detail)
    : TessaryErrorBase(describe(kind, detail)), m_kind(kind), m_detail(std::move(detail)) {}

// Returns the enumerator's spelling, untranslated, where describe() gives the sentence for the
// user.
std::string toString(OAuthError::Kind kind) {
    switch (kind) {
    case OAuthError::Kind::invalidConfiguration: return "invalidConfiguration";
    case OAuthError::Kind::listenerFailed: return "listenerFailed";
    case OAuthError::Kind::authorizationDenied: return "authorizationDenied";
    case OAuthError::Kind::tokenExchangeFailed: return "tokenExchangeFailed";
    case OAuthError::Kind::missingRequiredScope: return "missingRequiredScope";
    case OAuthError::Kind::stateMismatch: return "stateMismatch";
    case OAuthError::Kind::timeout: return "timeout";
    case OAuthError::Kind::missingTokenBundle: return "missingTokenBundle";
    case OAuthError::Kind::missingRefreshToken: return "missingRefreshToken";
    }
    return "?";
}

} // namespace tessary
