// The engine's pure decisions and credential lookups: Microsoft hosting, retryable sign-in
// failures, the XOAUTH2 user name, passwords and override tokens, and its error texts.
#include "Sync/MailSyncEngine.h"

#include "Auth/OAuthError.h"
#include "Auth/OAuthTokenBundle.h"
#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"

#include "MailModelBuilders.h"
#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessary {
namespace {

using testing::makeAccount;

TEST(SyncError, Descriptions) {
    EXPECT_EQ(SyncError::missingCredentials("a@b.c").description(),
              "未在加密凭据库中找到 a@b.c 的授权码或 OAuth 令牌，请重新验证该账号");
    // The address exactly as passed: no trimming, no quoting.
    EXPECT_EQ(SyncError::missingCredentials(" x ").description(),
              "未在加密凭据库中找到  x  的授权码或 OAuth 令牌，请重新验证该账号");
    // An empty address is not a special case: the two spaces that surround it in the text simply
    // meet.
    EXPECT_EQ(SyncError::missingCredentials("").description(),
              "未在加密凭据库中找到  的授权码或 OAuth 令牌，请重新验证该账号");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // pointers.
    EXPECT_STREQ(SyncError::folderNotFound().what(), "未找到目标邮件文件夹");
    // Unlike description(), the kind name carries no address.
    EXPECT_EQ(SyncError::missingCredentials("a@b.c").kindName(), "missingCredentials");
}

// Either the provider id or the IMAP host is enough for a yes, and both are matched without regard
// to case. The id has to match as a whole: "outlookish" on imap.example.com is refused although it
// starts with "outlook".
TEST(MailSyncEngine, MicrosoftHostedAccounts) {
    struct Case {
        const char* name;
        std::string providerId;
        std::string imapHost;
        bool expected;
    };
    const Case cases[] = {
        {"outlook preset", "outlook", "localhost", true},
        {"provider id in capitals", "Office365", "imap.example.com", true},
        {"hotmail", "hotmail", "", true},
        {"live", "LIVE", "", true},
        {"microsoft", "microsoft", "", true},
        {"custom account on the business host", "custom", "outlook.office365.com", true},
        {"host in capitals", "custom", "Outlook.Office365.COM", true},
        {"consumer host", "custom", "imap-mail.outlook.com", true},
        {"other provider", "gmail", "imap.gmail.com", false},
        {"hotmail domain", "custom", "imap.hotmail.com", true},
        {"provider id that only contains a word", "outlookish", "imap.example.com", false},
    };
    // Each row starts from a fresh account, so nothing set for one row reaches the next.
    for (const auto& item : cases) {
        MailAccount account = makeAccount();
        account.providerId = item.providerId;
        account.imapHost = item.imapHost;
        EXPECT_EQ(MailSyncEngine::isMicrosoftIMAPAccount(account), item.expected) << item.name;
    }
    // The SMTP host is not consulted.
    MailAccount smtpOnly = makeAccount();
    // Only the SMTP host is changed, so this relies on makeAccount() giving a provider id and an
    // IMAP host that are not Microsoft's.
    smtpOnly.smtpHost = "smtp.office365.com";
    EXPECT_FALSE(MailSyncEngine::isMicrosoftIMAPAccount(smtpOnly));
}

TEST(MailSyncEngine, RetryableXOAuth2Failures) {
    EXPECT_TRUE(MailSyncEngine::isRetryableXOAuth2Error(IMAPError::authenticationFailed("User is authenticated but not connected.")));
    EXPECT_TRUE(MailSyncEngine::isRetryableXOAuth2Error(IMAPError::authenticationFailed("AUTHENTICATE XOAUTH2 refused")));
    // A plain std::runtime_error qualifies too, so the decision rests on the error's text and not
    // on the IMAPError type.
    EXPECT_TRUE(MailSyncEngine::isRetryableXOAuth2Error(std::runtime_error("AUTHENTICATE failed.")));
    // There is no AUTHENTICATE in this text: "not connected" is enough alone, here in capitals.
    EXPECT_TRUE(MailSyncEngine::isRetryableXOAuth2Error(std::runtime_error("session NOT CONNECTED")));
    EXPECT_FALSE(MailSyncEngine::isRetryableXOAuth2Error(TransportError::timeout()));
    // The near miss: "AUTHENTICATIONFAILED" and "Authentication" share their first letters with
    // "AUTHENTICATE" but do not contain it. A search for a shorter stem would make refused
    // credentials look retryable.
    EXPECT_FALSE(MailSyncEngine::isRetryableXOAuth2Error(
        IMAPError::authenticationFailed("[AUTHENTICATIONFAILED] Authentication failed.")));
}

TEST(MailSyncEngine, XOAuth2UserName) {
    struct Case {
        std::string username;
        std::string emailAddress;
        std::string expected;
    };
    // A user name with an @ wins once its outer spaces and line break are trimmed. "plain-login"
    // has no @, so the email address is used instead, trimmed as well; an empty user name falls
    // back the same way.
    const Case cases[] = {
        {" login@corp.example \n", "mail@corp.example", "login@corp.example"},
        {"plain-login", " mail@corp.example ", "mail@corp.example"},
        {"", "mail@corp.example", "mail@corp.example"},
    };
    for (const auto& item : cases) {
        MailAccount account = makeAccount();
        account.username = item.username;
        account.emailAddress = item.emailAddress;
        EXPECT_EQ(MailSyncEngineProbe::oauthAuthUsername(account), item.expected) << item.username;
    }
}

// The engine sees secrets saved after it was built, so it works on this very store. Members are
// built in the order declared and destroyed in reverse, which is why the store and the secrets
// have to stay above the engine. GoogleTest makes a new fixture for each test, so no secret
// carries over.
struct EngineFixture : ::testing::Test {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    MailSyncEngine engine{store, secrets};
    MailAccount account = makeAccount();
};

using MailSyncEngineCredentials = EngineFixture;

TEST_F(MailSyncEngineCredentials, PasswordFromOverrideThenStoreElseMissing) {
    EXPECT_THROW(MailSyncEngineProbe::resolvePassword(engine, account), SyncError);
    // From here an entry exists but is empty, which has to end in the same error as no entry at
    // all.
    secrets.savePassword("", account.id);
    // Caught by hand because EXPECT_THROW checks only the type, while the error itself is compared
    // below.
    try {
        MailSyncEngineProbe::resolvePassword(engine, account);
        ADD_FAILURE() << "an empty stored password was used";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::missingCredentials(account.emailAddress));
    }
    // An empty override counts as none.
    EXPECT_THROW(MailSyncEngineProbe::resolvePassword(engine, account, std::string()), SyncError);
    // Saved under the same account id, this takes the place of the empty password.
    secrets.savePassword("stored", account.id);
    EXPECT_EQ(MailSyncEngineProbe::resolvePassword(engine, account), "stored");
    // The stored password is still there, so this shows that the override goes first.
    EXPECT_EQ(MailSyncEngineProbe::resolvePassword(engine, account, std::string("typed")), "typed");
}

