// The IMAP client and the socket transport against real Dovecot: implicit TLS, STARTTLS and
// plain TCP, password and XOAUTH2 logins, mailboxes, messages, the fallbacks of a server
// without MOVE and UIDPLUS, APPEND and IDLE. Each test has a user of its own, so they may run
// side by side.
#include "DovecotRig.h"

#include "Protocols/TransportError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tessary;
using tessary::testing::DovecotRig;

namespace {

using Instance = DovecotRig::Instance;

// Hands back a copy of the error the operation throws, so a test can check several of its
// properties. An exception of another type passes through uncaught and fails the test.
template <typename Error, typename Operation>
Error errorOf(Operation operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error;
    }
    // Stands outside the try block, so this exception can't be caught and returned as the expected
    // one, whatever Error is.
    throw std::runtime_error("expected error not thrown");
}

// Gives all of rawData as text: the header fields after fetchHeaders, the whole message after
// fetchFullMessage.
std::string headerText(const IMAPFetchedMessage& message) { return stringFromBytes(message.rawData); }

} // namespace

TEST(IMAPDovecot, ImplicitTLSLoginListsSpecialUseMailboxes) {
    auto client = DovecotRig::loggedIn("u01");
    EXPECT_EQ(client->state(), IMAPConnectionState::authenticated);
    for (const char* name : {"IDLE", "MOVE", "UIDPLUS"})
        EXPECT_TRUE(client->hasCapability(name)) << name; // from the login completion
    // Keyed by raw name, so the order of the listing doesn't matter, while a missing or additional
    // mailbox fails the comparison just as a wrong role does.
    std::map<std::string, FolderRole> roles;
    for (const auto& mailbox : client->listMailboxes())
        roles[mailbox.rawName] = mailbox.role;
    std::map<std::string, FolderRole> expected = {{"INBOX", FolderRole::inbox}, {"Sent", FolderRole::sent},
                                                  {"Drafts", FolderRole::drafts}, {"Trash", FolderRole::trash},
                                                  {"Junk", FolderRole::junk}, {"Archive", FolderRole::archive}};
    EXPECT_EQ(roles, expected);
    client->logout();
    EXPECT_EQ(client->state(), IMAPConnectionState::loggedOut);
}

TEST(IMAPDovecot, StartTLSUpgradesTheSameConnection) {
    IMAPClient client(DovecotRig::transport(SecurityMode::startTLS), SecurityMode::startTLS);
    client.connect();
    EXPECT_TRUE(client.capabilities().empty()); // the plain-text list is forgotten
    // With true as its last argument, unlike the logins made by the rig, login is expected to have
    // sent ID by the time it returns.
    client.login("u02", DovecotRig::password("u02"), true);
    EXPECT_TRUE(client.idSent());
    // The list was empty after connect, so this also shows that a new one was received by the end
    // of the login.
    EXPECT_TRUE(client.supportsIDLE());
    client.logout();
}

TEST(IMAPDovecot, PlainTCPWithoutTLS) {
    auto client = DovecotRig::loggedIn("u03", SecurityMode::none);
    // Nothing is delivered to u03 here; the count holds only while no other test or earlier run
    // leaves mail for this user.
    EXPECT_EQ(client->select("INBOX").exists, 0);
    client->logout();
}

TEST(IMAPDovecot, CertificateForAnotherHostIsRefused) {
    // 127.0.0.2 reaches the same listener, but the certificate names localhost and 127.0.0.1 only.
    auto wrongName = DovecotRig::transport(SecurityMode::implicitTLS, 10, Instance::main, "127.0.0.2");
    auto error = errorOf<TransportError>([&] { wrongName->connect(); });
    EXPECT_EQ(error.kind(), TransportError::Kind::connectionFailed);
    // The kind alone would also fit a server that isn't listening; the word in the message shows
    // that the name check was what failed.
    EXPECT_NE(error.message().find("mismatch"), std::string::npos) << error.message();

    // Without the test CA the system store does not know the issuer.
    AsyncSocketTransport untrusted("localhost", DovecotRig::port("IMAPS_PORT"), SecurityMode::implicitTLS, 10);
    // The host name fits the certificate this time, which leaves the unknown issuer as the reason
    // for the refusal.
    auto unknown = errorOf<TransportError>([&] { untrusted.connect(); });
    EXPECT_EQ(unknown.kind(), TransportError::Kind::connectionFailed);

    // The address form is checked against the certificate's IP entries.
    auto byAddress = DovecotRig::transport(SecurityMode::implicitTLS, 10, Instance::main, "127.0.0.1");
    byAddress->connect();
    // rfind from position 0 can match only at the very start, so this is a starts-with check.
    // Reading the greeting shows that data flows after the handshake.
    EXPECT_EQ(byAddress->readLine().rfind("* OK", 0), 0u);
    byAddress->close();
}

