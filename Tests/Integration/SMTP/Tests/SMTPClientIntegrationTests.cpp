// The SMTP client against a real SMTP server (aiosmtpd): what the server received is read back
// from the files it keeps, so envelopes, DATA framing and the way the session authenticated are
// checked at the far end.
#include "Protocols/SMTPClient.h"
#include "Protocols/TransportError.h"

#include "SMTPRig.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::testing;
using Listener = SMTPRig::Listener;

namespace {

const std::string user = "alice@example.test";

OutgoingMessage messageTo(std::vector<EmailAddress> to, std::vector<EmailAddress> cc = {},
                          std::vector<EmailAddress> bcc = {}) {
    OutgoingMessage message;
    message.to = std::move(to);
    message.cc = std::move(cc);
    message.bcc = std::move(bcc);
    message.subject = "Quarterly numbers";
    // The lone dot sits in a body that is Base64 encoded when the message is built, so it does not
    // test dot stuffing. LinesStartingWithDotsArriveIntact submits raw bytes for that.
    message.textBody = "Hello,\n.\nthe numbers are attached.\n";
    return message;
}

EmailAddress address(std::string text) {
    return EmailAddress{std::nullopt, std::move(text)};
}

// What the server keeps of built MIME bytes (CR LF breaks, Base64 bodies): the bytes, with a final
// line break added when they lack one.
std::string asReceived(const Bytes& built) {
    std::string text = stringFromBytes(built);
    // Adds at most one break: "x" becomes "x\r\n", while "x\r\n" stays as it is.
    return text.ends_with("\r\n") ? text : text + "\r\n";
}

} // namespace

// The unique sender is the key by which the rig finds this message again. The recipients must
// arrive as To, then Cc, then Bcc, and send returns the bytes it built, so they can be compared
// with what the server kept.
TEST(SMTPIntegration, MessageReachesEveryRecipientInOrderOverImplicitTLS) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("multi");
    auto client = rig.client(Listener::tls);
    client->connectAndAuthenticate(user, SMTPRig::password(user));
    // A line break in the stored sender is removed before MAIL FROM.
    OutgoingMessage message =
        messageTo({address("bob@example.test"), address("carol@example.test")},
                  {address("forward-dan@example.test")}, {address("erin@example.test")});
    Bytes sent = client->send(address(sender + "\r\n"), message);
    client->quit();

    auto received = rig.received(sender);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->mailFrom, sender);
    EXPECT_TRUE(received->mailOptions.empty()) << "no SIZE, BODY or SMTPUTF8 parameters";
    EXPECT_EQ(received->rcptTos, (std::vector<std::string>{"bob@example.test", "carol@example.test",
                                                           "forward-dan@example.test", "erin@example.test"}));
    // Comparing sent with received proves only that both are equal; this check ties the bytes to
    // the message that was asked for.
    EXPECT_NE(stringFromBytes(sent).find("Subject: Quarterly numbers\r\n"), std::string::npos);
    EXPECT_EQ(received->data, asReceived(sent));
    EXPECT_TRUE(received->tls);
    EXPECT_EQ(received->login, user);
    EXPECT_EQ(received->mechanism, "PLAIN");
}

// With To and Cc empty the envelope comes from Bcc alone. The address listed twice must produce
// two RCPT TO commands, in the order given.
TEST(SMTPIntegration, BccOnlyRecipientsEachGetARcptToDuplicatesKept) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("bcc");
    auto client = rig.client(Listener::tls);
    client->connectAndAuthenticate(user, SMTPRig::password(user));
    OutgoingMessage message = messageTo(
        {}, {}, {address("erin@example.test"), address("frank@example.test"), address("erin@example.test")});
    Bytes sent = client->send(address(sender), message);
    client->quit();

    auto received = rig.received(sender);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->rcptTos,
              (std::vector<std::string>{"erin@example.test", "frank@example.test", "erin@example.test"}));
    EXPECT_EQ(received->data, asReceived(sent));
}

// The listener without PLAIN must see LOGIN as the only attempt, which shows that the client reads
// the offered mechanisms first. Where PLAIN is offered but refused for the user, LOGIN has to
// follow on the same connection.
TEST(SMTPIntegration, PlainFallsBackToLogin) {
    struct Case {
        const char* situation;
        Listener listener;
        std::string login;
        std::vector<std::string> attempts;
    };
    const Case cases[] = {
        {"server offers no PLAIN", Listener::loginOnly, "bob@example.test", {"LOGIN"}},
        {"server refuses PLAIN for this user",
         Listener::tls,
         "noplain-carol@example.test",
         {"PLAIN", "LOGIN"}},
        {"non-ASCII password over LOGIN", Listener::loginOnly, "zoë@example.test", {"LOGIN"}},
    };
    SMTPRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case has its own sender, so received finds the message of this case and not one
        // left by an earlier round.
        std::string sender = SMTPRig::uniqueAddress("fallback");
        auto client = rig.client(c.listener);
        client->connectAndAuthenticate(c.login, SMTPRig::password(c.login));
        client->submit(sender, {"bob@example.test"}, bytesFromString("Subject: fallback\r\n\r\nhi\r\n"));
        client->quit();
        auto received = rig.received(sender);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->login, c.login);
        EXPECT_EQ(received->mechanism, "LOGIN");
        EXPECT_EQ(received->attempts, c.attempts);
    }
}

