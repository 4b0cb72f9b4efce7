// The sign-in retries of OAuth accounts: a token the mail server refuses is refreshed once (at the
// test provider) after a pause, and the "authenticated but not connected" condition of one
// provider, which no real server here sends, is answered by reconnecting after growing pauses.
#include "SyncRig.h"

#include "Auth/OAuthTokenBundle.h"
#include "MailSyncEngineProbe.h"
#include "OAuthRig.h"
#include "SMTPRig.h"
#include "ScriptedTransport.h"

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using Probe = MailSyncEngineProbe;
using std::chrono::milliseconds;

// An OAuth account of a rig user whose stored access token the servers refuse, and a provider
// tenant that refreshes it to the token the servers know.
struct OAuthRetry : SyncFixture {
    OAuthTenant tenant;

    MailAccount staleAccount(const std::string& user) {
        MailAccount account = dovecotAccount(user);
        account.authMethod = AuthMethod::oauth2;
        account.emailAddress = user; // the rigs' user names are no addresses
        OAuthTokenBundle bundle;
        bundle.accessToken = "stale-token";
        bundle.refreshToken = "refresh-" + user;
        bundle.expiresAt = Date::now().addingSeconds(3600);
        bundle.tokenEndpoint = tenant.tokenURL();
        bundle.clientId = "tessary-test";
        secrets.savePassword(bundle.encodedString(), account.id);
        tenant.control("addRefreshToken=refresh-" + user + "&accessToken=" + DovecotRig::token(user) + "&email=none");
        return account;
    }
};

TEST_F(OAuthRetry, ARefusedTokenIsRefreshedOnceAfterAPause) {
    MailAccount account = staleAccount("u36");
    // An override secret, even an empty one, rules the retry out.
    EXPECT_THROW(Probe::connect(*engine, account, std::string()), IMAPError);
    EXPECT_THROW(Probe::connect(*engine, account, std::string("stale-token")), IMAPError);
    EXPECT_TRUE(pauses.taken().empty());
    EXPECT_EQ(tenant.tokenPosts(), 0);

    auto session = Probe::connect(*engine, account);
    EXPECT_EQ(session->state(), IMAPConnectionState::authenticated);
    session.logout();
    EXPECT_EQ(pauses.taken(), std::vector<milliseconds>{milliseconds(1000)});
    EXPECT_EQ(tenant.tokenPosts(), 1);
    EXPECT_EQ(OAuthTokenBundle::decode(*secrets.loadPassword(account.id))->accessToken, DovecotRig::token("u36"));
}

TEST_F(OAuthRetry, SMTPRetriesOnceWithTwoConnectionsInAll) {
    SMTPRig smtp;
    int clients = 0;
    MailSyncEngine counting(store, secrets, MailSyncEngine::Options{
        .pause = pauses.pause(),
        .makeSMTPClient = [&](const MailAccount&, double timeout) {
            ++clients;
            auto transport = std::make_unique<AsyncSocketTransport>("127.0.0.1", smtp.port(SMTPRig::Listener::tls),
                                                                    SecurityMode::implicitTLS, timeout);
            transport->setExtraCAFile(requireRigValue("smtp", "SMTP_CA_FILE"));
            return std::make_unique<SMTPClient>(std::move(transport), SecurityMode::implicitTLS);
        }});
    MailAccount account = staleAccount("u37");
    auto client = Probe::connectSMTP(counting, account);
    client->quit();
    EXPECT_EQ(clients, 2);
    EXPECT_EQ(pauses.taken(), std::vector<milliseconds>{milliseconds(1200)});
    EXPECT_EQ(tenant.tokenPosts(), 1);
}

// Every client made plays `replies[i]` (the i-th client's answer to AUTHENTICATE) after a greeting.
struct ScriptedLogins {
    std::vector<std::string> replies;
    int made = 0;

    MailSyncEngine::IMAPClientFactory factory() {
        return [this](const MailAccount&, double) {
            const std::string& reply = replies.at(std::min<std::size_t>(made, replies.size() - 1));
            ++made;
            auto transport = std::make_unique<ScriptedTransport>("* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\r\nA0001 " +
                                                                 reply + "\r\n");
            return std::make_unique<IMAPClient>(std::move(transport), SecurityMode::none);
        };
    }
};

TEST_F(OAuthRetry, NotConnectedReconnectsAfterGrowingPausesThenGivesUp) {
    ScriptedLogins logins{.replies = {"NO User is authenticated but not connected."}};
    MailSyncEngine scripted(store, secrets, MailSyncEngine::Options{.pause = pauses.pause(), .makeIMAPClient = logins.factory()});
    MailAccount account = staleAccount("u38");
    try {
        Probe::connect(scripted, account);
        ADD_FAILURE() << "signed in";
    } catch (const IMAPError& error) {
        EXPECT_NE(text::lowercased(error.what()).find("not connected"), std::string::npos) << error.what();
    }
    // The first sign-in, then four attempts after the refresh.
    EXPECT_EQ(logins.made, 5);
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(1800), milliseconds(2600),
                                                          milliseconds(3500)}));
    EXPECT_EQ(tenant.tokenPosts(), 1);
}

TEST_F(OAuthRetry, ADifferentFailureEndsTheReconnectsAtOnce) {
    ScriptedLogins logins{.replies = {"NO USER IS AUTHENTICATED BUT NOT CONNECTED", "NO User is authenticated but not connected",
                                      "NO [UNAVAILABLE] Try later"}};
    MailSyncEngine scripted(store, secrets, MailSyncEngine::Options{.pause = pauses.pause(), .makeIMAPClient = logins.factory()});
    MailAccount account = staleAccount("u39");
    try {
        Probe::connect(scripted, account);
        ADD_FAILURE() << "signed in";
    } catch (const IMAPError& error) {
        EXPECT_NE(std::string(error.what()).find("Try later"), std::string::npos) << error.what();
    }
    EXPECT_EQ(logins.made, 3);
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(1800)}));
}

} // namespace
} // namespace tessary::testing
