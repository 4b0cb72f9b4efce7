// The provider presets and the address-to-provider detection.
#include "Providers/ProviderCatalog.h"

#include "Platform/Text.h"

namespace tessary {

namespace {

// Provider data: each provider's published domains, server host names and sign-in guide.
std::vector<ProviderPreset> makePresets() {
    // Holds the table of mail service settings and maps an address to one entry plus the hosts to
    // use with it. The table is built on the first call of all(), and preset() and detect() read
    // that shared list. detect() reduces the address to its domain, tries the special domains,
    // then the presets' lists, and falls back to custom with guessed hosts. Two orders matter:
    // custom stays last, because preset() falls back to the last entry, and the designated
    // initializers follow the member order of ProviderPreset.
    return {
        {.id = "qq",
         .name = "QQ 邮箱 / Foxmail",
         .shortBadge = "QQ",
         .domains = {"qq.com", "vip.qq.com", "foxmail.com"},
         .imapHost = "imap.qq.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.qq.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::blue,
         .authGuideTitle = "QQ 邮箱需要使用 16 位授权码登录（非 QQ 密码）",
         .authGuideSteps =
             {
                 "登录网页版 QQ 邮箱（mail.qq.com）",
                 "点击顶部「设置」→「账号」或「常规设置」→「第三方服务」",
                 "开启「IMAP/SMTP 服务」并按提示发送验证短信",
                 "复制生成的 16 位授权码粘贴到下方密码框",
             },
         .notes = "若收件箱只显示近 30 天邮件，可在网页版 QQ 邮箱设置中将「收取选项」改为「全部」。"},
        {.id = "netease-163",
         .name = "网易 163 邮箱",
         .shortBadge = "163",
         .domains = {"163.com", "vip.163.com", "188.com"},
         .imapHost = "imap.163.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.163.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = true,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::red,
         .authGuideTitle = "网易 163 邮箱需使用授权密码，Tessary 已内置 RFC 2971 IMAP ID 兼容",
         .authGuideSteps =
             {
                 "登录网页版网易 163 邮箱（mail.163.com）",
                 "点击「设置」→「POP3/SMTP/IMAP」",
                 "开启「IMAP/SMTP 服务」",
                 "在「授权密码管理」中点击「新增授权密码」并复制粘贴",
             },
         .notes =
             "Tessary 会自动发送 RFC 2971 客户端身份声明，解决多数客户端在网易邮箱报 Unsafe Login 的问题。"},
        {.id = "netease-126",
         .name = "网易 126 / Yeah 邮箱",
         .shortBadge = "126",
         .domains = {"126.com", "yeah.net", "vip.126.com"},
         .imapHost = "imap.126.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.126.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = true,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::green,
         .authGuideTitle = "网易 126 / Yeah 邮箱需使用授权密码（已自动兼容 Unsafe Login）",
         .authGuideSteps =
             {
                 "登录网页版 126 / Yeah 邮箱",
                 "进入「设置」→「POP3/SMTP/IMAP」开启 IMAP/SMTP 服务",
                 "点击「新增授权密码」获取客户端专用密码",
             },
         .notes = "若为 @yeah.net 账号，将自动切换为 imap.yeah.net / smtp.yeah.net。"},
        {.id = "tencent-exmail",
         .name = "腾讯企业邮",
         .shortBadge = "企邮",
         .domains = {"exmail.qq.com"},
         .imapHost = "imap.exmail.qq.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.exmail.qq.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::indigo,
         .authGuideTitle = "腾讯企业邮（支持自定义企业域名）",
         .authGuideSteps =
             {
                 "登录网页版腾讯企业邮或企业微信邮箱",
                 "进入「设置」→「客户端设置」或「账号安全」",
                 "如开启了微信绑定安全登录，请生成「客户端专用密码」",
             }},
        {.id = "aliyun-enterprise",
         .name = "阿里企业邮 / 阿里云邮箱",
         .shortBadge = "阿里",
         .domains = {"aliyun.com", "alibaba-inc.com"},
         .imapHost = "imap.qiye.aliyun.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.qiye.aliyun.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = false,
         .defaultColor = AccountColor::orange,
         .authGuideTitle = "阿里企业邮 / 个人阿里云邮箱",
         .authGuideSteps =
             {
                 "个人 @aliyun.com 邮箱自动使用 imap.aliyun.com",
                 "企业域名邮箱使用 imap.qiye.aliyun.com / smtp.qiye.aliyun.com",
                 "若企业开启了三方客户端安全密码，请在网页端「账户安全」中生成专用密码",
             }},
        {.id = "feishu",
         .name = "飞书邮箱 / Lark",
         .shortBadge = "飞书",
         .domains = {"feishu.cn", "larksuite.com"},
         .imapHost = "imap.feishu.cn",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.feishu.cn",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::teal,
         .authGuideTitle = "飞书邮箱需使用第三方客户端专用密码",
         .authGuideSteps =
             {
                 "打开飞书邮箱 → 右上角「设置」→「第三方邮箱客户端登录」",
                 "开启 IMAP/SMTP 访问并点击「获取密码」",
                 "海外版 Lark 请在高级设置中改为 imap.larksuite.com / smtp.larksuite.com",
             }},
        {.id = "icloud",
         .name = "iCloud Mail",
         .shortBadge = "iCloud",
         .domains = {"icloud.com", "me.com", "mac.com"},
         .imapHost = "imap.mail.me.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.mail.me.com",
         .smtpPort = 587,
         .smtpSecurity = SecurityMode::startTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::teal,
         .authGuideTitle = "iCloud 邮箱需要使用 Apple App 专用密码",
         .authGuideSteps =
             {
                 "访问 account.apple.com 登录你的 Apple 账户",
                 "进入「登录和安全性」→「App 专用密码」",
                 "点击「生成 App 专用密码」，名称填 Tessary 并复制密码",
             }},
        {.id = "gmail",
         .name = "Gmail",
         .shortBadge = "Gmail",
         .domains = {"gmail.com", "googlemail.com"},
         .imapHost = "imap.gmail.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.gmail.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::red,
         .authGuideTitle = "Gmail（已内置 OAuth 2.0 浏览器登录，也支持应用专用密码）",
         .authGuideSteps =
             {
                 "登录 Google 账号并确保已开启「两步验证」",
                 "访问 myaccount.google.com/apppasswords",
                 "创建一个新的应用专用密码（如 Tessary），复制 16 位密码",
             }},
        {.id = "outlook",
         .name = "Outlook / Hotmail",
         .shortBadge = "Outlook",
         .domains = {"outlook.com", "hotmail.com", "live.com", "msn.com"},
         .imapHost = "outlook.office365.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.office365.com",
         .smtpPort = 587,
         .smtpSecurity = SecurityMode::startTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::blue,
         .authGuideTitle = "Outlook / Microsoft 365（已原生支持 OAuth 2.0 浏览器登录）",
         .authGuideSteps =
             {
                 "推荐直接切换上方认证方式为「OAuth 2.0 浏览器授权」（微软个人账号已全面强制 OAuth 2.0）",
                 "按引导填入微软 Azure Entra ID 应用 Client ID 后即可一键浏览器授权并自动刷新令牌",
             },
         .notes = "Tessary 已内置标准 PKCE + XOAUTH2 协议支持，授权后令牌加密保存于本地凭据库。"},
        {.id = "sina",
         .name = "新浪邮箱",
         .shortBadge = "新浪",
         .domains = {"sina.com", "sina.cn", "vip.sina.com"},
         .imapHost = "imap.sina.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.sina.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::orange,
         .authGuideTitle = "新浪邮箱需在网页端开启 IMAP 并获取授权码",
         .authGuideSteps =
             {
                 "登录网页版新浪邮箱 → 「设置」→「客户端 pop/imap/smtp」",
                 "开启 IMAP4 服务并生成客户端授权码",
             }},
        {.id = "sohu",
         .name = "搜狐邮箱",
         .shortBadge = "搜狐",
         .domains = {"sohu.com"},
         .imapHost = "imap.sohu.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.sohu.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::orange,
         .authGuideTitle = "搜狐邮箱需开启 IMAP 并使用独立客户端密码",
         .authGuideSteps =
             {
                 "登录网页版搜狐邮箱 → 「选项」→「设置」→「POP3/SMTP/IMAP」",
                 "开启 IMAP/SMTP 服务并设置独立密码",
             }},
        {.id = "fastmail",
         .name = "Fastmail",
         .shortBadge = "FM",
         .domains = {"fastmail.com", "fastmail.fm"},
         .imapHost = "imap.fastmail.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtp.fastmail.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::indigo,
         .authGuideTitle = "Fastmail 需创建 App Password",
         .authGuideSteps =
             {
                 "打开 Fastmail Settings → Privacy & Security → Integrations",
                 "点击 New App Password，勾选 Mail (IMAP/SMTP) 并复制密码",
             }},
        {.id = "zoho",
         .name = "Zoho Mail",
         .shortBadge = "Zoho",
         .domains = {"zoho.com", "zohomail.com", "zohomail.cn"},
         .imapHost = "imappro.zoho.com",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "smtppro.zoho.com",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = true,
         .defaultColor = AccountColor::purple,
         .authGuideTitle = "Zoho Mail（中国区请使用 imap.zoho.com.cn）",
         .authGuideSteps =
             {
                 "在 Zoho Mail 设置中开启 IMAP Access",
                 "如已开启双因素认证，请在 Zoho Accounts 安全设置中生成应用密码",
             }},
        {.id = "custom",
         .name = "通用 IMAP / SMTP",
         .shortBadge = "IMAP",
         .domains = {},
         .imapHost = "",
         .imapPort = 993,
         .imapSecurity = SecurityMode::implicitTLS,
         .smtpHost = "",
         .smtpPort = 465,
         .smtpSecurity = SecurityMode::implicitTLS,
         .requiresIMAPID = false,
         .requiresAppPassword = false,
         .defaultColor = AccountColor::purple,
         .authGuideTitle = "支持任意自建邮局、高校邮箱或企业域名邮箱",
         .authGuideSteps =
             {
                 "输入完整邮箱地址后，Tessary 会自动推测常见服务器地址",
                 "你可在下方展开「服务器配置」按需修改 IMAP/SMTP 地址、端口与加密方式",
                 "若遇到国内邮局提示客户端不安全，可勾选「发送 IMAP ID 声明」",
             }},
    };
}

// Domains whose servers differ from their preset's own; checked in this order before the
// presets' domain lists. An empty host means "imap." / "smtp." followed by the domain.
struct SpecialDomain {
    // Compared whole with the lower-cased domain from detect(), so an entry has to be in lower
    // case, and a subdomain needs an entry of its own.
    std::string_view domain;
    // Must be the id of a preset above. A misspelt id raises no error: preset() would return
    // custom, and the address would get custom's ports, security modes and guide.
    std::string_view presetId;
    // An entry that leaves this out holds an empty view. The two hosts are decided separately, so
    // an entry may name just one of them.
    std::string_view imapHost;
    std::string_view smtpHost;
};
// These domains are in their presets' lists as well, so without an entry here they would still be
// recognised but get the preset's hosts: yeah.net would get imap.126.com in place of
// imap.yeah.net. zohomail.cn names both hosts because they lie under another domain, zoho.com.cn.
constexpr SpecialDomain specialDomains[] = {
    {.domain = "yeah.net", .presetId = "netease-126"},
    {.domain = "aliyun.com", .presetId = "aliyun-enterprise"},
    {.domain = "larksuite.com", .presetId = "feishu"},
    {.domain = "zohomail.cn",
     .presetId = "zoho",
     .imapHost = "imap.zoho.com.cn",
     .smtpHost = "smtp.zoho.com.cn"},
    {.domain = "vip.163.com", .presetId = "netease-163"},
    {.domain = "vip.126.com", .presetId = "netease-126"},
    {.domain = "188.com", .presetId = "netease-163"},
};

} // namespace

const std::vector<ProviderPreset>& ProviderCatalog::all() {
    // A function-local static is built once even when several threads make the first call
    // together, and the const list stays in place until program exit. That is what lets preset()
    // hand out references into it.
    static const std::vector<ProviderPreset> presets = makePresets();
    return presets;
}

// Compares ids exactly, case included. The result refers into the shared list, so callers have no
// null case to handle, but they can tell a failed lookup only by comparing the returned id with
// the one they asked for.
const ProviderPreset& ProviderCatalog::preset(std::string_view id) {
    const auto& presets = all();
    for (const ProviderPreset& preset : presets) {
        if (preset.id == id)
            return preset;
    }
    // An unknown or empty id ends here with custom. A preset appended after custom would silently
    // become the fallback, and back() needs a list that is not empty.
    return presets.back();
}

// Works on the text alone, without a network lookup, so a company domain hosted by one of these
// services comes out as custom. Matches are exact: mail.qq.com is in no list and gets custom with
// imap.mail.qq.com, while exmail.qq.com finds its own preset and not qq. Ports and security modes
// come with the chosen preset; only the two hosts are worked out here.
ProviderDetection ProviderCatalog::detect(std::string_view email) {
    std::string address = text::lowercased(text::trimmed(email));
    // The last @ divides the address, since a quoted local part may hold one too: "a@b"@163.com
    // gives 163.com. The part before it is not examined, so @qq.com is detected as qq.
    std::size_t at = address.rfind('@');
    // The npos test is needed on its own: npos + 1 wraps to 0, so "abc" would pass the second test
    // and be taken whole as a domain. In "user@" at + 1 is 5, the size, so the domain is empty.
    // Both cases return empty hosts rather than a bare "imap.".
    if (at == std::string::npos || at + 1 == address.size())
        return {preset("custom"), "", ""};
    std::string domain = address.substr(at + 1);

    for (const SpecialDomain& special : specialDomains) {
        if (domain != special.domain)
            continue;
        // For 188.com this gives imap.188.com, for zohomail.cn the imap.zoho.com.cn of its entry.
        // The explicit std::string gives both branches one type, as a string_view does not convert
        // to a string implicitly.
        std::string imapHost = special.imapHost.empty() ? "imap." + domain : std::string(special.imapHost);
        std::string smtpHost = special.smtpHost.empty() ? "smtp." + domain : std::string(special.smtpHost);
        // The preset keeps its own host fields: for vip.163.com they say imap.163.com while the
        // detection says imap.vip.163.com. Code that connects has to take the hosts from the
        // detection.
        return {preset(special.presetId), std::move(imapHost), std::move(smtpHost)};
    }
    // No domain stands in two presets, so the order of the list does not affect the result; a
    // duplicate would go to the earlier preset. custom lists no domains and cannot match here.
    for (const ProviderPreset& candidate : all()) {
        for (const std::string& known : candidate.domains) {
            if (known == domain)
                return {candidate, candidate.imapHost, candidate.smtpHost};
        }
    }
    // A guess that is not checked here: example.org gives imap.example.org and smtp.example.org,
    // with custom's ports 993 and 465 and implicit TLS.
    return {preset("custom"), "imap." + domain, "smtp." + domain};
}

// Leaves out the ports, security modes and guide, so presets that differ only there print alike.
// custom, whose hosts are empty, prints as "ProviderPreset(custom, , )".
std::ostream& operator<<(std::ostream& out, const ProviderPreset& preset) {
    return out << "ProviderPreset(" << preset.id << ", " << preset.imapHost << ", " << preset.smtpHost << ")";
}

// Prints the detected hosts, not those of the preset: an address at 188.com gives
// "ProviderDetection(netease-163, imap.188.com, smtp.188.com)".
std::ostream& operator<<(std::ostream& out, const ProviderDetection& detection) {
    return out << "ProviderDetection(" << detection.preset.id << ", " << detection.imapHost << ", "
               << detection.smtpHost << ")";
}

} // namespace tessary

