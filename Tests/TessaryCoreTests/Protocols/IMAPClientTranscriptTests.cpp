// The IMAP client against recorded transcripts of misbehaving or unusual servers: the server's
// lines in, the exact bytes the client sent checked, deterministic tags.
#include "Protocols/IMAPClient.h"
#include "Protocols/TransportError.h"

#include "ScriptedTransport.h"

#include "TessaryBuildConfig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessary;
using tessary::testing::ScriptedTransport;

namespace {

// The client owns the transport, and the raw pointer is a view into it for checking what was sent.
// It is valid as long as the client lives, and returning the session by value keeps it so, because
// the transport stays in its place on the heap.
struct Session {
    ScriptedTransport* transport = nullptr;
    std::unique_ptr<IMAPClient> client;
};

// A client over the transcript; the greeting is part of the transcript and connect() has run.
Session connected(std::string transcript, SecurityMode security = SecurityMode::none, bool endsWithTimeout = false) {
    // The second argument decides how the script ends once its lines are used up: with a timeout
    // if true, otherwise as a closed connection.
    auto transport = std::make_unique<ScriptedTransport>(std::move(transcript), endsWithTimeout);
    Session session;
    // The pointer has to be taken before the next line, since moving the transport into the client
    // leaves the local unique_ptr null.
    session.transport = transport.get();
    session.client = std::make_unique<IMAPClient>(std::move(transport), security);
    // An error from connect() leaves this function and no session is returned, so tests of a
    // refused connection build their client themselves.
    session.client->connect();
    return session;
}

// The greeting lists capabilities but costs no tag, so the first command after it in plain mode is
// A0001. Being a std::string, it also lets the scripts be joined to it with "+".
const std::string greeting = "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n";

// Runs the operation and returns a copy of the IMAPError it throws. Another kind of exception,
// such as a TransportError, passes through, so tests that expect one use their own try block.
template <typename Operation>
IMAPError imapErrorOf(Operation operation) {
    try {
        operation();
    } catch (const IMAPError& error) {
        return error;
    }
    // Without an exception the test is marked as failed, and a substitute error is returned so
    // that the caller's remaining checks can still run.
    ADD_FAILURE() << "no IMAPError";
    return IMAPError::protocolError("none");
}

} // namespace

TEST(IMAPClientTranscript, TagsCompletionsAndLogout) {
    // The tag must match in letter case but the status need not: "a0001 OK" is passed over, and
    // "A0001 ok" completes the search.
    auto session = connected(greeting +
                             "* SEARCH 3 1\r\n"
                             "a0001 OK lower-case tag is not ours\r\n"
                             "A0001 ok done\r\n"
                             "* CAPABILITY IMAP4rev1 MOVE\r\n"
                             "A0002 OK [CAPABILITY UIDPLUS] done\r\n"
                             "* BYE logging out\r\n"
                             "A0003 OK bye\r\n");
    // The UIDs come back in ascending order although the server sent 3 before 1.
    EXPECT_EQ(session.client->searchAllUIDs(0), (std::vector<std::uint32_t>{1, 3}));
    // Asking for a capability by name looks at what is known so far. MOVE is announced in the
    // answer to A0002, which goes out on the next line.
    EXPECT_FALSE(session.client->hasCapability("MOVE"));
    EXPECT_TRUE(session.client->supportsIDLE()); // announced in the greeting, not repeated later
    // The known capabilities are a union of three sources: IDLE from the greeting, MOVE from the
    // untagged line, UIDPLUS from the code in the tagged OK. The lookup for IMAP4REV1 shows that
    // letter case does not matter.
    for (const char* name : {"IMAP4REV1", "IDLE", "MOVE", "UIDPLUS"})
        EXPECT_TRUE(session.client->hasCapability(name)) << name;
    session.client->logout();
    EXPECT_EQ(session.transport->sent(), "A0001 UID SEARCH ALL\r\nA0002 CAPABILITY\r\nA0003 LOGOUT\r\n");
    EXPECT_TRUE(session.transport->isClosed());
    // The counter holds the number of the last tag used, so three commands leave it at 3.
    EXPECT_EQ(session.client->tagCounter(), 3);
    EXPECT_EQ(session.client->state(), IMAPConnectionState::loggedOut);
}