TEST(IMAPDovecot, PasswordLogins) {
    // Built by hand because loggedIn derives the password from the user name, and the passwords
    // here don't follow that pattern.
    IMAPClient quoted(DovecotRig::transport(SecurityMode::implicitTLS), SecurityMode::implicitTLS);
    quoted.connect();
    // The password itself is pa"ss\word, ten characters. Within an IMAP quoted string both the
    // quote and the backslash need a backslash before them, which makes twelve.
    quoted.login("quoted", "pa\"ss\\word", false); // sent escaped
    quoted.logout();

    IMAPClient wrong(DovecotRig::transport(SecurityMode::implicitTLS), SecurityMode::implicitTLS);
    wrong.connect();
    auto error = errorOf<IMAPError>([&] { wrong.login("u04", "not-the-password", false); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    EXPECT_EQ(error.text().rfind("NO", 0), 0u) << error.text();
    // The description must not repeat the rejected password, or it would turn up wherever the
    // error is shown.
    EXPECT_EQ(error.description().find("not-the-password"), std::string::npos);
    wrong.logout();
}

TEST(IMAPDovecot, XOAuth2Login) {
    IMAPClient client(DovecotRig::transport(SecurityMode::implicitTLS), SecurityMode::implicitTLS);
    client.connect();
    client.authenticateXOAuth2("u05", DovecotRig::token("u05"), true);
    EXPECT_EQ(client.state(), IMAPConnectionState::authenticated);
    EXPECT_TRUE(client.hasCapability("MOVE"));
    EXPECT_EQ(client.select("INBOX").exists, 0);
    client.logout();

    IMAPClient refused(DovecotRig::transport(SecurityMode::implicitTLS), SecurityMode::implicitTLS);
    refused.connect();
    auto error = errorOf<IMAPError>([&] { refused.authenticateXOAuth2("u05", "expired-token", false); });
    EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    // Dovecot's JSON challenge is summarised in the text.
    EXPECT_EQ(error.text().rfind("XOAUTH2 认证被拒绝（status=401", 0), 0u) << error.text();
    // text() carries the status the server gave, while description() opens with a general sentence
    // and must not contain the token.
    EXPECT_EQ(error.description().rfind("OAuth 2.0 认证失败", 0), 0u);
    EXPECT_EQ(error.description().find("expired-token"), std::string::npos);
    refused.logout();
}

TEST(IMAPDovecot, MailboxLifecycleWithEncodedNames) {
    auto client = DovecotRig::loggedIn("u06");
    std::string created = client->createMailbox("Entwürfe & 日本");
    // Modified UTF-7: ü is U+00FC, whose bits 000000 001111 110000 give "APw" between & and -, and
    // a plain & becomes "&-". Other printable ASCII stays as it is.
    EXPECT_EQ(created, "Entw&APw-rfe &- &ZeVnLA-");
    // Lists the mailboxes afresh on each call, so it sees the effect of the command just before
    // it. The result is empty when no raw name matches exactly.
    auto find = [&](const std::string& raw) {
        auto list = client->listMailboxes();
        return std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.rawName == raw; }) != list.end()
                   ? std::optional<IMAPMailboxInfo>(*std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.rawName == raw; }))
                   : std::nullopt;
    };
    auto listed = find(created);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->decodedName, "Entwürfe & 日本");
    EXPECT_EQ(listed->delimiter, "/");

    // The old name is passed in its encoded form, as createMailbox returned it; the new one is
    // passed as typed and comes back encoded.
    std::string renamed = client->renameMailbox(created, "已发送 2024");
    EXPECT_EQ(renamed, "&XfJT0ZAB- 2024");
    EXPECT_FALSE(find(created));
    EXPECT_TRUE(find(renamed));
    client->deleteMailbox(renamed);
    EXPECT_FALSE(find(renamed));

    // The mailbox has just been deleted, so this second attempt must fail, and the error names the
    // command with the encoded name.
    auto error = errorOf<IMAPError>([&] { client->deleteMailbox(renamed); });
    EXPECT_EQ(error.command(), "DELETE \"&XfJT0ZAB- 2024\"");
    auto selectError = errorOf<IMAPError>([&] { client->select("Nowhere"); });
    EXPECT_EQ(selectError.command(), "SELECT Nowhere");
    // A failed SELECT leaves no mailbox selected, but the login stands.
    EXPECT_EQ(client->state(), IMAPConnectionState::authenticated);
    client->logout();
}