// Equal presets must give equal hashes, so only members that equality compares may be folded in.
// Leaving a member out costs no more than extra collisions, while adding one that equality ignores
// would break lookups in unordered containers.
std::size_t std::hash<tessary::ProviderPreset>::operator()(const tessary::ProviderPreset& p) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    // The using-declaration above is needed because this operator is defined outside tessary, and
    // argument-dependent lookup on a std::string or an integer would not search that namespace.
    hashCombine(seed, p.id);
    hashCombine(seed, p.name);
    hashCombine(seed, p.shortBadge);
    // Here and for the guide steps a whole list goes into the seed, so hashCombine has to accept
    // collections as well as strings, numbers and enums.
    hashCombine(seed, p.domains);
    hashCombine(seed, p.imapHost);
    hashCombine(seed, p.imapPort);
    hashCombine(seed, p.imapSecurity);
    hashCombine(seed, p.smtpHost);
    hashCombine(seed, p.smtpPort);
    hashCombine(seed, p.smtpSecurity);
    hashCombine(seed, p.requiresIMAPID);
    hashCombine(seed, p.requiresAppPassword);
    hashCombine(seed, p.defaultColor);
    hashCombine(seed, p.authGuideTitle);
    hashCombine(seed, p.authGuideSteps);
    hashCombine(seed, p.notes);
    return seed;
}
