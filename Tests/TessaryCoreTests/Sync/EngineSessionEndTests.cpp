// How the engine's connections end when no real server will show it: a server that says BYE during
// IDLE but keeps the socket, a send cut short by the engine's shutdown, and an account removed
// while its sync waits on the server; and what a sync gets ready while its server has not even
// greeted it. Each peer is a scripted server on a loopback port.
#include "Sync/MailSyncEngine.h"

#include "Platform/Cancellation.h"
#include "Protocols/IMAPClient.h"
#include "Protocols/TransportError.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"

#include "LoopbackPeer.h"
#include "MailModelBuilders.h"
#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace tessary;
using tessary::testing::LoopbackPeer;

namespace {

// The account of a plain-TCP peer on this machine, with its password stored.
MailAccount peerAccount(InMemorySecretStore& secrets, int imapPort, int smtpPort = 1) {
    MailAccount account = tessary::testing::makeAccount(7);
    account.imapHost = "127.0.0.1";
    account.imapPort = imapPort;
    account.imapSecurity = SecurityMode::none;
    account.smtpHost = "127.0.0.1";
    account.smtpPort = smtpPort;
    account.smtpSecurity = SecurityMode::none;
    secrets.savePassword("secret", account.id);
    return account;
}

// Answers the commands of a signed-in client; `onCommand` sees each line first and returns false
// to take it over (the server then answers nothing more on its own).
void serveIMAP(int fd, const std::function<bool(const std::string& tag, const std::string& verb)>& onCommand) {
    LoopbackPeer::send(fd, "* OK [CAPABILITY IMAP4rev1 IDLE] scripted\r\n");
    for (std::string line; !(line = LoopbackPeer::readLine(fd)).empty();) {
        const std::string tag = line.substr(0, line.find(' '));
        std::string verb = line.substr(tag.size() + 1);
        verb = verb.substr(0, verb.find(' '));
        if (!onCommand(tag, verb))
            return;
        if (verb == "CAPABILITY")
            LoopbackPeer::send(fd, "* CAPABILITY IMAP4rev1 IDLE\r\n");
        else if (verb == "LIST")
            LoopbackPeer::send(fd, "* LIST (\\HasNoChildren) \"/\" INBOX\r\n");
        else if (verb == "EXAMINE" || verb == "SELECT")
            LoopbackPeer::send(fd, "* 0 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n* OK [UIDNEXT 1] ok\r\n");
        if (verb == "LOGOUT") {
            LoopbackPeer::send(fd, "* BYE bye\r\n" + tag + " OK done\r\n");
            return;
        }
        LoopbackPeer::send(fd, tag + " OK done\r\n");
    }
}

} // namespace

// The session is over at the BYE: the monitor closes the socket at once instead of sending LOGOUT
// and waiting its IDLE timeout for an answer that never comes.
TEST(EngineSessionEnd, AByeDuringIdleEndsTheSessionWithoutALogout) {
    std::promise<std::string> afterBye;
    LoopbackPeer peer([&](int fd) {
        serveIMAP(fd, [&](const std::string&, const std::string& verb) {
            if (verb != "IDLE")
                return true;
            LoopbackPeer::send(fd, "+ idling\r\n* BYE going away\r\n");
            // The socket stays open: what the client sends next, or "" when it hangs up.
            afterBye.set_value(LoopbackPeer::readLine(fd));
            return false;
        });
    });
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    auto engine = std::make_unique<MailSyncEngine>(store, secrets);
    MailAccount account = peerAccount(secrets, peer.port());
    std::stop_source stop;
    std::thread monitor([&] { engine->monitorInboxWithIDLE(account, stop.get_token(), {}, {}); });

    std::future<std::string> next = afterBye.get_future();
    const bool answered = next.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop.request_stop();
    engine.reset(); // also ends the reconnect waiting on the silent listener
    monitor.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(next.get(), "");
}

