// The account sheet's connection test against Dovecot and the SMTP server: both checks side by
// side, each with its own line for the user.
#include "SyncRig.h"

#include "SMTPRig.h"

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

// The rig user's account on both servers (the SMTP server accepts the same user and password).
struct ConnectionTest : SyncFixture {
    SMTPRig smtp;
    MailSyncEngine tester{store, secrets, MailSyncEngine::Options{.makeSMTPClient = [this](const MailAccount& account, double timeout) {
                                                                       auto transport = std::make_unique<AsyncSocketTransport>(
                                                                           account.smtpHost, account.smtpPort, account.smtpSecurity, timeout);
                                                                       transport->setExtraCAFile(requireRigValue("smtp", "SMTP_CA_FILE"));
                                                                       return std::make_unique<SMTPClient>(std::move(transport),
                                                                                                           account.smtpSecurity);
                                                                   }}};

    MailAccount account(const std::string& user) {
        MailAccount result = dovecotAccount(user);
        result.smtpHost = "127.0.0.1";
        result.smtpPort = smtp.port(SMTPRig::Listener::tls);
        result.smtpSecurity = SecurityMode::implicitTLS;
        return result;
    }
};

TEST_F(ConnectionTest, BothServersWithTheTypedPassword) {
    MailAccount tested = account("u32");
    auto direct = DovecotRig::loggedIn("u32");
    auto mailboxes = static_cast<std::int64_t>(direct->listMailboxes().size());
    direct->logout();

    ConnectionTestResult result = tester.testConnection(tested, DovecotRig::password("u32"));
    EXPECT_TRUE(result.imapSuccess) << result.imapDetail;
    EXPECT_EQ(result.imapFolderCount, mailboxes);
    EXPECT_EQ(result.imapDetail, "IMAP 连接与收件箱验证成功（发现 " + std::to_string(mailboxes) + " 个文件夹）");
    EXPECT_TRUE(result.smtpSuccess) << result.smtpDetail;
    EXPECT_EQ(result.smtpDetail, "SMTP 发信服务认证成功");
    // Nothing was stored.
    EXPECT_FALSE(secrets.loadPassword(tested.id));
    EXPECT_TRUE(store.fetchAccounts().empty());
}

TEST_F(ConnectionTest, AWrongSMTPPortFailsOnlyTheSMTPCheck) {
    MailAccount tested = account("u33");
    tested.smtpPort = DovecotRig::port("IMAP_PORT"); // an IMAP server, not an SMTP one
    ConnectionTestResult result = tester.testConnection(tested, DovecotRig::password("u33"));
    EXPECT_TRUE(result.imapSuccess) << result.imapDetail;
    EXPECT_GT(result.imapFolderCount, 0);
    EXPECT_FALSE(result.smtpSuccess);
    EXPECT_FALSE(result.smtpDetail.empty());
}

TEST_F(ConnectionTest, AnEmptyPasswordUsesTheStoredOneAndWithoutOneBothFail) {
    MailAccount tested = account("u34");
    ConnectionTestResult missing = tester.testConnection(tested, "");
    const std::string text = SyncError::missingCredentials(tested.emailAddress).description();
    EXPECT_EQ(missing.imapDetail, text);
    EXPECT_EQ(missing.smtpDetail, text);
    EXPECT_FALSE(missing.imapSuccess || missing.smtpSuccess);
    EXPECT_EQ(missing.imapFolderCount, 0);

    secrets.savePassword(DovecotRig::password("u34"), tested.id);
    ConnectionTestResult stored = tester.testConnection(tested, "");
    EXPECT_TRUE(stored.imapSuccess) << stored.imapDetail;
    EXPECT_TRUE(stored.smtpSuccess) << stored.smtpDetail;

    // An INBOX that cannot be opened fails the IMAP check after sign-in and LIST.
    ConnectionTestResult wrong = tester.testConnection(tested, "not-the-password");
    EXPECT_FALSE(wrong.imapSuccess);
    EXPECT_FALSE(wrong.smtpSuccess);
}

TEST_F(ConnectionTest, OAuthWithoutAnyTokenFailsBothWithoutConnecting) {
    MailAccount tested = account("u35");
    tested.authMethod = AuthMethod::oauth2;
    ConnectionTestResult result = tester.testConnection(tested, "");
    EXPECT_FALSE(result.imapSuccess || result.smtpSuccess);
    EXPECT_EQ(result.imapDetail, result.smtpDetail);
    EXPECT_FALSE(result.imapDetail.empty());

    // A bare access token: XOAUTH2 on both servers (the rigs accept "token-for-<user>" for their
    // user names, which are no addresses: the XOAUTH2 user name is then the account's address).
    tested.emailAddress = "u35";
    ConnectionTestResult token = tester.testConnection(tested, DovecotRig::token("u35"));
    EXPECT_TRUE(token.imapSuccess) << token.imapDetail;
    EXPECT_EQ(token.imapDetail.rfind("XOAUTH2 连接与收件箱验证成功", 0), 0u) << token.imapDetail;
    EXPECT_TRUE(token.smtpSuccess) << token.smtpDetail;
    EXPECT_EQ(token.smtpDetail, "SMTP XOAUTH2 发信服务认证成功");
}

} // namespace
} // namespace tessary::testing
