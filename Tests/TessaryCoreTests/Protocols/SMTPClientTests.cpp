// The SMTP client against scripted transcripts: reply framing, the AUTH choice and its fallback,
// STARTTLS, XOAUTH2 rejections, envelope checks, DATA framing, over-long replies and QUIT; and
// over a loopback socket, plain text injected behind STARTTLS and a server that never greets.
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/SMTPClient.h"
#include "Protocols/TransportError.h"

#include "LoopbackPeer.h"
#include "ScriptedSMTPTransport.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::testing;

namespace {

// The script is shared with the transport that the client owns, so a test can still inspect
// writes, upgrades and closing after the client has used them.
struct Session {
    std::shared_ptr<SMTPScript> script = std::make_shared<SMTPScript>();
    std::unique_ptr<SMTPClient> client;
};

// With the default mode no STARTTLS exchange is expected, so a script goes straight from the EHLO
// reply to authentication. Tests that want the upgrade must pass startTLS and script it.
Session scripted(std::vector<SMTPStep> steps, SecurityMode security = SecurityMode::implicitTLS) {
    Session session;
    session.script->steps = std::move(steps);
    session.client =
        std::make_unique<SMTPClient>(std::make_unique<ScriptedSMTPTransport>(session.script), security);
    return session;
}

// Joins step lists in order, so a test can mix the shared exchanges below with steps written
// inline in braces.
std::vector<SMTPStep> concat(std::initializer_list<std::vector<SMTPStep>> parts) {
    std::vector<SMTPStep> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Offers both PLAIN and LOGIN, so a client using this greeting tries PLAIN first. Tests that
// expect LOGIN straight away script their own EHLO reply.
const std::vector<SMTPStep> greeting = {S("220 smtp.example ESMTP"), C("EHLO [127.0.0.1]"),
                                        S("250-smtp.example"), S("250 AUTH PLAIN LOGIN")};
// AUTH PLAIN of u@x.test / pw.
const std::vector<SMTPStep> plainAccepted = {C("AUTH PLAIN AHVAeC50ZXN0AHB3"), S("235 2.7.0 ok")};
// LOGIN takes three exchanges: the command, the user name and the password, the last two in base64
// and each sent after a 334 reply.
const std::vector<SMTPStep> loginAccepted = {C("AUTH LOGIN"),   S("334 VXNlcm5hbWU6"),
                                             C("dUB4LnRlc3Q="), S("334 UGFzc3dvcmQ6"),
                                             C("cHc="),         S("235 2.7.0 ok")};
const std::vector<SMTPStep> quit = {C("QUIT"), S("221 bye")};

// Returns a copy of the SMTPError that f throws, so the caller can check its fields. A
// TransportError is not caught here: it leaves the test body and GoogleTest reports it as a
// failure.
template <typename F> SMTPError smtpError(F&& f) {
    try {
        f();
    } catch (const SMTPError& error) {
        return error;
    }
    ADD_FAILURE() << "no SMTPError";
    // ADD_FAILURE does not leave the function, so a placeholder is returned. FAIL could not be
    // used, because it needs a function returning void.
    return SMTPError::sendFailed("<none>");
}

} // namespace

// A code needs three leading digits. The fourth character decides whether the reply goes on: a
// space or the end of the line finishes it, anything else continues it, so "250=AUTH" counts as a
// continuation like "250-".
TEST(SMTPReplyFraming, ReplyLineTable) {
    struct Case {
        const char* situation;
        std::string line;
        SMTPReplyLine expected;
    };
    const Case cases[] = {
        {"last line with text", "250 OK", {250, false}},
        {"continuation", "250-PIPELINING", {250, true}},
        {"exactly three digits", "354", {354, false}},
        {"odd separator continues", "250=AUTH", {250, true}},
        {"no numeric start", "hello there", {std::nullopt, false}},
        {"two digits", "25", {std::nullopt, false}},
        {"empty line", "", {std::nullopt, false}},
        {"digits then letter", "2x0 OK", {std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SMTPClient::parseReplyLine(c.line), c.expected) << c.situation;
}

// Greeting replies as the client frames them: accepted ones lead on to EHLO; refused ones
// carry the whole reply text.
TEST(SMTPReplyFraming, GreetingRepliesTable) {
    struct Case {
        const char* situation;
        std::vector<SMTPStep> reply;
        std::optional<std::string> refusedText; // nullopt: greeting accepted
    };
    // A line without a code ends a reply that has begun, and the code of the earlier line stands:
    // "220-smtp.example" followed by "no code here" is still a 220. As the first line, the same
    // kind of text is refused.
    const Case cases[] = {
        {"multi-line greeting", {S("220-smtp.example"), S("220-second line"), S("220 ready")}, std::nullopt},
        {"bare three-digit line", {S("220")}, std::nullopt},
        {"continuation then a line without a code keeps the code",
         {S("220-smtp.example"), S("no code here")},
         std::nullopt},
        {"no numeric start", {S("hello there")}, "hello there"},
        {"short line", {S("22")}, "22"},
        {"busy server",
         {S("554-5.3.2 busy"), S("554 5.3.2 try later")},
         "554-5.3.2 busy\n554 5.3.2 try later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        std::vector<SMTPStep> steps = c.reply;
        // An accepted greeting shows only in what follows, so the script goes on through EHLO and
        // AUTH PLAIN. Reaching its end proves that the client took the greeting lines as one
        // reply.
        if (!c.refusedText) {
            steps = concat({c.reply, {C("EHLO [127.0.0.1]"), S("250 AUTH PLAIN")}, plainAccepted});
            Session session = scripted(steps);
            EXPECT_NO_THROW(session.client->connectAndAuthenticate("u@x.test", "pw"));
            EXPECT_TRUE(session.script->finished());
            continue;
        }
        // For a refused greeting the script holds nothing but the reply, so the client has to stop
        // before EHLO.
        Session session = scripted(steps);
        SMTPError error = smtpError([&] { session.client->connectAndAuthenticate("u@x.test", "pw"); });
        EXPECT_EQ(error.kind(), SMTPError::Kind::unexpectedReply);
        EXPECT_EQ(error.expected(), 220);
        // The text keeps the code on every line and joins the lines with LF, as in "554-5.3.2
        // busy\n554 5.3.2 try later".
        EXPECT_EQ(error.actual(), *c.refusedText);
        EXPECT_EQ(error.description(), "SMTP 服务器返回异常响应：" + *c.refusedText);
        EXPECT_TRUE(session.script->finished());
        EXPECT_FALSE(session.script->closed) << "a failure leaves the connection to the caller";
    }
}

TEST(SMTPAuthentication, MechanismChosenFromEHLOTable) {
    struct Case {
        const char* situation;
        std::vector<SMTPStep> ehlo;
        // False means LOGIN, which is also tried when the server announces no AUTH at all.
        bool plain;
    };
    // PLAIN counts only as a whole word among the parameters of the AUTH keyword, in any case and
    // also after "AUTH=". PLAINX, X-PLAIN-TEXT and "X-MECHS PLAIN" must not select it.
    const Case cases[] = {
        {"PLAIN and LOGIN offered", {S("250-smtp.example"), S("250 AUTH LOGIN PLAIN")}, true},
        {"only LOGIN offered", {S("250-smtp.example"), S("250 AUTH LOGIN")}, false},
        {"no AUTH line", {S("250-smtp.example"), S("250 SIZE 1000")}, false},
        {"lower-case and old AUTH= form", {S("250-smtp.example"), S("250 auth=login plain")}, true},
        {"AUTH and PLAIN on different lines", {S("250-AUTH LOGIN"), S("250 X-PLAIN-TEXT")}, false},
        {"a mechanism that only begins with PLAIN", {S("250-smtp.example"), S("250 AUTH PLAINX LOGIN")}, false},
        {"PLAIN as another keyword's parameter", {S("250-smtp.example"), S("250-X-MECHS PLAIN"), S("250 AUTH LOGIN")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The scripted exchange is the check: the steps after the EHLO reply belong to the
        // mechanism the row expects.
        Session session = scripted(
            concat({{S("220 hi"), C("EHLO [127.0.0.1]")}, c.ehlo, c.plain ? plainAccepted : loginAccepted}));
        EXPECT_NO_THROW(session.client->connectAndAuthenticate("u@x.test", "pw"));
        EXPECT_TRUE(session.script->finished());
    }
}

TEST(SMTPAuthentication, EHLOReplyTable) {
    struct Case {
        const char* situation;
        // The whole reply in the form the client collects it, lines joined by LF with their codes
        // still in front.
        std::string reply;
        // The first word of each line becomes an upper-case keyword, the server name on the first
        // line included. Parameters are kept for AUTH alone: "SIZE 1000" yields just SIZE, while
        // "auth login Plain" yields AUTH with LOGIN and PLAIN.
        SMTPExtensions extensions;
    } cases[] = {
        {"keywords and mechanisms", "250-smtp.example Hello\n250-SIZE 1000\n250-auth login Plain\n250 8BITMIME",
         {{"SMTP.EXAMPLE", "SIZE", "AUTH", "8BITMIME"}, {"LOGIN", "PLAIN"}}},
        {"old AUTH= form", "250-smtp.example\n250 AUTH=LOGIN PLAINX", {{"SMTP.EXAMPLE", "AUTH"}, {"LOGIN", "PLAINX"}}},
        {"name only", "250 smtp.example", {{"SMTP.EXAMPLE"}, {}}},
        {"code without text", "250", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SMTPClient::parseEHLOReply(c.reply), c.extensions) << c.situation;
}

TEST(SMTPAuthentication, RefusedPlainFallsBackToLoginOnTheSameConnection) {
    // After the 535 the script continues directly with AUTH LOGIN. A reconnect or a second EHLO
    // would not match it.
    Session session = scripted(
        concat({greeting, {C("AUTH PLAIN AHVAeC50ZXN0AHB3"), S("535 5.7.8 no")}, loginAccepted, quit}));
    session.client->connectAndAuthenticate("u@x.test", "pw");
    session.client->quit();
    EXPECT_TRUE(session.script->finished());
    EXPECT_TRUE(session.script->closed);
}

TEST(SMTPAuthentication, LoginFailuresCarryTheReplyAndNoCredentials) {
    struct Case {
        const char* situation;
        std::vector<SMTPStep> steps;
        std::string text;
        // The command is reported by a label once it carries a credential: "<password>" stands in
        // for the base64 line, so the error can be shown or logged without it.
        std::string command;
    };
    const Case cases[] = {
        {"AUTH LOGIN refused", {C("AUTH LOGIN"), S("504 5.5.4 unknown")}, "504 5.5.4 unknown", "AUTH LOGIN"},
        {"user name refused",
         {C("AUTH LOGIN"), S("334 x"), C("dUB4LnRlc3Q="), S("535 5.7.8 bad user")},
         "535 5.7.8 bad user",
         "<user name>"},
        {"password refused",
         {C("AUTH LOGIN"), S("334 x"), C("dUB4LnRlc3Q="), S("334 y"), C("cHc="), S("535-5.7.8 bad"),
          S("535 5.7.8 credentials")},
         "535-5.7.8 bad\n535 5.7.8 credentials",
         "<password>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The EHLO reply offers no mechanism, so the client begins with LOGIN. If it listed PLAIN,
        // an AUTH PLAIN attempt would come before the steps of each row.
        Session session = scripted(concat({{S("220 hi"), C("EHLO [127.0.0.1]"), S("250 SIZE 10")}, c.steps}));
        SMTPError error = smtpError([&] { session.client->connectAndAuthenticate("u@x.test", "pw"); });
        EXPECT_EQ(error.kind(), SMTPError::Kind::authenticationFailed);
        EXPECT_EQ(error.message(), c.text);
        EXPECT_EQ(error.description(), "SMTP 发信认证失败（请检查邮箱授权码/密码及发信权限）：" + c.text);
        EXPECT_EQ(error.command(), c.command);
        EXPECT_TRUE(session.script->finished());
    }
}

TEST(SMTPAuthentication, TransportFailureDuringPlainIsNotFollowedByLogin) {
    // The script ends after AUTH PLAIN: the server hangs up.
    Session session = scripted(concat({greeting, {C("AUTH PLAIN AHVAeC50ZXN0AHB3")}}));
    // Caught by hand because smtpError handles SMTPError only. The lost connection must surface as
    // the original TransportError; only a refusal from the server, such as 535, leads on to LOGIN.
    try {
        session.client->connectAndAuthenticate("u@x.test", "pw");
        FAIL() << "no error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::closed);
    }
    EXPECT_TRUE(session.script->finished());
}

TEST(SMTPStartTLS, SecondEHLODecidesTheMechanism) {
    // The two EHLO replies differ on purpose: PLAIN before the upgrade, LOGIN after it. Sending
    // AUTH LOGIN proves that the capabilities learned in plain text were dropped and asked for
    // again.
    Session session =
        scripted(concat({{S("220 hi"), C("EHLO [127.0.0.1]"), S("250-smtp.example"), S("250-AUTH PLAIN"),
                          S("250 STARTTLS"), C("STARTTLS"), S("220 2.0.0 go ahead"), upgrade(),
                          C("EHLO [127.0.0.1]"), S("250-smtp.example"), S("250 AUTH LOGIN")},
                         loginAccepted}),
                 SecurityMode::startTLS);
    session.client->connectAndAuthenticate("u@x.test", "pw");
    EXPECT_TRUE(session.script->upgraded);
    EXPECT_TRUE(session.script->finished());
}

TEST(SMTPStartTLS, RefusedStartTLSStopsBeforeAnyCredentials) {
    // The EHLO reply does not mention STARTTLS, yet the command is sent: the security mode
    // decides, not the announcement. AUTH PLAIN is on offer, so falling back to plain text would
    // show up as an extra write.
    Session session = scripted({S("220 hi"), C("EHLO [127.0.0.1]"), S("250 AUTH PLAIN"), C("STARTTLS"),
                                S("454 4.7.0 TLS not available")},
                               SecurityMode::startTLS);
    SMTPError error = smtpError([&] { session.client->connectAndAuthenticate("u@x.test", "pw"); });
    EXPECT_EQ(error.kind(), SMTPError::Kind::unexpectedReply);
    EXPECT_EQ(error.expected(), 220);
    EXPECT_EQ(error.actual(), "454 4.7.0 TLS not available");
    EXPECT_FALSE(session.script->upgraded);
    EXPECT_TRUE(session.script->finished());
}

TEST(SMTPStartTLS, NotSentInOtherModes) {
    // In both modes AUTH PLAIN directly follows the first EHLO reply, with no upgrade and no
    // second EHLO.
    for (SecurityMode mode : {SecurityMode::implicitTLS, SecurityMode::none}) {
        Session session = scripted(concat({greeting, plainAccepted}), mode);
        session.client->connectAndAuthenticate("u@x.test", "pw");
        EXPECT_TRUE(session.script->finished());
        EXPECT_FALSE(session.script->upgraded);
    }
}

TEST(SMTPXOAuth2, RejectionTextsTable) {
    struct Case {
        const char* situation;
        std::vector<SMTPStep> reply;
        std::string message;
    };
    // After a 334 the client must send an empty line to obtain the final reply. The challenge
    // already means rejection, so even a 235 after it is a failure. Status and scope go into the
    // message when the challenge carries them; a refusal without a challenge gets different
    // wording.
    const Case cases[] = {
        {"error challenge with status and scope",
         {S("334 eyJzdGF0dXMiOiAiNDAwIiwgInNjb3BlIjogImh0dHBzOi8vbWFpbC5leGFtcGxlLyJ9"), C(""),
          S("535 5.7.8 rejected")},
         "XOAUTH2 发信认证被拒绝（status=400, required_scope=https://mail.example/）：535 5.7.8 rejected"},
        {"error challenge without payload",
         {S("334 "), C(""), S("535 5.7.8 rejected")},
         "XOAUTH2 发信认证被拒绝：535 5.7.8 rejected"},
        {"challenge followed by a success code still fails",
         {S("334"), C(""), S("235 ok")},
         "XOAUTH2 发信认证被拒绝：235 ok"},
        {"plain refusal", {S("504 5.7.4 unrecognized")}, "XOAUTH2 发信认证失败：504 5.7.4 unrecognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // The greeting lists just PLAIN and LOGIN, so XOAUTH2 is sent because the caller asked for
        // it, whatever the server announces.
        Session session = scripted(
            concat({greeting, {C("AUTH XOAUTH2 dXNlcj11QHgudGVzdAFhdXRoPUJlYXJlciB0b2sBAQ==")}, c.reply}));
        SMTPError error =
            smtpError([&] { session.client->connectAndAuthenticateXOAuth2("u@x.test", "tok"); });
        EXPECT_EQ(error.kind(), SMTPError::Kind::authenticationFailed);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.command(), "AUTH XOAUTH2 <credentials>");
        // "tok" is the access token passed above, and none of the expected messages contains those
        // letters, so finding them would mean the token leaked into the text.
        EXPECT_EQ(error.description().find("tok"), std::string::npos);
        EXPECT_TRUE(session.script->finished());
    }
}

// An address that could close the path early or carry ESMTP parameters or a second command is
// refused before anything of the transaction is written.
TEST(SMTPEnvelope, UnsafeAddressesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* situation;
        std::string sender;
        // The NOTIFY row puts a valid recipient before the bad one: all addresses have to be
        // checked before MAIL FROM, not each one just before its RCPT TO.
        std::vector<std::string> recipients;
        std::string message;
    };
    // In the message, ASCII control characters and invalid bytes each become U+FFFD, bytes EF BF
    // BD, so CR LF shows as two of them. Literals are split before "d" because it is a hex digit
    // and would extend the escape. The NUL row passes its length, 10, since construction from a
    // plain C string would stop after "c".
    const Case cases[] = {
        {"sender with ESMTP parameter", "a@x.test> SIZE=1", {"b@x.test"}, "发件人地址无效：a@x.test> SIZE=1"},
        {"sender with angle bracket", "<a@x.test", {"b@x.test"}, "发件人地址无效：<a@x.test"},
        {"recipient with NOTIFY parameter",
         "a@x.test",
         {"b@x.test", "c@x.test> NOTIFY=NEVER"},
         "收件人地址无效：c@x.test> NOTIFY=NEVER"},
        {"recipient with inner space", "a@x.test", {"c d@x.test"}, "收件人地址无效：c d@x.test"},
        {"recipient with tab",
         "a@x.test",
         {"c\td@x.test"},
         "收件人地址无效：c\xEF\xBF\xBD"
         "d@x.test"},
        {"recipient with NUL",
         "a@x.test",
         {std::string("c\0d@x.test", 10)},
         "收件人地址无效：c\xEF\xBF\xBD"
         "d@x.test"},
        {"recipient with DEL",
         "a@x.test",
         {"c\x7F"
          "d@x.test"},
         "收件人地址无效：c\xEF\xBF\xBD"
         "d@x.test"},
        {"recipient with C1 control",
         "a@x.test",
         {"c\xC2\x85"
          "d@x.test"},
         "收件人地址无效：c\xC2\x85"
         "d@x.test"},
        {"recipient with ideographic space",
         "a@x.test",
         {"c\xE3\x80\x80"
          "d@x.test"},
         "收件人地址无效：c\xE3\x80\x80"
         "d@x.test"},
        {"CR LF smuggling a command",
         "a@x.test",
         {"b@x.test>\r\nRCPT TO:<evil@x.test"},
         "收件人地址无效：b@x.test>\xEF\xBF\xBD\xEF\xBF\xBDRCPT TO:<evil@x.test"},
        {"not UTF-8", "a@x.test", {"b\xFF@x.test"}, "收件人地址无效：b\xEF\xBF\xBD@x.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        Session session = scripted(concat({greeting, plainAccepted}));
        session.client->connectAndAuthenticate("u@x.test", "pw");
        // Greeting and login have already written lines, so the count is taken here and compared
        // after the refused submit.
        std::size_t writesBefore = session.script->writes.size();
        SMTPError error = smtpError([&] { session.client->submit(c.sender, c.recipients, bytesFromString("x\r\n")); });
        EXPECT_EQ(error.kind(), SMTPError::Kind::sendFailed);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(session.script->writes.size(), writesBefore) << "nothing may be written";
    }
}

TEST(SMTPEnvelope, LineBreaksAndOuterSpaceAreRemoved) {
    // The expected commands hold the cleaned addresses, although submit receives them with tabs,
    // spaces and line breaks.
    Session session = scripted(
        concat({greeting,
                plainAccepted,
                {C("MAIL FROM:<a@x.test>"), S("250 ok"), C("RCPT TO:<b@x.test>"), S("250 ok"), C("DATA"),
                 S("354 go"), clientBytes("x\r\n"), clientBytes(".\r\n"), S("250 queued")}}));
    session.client->connectAndAuthenticate("u@x.test", "pw");
    session.client->submit(" a@x.\r\ntest\r\n", {"\tb@x.test \n"}, bytesFromString("x\n"));
    EXPECT_TRUE(session.script->finished());
    // A line break is removed even in the middle of an address. Spaces are removed only at the
    // ends, the ideographic space included; inside an address they cause a refusal, as the table
    // above shows.
    EXPECT_EQ(SMTPClient::cleanEnvelopeAddress("a@x.\r\ntest"), "a@x.test");
    EXPECT_EQ(SMTPClient::cleanEnvelopeAddress("\xE3\x80\x80"
                                               "a@x.test "),
              "a@x.test");
}

TEST(SMTPData, DotStuffingTable) {
    struct Case {
        const char* situation;
        std::string input;
        std::string output;
    };
    // CR LF, a bare CR and a bare LF each become one CR LF, and a dot that starts a line is
    // doubled. In "a\n.b\r\nc" the LF turns into CR LF, which puts the dot at a line start, so it
    // becomes "..b". No break is added after the final "c".
    const Case cases[] = {
        {"bare LF, leading dot, CR LF", "a\n.b\r\nc", "a\r\n..b\r\nc"},
        {"leading dot on the first line", ".x", "..x"},
        {"lone dot line", "a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"two dots become three", "..\n", "...\r\n"},
        {"bare CR", "a\rb\r", "a\r\nb\r\n"},
        {"CR CR LF is two breaks", "a\r\r\nb", "a\r\n\r\nb"},
        {"dot inside a line stays", "a.b\r\n", "a.b\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringFromBytes(SMTPClient::dotStuff(bytesFromString(c.input))), c.output) << c.situation;
}

TEST(SMTPData, TerminatorFollowsTheStuffedDataInASecondWrite) {
    struct Case {
        const char* situation;
        std::string data;
        std::string stuffed;
        // The end mark needs a CR LF in front of its dot. Stuffed data that ends in one supplies
        // it, so ".\r\n" is enough; otherwise the terminator brings its own. The choice follows
        // the stuffed form: "a\n" has become "a\r\n" and takes the short one, while empty data
        // takes the long one.
        std::string terminator;
    };
    const Case cases[] = {
        {"data ending in CR LF", "a\r\n", "a\r\n", ".\r\n"},
        {"data without final line break", "a\n.b\r\nc", "a\r\n..b\r\nc", "\r\n.\r\n"},
        {"data ending in bare LF", "a\n", "a\r\n", ".\r\n"},
        {"empty data", "", "", "\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // clientBytes compares the raw bytes of a write, so stuffed data and terminator must
        // arrive as two separate writes, the first one even when it is empty.
        Session session = scripted(
            concat({greeting,
                    plainAccepted,
                    {C("MAIL FROM:<a@x.test>"), S("250 ok"), C("RCPT TO:<b@x.test>"), S("250 ok"), C("DATA"),
                     S("354 go"), clientBytes(c.stuffed), clientBytes(c.terminator), S("250 queued")},
                    quit}));
        session.client->connectAndAuthenticate("u@x.test", "pw");
        session.client->submit("a@x.test", {"b@x.test"}, bytesFromString(c.data));
        session.client->quit();
        EXPECT_TRUE(session.script->finished());
        EXPECT_TRUE(session.script->closed);
    }
}

TEST(SMTPData, RecipientRejectionStopsAtThatRecipient) {
    // 251 counts as acceptance just like 250. The 550 for the second recipient ends the script, so
    // neither the third recipient nor DATA may follow, although the first one was accepted.
    Session session =
        scripted(concat({greeting,
                         plainAccepted,
                         {C("MAIL FROM:<a@x.test>"), S("250 ok"), C("RCPT TO:<b@x.test>"), S("251 forwarded"),
                          C("RCPT TO:<c@x.test>"), S("550-5.1.1 no such"), S("550 5.1.1 user")}}));
    session.client->connectAndAuthenticate("u@x.test", "pw");
    SMTPError error = smtpError([&] {
        session.client->submit("a@x.test", {"b@x.test", "c@x.test", "d@x.test"}, bytesFromString("x"));
    });
    EXPECT_EQ(error.message(), "收件人 c@x.test 被拒绝：550-5.1.1 no such\n550 5.1.1 user");
    EXPECT_EQ(error.description(), "邮件发送失败：收件人 c@x.test 被拒绝：550-5.1.1 no such\n550 5.1.1 user");
    EXPECT_TRUE(session.script->finished());
}

TEST(SMTPReplyFraming, EndlessReplyIsAProtocolFailure) {
    // 65 continuation lines of 1 MiB each pass the line cap but not the reply cap.
    std::string line = "250-" + std::string(1024 * 1024 - 4, 'x');
    // The line is exactly 1 MiB, four bytes of "250-" plus the filler. It may repeat up to 1000
    // times, so it is the client's limit that ends the reading and not the end of the script.
    Session session = scripted({S("220 hi"), C("EHLO [127.0.0.1]"), S(line, 1000)});
    try {
        session.client->connectAndAuthenticate("u@x.test", "pw");
        FAIL() << "no error";
    } catch (const TransportError& error) {
        // The limit for a whole reply is reported with the same kind as an over-long line.
        EXPECT_EQ(error.kind(), TransportError::Kind::lineTooLong);
    }
    // Unlike a refused greeting, this failure closes the connection at once, since the rest of the
    // reply would otherwise be taken for the answer to the next command.
    EXPECT_TRUE(session.script->closed);
    EXPECT_LE(session.script->repeated, 65u) << "reading stops at the cap";
    session.client->quit(); // the QUIT write fails on the closed transport; nothing is thrown
}

TEST(SMTPQuit, BrokenConnectionStillCloses) {
    // The server hangs up right after the greeting: QUIT cannot be written.
    Session session = scripted({S("220 hi"), C("EHLO [127.0.0.1]")});
    EXPECT_THROW(session.client->connectAndAuthenticate("u@x.test", "pw"), TransportError);
    session.script->closed = true; // as a real transport is after end of stream
    // quit must swallow the failed write and still close; an exception from it would fail the
    // test.
    session.client->quit();
    // The number of close calls is left open here, whereas the session below must close exactly
    // once.
    EXPECT_GE(session.script->closeCount, 1);

    // QUIT written, reply lost.
    Session second = scripted(concat({greeting, plainAccepted, {C("QUIT")}}));
    second.client->connectAndAuthenticate("u@x.test", "pw");
    second.client->quit();
    EXPECT_TRUE(second.script->finished());
    EXPECT_EQ(second.script->closeCount, 1);
}

// Over a real socket: a reply injected in plain text behind the STARTTLS go-ahead ends the session
// before the handshake, and nothing (no EHLO, no credentials) follows the STARTTLS command.
TEST(SMTPStartTLS, PlainTextInjectedAfterTheGoAheadIsRefused) {
    // Declared outside the block so that it outlives the peer whose callback fills it, and is read
    // after both peer and client are gone.
    std::vector<std::string> afterStartTLS;
    {
        LoopbackPeer peer([&](int fd) {
            LoopbackPeer::send(fd, "220 smtp.example ESMTP\r\n");
            if (LoopbackPeer::readLine(fd) != "EHLO [127.0.0.1]")
                return;
            LoopbackPeer::send(fd, "250-smtp.example\r\n250 STARTTLS\r\n");
            if (LoopbackPeer::readLine(fd) != "STARTTLS")
                return;
            // Both lines go out in one send, so that the second can already sit in the client's
            // buffer when the go-ahead is read. Sent separately, it might arrive after the check
            // for leftover data.
            LoopbackPeer::send(fd, "220 2.0.0 go ahead\r\n250 AUTH PLAIN\r\n");
            // Until the client hangs up.
            for (std::string line; !(line = LoopbackPeer::readLine(fd)).empty();)
                afterStartTLS.push_back(line);
        });
        // Transport and client each take the security mode, and the two must agree: the client
        // decides whether to send STARTTLS, the transport performs the upgrade.
        SMTPClient client(
            std::make_unique<AsyncSocketTransport>("127.0.0.1", peer.port(), SecurityMode::startTLS, 5),
            SecurityMode::startTLS);
        try {
            client.connectAndAuthenticate("u@x.test", "pw");
            // ADD_FAILURE lets the test run on, so quit is still called and the peer's reading
            // loop can end.
            ADD_FAILURE() << "upgrade accepted";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), TransportError::Kind::tlsFailed);
            EXPECT_EQ(error.description(), "TLS 安全连接升级失败：STARTTLS 升级前检测到未消费的明文缓冲数据");
        }
        // Even QUIT must not reach the peer, since it would be recorded as a line after STARTTLS
        // and fail the check below.
        client.quit();
    }
    // The streamed message is evaluated only when the check fails, and then the vector has an
    // element; calling front on an empty one would be undefined.
    EXPECT_TRUE(afterStartTLS.empty()) << afterStartTLS.front();
}

// A server that accepts and never greets: the transport's timeout reaches the caller unchanged.
TEST(SMTPQuit, SilentServerTimesOutAndQuitStillReturns) {
    LoopbackPeer peer;
    // Without TLS there is no handshake to wait for, so the short timeout applies to the missing
    // greeting.
    SMTPClient client(
        std::make_unique<AsyncSocketTransport>("127.0.0.1", peer.port(), SecurityMode::none, 0.5),
        SecurityMode::none);
    try {
        client.connectAndAuthenticate("u@x.test", "pw");
        ADD_FAILURE() << "greeted";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::timeout);
    }
    // No greeting was received, yet quit has to return without throwing.
    client.quit();
}
