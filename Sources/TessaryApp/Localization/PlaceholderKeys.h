// Table keys of the example placeholders in the account sheet: the screens look up exactly these.
#pragma once

namespace tessary::placeholderKeys {

inline constexpr const char* oauthAddress = "例如：name@outlook.com、name@gmail.com";
inline constexpr const char* passwordAddress = "例如：name@qq.com、name@163.com、name@company.com";
inline constexpr const char* replyTo = "例如：support@company.com（对方点回复时自动发往此地址）";
inline constexpr const char* senderAliases = "例如：sales@company.com, hr@company.com";
inline constexpr const char* oauthClientSecret = "粘贴 OAuth Client Secret（如 GOCSPX-...）";

} // namespace tessary::placeholderKeys