// CR and LF cannot stand in a quoted name: every command leaves them out, CREATE and RENAME's new
// name too, so one typed name reaches one mailbox.
TEST(IMAPDovecot, ANameWithALineBreakNamesTheSameMailboxForCreateSelectMoveAndRename) {
    // The counts below assume that u155 has no mail, so whatever an earlier run left is removed
    // first.
    DovecotRig::doveadm({"expunge", "-u", "u155", "mailbox", "*", "all"});
    auto client = DovecotRig::loggedIn("u155");
    // Raw names an earlier run may have left. In the last two the line break is encoded instead of
    // left out: "AA0ACg" is CR LF and "AAo" is LF. Deleting a name that doesn't exist raises an
    // IMAPError, which is ignored.
    for (const char* leftover : {"LineBreak", "Renamed", "Line&AA0ACg-Break", "Re&AAo-named"}) {
        try {
            client->deleteMailbox(leftover);
        } catch (const IMAPError&) {
        }
    }
    DovecotRig::deliver("u155", "moved");

    EXPECT_EQ(client->createMailbox("Line\r\nBreak"), "LineBreak");
    EXPECT_EQ(client->select("Line\r\nBreak").exists, 0);
    // Moving acts on the selected mailbox, and the SELECT above had switched to the new, empty
    // one.
    client->select("INBOX");
    // The UIDs are searched for, not written out, because they keep rising when the test runs
    // again on the same INBOX.
    client->moveMessages(client->searchAllUIDs(0), "Line\r\nBreak");
    EXPECT_EQ(client->select("LineBreak").exists, 1);

    EXPECT_EQ(client->renameMailbox("Line\r\nBreak", "Re\nnamed"), "Renamed");
    EXPECT_EQ(client->select("Renamed").exists, 1);
    client->deleteMailbox("Renamed");
    client->logout();
}

TEST(IMAPDovecot, SelectSearchFetchAndFlags) {
    // Delivered in turn to an INBOX that has had no mail before, the messages get UIDs 1, 2 and 3,
    // on which all the numbers below rest.
    for (const char* subject : {"first", "second", "third"})
        DovecotRig::deliver("u07", subject);
    auto client = DovecotRig::loggedIn("u07");
    auto status = client->select("INBOX");
    EXPECT_EQ(status.exists, 3);
    EXPECT_NE(status.uidValidity, 0u);
    EXPECT_EQ(status.uidNext, 4u);
    EXPECT_EQ(client->examine("INBOX"), status);
    // EXAMINE opened the mailbox read-only; the flag changes below need it open for writing again.
    client->select("INBOX");

    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{1, 2, 3}));
    // The argument is an exclusive lower bound: 1 leaves out UID 1 itself.
    EXPECT_EQ(client->searchAllUIDs(1), (std::vector<std::uint32_t>{2, 3}));
    // In a UID range * stands for the highest UID, here 3, and the ends may come in either order.
    // "4:*" thus covers 3 and 4, and the client has to drop the 3.
    EXPECT_TRUE(client->searchAllUIDs(3).empty()); // Dovecot answers 3 to "4:*"
    EXPECT_EQ(client->searchOlderUIDs(3), (std::vector<std::uint32_t>{1, 2}));

    auto headers = client->fetchHeaders({3, 1, 2});
    ASSERT_EQ(headers.size(), 3u);
    // Sorted here so the test doesn't depend on the order in which the messages come back.
    std::sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.uid > b.uid; });
    EXPECT_EQ(headers[0].uid, 3u);
    EXPECT_NE(headerText(headers[0]).find("Subject: third"), std::string::npos);
    EXPECT_EQ(headerText(headers[0]).find("Hello."), std::string::npos); // header fields only
    // size is that of the whole message on the server, although only header fields were fetched.
    EXPECT_GT(headers[0].size, static_cast<std::int64_t>(headers[0].rawData.size()));
    EXPECT_FALSE(headers[0].isRead());

    auto full = client->fetchFullMessage(2);
    ASSERT_TRUE(full);
    EXPECT_EQ(headerText(*full), DovecotRig::message("second"));
    EXPECT_EQ(full->size, static_cast<std::int64_t>(full->rawData.size()));
    // A UID that doesn't exist gives an empty result, not an exception.
    EXPECT_FALSE(client->fetchFullMessage(99));

    client->setSeen(std::vector<std::uint32_t>{1, 2}, true);
    client->setFlagged(2u, true);
    client->setSeen(2u, false);
    // Each pair is seen, then flagged. UID 2 was marked seen, flagged, then marked unseen, so only
    // the flag remains; UID 3 was fetched but never marked.
    std::map<std::uint32_t, IMAPFlagState> expected = {{1, {true, false}}, {2, {false, true}}, {3, {false, false}}};
    EXPECT_EQ(client->fetchFlags(1, 3), expected); // BODY.PEEK left \Seen alone
    client->logout();
}