TEST(IMAPClientTranscript, Greetings) {
    // Both the status word and the capability code are accepted in lower case, and a name
    // announced as "idle" is found as "IDLE".
    auto lower = connected("* ok [capability IMAP4rev1 idle] hello\r\n");
    EXPECT_TRUE(lower.client->hasCapability("IDLE"));
    EXPECT_EQ(lower.transport->sent(), ""); // plain mode sends nothing while connecting

    // PREAUTH means that the server already regards the connection as signed in, so the state is
    // authenticated without a LOGIN.
    auto preauth = connected("* PREAUTH welcome\r\n");
    EXPECT_EQ(preauth.client->state(), IMAPConnectionState::authenticated);

    auto transport = std::make_unique<ScriptedTransport>("* BYE too busy\r\n");
    // connected() would let the error escape before returning, so the client is built here and
    // connect() runs inside imapErrorOf.
    IMAPClient refused(std::move(transport), SecurityMode::none);
    auto error = imapErrorOf([&] { refused.connect(); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::greetingFailed);
    // The description quotes the greeting line whole, including its "* BYE".
    EXPECT_EQ(error.description(), "IMAP 服务器握手失败：* BYE too busy");
}

// The answer that a mailbox is not ready yet is its own kind wherever the server gives it, in any
// letter case; other refusals keep theirs.
TEST(IMAPClientTranscript, TheNotReadyAnswerIsTheServerBusyKindWhereverItComes) {
    // The run function includes connect(), because in the greeting cases the failure happens there
    // and not in a later command.
    struct Case {
        const char* name;
        std::string script;
        std::function<void(IMAPClient&)> run;
        IMAPError::Kind kind;
    };
    // The last argument of login is false, so no ID command follows and the script needs an answer
    // to A0001 alone.
    const auto login = [](IMAPClient& client) {
        client.connect();
        client.login("u", "p", false);
    };
    const auto select = [](IMAPClient& client) {
        client.connect();
        client.select("INBOX");
    };
    const auto connectOnly = [](IMAPClient& client) { client.connect(); };
    // The first three scripts carry the full phrase in a greeting, a NO and a BAD. The last three
    // have other texts, two of them with "not connected" in them, and show that this part of the
    // phrase is not enough to change the kind.
    const Case cases[] = {
        {"greeting", "* BYE User is authenticated but not connected.\r\n", connectOnly, IMAPError::Kind::serverBusy},
        {"login, in capitals", greeting + "A0001 NO USER IS AUTHENTICATED BUT NOT CONNECTED\r\n", login,
         IMAPError::Kind::serverBusy},
        {"select", greeting + "A0001 BAD User is authenticated but not connected\r\n", select, IMAPError::Kind::serverBusy},
        {"another greeting", "* BYE too busy\r\n", connectOnly, IMAPError::Kind::greetingFailed},
        {"another login refusal", greeting + "A0001 NO [AUTHENTICATIONFAILED] not connected\r\n", login,
         IMAPError::Kind::authenticationFailed},
        {"another select refusal", greeting + "A0001 NO Mailbox not connected\r\n", select, IMAPError::Kind::commandFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client per case keeps the tags starting at A0001, as the scripts expect.
        IMAPClient client(std::make_unique<ScriptedTransport>(c.script), SecurityMode::none);
        auto error = imapErrorOf([&] { c.run(client); });
        EXPECT_EQ(error.kind(), c.kind) << error.description();
    }
}

TEST(IMAPClientTranscript, StartTLSSendsOneCommandAndForgetsCapabilities) {
    // The client is connected once the transport has been upgraded. The script ends after the
    // STARTTLS answer, so connecting must not ask for anything more.
    auto session = connected("* OK [CAPABILITY IMAP4rev1 STARTTLS IDLE] ready\r\nA0001 OK Begin TLS\r\n", SecurityMode::startTLS);
    EXPECT_EQ(session.transport->sent(), "A0001 STARTTLS\r\n");
    EXPECT_EQ(session.transport->upgrades(), 1);
    // What the server announced before encryption is dropped and not asked for again here, so the
    // set is empty until a later command fills it.
    EXPECT_TRUE(session.client->capabilities().empty());

    auto transport = std::make_unique<ScriptedTransport>("* OK ready\r\nA0001 NO not now\r\n");
    IMAPClient refused(std::move(transport), SecurityMode::startTLS);
    // A tagged NO to STARTTLS fails connect() instead of letting the session go on in plain text.
    auto error = imapErrorOf([&] { refused.connect(); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::commandFailed);
    // The error names the command without its tag.
    EXPECT_EQ(error.command(), "STARTTLS");
}

TEST(IMAPClientTranscript, LiteralsInsideResponses) {
    // {11} announces the 11 bytes of "Hello World", and the line break behind them ends the
    // response. {0} announces an empty name. In "Text {5}" the closing quote follows the brace, so
    // it is part of the name and no literal.
    auto session = connected(greeting +
                             "* LIST (\\HasNoChildren) \"/\" {11}\r\nHello World\r\n"
                             "* LIST (\\HasNoChildren \\Junk) \"/\" {0}\r\n\r\n"
                             "* LIST () \"/\" \"Text {5}\"\r\n"
                             "A0001 OK listed\r\n"
                             "* OK [ALERT] note {5}\r\n"
                             "A0002 NO [CANNOT] mailbox exists {5}\r\n");
    auto mailboxes = session.client->listMailboxes();
    // Three LIST responses give two mailboxes, since the one with the empty name is left out. The
    // size is asserted because the next lines index into the list.
    ASSERT_EQ(mailboxes.size(), 2u);
    EXPECT_EQ(mailboxes[0].rawName, "Hello World");
    EXPECT_EQ(mailboxes[1].rawName, "Text {5}");
    // Braces at the end of status texts are not literals: the NO ends the command as it stands.
    auto error = imapErrorOf([&] { session.client->createMailbox("Neu & Wichtig"); });
    // The "&" is written as "&-", the form that modified UTF-7 requires for a literal ampersand.
    // The error carries the command as sent, without the tag.
    EXPECT_EQ(error.command(), "CREATE \"Neu &- Wichtig\"");
    EXPECT_EQ(error.response(), "NO [CANNOT] mailbox exists {5}");
    // Had "note {5}" been taken for a literal, it would have swallowed the five bytes "A0002" of
    // the next line and with them the completion.
    EXPECT_TRUE(session.transport->allConsumed());
}

TEST(IMAPClientTranscript, ByeMidCommandEndsWithTheTransportError) {
    // The script holds no A0001 completion: the BYE is the last thing the client can read while
    // fetchFlags waits.
    auto session = connected(greeting + "* 1 FETCH (UID 5 FLAGS ())\r\n* BYE server shutting down\r\n");
    try {
        // The FETCH line read before the BYE is not returned as a partial result, because the call
        // ends with an exception.
        session.client->fetchFlags(1, 10);
        ADD_FAILURE() << "no error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::closed);
    }
}

TEST(IMAPClientTranscript, LoginQuotesAndRedacts) {
    auto session = connected(greeting + "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    // The password holds a zero byte, so its length of 8 is given explicitly; without it the
    // string would end at that byte and lose the x.
    auto error = imapErrorOf([&] { session.client->login("us\r\ner", std::string("pa\"ss\\\0x", 8), false); });
    // Carriage return, line feed and the zero byte are dropped from the arguments, while the quote
    // and the backslash are escaped. A line break left in the user name would end the command
    // early.
    EXPECT_EQ(session.transport->sent(), "A0001 LOGIN \"user\" \"pa\\\"ss\\\\x\"\r\n");
    EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    // The text is the server's answer without its tag; the description puts the advice to the user
    // in front of it.
    EXPECT_EQ(error.text(), "NO [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(error.description(),
              "IMAP 登录验证失败（请确认是否开启了 IMAP 服务并使用授权码/专用密码）：NO [AUTHENTICATIONFAILED] Authentication failed.");

    // The same tagged NO with the not-ready phrase gets a description that asks for a later retry
    // instead of pointing at the password.
    auto microsoft = connected(greeting + "A0001 NO User is authenticated but not connected.\r\n");
    auto busy = imapErrorOf([&] { microsoft.client->login("u", "p", false); });
    EXPECT_EQ(busy.description(), "Outlook / Microsoft 365 服务器临时拒绝连接（NO User is authenticated but not connected.），"
                                  "请稍后重试；若持续出现请在账号设置中重新进行 Microsoft OAuth 授权并确认邮箱已启用 IMAP。");

    // With nothing after the greeting the LOGIN has no answer. That is a transport error, so a
    // lost connection is not mistaken for wrong credentials.
    auto cut = connected(greeting);
    try {
        cut.client->login("u", "p", false);
        ADD_FAILURE() << "no error";
    } catch (const TransportError& transportError) {
        EXPECT_EQ(transportError.kind(), TransportError::Kind::closed);
    }
}

TEST(IMAPClientTranscript, XOAuth2Refusals) {
    // {"status":"401","schemes":"bearer","scope":"https://mail.example.com/"}
    auto challenged = connected(greeting +
                                "+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJodHRwczovL21haWwuZXhhbXBsZS5jb20vIn0=\r\n"
                                "A0001 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n");
    // The server first sends a "+" line with base64 JSON, and the tagged NO follows only after the
    // client's empty reply. The client must keep the decoded details until that NO arrives to put
    // both into one error.
    auto error = imapErrorOf([&] { challenged.client->authenticateXOAuth2("someone@example.com", "secret-token", false); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    // Of the decoded challenge, status and scope appear in the text; the schemes entry does not.
    EXPECT_EQ(error.text(), "XOAUTH2 认证被拒绝（status=401, required_scope=https://mail.example.com/）：NO [AUTHENTICATIONFAILED] Invalid credentials");
    EXPECT_EQ(error.description(), "OAuth 2.0 认证失败（请在账号设置中重新授权登录）：" + error.text());
    // Descriptions may be shown or logged, so the token must not appear in them.
    EXPECT_EQ(error.description().find("secret-token"), std::string::npos);
    // The line carries the initial response; the challenge is answered with an empty line.
    EXPECT_EQ(challenged.transport->sent(),
              "A0001 AUTHENTICATE XOAUTH2 dXNlcj1zb21lb25lQGV4YW1wbGUuY29tAWF1dGg9QmVhcmVyIHNlY3JldC10b2tlbgEB\r\n\r\n");

    // This server refuses without a challenge. The untagged line is skipped, and the text has no
    // bracketed details because there were none to decode.
    auto direct = connected(greeting + "* OK [ALERT] untagged noise\r\nA0001 NO go away\r\n");
    auto plain = imapErrorOf([&] { direct.client->authenticateXOAuth2("u", "t", false); });
    EXPECT_EQ(plain.text(), "XOAUTH2 认证被拒绝：NO go away");
}

TEST(IMAPClientTranscript, UnsafeSelectSendsIDThenRetries) {
    // The refusal of A0001 leads to an ID command and then to the same SELECT under a new tag. The
    // caller sees just the result of the second attempt.
    auto session = connected(greeting +
                             "A0001 NO [UNAVAILABLE] Unsafe Login. Please contact the provider\r\n"
                             "A0002 OK ID completed\r\n"
                             "* 4 EXISTS\r\n* OK [UIDVALIDITY 77] x\r\n* OK [UIDNEXT 9] y\r\n"
                             "A0003 OK [READ-WRITE] selected\r\n"
                             "A0004 NO Unsafe Login again\r\n");
    // The three numbers are the message count from EXISTS, UIDVALIDITY and UIDNEXT, in that order.
    EXPECT_EQ(session.client->select("INBOX"), (IMAPSelectStatus{4, 77, 9}));
    EXPECT_TRUE(session.client->idSent());
    EXPECT_EQ(session.client->state(), IMAPConnectionState::selected);
    // ID went out once; a second refusal on this client fails at once, naming the raw name.
    auto error = imapErrorOf([&] { session.client->examine("&XfJT0ZAB-"); });
    // The name in the error has no quotes, unlike the line on the wire, and keeps its encoded
    // form.
    EXPECT_EQ(error.command(), "EXAMINE &XfJT0ZAB-");
    EXPECT_EQ(error.response(), "NO Unsafe Login again");
    // The support address varies with the build, so the expected line is put together with the
    // client's own quote function. Four tags in all show that the second refusal brought no
    // further ID or retry.
    EXPECT_EQ(session.transport->sent(),
              "A0001 SELECT \"INBOX\"\r\n"
              "A0002 ID (\"name\" \"Tessary\" \"version\" \"4.2.0\" \"vendor\" \"Tessary\" \"support-email\" "
                  + IMAPClient::quote(buildconfig::supportEmail) + ")\r\n"
              "A0003 SELECT \"INBOX\"\r\n"
              "A0004 EXAMINE \"&XfJT0ZAB-\"\r\n");
}

TEST(IMAPClientTranscript, ClientIDIsSentOnceEvenWhenRefused) {
    // The script answers one ID command with NO. A refused ID does not throw, since the
    // declaration is optional for the session.
    auto session = connected(greeting + "A0001 NO [CLIENTBUG] ID not welcome\r\n");
    session.client->sendClientID();
    session.client->sendClientID();
    // The flag records that the command went out, not that the server accepted it, and so the
    // second call sends nothing.
    EXPECT_TRUE(session.client->idSent());
    EXPECT_EQ(session.client->tagCounter(), 1);
    // The support address is the build's setting (empty unless the builder gives one).
    EXPECT_EQ(session.transport->sent(), "A0001 ID (\"name\" \"Tessary\" \"version\" \"4.2.0\" \"vendor\" \"Tessary\" "
                                         "\"support-email\" " + IMAPClient::quote(buildconfig::supportEmail) + ")\r\n");
}

TEST(IMAPClientTranscript, CommandsThatSendNothing) {
    // Three completions are scripted for three commands. A call below that wrongly sent something
    // would shift the tags and show up in the final check.
    auto session = connected(greeting + "* SEARCH 41\r\nA0001 OK\r\nA0002 OK\r\nA0003 OK\r\n");
    // In a range such as 42:* the star stands for the highest UID present, so a server whose last
    // message is 41 answers with 41. The client drops results that are not above the given UID.
    EXPECT_TRUE(session.client->searchAllUIDs(41).empty()); // the server's answer when nothing lies above 41
    // UIDs start at 1, so nothing can lie below it and no command is needed.
    EXPECT_TRUE(session.client->searchOlderUIDs(1).empty());
    // This is the largest 32-bit UID. The range would have to start one above it, which would wrap
    // round to 0.
    EXPECT_TRUE(session.client->searchAllUIDs(4294967295u).empty());
    // A range whose end lies before its start is treated as empty. Sent as it stands, 5:4 would
    // mean the same as 4:5 to an IMAP server.
    EXPECT_TRUE(session.client->fetchFlags(5, 4).empty());
    EXPECT_TRUE(session.client->fetchFlags(0, 9).empty());
    EXPECT_TRUE(session.client->fetchHeaders({}).empty());
    // Zero is not a valid UID and is dropped from lists; when nothing is left, no command goes
    // out.
    EXPECT_TRUE(session.client->fetchHeaders({0}).empty());
    // For a single message the result is an empty optional instead of an empty list.
    EXPECT_FALSE(session.client->fetchFullMessage(0));
    session.client->setSeen(0u, true);
    session.client->setFlagged(std::vector<std::uint32_t>{0, 0}, true);
    session.client->deleteMessages({0});
    session.client->moveMessage(0, "Trash");
    // The zero is removed, but the order and the repeated 7 stay, giving 7,7,3.
    session.client->setSeen(std::vector<std::uint32_t>{0, 7, 7, 3}, true);
    // Below 2 there is just UID 1, so the range is 1:1.
    session.client->searchOlderUIDs(2);
    // The tags run from A0001 to A0003 without a gap, so the skipped calls did not use up a number
    // either.
    EXPECT_EQ(session.transport->sent(),
              "A0001 UID SEARCH UID 42:*\r\n"
              "A0002 UID STORE 7,7,3 +FLAGS.SILENT (\\Seen)\r\n"
              "A0003 UID SEARCH UID 1:1\r\n");
}

TEST(IMAPClientTranscript, MoveAndDeleteFollowTheCapabilities) {
    // Without MOVE the client copies, marks the originals as deleted and expunges, which takes
    // three commands. The deletion of UID 9 takes the last two of these steps, so five answers are
    // scripted.
    auto without = connected("* OK [CAPABILITY IMAP4rev1] ready\r\nA0001 OK\r\nA0002 OK\r\nA0003 OK\r\nA0004 OK\r\nA0005 OK\r\n");
    without.client->moveMessages({5, 6}, "Archive/2024");
    without.client->deleteMessage(9);
    // Plain EXPUNGE takes no UID list and covers whatever is marked as deleted in the mailbox.
    EXPECT_EQ(without.transport->sent(),
              "A0001 UID COPY 5,6 \"Archive/2024\"\r\n"
              "A0002 UID STORE 5,6 +FLAGS.SILENT (\\Deleted)\r\n"
              "A0003 EXPUNGE\r\n"
              "A0004 UID STORE 9 +FLAGS.SILENT (\\Deleted)\r\n"
              "A0005 EXPUNGE\r\n");

    // The order copy, mark, expunge matters: when the copy is refused the exception stops the
    // sequence, so no message is deleted that has not arrived elsewhere.
    auto failedCopy = connected("* OK [CAPABILITY IMAP4rev1] ready\r\nA0001 NO [TRYCREATE] no such mailbox\r\n");
    auto error = imapErrorOf([&] { failedCopy.client->moveMessage(5, "Gone"); });
    EXPECT_EQ(error.command(), "UID COPY 5 \"Gone\"");
    EXPECT_EQ(failedCopy.transport->sent(), "A0001 UID COPY 5 \"Gone\"\r\n"); // the source stays untouched

    // MOVE replaces the three steps by one command. UIDPLUS allows the expunge to name its UIDs,
    // so other messages marked as deleted stay.
    auto with = connected("* OK [CAPABILITY IMAP4rev1 MOVE UIDPLUS] ready\r\nA0001 OK\r\nA0002 OK\r\nA0003 OK\r\n");
    with.client->moveMessage(5, "Trash");
    with.client->deleteMessages({7, 8});
    EXPECT_EQ(with.transport->sent(),
              "A0001 UID MOVE 5 \"Trash\"\r\n"
              "A0002 UID STORE 7,8 +FLAGS.SILENT (\\Deleted)\r\n"
              "A0003 UID EXPUNGE 7,8\r\n");
}

TEST(IMAPClientTranscript, AppendRefusedBeforeTheContinuation) {
    // While waiting for the "+" line the client must skip untagged lines and also accept a tagged
    // refusal, or it would wait for a continuation that does not come.
    auto session = connected(greeting + "* OK [ALERT] noise\r\nA0001 NO [TRYCREATE] Mailbox doesn't exist\r\n");
    auto error = imapErrorOf([&] { session.client->appendMessage("Sent", bytesFromString("Subject: x\r\n\r\nbody\r\n"), {}); });
    EXPECT_EQ(error.command(), "APPEND");
    EXPECT_EQ(error.response(), "NO [TRYCREATE] Mailbox doesn't exist");
    // The announced size is the message in bytes: 10 for "Subject: x", 4 for two line breaks, 4
    // for "body" and 2 for the last break make 20.
    EXPECT_EQ(session.transport->sent(), "A0001 APPEND \"Sent\" () {20}\r\n"); // no message bytes

    auto accepted = connected(greeting + "+ Ready for literal data\r\n* 3 EXISTS\r\nA0001 OK [APPENDUID 1 3] Append completed.\r\n");
    accepted.client->appendMessage("Sent", bytesFromString("Subject: y\r\n\r\n"), {"\\Seen", "\\Draft"});
    // The 14 announced bytes end with the blank line of the message. The extra line break behind
    // them closes the APPEND command itself and is not counted.
    EXPECT_EQ(accepted.transport->sent(), "A0001 APPEND \"Sent\" (\\Seen \\Draft) {14}\r\nSubject: y\r\n\r\n\r\n");
}

// A flag is written into the command line as it stands, so one that is not a flag could end
// the line and put a command of its own on the wire.
TEST(IMAPClientTranscript, AppendRefusesWhatIsNotAFlagBeforeSendingAnything) {
    // The list covers what would break out of the flag list (parentheses, spaces, line breaks,
    // quotes, braces), characters that an IMAP atom excludes, non-ASCII text, an empty flag,
    // \Recent, which belongs to the server, and a backslash name that is not a standard flag.
    const std::string refused[] = {
        "\\Seen) {1}\r\nA0002 DELETE INBOX", "\\Seen)", "$Label(1)", "a b", "\"quoted\"", "{5}", "\\Recent",
        "\\Custom", "", "Lab\x7f", "L\u00e4bel", "back\\slash", "x]", "50%", "star*",
    };
    for (const std::string& flag : refused) {
        // The script would accept the APPEND, so an error can come just from the client's own
        // check.
        auto session = connected(greeting + "+ go ahead\r\nA0001 OK done\r\n");
        // A valid flag stands in front, showing that one bad entry refuses the whole call and is
        // not simply left out.
        auto error = imapErrorOf([&] { session.client->appendMessage("Sent", bytesFromString("x\r\n"), {"\\Seen", flag}); });
        EXPECT_EQ(error.kind(), IMAPError::Kind::commandFailed) << flag;
        EXPECT_EQ(error.command(), "APPEND") << flag;
        // Searching for an empty string finds it at position 0, so this check would fail for the
        // empty flag whatever the description says.
        if (!flag.empty()) {
            EXPECT_EQ(error.description().find(flag), std::string::npos) << flag;
        }
        EXPECT_EQ(session.transport->sent(), "") << flag;
        // The check comes before a tag is taken, so the numbering is as if the call had not been
        // made.
        EXPECT_EQ(session.client->tagCounter(), 0) << flag;
    }
    auto session = connected(greeting + "+ go ahead\r\nA0001 OK done\r\n");
    // Standard flags are recognised in any letter case and written as given. Keywords without a
    // backslash may hold "$", "-", "." and "_".
    session.client->appendMessage("Sent", bytesFromString("x\r\n"), {"\\seen", "\\ANSWERED", "\\Flagged", "\\Deleted",
                                                                       "\\Draft", "$Forwarded", "NonJunk", "x-y.z_1"});
    EXPECT_EQ(session.transport->sent(),
              "A0001 APPEND \"Sent\" (\\seen \\ANSWERED \\Flagged \\Deleted \\Draft $Forwarded NonJunk x-y.z_1) {3}\r\nx\r\n\r\n");
}

// A server that never completes a command must not make the client keep its reply without end.
TEST(IMAPClientTranscript, ReplyAboveTheCapEndsTheConnection) {
    // 64 * 1024 is 65536, the number that the expected description quotes.
    constexpr std::size_t cap = 64 * 1024;
    std::string untaggedFlood;
    // A line that ends in {0} announces an empty literal, after which the same response goes on.
    // Every " X {0}" line therefore prolongs one single response, and a limit on literal sizes
    // alone would not stop it.
    std::string emptyLiterals = "* 1 FETCH (UID 1 BODY[] {0}\r\n";
    // 20000 repetitions bring 200000 bytes of text in the first case and 120000 in the second,
    // line breaks not counted, both well above the cap.
    for (int i = 0; i < 20000; ++i) {
        untaggedFlood += "* 1 EXISTS\r\n";
        emptyLiterals += " X {0}\r\n";
    }
    struct Case {
        const char* situation;
        std::string reply;
    } cases[] = {
        {"untagged lines without a completion", untaggedFlood + "A0001 OK done\r\n"},
        {"empty literals continuing one response", emptyLiterals + ")\r\nA0001 OK done\r\n"},
        {"literal announced beyond what is left", "* 1 FETCH (UID 1 BODY[] {70000}\r\n" + std::string(70000, 'x') + ")\r\nA0001 OK\r\n"},
    };
    // The third case announces 70000 bytes, more than the whole cap of 65536. In each case a valid
    // completion follows later, so a client without the cap would succeed and no error would be
    // seen.
    for (const auto& c : cases) {
        auto session = connected(greeting + c.reply);
        // The cap is lowered after the connection is made, so it applies to the reply of the fetch
        // below.
        session.client->setMaxReplyBytes(cap);
        auto error = imapErrorOf([&] { session.client->fetchFullMessage(1); });
        EXPECT_EQ(error.kind(), IMAPError::Kind::protocolError) << c.situation;
        EXPECT_EQ(error.description(), "IMAP 协议解析错误：服务器对单条指令的响应超过 65536 字节，连接已中止") << c.situation;
        // The rest of the oversized reply is still unread, so the connection could not be used for
        // another command and has to be closed.
        EXPECT_TRUE(session.transport->isClosed()) << c.situation;
    }

    // The same cap leaves an ordinary reply untouched.
    auto withinCap = connected(greeting + "* 1 FETCH (UID 1 BODY[] {3}\r\nabc)\r\nA0001 OK\r\n");
    withinCap.client->setMaxReplyBytes(cap);
    EXPECT_EQ(stringFromBytes(withinCap.client->fetchFullMessage(1).value().rawData), "abc");
}

// A LOGOUT after the server's BYE would wait for an answer that never comes.
TEST(IMAPClientTranscript, LogoutAfterAByeDuringIdleSendsNothing) {
    auto session = connected(greeting + "+ idling\r\n* BYE Server shutting down\r\n");
    // A BYE ends the wait with false, meaning no change was seen, and not with an exception.
    EXPECT_FALSE(session.client->idleWaitForChange());
    session.client->logout();
    // Neither DONE nor LOGOUT follows the IDLE, yet the state below is loggedOut.
    EXPECT_EQ(session.transport->sent(), "A0001 IDLE\r\n");
    EXPECT_EQ(session.client->state(), IMAPConnectionState::loggedOut);
}

TEST(IMAPClientTranscript, IdleOutcomes) {
    // The result is true for a change in the mailbox: EXISTS, EXPUNGE or a FETCH of flags, even if
    // it comes before the "+" line. An untagged OK is no change. DONE belongs to the cases where
    // the client ends the wait because of a change.
    struct Case {
        const char* situation;
        std::string transcript;
        // This tells a silent server from one that closed the connection: after the last line the
        // transport reports a timeout.
        bool endsWithTimeout;
        bool result;
        std::string sent;
        bool closed; // by the client, at the end of the wait
    } cases[] = {
        {"change after the continuation", "+ idling\r\n* OK still here\r\n* 5 EXISTS\r\n* 6 EXISTS\r\nA0001 OK Idle completed\r\n",
         false, true, "A0001 IDLE\r\nDONE\r\n", false},
        {"expunge before the continuation", "* 3 EXPUNGE\r\n+ idling\r\nA0001 OK done\r\n", false, true,
         "A0001 IDLE\r\nDONE\r\n", false},
        {"flag change", "+ idling\r\n* 2 FETCH (FLAGS (\\Seen))\r\nA0001 OK done\r\n", false, true,
         "A0001 IDLE\r\nDONE\r\n", false},
        // The server ended the session, whether or not it closes the socket.
        {"bye while waiting", "+ idling\r\n* BYE Server shutting down\r\n", false, false, "A0001 IDLE\r\n", true},
        {"bye before the continuation", "* BYE going\r\n", false, false, "A0001 IDLE\r\n", true},
        {"server ends idle itself", "+ idling\r\nA0001 OK Idle timed out\r\n", false, false, "A0001 IDLE\r\n", false},
        {"silence beyond the timeout", "+ idling\r\n* OK keep-alive\r\n", true, false, "A0001 IDLE\r\n", true},
    };
    // If the server completes the IDLE itself the command is over, so no DONE is sent and the
    // connection stays usable. After a timeout or BYE the client closes it.
    for (const auto& c : cases) {
        auto session = connected(greeting + c.transcript, SecurityMode::none, c.endsWithTimeout);
        EXPECT_EQ(session.client->idleWaitForChange(), c.result) << c.situation;
        EXPECT_EQ(session.transport->sent(), c.sent) << c.situation;
        EXPECT_EQ(session.transport->isClosed(), c.closed) << c.situation;
    }

    // A server that does not know the command is an error and not a wait without changes, so the
    // caller can tell the two apart.
    auto refused = connected(greeting + "A0001 BAD Unknown command\r\n");
    auto error = imapErrorOf([&] { refused.client->idleWaitForChange(); });
    EXPECT_EQ(error.command(), "IDLE");
    EXPECT_EQ(error.response(), "BAD Unknown command");
}

namespace {

// Builds the exact line the client must send, with the tag and UID list filled in. The tests
// compare it literally, so a change to the fetched fields in the client has to be repeated here.
std::string headerFetch(const std::string& tag, const std::string& list) {
    return tag + " UID FETCH " + list +
           " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO "
           "REFERENCES CONTENT-TYPE)])\r\n";
}

// Builds one FETCH response whose literal size is counted from the text: for UID 1 the block
// "Subject: m1" with two line breaks has 11 + 4 = 15 bytes, hence {15}. The UID also serves as the
// sequence number.
std::string headerReply(std::uint32_t uid) {
    std::string block = "Subject: m" + std::to_string(uid) + "\r\n\r\n";
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
           " FLAGS (\\Seen) RFC822.SIZE 99 BODY[HEADER.FIELDS (SUBJECT)] {" + std::to_string(block.size()) + "}\r\n" +
           block + ")\r\n";
}

// A comparable record of one handler call. The error itself is reduced to whether there was one.
struct DeliveredBatch {
    std::size_t index;
    std::vector<std::uint32_t> uids;
    bool failed;
    bool operator==(const DeliveredBatch&) const = default;
};

// Collects the handler calls in the order in which they happen, so comparing the result checks the
// order of delivery as well as the contents.
std::vector<DeliveredBatch> fetchBatches(IMAPClient& client, const std::vector<std::vector<std::uint32_t>>& batches) {
    std::vector<DeliveredBatch> delivered;
    // The index is the position of the batch in the list passed in, which need not match the tag:
    // a batch that sends nothing uses no tag.
    client.fetchHeaderBatches(batches, [&](std::size_t index, IMAPClient::HeaderBatch batch) {
        std::vector<std::uint32_t> uids;
        for (const auto& header : batch.headers)
            uids.push_back(header.uid);
        delivered.push_back({index, uids, batch.error != nullptr});
    });
    return delivered;
}

} // namespace

TEST(IMAPClientTranscript, HeaderBatchesAreSentAheadOfTheAnswersAndARefusedOneCostsItself) {
    // The server answers UID 1 but not UID 2, refuses the second command and then serves the third
    // as if nothing had happened.
    auto session = connected(greeting + headerReply(1) + "A0001 OK done\r\n" + "A0002 NO [SERVERBUG] try again\r\n" +
                             headerReply(5) + headerReply(6) + "A0003 OK done\r\n");
    // Four batches lead to three commands. {0} holds no valid UID, so {5, 6} goes out as A0003
    // although its index is 3.
    auto delivered = fetchBatches(*session.client, {{1, 2}, {3, 4}, {0}, {5, 6}});
    // A missing message just shortens its batch, the refusal marks batch 1 alone, and the batch
    // without a valid UID is still reported, empty and without an error.
    EXPECT_EQ(delivered, (std::vector<DeliveredBatch>{{0, {1}, false}, {1, {}, true}, {2, {}, false}, {3, {5, 6}, false}}));
    // Every command is on the wire before the first answer is read; the UID-0 batch sends nothing.
    EXPECT_EQ(session.transport->conversation(),
              "S: * OK [CAPABILITY IMAP4rev1 IDLE] ready\n"
              "C: " + headerFetch("A0001", "1,2") + "C: " + headerFetch("A0002", "3,4") + "C: " +
                  headerFetch("A0003", "5,6") +
                  "S: * 1 FETCH (UID 1 FLAGS (\\Seen) RFC822.SIZE 99 BODY[HEADER.FIELDS (SUBJECT)] {15}\n"
                  "S: )\n"
                  "S: A0001 OK done\n"
                  "S: A0002 NO [SERVERBUG] try again\n"
                  "S: * 5 FETCH (UID 5 FLAGS (\\Seen) RFC822.SIZE 99 BODY[HEADER.FIELDS (SUBJECT)] {15}\n"
                  "S: )\n"
                  "S: * 6 FETCH (UID 6 FLAGS (\\Seen) RFC822.SIZE 99 BODY[HEADER.FIELDS (SUBJECT)] {15}\n"
                  "S: )\n"
                  "S: A0003 OK done\n");
    EXPECT_TRUE(session.transport->allConsumed());
}

TEST(IMAPClientTranscript, HeaderBatchesKeepAFewInFlightAndTakeCompletionsOutOfOrder) {
    // Ten batches: eight go out at once, the ninth when the first is answered. The server ends the
    // second command before the first.
    std::string transcript = greeting + "A0002 OK early\r\n" + headerReply(1) + "A0001 OK done\r\n";
    // The last digit is taken with % 10, so the tenth command first gets the tag "A0000"; the
    // replacement after the loop turns it into "A0010".
    for (int tag = 3; tag <= 10; ++tag)
        transcript += headerReply(static_cast<std::uint32_t>(tag)) + "A000" + std::to_string(tag % 10) + " OK\r\n";
    // Both tags with " OK" are 8 characters long, so the replacement leaves the rest of the
    // transcript in place.
    transcript.replace(transcript.find("A0000 OK"), 8, "A0010 OK");
    std::vector<std::vector<std::uint32_t>> batches;
    for (std::uint32_t uid = 1; uid <= 10; ++uid)
        batches.push_back({uid});
    auto session = connected(transcript);
    // The response for UID 1 arrives when A0002 is already complete and must still be credited to
    // the first batch.
    auto delivered = fetchBatches(*session.client, batches);
    ASSERT_EQ(delivered.size(), 10u);
    // Batches are handed over in the order asked for, although the second was completed first.
    // That one had no messages in its answer, so it is empty but not failed.
    EXPECT_EQ(delivered[0], (DeliveredBatch{0, {1}, false}));
    EXPECT_EQ(delivered[1], (DeliveredBatch{1, {}, false}));
    EXPECT_EQ(delivered[9], (DeliveredBatch{9, {10}, false}));
    const std::string& conversation = session.transport->conversation();
    // The eighth command precedes the first answer line, so eight requests are in flight at once.
    EXPECT_LT(conversation.find("C: A0008 "), conversation.find("S: A0002 OK early"));
    // The ninth command waits for the first batch. The early completion of the second does not
    // make room for it, because the oldest one is still open.
    EXPECT_GT(conversation.find("C: A0009 "), conversation.find("S: A0001 OK done"));
    EXPECT_TRUE(session.transport->allConsumed());
}

TEST(IMAPClientTranscript, ACutInTheMiddleOfHeaderBatchesHasHandedOverTheEarlierOnes) {
    std::vector<std::uint32_t> first;
    // The script breaks off inside the response for UID 3, without a line end, so the second batch
    // cannot be completed.
    auto session = connected(greeting + headerReply(1) + "A0001 OK done\r\n" + "* 3 FETCH (UID 3");
    // A lost connection concerns the remaining batches together, so it is thrown from the call
    // instead of being given to the handler as a batch error.
    EXPECT_THROW(session.client->fetchHeaderBatches({{1}, {3}, {5}},
                                                    [&](std::size_t, IMAPClient::HeaderBatch batch) {
                                                        for (const auto& header : batch.headers)
                                                            first.push_back(header.uid);
                                                    }),
                 TransportError);
    // The first batch reached the handler before the cut was noticed, so the caller keeps what was
    // fetched until then.
    EXPECT_EQ(first, std::vector<std::uint32_t>{1});
}

TEST(IMAPClientTranscript, AHeaderBatchHandlerThatThrowsLeavesTheConversationInStep) {
    // Three batches are in flight when the handler throws at the first. The script also answers
    // the other two, one of them with NO, and then a fourth command sent afterwards.
    auto session = connected(greeting + headerReply(1) + "A0001 OK done\r\n" + headerReply(3) + "A0002 OK done\r\n" +
                             "A0003 NO gone\r\n" + headerReply(7) + "A0004 OK done\r\n");
    // The caller's own exception must come out with its type intact, but not before the answers to
    // A0002 and A0003 are read.
    EXPECT_THROW(session.client->fetchHeaderBatches({{1}, {3}, {5}},
                                                    [](std::size_t, IMAPClient::HeaderBatch) {
                                                        throw std::runtime_error("the caller gave up");
                                                    }),
                 std::runtime_error);
    // The next fetch gets its own answer, not the one to a batch abandoned in flight.
    auto next = session.client->fetchHeaders({7});
    // If the abandoned answers were still unread, this fetch would meet the response for UID 3
    // first.
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].uid, 7u);
    EXPECT_TRUE(session.transport->allConsumed());
}

// The search goes out behind the EXAMINE before the EXAMINE's answer is read (for new mail and for
// older mail). A refused EXAMINE fails as examine() does, with the search's refusal read too, so
// the next command finds the conversation in step.
TEST(IMAPClientTranscript, ExamineAndSearchGoOutTogetherAndARefusedExamineFailsAsItself) {
    auto session = connected(greeting + "* 4 EXISTS\r\n* OK [UIDVALIDITY 77] x\r\n* OK [UIDNEXT 9] y\r\n"
                                        "A0001 OK [READ-ONLY] examined\r\n"
                                        "* SEARCH 2 5 8\r\nA0002 OK searched\r\n"
                                        "A0003 NO no such mailbox\r\nA0004 BAD no mailbox selected\r\n"
                                        "A0005 OK noop\r\n"
                                        "* 4 EXISTS\r\nA0006 OK [READ-ONLY] examined\r\n"
                                        "* SEARCH 2 5\r\nA0007 OK searched\r\n");
    // A starting UID of 0 means no lower limit, so the search is sent as ALL. With 8, as further
    // down, it becomes 9:*.
    IMAPClient::ExaminedMailbox examined = session.client->examineAndSearchUIDs("INBOX", 0);
    EXPECT_EQ(examined.status, (IMAPSelectStatus{4, 77, 9}));
    EXPECT_EQ(examined.uids, (std::vector<std::uint32_t>{2, 5, 8}));
    EXPECT_EQ(session.client->state(), IMAPConnectionState::selected);
    // This is a reference into the transport, so the check near the end of the test also sees the
    // lines added by later calls.
    const std::string& conversation = session.transport->conversation();
    EXPECT_LT(conversation.find("C: A0002 UID SEARCH ALL"), conversation.find("S: * 4 EXISTS"));

    auto error = imapErrorOf([&] { session.client->examineAndSearchUIDs("Gone", 8); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::commandFailed);
    // Two commands were refused, and the error is that of the EXAMINE. The BAD to the search is a
    // mere consequence and is read and dropped.
    EXPECT_EQ(error.command(), "EXAMINE Gone");
    EXPECT_EQ(error.response(), "NO no such mailbox");
    // INBOX was selected before, but a failed EXAMINE leaves no mailbox selected, so the state
    // must fall back.
    EXPECT_EQ(session.client->state(), IMAPConnectionState::authenticated);
    EXPECT_NO_THROW(session.client->refreshCapabilities());

    // The limit is exclusive: older than 8 means the range 1:7.
    IMAPClient::ExaminedMailbox older = session.client->examineAndSearchOlderUIDs("INBOX", 8);
    EXPECT_EQ(older.uids, (std::vector<std::uint32_t>{2, 5}));
    EXPECT_LT(conversation.find("C: A0007 UID SEARCH UID 1:7"), conversation.find("S: A0006 OK"));
    EXPECT_EQ(session.transport->sent(), "A0001 EXAMINE \"INBOX\"\r\nA0002 UID SEARCH ALL\r\n"
                                         "A0003 EXAMINE \"Gone\"\r\nA0004 UID SEARCH UID 9:*\r\n"
                                         "A0005 CAPABILITY\r\n"
                                         "A0006 EXAMINE \"INBOX\"\r\nA0007 UID SEARCH UID 1:7\r\n");
    EXPECT_TRUE(session.transport->allConsumed());
}

// The mailbox a full sync passes next goes out behind a folder's last header FETCH, before any
// answer is read, and the next pass's own call takes its answer without a round trip. Whatever the
// server answers to the batches or to it, and whatever the handler does, every tagged answer is
// read, so the next command finds the conversation in step; an answer that cannot serve (refused,
// or older than another command) is forgotten and the call opens the mailbox itself.
TEST(IMAPClientTranscript, TheNextMailboxOpensBehindTheLastHeaderBatch) {
    // The same three lines answer the EXAMINE sent ahead and, where needed, the one sent again;
    // the status check in the loop expects their 3, 9 and 4.
    const std::string examined = "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n* OK [UIDNEXT 4] n\r\n";
    // These are the two FETCH commands as the conversation log shows them, with "C: " in front of
    // each.
    const std::string sentAhead = "C: " + headerFetch("A0001", "1") + "C: " + headerFetch("A0002", "2");
    // Every script answers the commands sent ahead as A0003 and, with a search, A0004. Scripts
    // with more answers are those where the kept result cannot be used, and laterCommands then
    // lists the commands that open the mailbox anew.
    struct Case {
        const char* situation;
        std::string server; // after the greeting
        // Null means that the EXAMINE goes out alone; 0 adds a search for ALL.
        std::optional<std::uint32_t> searchAfterUID;
        bool handlerGivesUp;   // at the first batch
        bool commandInBetween; // a UID SEARCH of the old mailbox before the next pass's call
        // One entry for each handler call. Where the handler gives up there is a single entry,
        // since it is not called again after throwing.
        std::vector<bool> failedBatches;
        std::string laterCommands; // what the next pass's call sends
        std::vector<std::uint32_t> uids;
    } cases[] = {
        {"examined and searched ahead",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 OK\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\n* SEARCH 1 2 3\r\nA0004 OK searched\r\n",
         0,
         false,
         false,
         {false, false},
         "",
         {1, 2, 3}},
        {"examined alone ahead",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 OK\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\n",
         std::nullopt,
         false,
         false,
         {false, false},
         "",
         {}},
        {"a refused FETCH between",
         "A0001 BAD spoilt\r\n" + headerReply(2) + "A0002 OK\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\n* SEARCH 3\r\nA0004 OK searched\r\n",
         0,
         false,
         false,
         {true, false},
         "",
         {3}},
        {"the handler gives up at the first batch",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 NO gone\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\n* SEARCH 2\r\nA0004 OK searched\r\n",
         0,
         true,
         false,
         {false},
         "",
         {2}},
        {"the EXAMINE refused",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 OK\r\n" +
             "A0003 NO [TRYCREATE] no such mailbox\r\nA0004 BAD no mailbox selected\r\n" + examined +
             "A0005 OK [READ-ONLY] examined\r\n* SEARCH 1\r\nA0006 OK searched\r\n",
         0,
         false,
         false,
         {false, false},
         "C: A0005 EXAMINE \"Next\"\r\nC: A0006 UID SEARCH ALL\r\n",
         {1}},
        {"the SEARCH refused",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 OK\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\nA0004 NO [SERVERBUG] later\r\n" + examined +
             "A0005 OK [READ-ONLY] examined\r\n* SEARCH 1\r\nA0006 OK searched\r\n",
         0,
         false,
         false,
         {false, false},
         "C: A0005 EXAMINE \"Next\"\r\nC: A0006 UID SEARCH ALL\r\n",
         {1}},
        {"another command between",
         headerReply(1) + "A0001 OK\r\n" + headerReply(2) + "A0002 OK\r\n" + examined +
             "A0003 OK [READ-ONLY] examined\r\n* SEARCH 1 2 3\r\nA0004 OK searched\r\n* SEARCH 1 2 "
             "3\r\nA0005 OK\r\n" +
             examined + "A0006 OK [READ-ONLY] examined\r\n* SEARCH 1\r\nA0007 OK searched\r\n",
         0,
         false,
         true,
         {false, false},
         "C: A0005 UID SEARCH ALL\r\nC: A0006 EXAMINE \"Next\"\r\nC: A0007 UID SEARCH ALL\r\n",
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto session = connected(greeting + c.server);
        std::vector<bool> failed;
        // The call sits in a lambda so that it can run both inside EXPECT_THROW and on its own.
        auto fetch = [&] {
            session.client->fetchHeaderBatches(
                {{1}, {2}},
                [&](std::size_t, IMAPClient::HeaderBatch batch) {
                    // The entry is recorded before the handler throws, so the call that gives up
                    // is counted too.
                    failed.push_back(batch.error != nullptr);
                    if (c.handlerGivesUp)
                        throw std::runtime_error("the caller gave up");
                },
                IMAPClient::MailboxToOpen{.mailbox = "Next", .searchAfterUID = c.searchAfterUID});
        };
        if (c.handlerGivesUp)
            EXPECT_THROW(fetch(), std::runtime_error);
        else
            fetch();
        EXPECT_EQ(failed, c.failedBatches);
        // Both FETCHes and the next mailbox's commands went out before the first answer was read.
        std::string ahead = "S: " + greeting.substr(0, greeting.size() - 2) + "\n" + sentAhead +
                            "C: A0003 EXAMINE \"Next\"\r\n" +
                            (c.searchAfterUID ? "C: A0004 UID SEARCH ALL\r\n" : "") + "S: ";
        // The expected text ends in "S: ", which pins down that the first answer comes directly
        // after the commands sent ahead. The log shows server lines with a plain line feed, so the
        // greeting loses its CRLF before the comparison.
        EXPECT_EQ(session.transport->conversation().substr(0, ahead.size()), ahead);
        // Marks how long the log is now, so the scan below finds the commands sent from here on.
        const std::size_t answered = session.transport->conversation().size();
        // This search belongs to whatever is selected at the time and makes the kept answer out of
        // date, so the next call has to open the mailbox again.
        if (c.commandInBetween)
            session.client->searchAllUIDs(0);

        IMAPClient::ExaminedMailbox next;
        // The follow-up call has the form of what was sent ahead: with a search if there was one,
        // otherwise a plain examine.
        if (c.searchAfterUID)
            next = session.client->examineAndSearchUIDs("Next", *c.searchAfterUID);
        else
            next.status = session.client->examine("Next");
        EXPECT_EQ(next.status, (IMAPSelectStatus{3, 9, 4}));
        EXPECT_EQ(next.uids, c.uids);
        EXPECT_EQ(session.client->state(), IMAPConnectionState::selected);
        std::string later;
        const std::string& conversation = session.transport->conversation();
        // Collects the client's lines from the mark onwards. Each piece runs from its "C: " up to
        // and including the line feed, and the search resumes three characters further on to pass
        // the prefix just found.
        for (std::size_t at = conversation.find("C: ", answered); at != std::string::npos;
             at = conversation.find("C: ", at + 3))
            later += conversation.substr(at, conversation.find('\n', at) + 1 - at);
        EXPECT_EQ(later, c.laterCommands);
        // No answer may be left over, including those to a batch or mailbox that was given up.
        EXPECT_TRUE(session.transport->allConsumed());
    }
}

// A folder opened behind the sign-in: its EXAMINE and search are on the wire before the LOGIN is
// answered, and the caller's examine-and-search takes their answer without a command of its own.
// A refused LOGIN fails as login() does, with every answer behind it read; a refused EXAMINE or
// search is forgotten, and the caller's call opens the folder itself.
TEST(IMAPClientTranscript, TheFolderOpensBehindTheLogin) {
    const std::string examined = "* 9 EXISTS\r\n* OK [UIDVALIDITY 77] v\r\n* OK [UIDNEXT 12] n\r\n";
    // The commands that loginAndOpen sends in one go. The expected output of each case starts with
    // them, whatever the server then answers.
    const std::string pipelined =
        "A0001 LOGIN \"u\" \"p\"\r\nA0002 EXAMINE \"INBOX\"\r\nA0003 UID SEARCH UID 1:7\r\n";
    struct Case {
        const char* name;
        std::string answers;                    // to what loginAndOpen sent
        std::optional<IMAPError::Kind> refused; // the LOGIN's error
        std::string reopened;                   // what the examine-and-search sent afterwards
    };
    // When the LOGIN is refused the server still answers the two commands behind it, so those
    // scripts hold two BAD lines before the answer to A0004. The refused EXAMINE and search let
    // the sign-in succeed, and the folder is opened again as A0004 and A0005.
    const Case cases[] = {
        {"accepted",
         "A0001 OK [CAPABILITY IMAP4rev1 MOVE] logged in\r\n" + examined +
             "A0002 OK [READ-ONLY] x\r\n"
             "* SEARCH 3 5 7 9\r\nA0003 OK searched\r\n",
         std::nullopt, ""},
        {"the LOGIN refused",
         "A0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\nA0002 BAD Please log in first\r\n"
         "A0003 BAD Please log in first\r\nA0004 OK capabilities\r\n",
         IMAPError::Kind::authenticationFailed, ""},
        {"the server busy",
         "A0001 NO User is authenticated but not connected.\r\nA0002 BAD x\r\nA0003 BAD x\r\n"
         "A0004 OK capabilities\r\n",
         IMAPError::Kind::serverBusy, ""},
        {"the EXAMINE refused",
         "A0001 OK logged in\r\nA0002 NO [UNAVAILABLE] not now\r\nA0003 BAD no mailbox selected\r\n" +
             examined + "A0004 OK [READ-ONLY] x\r\n* SEARCH 3 5 7\r\nA0005 OK searched\r\n",
         std::nullopt, "A0004 EXAMINE \"INBOX\"\r\nA0005 UID SEARCH UID 1:7\r\n"},
        {"the search refused",
         "A0001 OK logged in\r\n" + examined + "A0002 OK [READ-ONLY] x\r\nA0003 NO search failed\r\n" +
             examined + "A0004 OK [READ-ONLY] x\r\n* SEARCH 3 5 7\r\nA0005 OK searched\r\n",
         std::nullopt, "A0004 EXAMINE \"INBOX\"\r\nA0005 UID SEARCH UID 1:7\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = connected(greeting + c.answers);
        const std::string& conversation = session.transport->conversation();
        // Below 8 gives the range 1:7, the same that the later call for older mail asks for; the
        // kept answer can serve only because folder and limit agree.
        IMAPClient::MailboxToOpen then{.mailbox = "INBOX", .searchBeforeUID = 8};
        if (c.refused) {
            auto error = imapErrorOf([&] { session.client->loginAndOpen("u", "p", false, then); });
            EXPECT_EQ(error.kind(), *c.refused);
            // The error text is the first answer line without "A0001 ", which is six characters
            // long, and without its line end.
            EXPECT_EQ(error.text(), c.answers.substr(6, c.answers.find("\r\n") - 6));
            // The answers behind the refused LOGIN must not move the state on.
            EXPECT_EQ(session.client->state(), IMAPConnectionState::notAuthenticated);
            // In step: the next command reads its own answer.
            EXPECT_NO_THROW(session.client->refreshCapabilities());
            EXPECT_EQ(session.transport->sent(), pipelined + "A0004 CAPABILITY\r\n");
        } else {
            session.client->loginAndOpen("u", "p", false, then);
            // MOVE is announced in the code of the accepted LOGIN in one case and in none of the
            // others, so the script itself tells what to expect.
            EXPECT_EQ(session.client->hasCapability("MOVE"), c.answers.find("MOVE") != std::string::npos);
            IMAPClient::ExaminedMailbox older = session.client->examineAndSearchOlderUIDs("INBOX", 8);
            EXPECT_EQ(older.status, (IMAPSelectStatus{9, 77, 12}));
            // In the accepted case the server also lists 9, which lies outside 1:7. The client
            // filters it out, so the result is the same for all these cases.
            EXPECT_EQ(older.uids, (std::vector<std::uint32_t>{3, 5, 7}));
            EXPECT_EQ(session.client->state(), IMAPConnectionState::selected);
            // An empty reopened text means that the call was served from the kept answer without
            // sending anything.
            EXPECT_EQ(session.transport->sent(), pipelined + c.reopened);
        }
        EXPECT_LT(conversation.find("C: A0003 UID SEARCH UID 1:7"), conversation.find("S: A0001 "));
        EXPECT_TRUE(session.transport->allConsumed());
    }

    // Kept for that folder and that search only, and used once.
    auto session = connected(greeting + "A0001 OK logged in\r\n" + examined +
                             "A0002 OK [READ-ONLY] x\r\n"
                             "* SEARCH 3 5 7\r\nA0003 OK searched\r\n" +
                             examined +
                             "A0004 OK [READ-ONLY] x\r\n"
                             "* SEARCH 3 5\r\nA0005 OK searched\r\n" +
                             examined +
                             "A0006 OK [READ-ONLY] x\r\n"
                             "* SEARCH 3\r\nA0007 OK searched\r\n");
    session.client->loginAndOpen("u", "p", false, {.mailbox = "INBOX", .searchBeforeUID = 8});
    // The kept search was for UIDs below 8 and cannot answer one below 6, so the folder is opened
    // again as A0004 and the search becomes 1:5.
    EXPECT_EQ(session.client->examineAndSearchOlderUIDs("INBOX", 6).uids, (std::vector<std::uint32_t>{3, 5}));
    // This call matches the original request, but the kept answer is gone since the call before,
    // so a third round goes out instead of returning {3, 5, 7}.
    EXPECT_EQ(session.client->examineAndSearchOlderUIDs("INBOX", 8).uids, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(session.transport->sent(), pipelined +
                                             "A0004 EXAMINE \"INBOX\"\r\nA0005 UID SEARCH UID 1:5\r\n"
                                             "A0006 EXAMINE \"INBOX\"\r\nA0007 UID SEARCH UID 1:7\r\n");

    // The ID declaration still to send goes first; the folder is left to the caller.
    auto declaring = connected(greeting + "A0001 OK logged in\r\nA0002 OK id\r\n");
    // With true as third argument an ID command follows the LOGIN, and nothing is sent ahead for
    // the folder even though one is named.
    declaring.client->loginAndOpen("u", "p", true, {.mailbox = "INBOX", .searchBeforeUID = 8});
    // Just the start of the ID line is compared, since its support address depends on the build.
    EXPECT_TRUE(declaring.transport->sent().starts_with("A0001 LOGIN \"u\" \"p\"\r\nA0002 ID ("));
    EXPECT_EQ(declaring.transport->sent().find("EXAMINE"), std::string::npos);
    EXPECT_TRUE(declaring.transport->allConsumed());
}