TEST_F(MailSyncEngineCredentials, OverrideTokens) {
    account.authMethod = AuthMethod::oauth2;
    // Not bundle JSON: the access token itself.
    EXPECT_EQ(MailSyncEngineProbe::resolveAccessToken(engine, account, std::string("bare-token")), "bare-token");

    OAuthTokenBundle bundle;
    bundle.accessToken = "bundled";
    bundle.expiresAt = Date::now().addingSeconds(600);
    bundle.tokenEndpoint = "https://login.example.com/token";
    bundle.clientId = "client";
    // With 600 seconds left the token lies outside the margin and is returned as it is. The bundle
    // has no refresh token, so an attempt to refresh it would have thrown.
    EXPECT_EQ(MailSyncEngineProbe::resolveAccessToken(engine, account, bundle.encodedString()), "bundled");

    // Expiring within the margin: refreshed first (this one has no refresh token to do it with).
    bundle.expiresAt = Date::now().addingSeconds(60);
    try {
        MailSyncEngineProbe::resolveAccessToken(engine, account, bundle.encodedString());
        ADD_FAILURE() << "an expiring bundle was used as it is";
    } catch (const OAuthError& error) {
        // This kind shows that a refresh was attempted: 60 seconds fall within the margin, though
        // the token has not expired yet.
        EXPECT_EQ(error.kind(), OAuthError::Kind::missingRefreshToken);
    }
    // None of the override tokens above was saved under the account's id.
    EXPECT_FALSE(secrets.loadPassword(account.id));
}

} // namespace
} // namespace tessary