TEST(SMTPIntegration, WrongPasswordFailsWithoutShowingIt) {
    SMTPRig rig;
    const std::string password = "wrong-Pa55word";
    auto client = rig.client(Listener::tls);
    try {
        client->connectAndAuthenticate(user, password);
        FAIL() << "no error";
    } catch (const SMTPError& error) {
        EXPECT_EQ(error.kind(), SMTPError::Kind::authenticationFailed);
        EXPECT_EQ(error.message(), "535 5.7.8 Authentication credentials invalid");
        // AUTH LOGIN sends the password by itself in Base64, so that form would give it away as
        // surely as the plain text. Both the description and the recorded command are searched.
        for (const std::string& secret : {password, crypto::base64Encode(password)}) {
            EXPECT_EQ(error.description().find(secret), std::string::npos);
            EXPECT_EQ(error.command().find(secret), std::string::npos);
        }
    }
    // Runs outside the try block, so quit must cope with a session whose login was refused: an
    // exception here would fail the test.
    client->quit();
}

// The first text mixes a lone dot, a double dot and a leading dot with a bare LF, a bare CR and a
// missing final break. The dots must come back as they were, each bare break as CR LF, and one
// break is added at the end. The second text already has proper breaks and returns unchanged.
TEST(SMTPIntegration, LinesStartingWithDotsArriveIntact) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("dots");
    auto client = rig.client(Listener::tls);
    client->connectAndAuthenticate(user, SMTPRig::password(user));
    // A lone dot line would end the data early if it were not stuffed; the rest would then be
    // read as commands. Two messages on one connection check that each terminator ends its own.
    const std::string first =
        "Subject: dots\r\n\r\n.\r\n..\r\n.leading dot\nbare LF\rbare CR\r\nno final break.";
    const std::string second = "Subject: dots again\r\n\r\n.\r\nends with a line break\r\n";
    client->submit(sender, {"bob@example.test"}, bytesFromString(first));
    client->submit(sender, {"carol@example.test"}, bytesFromString(second));
    client->quit();

    // The number selects the message among those from this sender, counted from 1 in the order
    // they were sent.
    auto one = rig.received(sender, 1);
    auto two = rig.received(sender, 2);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_EQ(one->data,
              "Subject: dots\r\n\r\n.\r\n..\r\n.leading dot\r\nbare LF\r\nbare CR\r\nno final break.\r\n");
    EXPECT_EQ(two->data, second);
    // Only carol: the recipient of the first message must not carry over into the second envelope.
    EXPECT_EQ(two->rcptTos, std::vector<std::string>{"carol@example.test"});
}

// The ">" in the second address would close the address early and turn the rest into a RCPT
// parameter. The first address is valid, so the test also shows that the whole list is checked
// before any command of the transaction goes out.
TEST(SMTPIntegration, UnsafeEnvelopeAddressIsRefusedAndNothingIsSent) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("envelope");
    auto client = rig.client(Listener::tls);
    client->connectAndAuthenticate(user, SMTPRig::password(user));
    try {
        client->submit(sender, {"bob@example.test", "carol@example.test> NOTIFY=NEVER"},
                       bytesFromString("x\r\n"));
        FAIL() << "no error";
    } catch (const SMTPError& error) {
        EXPECT_EQ(error.kind(), SMTPError::Kind::sendFailed);
        EXPECT_EQ(error.message(), "收件人地址无效：carol@example.test> NOTIFY=NEVER");
    }
    // Had MAIL FROM gone out, this second transaction would be refused as nested.
    client->submit(sender, {"bob@example.test"}, bytesFromString("Subject: after\r\n\r\nok\r\n"));
    client->quit();
    auto received = rig.received(sender, 1);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->rcptTos, std::vector<std::string>{"bob@example.test"});
    EXPECT_EQ(received->data, "Subject: after\r\n\r\nok\r\n");
    // One message only: the refused submit left nothing behind at the server.
    EXPECT_FALSE(rig.received(sender, 2));
}

TEST(SMTPIntegration, StartTLSUpgradesBeforeAuthentication) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("starttls");
    // The server refuses AUTH and MAIL until TLS is up, so success means the upgrade happened.
    auto client = rig.client(Listener::startTLS);
    client->connectAndAuthenticate(user, SMTPRig::password(user));
    client->send(address(sender), messageTo({address("bob@example.test")}));
    client->quit();
    auto received = rig.received(sender);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->tls);
    EXPECT_EQ(received->mechanism, "PLAIN");
}