TEST(IMAPDovecot, UIDValidityChangeIsReported) {
    DovecotRig::deliver("u08", "one");
    auto client = DovecotRig::loggedIn("u08");
    auto before = client->examine("INBOX");
    // The first session ends before doveadm changes the value, and a new one reads it.
    client->logout();
    DovecotRig::doveadm({"mailbox", "update", "-u", "u08", "--uid-validity", "4242", "INBOX"});
    auto again = DovecotRig::loggedIn("u08");
    auto after = again->examine("INBOX");
    EXPECT_NE(before.uidValidity, after.uidValidity);
    EXPECT_EQ(after.uidValidity, 4242u);
    again->logout();
}

TEST(IMAPDovecot, MoveAndDeleteWithMoveAndUIDPlus) {
    for (const char* subject : {"a", "b", "c"})
        DovecotRig::deliver("u09", subject);
    auto client = DovecotRig::loggedIn("u09");
    client->select("INBOX");
    client->refreshCapabilities();
    client->moveMessages({1, 2}, "Archive");
    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{3}));
    client->deleteMessage(3);
    EXPECT_TRUE(client->searchAllUIDs(0).empty());
    // Two, not three: the deleted message must not have been moved here.
    EXPECT_EQ(client->select("Archive").exists, 2);
    client->logout();
}

TEST(IMAPDovecot, FallbacksWithoutMoveAndUIDPlus) {
    for (const char* subject : {"x1", "x2", "x3", "x4"})
        DovecotRig::deliver("u10", subject);
    // Mail is delivered through the main instance but read through the limited one, so both have
    // to serve the same mail store.
    auto client = DovecotRig::loggedIn("u10", SecurityMode::none, Instance::limited);
    client->select("INBOX");
    client->refreshCapabilities();
    // These three checks make sure the fallbacks are what runs; with MOVE or UIDPLUS on offer the
    // rest could pass without using them.
    EXPECT_FALSE(client->hasCapability("MOVE"));
    EXPECT_FALSE(client->hasCapability("UIDPLUS"));
    EXPECT_FALSE(client->supportsIDLE());

    client->moveMessage(1, "Trash"); // COPY, STORE \Deleted, EXPUNGE
    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{2, 3, 4}));
    auto error = errorOf<IMAPError>([&] { client->moveMessage(2, "Missing"); });
    EXPECT_EQ(error.command(), "UID COPY 2 \"Missing\"");
    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{2, 3, 4})); // a failed COPY leaves the source

    client->deleteMessages({3});
    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{2, 4}));
    auto trash = client->select("Trash");
    // Only x1: UID 2 was meant for a missing mailbox and UID 3 was deleted, not moved.
    EXPECT_EQ(trash.exists, 1);
    auto moved = client->fetchFullMessage(client->searchAllUIDs(0).at(0));
    ASSERT_TRUE(moved);
    EXPECT_EQ(headerText(*moved), DovecotRig::message("x1"));
    client->logout();
}

