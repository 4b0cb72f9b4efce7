// Provider descriptions, catalogue look-ups and the errors' texts.
#include "Auth/OAuthError.h"
#include "Auth/OAuthProvider.h"

#include <gtest/gtest.h>

#include <TessaryBuildConfig.h>

#include <unordered_set>

using namespace tessary;

// An unknown id is no error: the lookup lower-cases the name, looks for an alias and falls back to
// the custom spec. "OFFICE365" becomes "office365" and gives microsoft, while " gmail" keeps its
// leading space, matches no alias and gives custom, as the empty id does.
TEST(OAuthProvider, LookupLowerCasesButDoesNotTrim) {
    struct Case {
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {"Outlook", "microsoft"}, {"OFFICE365", "microsoft"}, {"hotmail", "microsoft"}, {"live", "microsoft"},
        {"microsoft", "microsoft"}, {"gmail", "google"},      {"Google", "google"},     {" gmail", "custom"},
        {"", "custom"},           {"qq", "custom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OAuthProviderCatalog::spec(c.id).id, c.expected) << c.id;
}

// This check is narrower than the lookup above. "hotmail" resolves to the microsoft spec through
// spec() yet is refused here, so neither call can stand in for the other. Case is ignored here
// too, and spaces again count.
TEST(OAuthProvider, SupportsOAuthOnlyForTheFiveNames) {
    for (const char* id : {"outlook", "gmail", "custom", "microsoft", "google", "Custom", "GMAIL"})
        EXPECT_TRUE(OAuthProviderCatalog::supportsOAuth(id)) << id;
    for (const char* id : {"hotmail", "live", "office365", "qq", "", " gmail"})
        EXPECT_FALSE(OAuthProviderCatalog::supportsOAuth(id)) << id;
}

TEST(OAuthProvider, CatalogueValues) {
    const auto& microsoft = OAuthProviderCatalog::microsoft();
    EXPECT_EQ(microsoft.scopes.size(), 5u);
    EXPECT_EQ(microsoft.scopes[0], "offline_access");
    EXPECT_EQ(microsoft.scopes[3], "https://outlook.office.com/IMAP.AccessAsUser.All");
    // The required scopes are compared by position, so reordering the microsoft scopes breaks this
    // test even when the set stays the same.
    EXPECT_EQ(microsoft.requiredScopes,
              (std::vector<std::string>{microsoft.scopes[3], microsoft.scopes[4]}));
    EXPECT_EQ(microsoft.redirectHost, "localhost");
    EXPECT_FALSE(microsoft.supportsClientSecret);
    EXPECT_EQ(microsoft.extraAuthParams, (std::map<std::string, std::string>{{"prompt", "select_account"}}));
    EXPECT_EQ(microsoft.setupGuideSteps.size(), 4u);
    EXPECT_FALSE(microsoft.builtInClientSecret);

    const auto& google = OAuthProviderCatalog::google();
    EXPECT_EQ(google.scopes, (std::vector<std::string>{"openid", "email", "profile", "https://mail.google.com/"}));
    EXPECT_EQ(google.requiredScopes, (std::vector<std::string>{"https://mail.google.com/"}));
    EXPECT_EQ(google.redirectHost, "127.0.0.1");
    // Google hands out a refresh token only for offline access, and asking for consent again makes
    // it issue one on a repeated sign-in as well.
    EXPECT_EQ(google.extraAuthParams,
              (std::map<std::string, std::string>{{"access_type", "offline"}, {"prompt", "consent"}}));
    EXPECT_EQ(google.setupGuideSteps.size(), 3u);

    // The custom spec is a template with blank endpoints. Sign-in refuses it until both are filled
    // in.
    const auto& custom = OAuthProviderCatalog::custom();
    EXPECT_TRUE(custom.authorizationEndpoint.empty());
    EXPECT_TRUE(custom.tokenEndpoint.empty());
    EXPECT_EQ(custom.scopes, (std::vector<std::string>{"offline_access"}));
    EXPECT_TRUE(custom.requiredScopes.empty());
    EXPECT_FALSE(custom.hasBuiltInClient());
    EXPECT_EQ(custom.setupGuideSteps.size(), 2u);
}

TEST(OAuthProvider, BuiltInClientsFollowTheBuildSettings) {
    // An empty build setting means no built-in client.
    EXPECT_EQ(OAuthProviderCatalog::microsoft().hasBuiltInClient(), *buildconfig::microsoftClientId != '\0');
    EXPECT_EQ(OAuthProviderCatalog::google().hasBuiltInClient(), *buildconfig::googleClientId != '\0');
    // An empty secret setting must become an absent optional, not a present empty string.
    EXPECT_EQ(OAuthProviderCatalog::google().builtInClientSecret.has_value(), *buildconfig::googleClientSecret != '\0');
}

TEST(OAuthProvider, BlankBuiltInClientIdIsNoClient) {
    OAuthProviderSpec spec = OAuthProviderCatalog::custom();
    // The ideographic space U+3000 is blank too, so a check for ASCII whitespace alone would take
    // this id for a client.
    spec.builtInClientId = " \n\t\u3000";
    EXPECT_FALSE(spec.hasBuiltInClient());
    spec.builtInClientId = "  client-id \n";
    EXPECT_TRUE(spec.hasBuiltInClient());
    spec.builtInClientId = std::nullopt;
    EXPECT_FALSE(spec.hasBuiltInClient());
}

TEST(OAuthProvider, EqualityAndHashCoverEveryField) {
    std::unordered_set<OAuthProviderSpec> set{OAuthProviderCatalog::microsoft(), OAuthProviderCatalog::google(),
                                              OAuthProviderCatalog::custom()};
    EXPECT_EQ(set.size(), 3u);
    OAuthProviderSpec copy = OAuthProviderCatalog::google();
    EXPECT_TRUE(set.contains(copy));
    // The copy is a separate value, so the added parameter leaves the catalogue's google spec as
    // it was. One extra map entry is enough to make the specs unequal and the set lookup miss.
    copy.extraAuthParams["login_hint"] = "x";
    EXPECT_NE(copy, OAuthProviderCatalog::google());
    EXPECT_FALSE(set.contains(copy));
}

TEST(OAuthError, DescriptionsCarryTheirPayloadUnchanged) {
    EXPECT_EQ(OAuthError::invalidConfiguration("x").description(), "OAuth 配置无效：x");
    // An empty payload leaves the text ending at its colon, with no placeholder put in.
    EXPECT_EQ(OAuthError::tokenExchangeFailed("").description(), "获取或刷新 OAuth 令牌失败：");
    const std::string scope = " https://mail.google.com/ ";
    std::string text = OAuthError::missingRequiredScope(scope).description();
    // The scope has to appear with both of its outer spaces. Only this part of the message is
    // fixed here, so the wording around it may change.
    EXPECT_NE(text.find("（缺少 " + scope + "）！"), std::string::npos) << text;
    EXPECT_STREQ(OAuthError::timeout().what(), "等待浏览器授权超时，请重新点击授权");
    EXPECT_EQ(OAuthError::stateMismatch().errorDescription(), "OAuth 安全状态校验（state）不匹配，请重试");
    EXPECT_EQ(OAuthError::missingRefreshToken().kind(), OAuthError::Kind::missingRefreshToken);
}