// Two cases trust the CA but use a host the certificate does not name, and two use a named host
// without trusting the CA, so each check is seen to refuse by itself. The error kind depends on
// the listener: implicit TLS fails as part of connecting, STARTTLS as a TLS failure on an open
// connection.
TEST(SMTPIntegration, UntrustedOrMismatchedCertificateIsRefused) {
    struct Case {
        const char* situation;
        Listener listener;
        std::string host;
        bool trustTestCA;
        TransportError::Kind kind;
        std::string reason;
    };
    // The certificate names localhost and 127.0.0.1; the same server also listens on 127.0.0.2.
    const Case cases[] = {
        {"STARTTLS to a host the certificate does not name", Listener::startTLS, "127.0.0.2", true,
         TransportError::Kind::tlsFailed, "IP address mismatch"},
        {"implicit TLS to a host the certificate does not name", Listener::tls, "127.0.0.2", true,
         TransportError::Kind::connectionFailed, "IP address mismatch"},
        {"implicit TLS without trusting the test CA", Listener::tls, "127.0.0.1", false,
         TransportError::Kind::connectionFailed, "certificate verify failed"},
        {"STARTTLS without trusting the test CA", Listener::startTLS, "localhost", false,
         TransportError::Kind::tlsFailed, "certificate verify failed"},
    };
    SMTPRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        auto client = rig.client(c.listener, c.host, c.trustTestCA);
        try {
            client->connectAndAuthenticate(user, SMTPRig::password(user));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "connected";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.description();
            EXPECT_NE(error.message().find(c.reason), std::string::npos) << error.description();
        }
        // The client never finished connecting here, and quit must not throw in that state either.
        client->quit();
    }
}

TEST(SMTPIntegration, XOAuth2SucceedsWithTheRightToken) {
    SMTPRig rig;
    std::string sender = SMTPRig::uniqueAddress("xoauth2");
    // Both listeners get a message from the same sender, so the loop below reads them back as
    // numbers 1 and 2 and expects the same login over either kind of TLS.
    for (Listener listener : {Listener::tls, Listener::startTLS}) {
        auto client = rig.client(listener);
        client->connectAndAuthenticateXOAuth2(user, SMTPRig::token(user));
        client->submit(sender, {"bob@example.test"}, bytesFromString("Subject: oauth\r\n\r\nhi\r\n"));
        client->quit();
    }
    for (int n : {1, 2}) {
        auto received = rig.received(sender, n);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->mechanism, "XOAUTH2");
        EXPECT_EQ(received->login, user);
        EXPECT_TRUE(received->tls);
    }
}

// A server that rejects XOAUTH2 first sends a challenge with the details and only then the final
// 535 reply. The message must carry both: status and required scope in brackets, then the server's
// reply.
TEST(SMTPIntegration, XOAuth2RejectionCarriesTheServerChallenge) {
    SMTPRig rig;
    const std::string token = "expired-token-4711";
    auto client = rig.client(Listener::tls);
    try {
        client->connectAndAuthenticateXOAuth2(user, token);
        FAIL() << "no error";
    } catch (const SMTPError& error) {
        EXPECT_EQ(error.kind(), SMTPError::Kind::authenticationFailed);
        EXPECT_EQ(error.message(),
                  "XOAUTH2 发信认证被拒绝（status=401, required_scope=https://mail.tessary.test/）："
                  "535 5.7.8 Username and Password not accepted");
        // The rejected token must not turn up in the description or in the recorded command, as
        // either could end up in a log.
        EXPECT_EQ(error.description().find(token), std::string::npos);
        EXPECT_EQ(error.command().find(token), std::string::npos);
    }
    client->quit();
}

// A refusal can come at three points. One rejected recipient fails the whole send, though the one
// before it was accepted, and the message names the address. A refusal after the data gives the
// server's reply alone. An empty recipient list is reported in the client's own words, with no
// server reply in the message.
TEST(SMTPIntegration, ServerRefusalsStopTheSend) {
    struct Case {
        const char* situation;
        std::string senderPrefix;
        std::vector<std::string> recipients;
        std::string message; // "%s" stands for the sender
    };
    const Case cases[] = {
        {"second of three recipients rejected",
         "rcpt",
         {"bob@example.test", "reject-carol@example.test", "dan@example.test"},
         "收件人 reject-carol@example.test 被拒绝：550 5.1.1 <reject-carol@example.test>: Recipient address "
         "rejected"},
        {"refused after the data",
         "refuse-data",
         {"bob@example.test"},
         "554 5.6.0 Message refused by content filter"},
        {"no recipients", "empty", {}, "至少需要填写一位收件人"},
    };
    SMTPRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The prefix is more than a label: the case refused after the data has an ordinary
        // recipient, so the server recognises it by the sender.
        std::string sender = SMTPRig::uniqueAddress(c.senderPrefix);
        auto client = rig.client(Listener::tls);
        client->connectAndAuthenticate(user, SMTPRig::password(user));
        try {
            client->submit(sender, c.recipients, bytesFromString("Subject: refused\r\n\r\nx\r\n"));
            ADD_FAILURE() << "sent";
        } catch (const SMTPError& error) {
            EXPECT_EQ(error.kind(), SMTPError::Kind::sendFailed);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.description(), "邮件发送失败：" + c.message);
        }
        client->quit();
        // The server must have kept nothing, not even a copy for the recipient it accepted before
        // the rejected one.
        EXPECT_FALSE(rig.received(sender));
    }
}
