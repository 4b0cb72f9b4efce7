// Older mail over the connection its pages share, against Dovecot: one sign-in for pages asked one
// after another, the logout after a quiet time, connections dropped between pages and cut during
// one, new mail between pages, and the account's rules: removal, a changed server or secret, and
// the gate of a Microsoft-hosted account. Users u163 to u170.
#include "CuttingProxy.h"
#include "EngineRig.h"
#include "SyncRig.h"

#include "MailSyncEngineProbe.h"

#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace tessary::testing {
namespace {

using Probe = MailSyncEngineProbe;
using OlderMail = SyncFixture;

// The user's sessions as the server logged them: sign-ins, sessions ended, and those ended by a
// LOGOUT.
struct ServerSessions {
    int logins = 0;
    int ended = 0;
    int loggedOut = 0;

    int open() const { return logins - ended; }
    bool operator==(const ServerSessions&) const = default;
};

ServerSessions serverSessions(const std::string& user) {
    std::ifstream log(std::filesystem::path(DovecotRig::value("CA_FILE")).parent_path().parent_path() / "logs" /
                      "main.log");
    const std::string login = "Login: user=<" + user + ">";
    const std::string session = "imap(" + user + ")<";
    ServerSessions result;
    std::string line;
    while (std::getline(log, line)) {
        if (line.find(login) != std::string::npos)
            ++result.logins;
        else if (line.find(session) != std::string::npos && line.find(": Disconnected") != std::string::npos) {
            ++result.ended;
            result.loggedOut += line.find("Disconnected: Logged out") != std::string::npos;
        }
    }
    return result;
}

// The sessions once the log has stayed put for 300 ms (the server writes it asynchronously).
ServerSessions settledSessions(const std::string& user) {
    ServerSessions sessions = serverSessions(user);
    for (int stable = 0; stable < 30;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ServerSessions now = serverSessions(user);
        stable = now == sessions ? stable + 1 : 0;
        sessions = now;
    }
    return sessions;
}

// The value once it has stayed put for 300 ms (a proxy notices a closed connection a moment late).
int settled(const std::function<int()>& value) {
    int last = value();
    for (int stable = 0; stable < 30;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int now = value();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    return last;
}

// Waits (bounded) until `done` holds; false when it never did.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::set<std::uint32_t> uidsOf(const std::vector<MailMessage>& messages) {
    std::set<std::uint32_t> uids;
    for (const auto& message : messages)
        uids.insert(message.uid);
    return uids;
}

std::set<std::uint32_t> uidRange(std::uint32_t from, std::uint32_t to) {
    std::set<std::uint32_t> uids;
    for (std::uint32_t uid = from; uid <= to; ++uid)
        uids.insert(uid);
    return uids;
}

// The account through `proxy` to the rig's plain port.
MailAccount throughProxy(MailAccount account, const CuttingProxy& proxy) {
    account.imapHost = "127.0.0.1";
    account.imapPort = proxy.port();
    account.imapSecurity = SecurityMode::none;
    return account;
}

// Pages of two folders, one after another, sign in once; the connection stays open between them
// and goes with the engine.
TEST_F(OlderMail, PagesOneAfterAnotherShareOneConnection) {
    EngineRig::resetUser("u170");
    MailAccount account = accountOf("u170");
    appendMessages("u170", "INBOX", "shared", 40);
    appendMessages("u170", "Archive", "kept", 12);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    MailFolder archive = folderOf(account, "Archive", FolderRole::archive);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    ASSERT_EQ(engine->syncFolder(archive, account, 4), 4);
    const ServerSessions before = settledSessions("u170");
    imap.reset();

    std::vector<std::int64_t> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(engine->loadOlderMessages(inbox, account, 8));
    pages.push_back(engine->loadOlderMessages(archive, account, 8));
    pages.push_back(engine->loadOlderMessages(inbox, account, 8));
    EXPECT_EQ(pages, (std::vector<std::int64_t>{8, 8, 8, 8, 6}));
    EXPECT_EQ(uidsOf(storedMessages(inbox)), uidRange(1, 40));
    EXPECT_EQ(uidsOf(storedMessages(archive)), uidRange(1, 12));

    EXPECT_EQ(imap.clients, 1);
    EXPECT_TRUE(Probe::hasKeptConnection(*engine, account.id));
    const ServerSessions after = settledSessions("u170");
    EXPECT_EQ(after.logins - before.logins, 1) << "each page signed in on its own";
    EXPECT_EQ(after.open(), 1);

    engine.reset();
    EXPECT_TRUE(eventually([] { return serverSessions("u170").open() == 0; }));
}

// The connection is logged out once no page came for the quiet time; the next page signs in anew.
TEST_F(OlderMail, AQuietConnectionIsLoggedOutAndTheNextPageOpensAnother) {
    EngineRig::resetUser("u169");
    MailAccount account = accountOf("u169");
    appendMessages("u169", "INBOX", "quiet", 30);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    engine = std::make_unique<MailSyncEngine>(
        store, secrets,
        MailSyncEngine::Options{.pause = pauses.pause(),
                                .makeIMAPClient = [this](const MailAccount& a, double timeout) {
                                    return recordingClient(a, timeout);
                                },
                                .olderMailQuietTime = std::chrono::milliseconds(1500)});
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    const ServerSessions before = settledSessions("u169");
    ASSERT_EQ(before.open(), 0);

    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_TRUE(Probe::hasKeptConnection(*engine, account.id));
    EXPECT_TRUE(eventually([&] { return !Probe::hasKeptConnection(*engine, account.id); }));
    EXPECT_TRUE(eventually([] { return serverSessions("u169").open() == 0; }));
    const ServerSessions quiet = settledSessions("u169");
    EXPECT_EQ(quiet.logins - before.logins, 1);
    EXPECT_EQ(quiet.loggedOut - before.loggedOut, 1) << "the quiet connection was dropped, not logged out";

    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(settledSessions("u169").logins - quiet.logins, 1);
    EXPECT_EQ(uidsOf(storedMessages(inbox)), uidRange(5, 30));
}

// Removing the account closes its kept connection at once (not after the quiet minute); a page
// asked for afterwards reaches no server.
TEST_F(OlderMail, RemovingTheAccountClosesItsKeptConnection) {
    EngineRig::resetUser("u168");
    MailAccount account = accountOf("u168");
    appendMessages("u168", "INBOX", "removed", 20);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 5), 5);
    ASSERT_EQ(settledSessions("u168").open(), 1);

    engine->removeAccount(account.id);
    EXPECT_FALSE(Probe::hasKeptConnection(*engine, account.id));
    EXPECT_TRUE(eventually([] { return serverSessions("u168").open() == 0; }, std::chrono::seconds(20)));
    imap.reset();
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 5), 0);
    EXPECT_EQ(imap.clients, 0);
}

