/*
 * Checks the table of mail providers and how an email address is matched to one of its rows. Some
 * tests read preset rows directly, by position or by id; the last one sends addresses through
 * detect(), which returns a preset together with the hosts to use for that address. Those hosts
 * can differ from the ones in the preset, so the two are compared separately. Ids and domains that
 * match nothing end at the "custom" preset. A change to the table usually needs the matching
 * change in the expected lists and counts here.
 */
#include "Providers/ProviderCatalog.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessary;

TEST(ProviderCatalog, FourteenPresetsInOrder) {
    const auto& all = ProviderCatalog::all();
    std::vector<std::string> ids;
    std::size_t domainCount = 0;
    // Collected next to domainCount to find duplicates: a domain listed twice, in one preset or in
    // two, raises the count but not the size of the set, and the two checks against 32 then
    // disagree.
    std::set<std::string> domains;
    for (const ProviderPreset& preset : all) {
        ids.push_back(preset.id);
        EXPECT_EQ(preset.imapPort, 993) << preset.id;
        EXPECT_EQ(preset.imapSecurity, SecurityMode::implicitTLS) << preset.id;
        EXPECT_FALSE(preset.authGuideTitle.empty()) << preset.id;
        EXPECT_FALSE(preset.authGuideSteps.empty()) << preset.id;
        for (const std::string& domain : preset.domains) {
            // Domains are stored in one spelling, lower case without spaces or '@'. The set
            // compares exact text, so a second spelling of the same domain would otherwise pass as
            // a different one.
            EXPECT_EQ(domain.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ @"), std::string::npos) << domain;
            domains.insert(domain);
        }
        domainCount += preset.domains.size();
    }
    // The order is part of the check, and "custom" has to stay last because the lines below reach
    // it through back().
    EXPECT_EQ(ids, (std::vector<std::string>{"qq", "netease-163", "netease-126", "tencent-exmail",
                                             "aliyun-enterprise", "feishu", "icloud", "gmail", "outlook",
                                             "sina", "sohu", "fastmail", "zoho", "custom"}));
    EXPECT_EQ(domainCount, 32u);
    EXPECT_EQ(domains.size(), 32u);

    const ProviderPreset& custom = all.back();
    EXPECT_TRUE(custom.domains.empty());
    // The fallback has no hosts of its own; for an unknown domain detect() supplies them, as the
    // university.edu case below shows.
    EXPECT_EQ(custom.imapHost, "");
    EXPECT_EQ(custom.smtpHost, "");
    EXPECT_EQ(custom.name, "通用 IMAP / SMTP");
}

TEST(ProviderCatalog, PresetSettingsFromTheTable) {
    const ProviderPreset& icloud = ProviderCatalog::preset("icloud");
    // Sending can use STARTTLS on 587 even though every preset reads mail over implicit TLS on
    // 993.
    EXPECT_EQ(icloud.smtpPort, 587);
    EXPECT_EQ(icloud.smtpSecurity, SecurityMode::startTLS);
    EXPECT_EQ(icloud.defaultColor, AccountColor::teal);
    const ProviderPreset& netease = ProviderCatalog::preset("netease-163");
    EXPECT_TRUE(netease.requiresIMAPID);
    EXPECT_EQ(netease.imapHost, "imap.163.com");
    EXPECT_EQ(netease.authGuideSteps.size(), 4u);
    EXPECT_EQ(netease.notes,
              "Tessary 会自动发送 RFC 2971 客户端身份声明，解决多数客户端在网易邮箱报 Unsafe Login 的问题。");
    // A preset without notes holds no value, which is different from an empty string.
    EXPECT_EQ(ProviderCatalog::preset("tencent-exmail").notes, std::nullopt);
    EXPECT_FALSE(ProviderCatalog::preset("aliyun-enterprise").requiresAppPassword);
    EXPECT_EQ(ProviderCatalog::preset("zoho").authGuideTitle, "Zoho Mail（中国区请使用 imap.zoho.com.cn）");
}

// An id in the wrong case or an empty one does not fail but yields "custom". A caller that must
// know whether an id exists has to compare the id of the result.
TEST(ProviderCatalog, LookupByIdIsExact) {
    EXPECT_EQ(ProviderCatalog::preset("gmail").id, "gmail");
    EXPECT_EQ(ProviderCatalog::preset("Gmail").id, "custom");
    EXPECT_EQ(ProviderCatalog::preset("").id, "custom");
}

TEST(ProviderCatalog, DetectionTable) {
    struct Case {
        const char* situation;
        const char* email;
        const char* presetId;
        const char* imapHost;
        const char* smtpHost;
    };
    // The domain is what follows the last '@', trimmed and without regard to case. With no '@', or
    // nothing after it, both hosts stay empty. A domain must match a listed one as a whole:
    // mail.gmail.com is not treated as gmail.com, so it falls to "custom" and gets "imap." and
    // "smtp." put in front of it.
    const Case cases[] = {
        {"spaces and capitals", "  Someone@QQ.COM \n", "qq", "imap.qq.com", "smtp.qq.com"},
        {"two at signs use the last", "a@gmail.com@163.com", "netease-163", "imap.163.com", "smtp.163.com"},
        {"no at sign", "someone", "custom", "", ""},
        {"ending in at sign", "someone@", "custom", "", ""},
        {"Yeah domain gets its own hosts", "a@yeah.net", "netease-126", "imap.yeah.net", "smtp.yeah.net"},
        {"Alibaba corporate domain", "a@alibaba-inc.com", "aliyun-enterprise", "imap.qiye.aliyun.com",
         "smtp.qiye.aliyun.com"},
        {"Alibaba personal domain", "a@aliyun.com", "aliyun-enterprise", "imap.aliyun.com",
         "smtp.aliyun.com"},
        {"Lark international", "a@larksuite.com", "feishu", "imap.larksuite.com", "smtp.larksuite.com"},
        {"Zoho China", "a@zohomail.cn", "zoho", "imap.zoho.com.cn", "smtp.zoho.com.cn"},
        {"Zoho paid service", "a@zoho.com", "zoho", "imappro.zoho.com", "smtppro.zoho.com"},
        {"163 VIP", "a@vip.163.com", "netease-163", "imap.vip.163.com", "smtp.vip.163.com"},
        {"126 VIP", "a@vip.126.com", "netease-126", "imap.vip.126.com", "smtp.vip.126.com"},
        {"188", "a@188.com", "netease-163", "imap.188.com", "smtp.188.com"},
        {"Outlook family", "a@hotmail.com", "outlook", "outlook.office365.com", "smtp.office365.com"},
        {"iCloud legacy domain", "a@me.com", "icloud", "imap.mail.me.com", "smtp.mail.me.com"},
        {"Foxmail", "a@foxmail.com", "qq", "imap.qq.com", "smtp.qq.com"},
        {"Tencent Exmail", "a@exmail.qq.com", "tencent-exmail", "imap.exmail.qq.com", "smtp.exmail.qq.com"},
        {"unknown domain", "a@university.edu", "custom", "imap.university.edu", "smtp.university.edu"},
        {"sub-domain of a listed domain", "a@mail.gmail.com", "custom", "imap.mail.gmail.com",
         "smtp.mail.gmail.com"},
    };
    for (const Case& test : cases) {
        ProviderDetection detection = ProviderCatalog::detect(test.email);
        EXPECT_EQ(detection.preset.id, test.presetId) << test.situation;
        EXPECT_EQ(detection.imapHost, test.imapHost) << test.situation;
        EXPECT_EQ(detection.smtpHost, test.smtpHost) << test.situation;
    }
    // The preset itself is returned unchanged.
    EXPECT_EQ(ProviderCatalog::detect("a@yeah.net").preset, ProviderCatalog::preset("netease-126"));
}