TEST(EngineSessionEnd, ShutdownClosesASendWaitingOnTheSMTPServer) {
    std::promise<void> greeted;
    LoopbackPeer smtp([&](int fd) {
        LoopbackPeer::send(fd, "220 scripted ESMTP\r\n");
        LoopbackPeer::readLine(fd); // EHLO, never answered
        greeted.set_value();
        LoopbackPeer::readLine(fd); // until the client hangs up
    });
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    // A timeout far beyond the test's wait: only the shutdown can end the send in time.
    auto engine = std::make_unique<MailSyncEngine>(
        store, secrets, MailSyncEngine::Options{.makeSMTPClient = [](const MailAccount& account, double) {
            return std::make_unique<SMTPClient>(account.smtpHost, account.smtpPort, account.smtpSecurity, 30);
        }});
    MailAccount account = peerAccount(secrets, 1, smtp.port());
    store.upsertAccount(account);

    std::promise<std::exception_ptr> outcome;
    std::thread sender([&] {
        try {
            engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                                .to = {EmailAddress{.address = "to@example.com"}},
                                                .subject = "cut short"},
                                account);
            outcome.set_value(nullptr);
        } catch (...) {
            outcome.set_value(std::current_exception());
        }
    });
    ASSERT_EQ(greeted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    engine.reset();
    sender.join();

    std::exception_ptr failure = outcome.get_future().get();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        EXPECT_NE(error.kind(), TransportError::Kind::timeout) << error.description();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not a transport error: " << error.what();
    }
}

namespace {

// A client whose destruction waits until the test lets it go, or a few seconds at most: a sync
// closed under it is held there, still running, until the removal that closed it has returned.
class HeldClient : public IMAPClient {
public:
    HeldClient(const MailAccount& account, double timeout, std::shared_future<void> letGo)
        : IMAPClient(account.imapHost, account.imapPort, account.imapSecurity, timeout), m_letGo(std::move(letGo)) {}
    ~HeldClient() override { m_letGo.wait_for(std::chrono::seconds(3)); }

private:
    std::shared_future<void> m_letGo;
};

} // namespace

// The removal waits for the sync it cancelled, so nothing the sync does afterwards can bring the
// account back; a sync asked for while the removal runs does not start.
TEST(EngineSessionEnd, RemovingAnAccountCancelsAndJoinsItsRunningSync) {
    std::promise<void> selecting;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackPeer peer([&](int fd) {
        serveIMAP(fd, [&](const std::string&, const std::string& verb) {
            if (verb != "SELECT" && verb != "EXAMINE")
                return true;
            selecting.set_value();
            // No answer: the sync waits here until its connection is closed.
            released.wait_for(std::chrono::seconds(60));
            return false;
        });
    });
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    // The sync's unwinding after the close is held until the removal has returned: a removal that
    // does not wait for it returns while it still runs, every time. One that waits lets it go by
    // the client's own limit.
    std::promise<void> removalReturned;
    std::shared_future<void> letGo = removalReturned.get_future().share();
    MailSyncEngine engine(store, secrets,
                          MailSyncEngine::Options{.makeIMAPClient = [letGo](const MailAccount& account, double timeout) {
                              return std::make_unique<HeldClient>(account, timeout, letGo);
                          }});
    MailAccount account = peerAccount(secrets, peer.port());
    store.upsertAccount(account);

    std::promise<std::exception_ptr> outcome;
    std::thread sync([&] {
        try {
            engine.syncAccount(account, 500);
            outcome.set_value(nullptr);
        } catch (...) {
            outcome.set_value(std::current_exception());
        }
    });
    ASSERT_EQ(selecting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    engine.removeAccount(account.id);
    const bool syncEndedFirst = !MailSyncEngineProbe::isSyncRunning(engine, account.id);
    removalReturned.set_value();
    release.set_value();
    sync.join();

    EXPECT_TRUE(syncEndedFirst);
    EXPECT_TRUE(outcome.get_future().get());
    EXPECT_TRUE(store.fetchAccounts().empty());
    EXPECT_TRUE(store.fetchFolders(account.id).empty());
}

// The store's statements for the sync's header batches (of 50) are prepared while the client
// connects: before the server has said a word, so the first batch does not wait for them.
TEST(EngineSessionEnd, AFullSyncPreparesItsHeaderWritesWhileItConnects) {
    std::promise<void> connected;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoopbackPeer peer([&](int) {
        connected.set_value();
        released.wait_for(std::chrono::seconds(60)); // no greeting; then the connection closes
    });
    MailStore store{MailStore::InMemory{.inMemory = false}};
    InMemorySecretStore secrets;
    MailSyncEngine engine(store, secrets);
    MailAccount account = peerAccount(secrets, peer.port());
    store.upsertAccount(account);
    ASSERT_FALSE(store.messageWritesPrepared(50));

    auto sync = std::async(std::launch::async, [&] { engine.syncAccount(account, 500); });
    ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    bool prepared = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !(prepared = store.messageWritesPrepared(50)) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release.set_value();
    EXPECT_THROW(sync.get(), TransportError);

    EXPECT_TRUE(prepared) << "the header writes were not prepared while the client waited for the greeting";
}