// A page after the account's server changed goes to the new server: the old connection gets no
// further command and is closed. A page after its secret changed signs in with the new one (here
// refused) instead of running on the old session.
TEST_F(OlderMail, AChangedServerOrSecretIsNeverServedByTheKeptConnection) {
    EngineRig::resetUser("u167");
    CuttingProxy first(DovecotRig::port("IMAP_PORT"));
    CuttingProxy second(DovecotRig::port("IMAP_PORT"));
    MailAccount account = throughProxy(accountOf("u167"), first);
    store.upsertAccount(account);
    appendMessages("u167", "INBOX", "moved", 40);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    ASSERT_EQ(settled([&] { return first.openConnections(); }), 1);
    const int commandsOnFirst = first.forwarded(" ");

    account = throughProxy(account, second);
    store.upsertAccount(account);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(second.connections(), 1);
    EXPECT_EQ(second.forwarded(" LOGIN "), 1);
    EXPECT_EQ(first.forwarded(" "), commandsOnFirst) << "the old server was asked for the page";
    EXPECT_TRUE(eventually([&] { return first.openConnections() == 0; }));

    secrets.savePassword("not-the-password", account.id);
    try {
        engine->loadOlderMessages(inbox, account, 8);
        ADD_FAILURE() << "the page ran on the session of the old password";
    } catch (const IMAPError& error) {
        EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    }
    EXPECT_EQ(second.connections(), 2);
    EXPECT_EQ(store.lowestUID(inbox.id), 15u);
    EXPECT_TRUE(eventually([&] { return second.openConnections() == 0; }));

    secrets.savePassword(DovecotRig::password("u167"), account.id);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(second.forwarded(" LOGIN "), 3);
    EXPECT_EQ(first.connections(), 2);
}

