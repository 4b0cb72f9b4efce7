// A whole browser sign-in: headless Chromium completes it at the test provider, the form takes the
// signed-in identity, and the fresh tokens sign in to the Dovecot and SMTP rigs over XOAUTH2.
#include "AccountSignInFixture.h"

#include "DovecotRig.h"
#include "HeadlessChromium.h"
#include "OAuthRig.h"
#include "OutgoingRig.h"
#include "SMTPRig.h"

#include "Protocols/AsyncSocketTransport.h"
#include "Sync/MailSyncEngine.h"

#include <QLabel>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Walks a custom OAuth account from an empty form to a passed connection test. The tenant is told
// which identity to issue, the form is pointed at the tenant and the two mail rigs, and a click
// hands the authorisation URL to Chromium. When the sign-in ends, the form holds the token bundle
// that the connection test uses. The rigs are members, so they exist before SetUp calls engine(),
// which sets the extra CA file before it builds the engine.
class AccountSignInWithRigs : public AccountSignInTest {
public:
    std::shared_ptr<MailSyncEngine> engine() override {
        AsyncSocketTransport::setDefaultExtraCAFile(DovecotRig::value("CA_FILE"));
        return MailViewModelProbe::makeEngine(store, secrets, MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
    }

    OAuthTenant tenant;
    SMTPRig smtp;
};

TEST_F(AccountSignInWithRigs, ChromiumSignInFillsTheFormAndItsTokensPassTheConnectionTest) {
    // A rig user whose name is an address: the provider names it, and Dovecot's introspection
    // takes its token.
    const std::string user = "mail01@example.com";
    // The values are form-encoded: %40 is the @ and %20 the space, so the name arrives as "Mail
    // One".
    tenant.control("email=mail01%40example.com&name=Mail%20One&accessToken=token-for-mail01%40example.com");
    HeadlessChromium chromium(tenant.caFile());
    ASSERT_TRUE(chromium.ready()) << "certutil could not prepare the NSS database";
    // Full encoding keeps the escapes of nested values such as redirect_uri, which a prettier form
    // of the URL could lose.
    browser = [&](const QUrl& url) { chromium.open(url.toString(QUrl::FullyEncoded).toStdString()); };

    openSheet();
    useCustomProvider(tenant.authorizeURL(), tenant.tokenURL(), QStringLiteral("desktop-client"));
    // The tab, the double space and the line break are deliberate: the token bundle must end up
    // with "openid mail send".
    form->setCustomScopes(QStringLiteral("openid\tmail  send\n"));
    // Cleared first, so that "Mail One" further down can have come only from the sign-in.
    form->setDisplayName({});
    form->setImapHost(QStringLiteral("localhost"));
    form->setImapPort(static_cast<int>(DovecotRig::port("IMAPS_PORT")));
    form->setImapSecurity(SecurityMode::implicitTLS);
    form->setSmtpHost(QStringLiteral("127.0.0.1"));
    form->setSmtpPort(smtp.port(SMTPRig::Listener::tls));
    form->setSmtpSecurity(SecurityMode::implicitTLS);
    ASSERT_TRUE(section->signInButton()->isEnabled());
    section->signInButton()->click();
    // Checked with no wait after the click, so the waiting text and the disabled button must be
    // set within the click itself.
    EXPECT_EQ(section->signInLabel()->text(), QStringLiteral("等待浏览器授权回调中…"));
    EXPECT_FALSE(section->signInButton()->isEnabled());

    // This wait ends on failure as well as success; the next two assertions tell them apart.
    ASSERT_TRUE(waitUntil([&] { return !form->isAuthorizingOAuth(); }, 120s));
    ASSERT_FALSE(form->oauthError().has_value()) << form->oauthError()->toStdString();
    ASSERT_TRUE(form->oauthTokenBundle().has_value());
    EXPECT_EQ(form->oauthTokenBundle()->scope, "openid mail send");
    EXPECT_EQ(form->emailAddress(), QString::fromStdString(user));
    EXPECT_EQ(form->username(), QString::fromStdString(user));
    EXPECT_EQ(form->displayName(), QStringLiteral("Mail One"));
    EXPECT_TRUE(section->signedInLines()->isVisible());
    EXPECT_EQ(section->signedInDetail()->text(), QStringLiteral("已获得长期 Refresh Token，过期自动静默刷新"));
    EXPECT_NE(chromium.finish(45s).find("授权成功"), std::string::npos);
    ASSERT_EQ(openedURLs.size(), 1u);
    EXPECT_EQ(QUrlQuery(openedURLs.front()).queryItemValue(QStringLiteral("client_id")), QStringLiteral("desktop-client"));

    // The sheet tests the account with the tokens just issued.
    ASSERT_TRUE(form->canSubmit());
    const MailAccount account = form->buildAccountModel();
    EXPECT_EQ(account.authMethod, AuthMethod::oauth2);
    EXPECT_EQ(account.oauthProviderId, "custom");
    EXPECT_EQ(account.oauthClientId, "desktop-client");
    ASSERT_TRUE(form->serializedSecretToSave());
    finish([&] { return sheet->runConnectionTest(); });
    ASSERT_TRUE(form->testResult());
    const ConnectionTestResult result = *form->testResult();
    EXPECT_TRUE(result.imapSuccess) << result.imapDetail;
    // rfind with position 0 is a prefix test, so the detail may go on after this phrase.
    EXPECT_EQ(result.imapDetail.rfind("XOAUTH2 连接与收件箱验证成功", 0), 0u) << result.imapDetail;
    EXPECT_TRUE(result.smtpSuccess) << result.smtpDetail;
    EXPECT_EQ(result.smtpDetail, "SMTP XOAUTH2 发信服务认证成功");
}

} // namespace
} // namespace tessary::testing
