// The provider catalogue. Built-in client values come from the build configuration; an empty one
// means the provider ships without a client and the user pastes their own.
#include "Auth/OAuthProvider.h"

#include "Platform/Text.h"

#include <TessaryBuildConfig.h>

#include <functional>

namespace tessary {

namespace {

// Folds a null pointer and an empty string into "no value", so the specs need one test for a
// missing client. A value of blanks still passes through; hasBuiltInClient() catches that case.
std::optional<std::string> buildSetting(const char* value) {
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// Outlook resource scopes: the bare permission names without this prefix are not accepted by
// the mail servers.
constexpr const char* outlookImapScope = "https://outlook.office.com/IMAP.AccessAsUser.All";
constexpr const char* outlookSmtpScope = "https://outlook.office.com/SMTP.Send";
// Stands in both lists of the Google spec: asked for at sign-in, then demanded by
// validateRequiredScopes(), which ignores the trailing slash on either side.
constexpr const char* googleMailScope = "https://mail.google.com/";

// The scopes listed here serve twice: the sign-in requests them, and
// canonicalMicrosoftRefreshScope() takes them as its starting list. Editing them therefore also
// changes what each Microsoft refresh asks for and the scope string stored with the tokens.
OAuthProviderSpec makeMicrosoft() {
    return OAuthProviderSpec{
        .id = "microsoft",
        .name = "Microsoft (Outlook / Hotmail / Microsoft 365)",
        .authorizationEndpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
        .tokenEndpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/token",
        .scopes = {"offline_access", "openid", "email", outlookImapScope, outlookSmtpScope},
        .requiredScopes = {outlookImapScope, outlookSmtpScope},
        .redirectHost = "localhost",
        .supportsClientSecret = false,
        .builtInClientId = buildSetting(buildconfig::microsoftClientId),
        .builtInClientSecret = std::nullopt,
        .extraAuthParams = {{"prompt", "select_account"}},
        .setupGuideTitle = "2 分钟免费申请微软 OAuth Client ID（个人与企业 Outlook 均可用）",
        .setupGuideSteps =
            {
                "登录 portal.azure.com → 搜索进入「Microsoft Entra ID」→「应用注册」→「新注册」",
                "受支持的账户类型选择「任何组织目录中的账户和个人 Microsoft 账户」",
                "重定向 URI 平台选择「移动和桌面应用程序」，填写 http://localhost/callback",
                "创建完成后复制「应用程序(客户端) ID」粘贴到上方，即可一键浏览器登录！",
            },
    };
}

// Google has no offline_access scope. The access_type=offline parameter asks for a refresh token
// instead, and prompt=consent makes Google hand one out again when the user has already approved
// this client; without it a repeated sign-in can come back with no refresh token.
OAuthProviderSpec makeGoogle() {
    return OAuthProviderSpec{
        .id = "google",
        .name = "Google (Gmail / Google Workspace)",
        .authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth",
        .tokenEndpoint = "https://oauth2.googleapis.com/token",
        .scopes = {"openid", "email", "profile", googleMailScope},
        .requiredScopes = {googleMailScope},
        .redirectHost = "127.0.0.1",
        .supportsClientSecret = true,
        .builtInClientId = buildSetting(buildconfig::googleClientId),
        .builtInClientSecret = buildSetting(buildconfig::googleClientSecret),
        .extraAuthParams = {{"access_type", "offline"}, {"prompt", "consent"}},
        .setupGuideTitle = "申请 Google Cloud 桌面端 OAuth Client ID（测试模式免审核）",
        .setupGuideSteps =
            {
                "打开 console.cloud.google.com → 「API 和服务」→「OAuth 同意屏幕」选择「外部」并将自己邮箱加入测试用户",
                "进入「凭据」→「创建凭据」→「OAuth 客户端 ID」→ 应用类型选「桌面应用」",
                "复制生成的 Client ID 与 Client Secret 粘贴到上方，点击浏览器授权即可完成登录",
            },
    };
}

// A template more than a usable provider: both endpoints are empty, and authorizeInBrowser()
// rejects the spec until a caller has filled them in on a copy. With no required scopes,
// validateRequiredScopes() accepts whatever the server grants.
OAuthProviderSpec makeCustom() {
    return OAuthProviderSpec{
        .id = "custom",
        .name = "自定义 OAuth 2.0 服务",
        .authorizationEndpoint = "",
        .tokenEndpoint = "",
        .scopes = {"offline_access"},
        .requiredScopes = {},
        .redirectHost = "127.0.0.1",
        .supportsClientSecret = true,
        .builtInClientId = std::nullopt,
        .builtInClientSecret = std::nullopt,
        .extraAuthParams = {},
        .setupGuideTitle = "支持任意标准 OAuth 2.0 + XOAUTH2 邮局",
        .setupGuideSteps =
            {
                "填写服务商提供的授权端点、Token 端点、Scope 与 Client ID",
                "在服务端将 http://127.0.0.1/callback 或 http://localhost/callback 加入允许回调地址",
            },
    };
}

} // namespace

// Trims before testing, because buildSetting() lets a value of blanks through and that must count
// as no client.
bool OAuthProviderSpec::hasBuiltInClient() const {
    return builtInClientId && !text::trimmed(*builtInClientId).empty();
}

// The function-local static is built by the first caller, and the language makes that safe when
// several threads arrive together. The reference refers to one shared object, so callers that want
// to change a field must copy the spec first. google() and custom() work alike.
const OAuthProviderSpec& OAuthProviderCatalog::microsoft() {
    static const OAuthProviderSpec spec = makeMicrosoft();
    return spec;
}

const OAuthProviderSpec& OAuthProviderCatalog::google() {
    static const OAuthProviderSpec spec = makeGoogle();
    return spec;
}

const OAuthProviderSpec& OAuthProviderCatalog::custom() {
    static const OAuthProviderSpec spec = makeCustom();
    return spec;
}

// Has no failure result: "Gmail" and "google" both give the Google spec, while an unknown or empty
// id gives custom(), whose endpoints are blank.
const OAuthProviderSpec& OAuthProviderCatalog::spec(const std::string& providerId) {
    const std::string id = text::lowercased(providerId);
    if (id == "outlook" || id == "microsoft" || id == "hotmail" || id == "live" || id == "office365")
        return microsoft();
    if (id == "gmail" || id == "google")
        return google();
    return custom();
}

// Unlike spec(), does not fall back to custom: an unknown id gives false, and "custom" has to be
// named to give true.
bool OAuthProviderCatalog::supportsOAuth(const std::string& providerId) {
    const std::string id = text::lowercased(providerId);
    return id == "outlook" || id == "gmail" || id == "custom" || id == "microsoft" || id == "google";
}

} // namespace tessary

namespace {

// Folds one hash into the seed. The old seed is shifted and added in, so the result depends on the
// order of the calls, and a zero value still changes it: seed 0 with value 0 yields the constant.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

} // namespace

// Has to agree with the defaulted operator==: equal specs must give equal hashes, so only compared
// fields may be mixed in. The order of the calls is part of the result.
std::size_t std::hash<tessary::OAuthProviderSpec>::operator()(const tessary::OAuthProviderSpec& spec) const noexcept {
    std::hash<std::string> hashText;
    std::size_t seed = 0;
    auto addText = [&](const std::string& value) { combine(seed, hashText(value)); };
    auto addList = [&](const std::vector<std::string>& values) {
        // The length goes in first to keep neighbouring lists apart: {a, b} then {} feeds 2, a, b,
        // 0, while {a} then {b} feeds 1, a, 1, b.
        combine(seed, values.size());
        for (const auto& value : values)
            addText(value);
    };
    auto addOptional = [&](const std::optional<std::string>& value) {
        // Mixing in the flag separates a missing value from one that is present but empty.
        combine(seed, value.has_value());
        if (value)
            addText(*value);
    };
    addText(spec.id);
    addText(spec.name);
    addText(spec.authorizationEndpoint);
    addText(spec.tokenEndpoint);
    addList(spec.scopes);
    addList(spec.requiredScopes);
    addText(spec.redirectHost);
    combine(seed, spec.supportsClientSecret);
    addOptional(spec.builtInClientId);
    addOptional(spec.builtInClientSecret);
    combine(seed, spec.extraAuthParams.size());
    // A std::map iterates in key order, so the order in which parameters were inserted does not
    // affect the hash.
    for (const auto& [key, value] : spec.extraAuthParams) {
        addText(key);
        addText(value);
    }
    addText(spec.setupGuideTitle);
    addList(spec.setupGuideSteps);
    return seed;
}