TEST(IMAPDovecot, AppendEmptyAndLargeLiterals) {
    auto client = DovecotRig::loggedIn("u11");
    std::string body;
    // Adds whole lines until the body reaches 3 MiB (3,145,728 bytes), so it ends a little above
    // that and never in the middle of a line.
    for (int line = 0; body.size() < 3 * 1024 * 1024; ++line)
        body += "Line " + std::to_string(line) + " of a long message body, CR LF terminated.\r\n";
    Bytes raw = bytesFromString(DovecotRig::message("big", body));
    client->appendMessage("Drafts", raw, {"\\Seen", "\\Draft"});
    client->appendMessage("Drafts", bytesFromString(DovecotRig::message("small")), {});

    auto error = errorOf<IMAPError>([&] { client->appendMessage("No Such Box", raw, {}); });
    EXPECT_EQ(error.command(), "APPEND");
    EXPECT_EQ(error.response().rfind("NO", 0), 0u) << error.response();
    // A "flag" that would end the line and start a command of its own never reaches the server.
    auto injected = errorOf<IMAPError>(
        [&] { client->appendMessage("Drafts", raw, {"\\Seen) {1}\r\nX\r\nA0100 DELETE \"Drafts\"\r\nA0101 NOOP"}); });
    EXPECT_EQ(injected.command(), "APPEND");

    // Two messages show that neither refused APPEND stored anything and that the DELETE inside the
    // flag text was not carried out.
    EXPECT_EQ(client->select("Drafts").exists, 2);
    auto big = client->fetchFullMessage(1);
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->rawData == raw);
    EXPECT_TRUE(big->isRead());
    EXPECT_EQ(client->fetchFlags(1, 2), (std::map<std::uint32_t, IMAPFlagState>{{1, {true, false}}, {2, {false, false}}}));

    // The argument is the highest value a UID can have; both messages are expected to be gone at
    // the next SELECT.
    client->emptySelectedMailbox(UINT32_MAX);
    EXPECT_EQ(client->select("Drafts").exists, 0);
    client->logout();
}

TEST(IMAPDovecot, IdleSeesADeliveryAndStaysUsable) {
    tessary::testing::ContinuationWatch* watch = nullptr;
    auto client = DovecotRig::loggedInWatched("u12", watch, 30);
    client->select("INBOX");
    ASSERT_TRUE(client->supportsIDLE());
    // Written by the other thread and read only after join, so it needs no lock.
    bool idling = false;
    // idleWaitForChange blocks this thread, so the delivery has to come from another. If no
    // continuation arrives in time the mail is delivered all the same, and idling stays false to
    // show it.
    std::thread deliverer([&] {
        // Delivered only once the server has accepted IDLE.
        idling = watch->waitForContinuation();
        DovecotRig::deliver("u12", "pushed");
    });
    bool changed = client->idleWaitForChange();
    // The watch belongs to the client, so the thread using it has to end before the client is
    // destroyed.
    deliverer.join();
    EXPECT_TRUE(idling);
    EXPECT_TRUE(changed);
    EXPECT_EQ(client->searchAllUIDs(0), (std::vector<std::uint32_t>{1})); // IDLE was ended with DONE
    client->logout();
}

TEST(IMAPDovecot, IdleTimesOutCleanly) {
    // Long enough for a login on a busy machine; the wait itself then lasts this long.
    auto client = DovecotRig::loggedIn("u13", SecurityMode::implicitTLS, Instance::main, 3.0);
    client->select("INBOX");
    EXPECT_FALSE(client->idleWaitForChange());
    // The timed-out transport is closed.
    auto error = errorOf<TransportError>([&] { client->searchAllUIDs(0); });
    // After a timeout the client can't be used again, unlike after a delivery, so there is no
    // logout at the end.
    EXPECT_EQ(error.kind(), TransportError::Kind::closed);
}

TEST(IMAPDovecot, IdleIsPreemptedFromAnotherThread) {
    // Both preemptions come while IDLE runs: after the server's continuation.
    tessary::testing::ContinuationWatch* watch = nullptr;
    auto client = DovecotRig::loggedInWatched("u14", watch);
    client->select("INBOX");
    std::stop_source stop;
    bool idling = false;
    std::thread stopper([&] {
        idling = watch->waitForContinuation();
        stop.request_stop();
    });
    // A stop request makes the wait return false, as a timeout does; it doesn't throw.
    EXPECT_FALSE(client->idleWaitForChange(stop.get_token()));
    stopper.join();
    EXPECT_TRUE(idling);

    tessary::testing::ContinuationWatch* otherWatch = nullptr;
    auto other = DovecotRig::loggedInWatched("u14", otherWatch);
    other->select("INBOX");
    bool otherIdling = false;
    std::thread closer([&] {
        otherIdling = otherWatch->waitForContinuation();
        other->closeImmediately();
    });
    // Closing the client from another thread, by contrast, ends the wait with an exception of kind
    // closed.
    auto error = errorOf<TransportError>([&] { other->idleWaitForChange(); });
    closer.join();
    EXPECT_TRUE(otherIdling);
    EXPECT_EQ(error.kind(), TransportError::Kind::closed);
}