// A kept connection that went while it was quiet is opened again by the next page, which succeeds:
// the server dropped it (doveadm kick), or the network did (the proxy cuts the page's first command).
TEST_F(OlderMail, AConnectionDroppedWhileQuietIsOpenedAgainByTheNextPage) {
    EngineRig::resetUser("u166");
    CuttingProxy proxy(DovecotRig::port("IMAP_PORT"), " EXAMINE ", 2);
    MailAccount account = throughProxy(accountOf("u166"), proxy);
    store.upsertAccount(account);
    appendMessages("u166", "INBOX", "dropped", 40);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(proxy.connections(), 2);

    // The network: the kept connection's next EXAMINE never reaches the server.
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(proxy.cuts(), 1);
    EXPECT_EQ(proxy.connections(), 3);
    EXPECT_EQ(store.lowestUID(inbox.id), 15u);

    // The server: it ends the user's sessions.
    ASSERT_TRUE(eventually([] { return serverSessions("u166").open() == 1; }));
    DovecotRig::doveadm({"kick", "u166"});
    ASSERT_TRUE(eventually([] { return serverSessions("u166").open() == 0; }));
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(proxy.connections(), 4);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 6);
    EXPECT_EQ(uidsOf(storedMessages(inbox)), uidRange(1, 40));
}

// A connection cut while a page fetches fails that page with the transport's error, storing
// nothing of it; the next page signs in again and brings exactly what the failed one would have.
TEST_F(OlderMail, AConnectionCutDuringAPageFailsItAndTheNextPageReconnects) {
    EngineRig::resetUser("u165");
    CuttingProxy proxy(DovecotRig::port("IMAP_PORT"), "HEADER.FIELDS", 2);
    MailAccount account = throughProxy(accountOf("u165"), proxy);
    store.upsertAccount(account);
    appendMessages("u165", "INBOX", "cut", 30);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);

    EXPECT_THROW(engine->loadOlderMessages(inbox, account, 8), TransportError);
    EXPECT_EQ(proxy.cuts(), 1);
    EXPECT_EQ(store.lowestUID(inbox.id), 13u);
    EXPECT_FALSE(Probe::hasKeptConnection(*engine, account.id));

    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(proxy.connections(), 3);
    EXPECT_EQ(uidsOf(storedMessages(inbox)), uidRange(5, 30));
}

// Between pages, mail arrives, a flag changes and the next page's mail is expunged: the next page
// brings what is left (never the expunged mail, which the kept session still holds until it opens
// the mailbox again), every older UID is stored once, the new mail waits for the next sync, and
// the pages share one connection.
TEST_F(OlderMail, ChangesBetweenPagesLoseAndRepeatNothing) {
    EngineRig::resetUser("u164");
    MailAccount account = accountOf("u164");
    appendMessages("u164", "INBOX", "older", 30);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    const ServerSessions before = settledSessions("u164");

    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    appendMessages("u164", "INBOX", "newer", 3);
    {
        auto other = DovecotRig::loggedIn("u164");
        other->select("INBOX");
        other->setSeen(3, true);
        other->logout();
    }
    DovecotRig::doveadm({"expunge", "-u", "u164", "mailbox", "INBOX", "uid", "5:12"});
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 4) << "mail expunged on the server was stored";
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 0);

    std::vector<MailMessage> stored = storedMessages(inbox);
    EXPECT_EQ(stored.size(), 22u);
    std::set<std::uint32_t> expected = uidRange(1, 4);
    expected.merge(uidRange(13, 30));
    EXPECT_EQ(uidsOf(stored), expected);
    EXPECT_TRUE(store.fetchMessageDetail(MailMessage::identifier(inbox.id, 3))->isRead);
    EXPECT_EQ(settledSessions("u164").logins - before.logins - 2, 1) << "the pages did not share a connection";

    inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 3);
    expected.merge(uidRange(31, 33));
    EXPECT_EQ(uidsOf(storedMessages(inbox)), expected);
}

// On a Microsoft-hosted account each page passes the gate, and any other gated work closes the
// kept connection when it takes the gate: one connection works at a time.
TEST_F(OlderMail, OtherGatedWorkOfAMicrosoftAccountClosesTheKeptConnection) {
    EngineRig::resetUser("u163");
    MailAccount account = accountOf("u163", "outlook");
    appendMessages("u163", "INBOX", "gated", 30);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    ASSERT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 8);
    EXPECT_TRUE(Probe::hasKeptConnection(*engine, account.id));
    ASSERT_EQ(settledSessions("u163").open(), 1);

    inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 0);
    EXPECT_FALSE(Probe::hasKeptConnection(*engine, account.id));
    EXPECT_TRUE(eventually([] { return serverSessions("u163").open() == 0; }, std::chrono::seconds(20)));
    EXPECT_FALSE(Probe::gate(*engine).hasState(account.id));

    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 4);
    EXPECT_EQ(uidsOf(storedMessages(inbox)), uidRange(1, 30));
}

} // namespace
} // namespace tessary::testing
