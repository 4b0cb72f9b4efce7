// The folder pass stores its header batches on a writer thread while the next ones are fetched:
// the rows go in in fetch order, a store failure part-way stops the pass with the folder's highest
// UID kept, and removing the account ends the fetch and the writer before the account's rows go. The store is
// a file, so that a second connection can refuse or hold up the pass's writes; a full sync goes on with the
// next folder (or, after the last, with the logout) while a folder is stored, a folder the store
// refuses costs that folder only, a folder's first search
// goes out behind its EXAMINE, the next folder is opened behind a folder's last FETCH, and a page of
// older mail logs out while its headers go in. Users u137 to u139, u107 to u110 and u114.
#include "SyncRig.h"

#include "InsertOrder.h"
#include "MailSyncEngineProbe.h"

#include "Platform/Cancellation.h"
#include "Protocols/TransportError.h"
#include "Storage/MailStoreError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace tessary::testing {
namespace {

using Probe = MailSyncEngineProbe;

struct HeaderWriting : ::testing::Test {
    MailStore store{MailStore::InMemory{.inMemory = false}};
    InMemorySecretStore secrets;
    MailSyncEngine engine{store, secrets};
    sqlite::Database other; // a second connection to the store's file

    HeaderWriting() { other.open(store.databasePath()); }

    // A rig user's account, stored with its password.
    MailAccount storedAccount(const std::string& user) {
        MailAccount account = dovecotAccount(user);
        secrets.savePassword(DovecotRig::password(user), account.id);
        store.upsertAccount(account);
        return account;
    }
    // The account of a rig user whose inbox holds `count` new messages, and that inbox as the
    // store holds it before its first pass.
    std::pair<MailAccount, MailFolder> filledInbox(const std::string& user, int count) {
        MailAccount account = storedAccount(user);
        appendMessages(user, "INBOX", user, count);
        MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        inbox.uidValidity = 0;
        store.upsertFolders({inbox});
        return {account, inbox};
    }
    // The stored account of a rig user, and the raw names of its mailboxes in the server's LIST order.
    std::pair<MailAccount, std::vector<std::string>> storedAccountAndMailboxes(const std::string& user) {
        MailAccount account = storedAccount(user);
        std::vector<std::string> mailboxes;
        auto client = DovecotRig::loggedIn(user);
        for (const auto& mailbox : client->listMailboxes())
            mailboxes.push_back(mailbox.rawName);
        client->logout();
        return {account, mailboxes};
    }
    MailFolder storedFolder(const MailFolder& folder) {
        for (const auto& stored : store.fetchFolders(folder.accountId))
            if (stored.id == folder.id)
                return stored;
        return {};
    }
    std::vector<std::uint32_t> uidsInInsertOrder(const std::string& table) {
        return testing::uidsInInsertOrder(other, table);
    }
    MailFolder pass(const MailAccount& account, const MailFolder& folder) {
        auto client = Probe::connect(engine, account);
        MailFolder result = Probe::folderPass(engine, client.client(), account, folder, 500);
        client.logout();
        return result;
    }
};

TEST_F(HeaderWriting, RowsGoInInFetchOrderAndTheHighestUIDFollowsThem) {
    auto [account, inbox] = filledInbox("u137", 330);
    // Another writer holds the database for a moment, so that batches queue up behind the first.
    other.exec("BEGIN IMMEDIATE;");
    auto passed = std::async(std::launch::async, [&] { return pass(account, inbox); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    other.exec("COMMIT;");
    inbox = passed.get();
    EXPECT_EQ(uidsInInsertOrder("messages"), uidsFrom1To(330));
    EXPECT_EQ(inbox.highestUID, 330u);
    EXPECT_EQ(storedFolder(inbox).highestUID, 330u);
    EXPECT_EQ(storedFolder(inbox).totalCount, 330);
}

TEST_F(HeaderWriting, AStoreFailurePartWayStopsThePassAndKeepsTheHighestUID) {
    auto [account, inbox] = filledInbox("u138", 330);
    // The database refuses one row part-way through the window (a full disk or the like).
    other.exec("CREATE TRIGGER refuse_one BEFORE INSERT ON messages WHEN NEW.uid = 120"
               " BEGIN SELECT RAISE(ABORT, 'disk full'); END;");

    {
        auto client = Probe::connect(engine, account);
        EXPECT_THROW(Probe::folderPass(engine, client.client(), account, inbox, 500), MailStoreError);
        // The batches fetched after the failure were answered and read: the connection goes on.
        EXPECT_NO_THROW(client->examine("INBOX"));
        client.logout();
    }
    // Nothing from the refused row on is stored, and the folder's highest UID is the old one, so
    // the next pass looks at the whole window again.
    std::vector<std::uint32_t> stored = uidsInInsertOrder("messages");
    EXPECT_LT(stored.size(), 120u);
    EXPECT_EQ(stored, uidsFrom1To(stored.size()));
    EXPECT_EQ(storedFolder(inbox).highestUID, 0u);

    other.exec("DROP TRIGGER refuse_one;");
    inbox = pass(account, storedFolder(inbox));
    EXPECT_EQ(store.fetchMessages(MailStore::MessageQuery{.folderId = inbox.id, .limit = 1000}).size(), 330u);
    EXPECT_EQ(inbox.highestUID, 330u);
}

TEST_F(HeaderWriting, RemovingTheAccountStopsTheFetchAndTheWriter) {
    auto [account, inbox] = filledInbox("u139", 400);
    // Every row stored is noted outside the account's rows, so what was committed survives the
    // removal.
    other.exec("CREATE TABLE written(uid INTEGER);"
               "CREATE TRIGGER note_written AFTER INSERT ON messages BEGIN INSERT INTO written VALUES (NEW.uid); END;");
    // Another writer holds the database: the pass's first write waits, the hand-off fills up and
    // the fetch waits for room.
    other.exec("BEGIN IMMEDIATE;");
    auto sync = std::async(std::launch::async, [&] { engine.syncFolder(inbox, account, 400); });
    // Long enough for the batches to be fetched on any machine, well inside the store's five
    // seconds of waiting for the lock.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto removal = std::async(std::launch::async, [&] { engine.removeAccount(account.id); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.exec("COMMIT;");

    // The pass ends with the removal's cancellation or its closed connection before the removal
    // goes on: what was committed is a run of the first UIDs, and no row of the account is left.
    bool stopped = false;
    try {
        sync.get();
    } catch (const CancellationError&) {
        stopped = true;
    } catch (const TransportError&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    removal.get();
    std::vector<std::uint32_t> written = uidsInInsertOrder("written");
    EXPECT_EQ(written, uidsFrom1To(written.size()));
    EXPECT_TRUE(store.fetchMessages(MailStore::MessageQuery{.folderId = inbox.id}).empty());
    auto rows = other.prepare("SELECT COUNT(*) FROM messages;");
    ASSERT_TRUE(rows.nextRow());
    EXPECT_EQ(rows.int64(0), 0);
}

// A real client that counts its searches (and those sent behind an EXAMINE) and its logouts, and
// runs `hold` once, right after the first search that finds mail.
class HoldingIMAPClient final : public IMAPClient {
public:
    struct Counts {
        std::atomic<int> searches = 0;
        std::atomic<int> behindExamine = 0;
        std::atomic<int> logouts = 0;
    };
    HoldingIMAPClient(std::unique_ptr<MailTransport> transport, SecurityMode security, Counts& counts,
                      std::function<void()> hold)
        : IMAPClient(std::move(transport), security), m_counts(counts), m_hold(std::move(hold)) {}
    std::vector<std::uint32_t> searchAllUIDs(std::uint32_t afterUID) override {
        return searched(IMAPClient::searchAllUIDs(afterUID));
    }
    ExaminedMailbox examineAndSearchUIDs(const std::string& mailbox, std::uint32_t afterUID) override {
        ++m_counts.behindExamine;
        ExaminedMailbox examined = IMAPClient::examineAndSearchUIDs(mailbox, afterUID);
        examined.uids = searched(std::move(examined.uids));
        return examined;
    }
    void logout() override {
        IMAPClient::logout();
        ++m_counts.logouts;
    }

private:
    std::vector<std::uint32_t> searched(std::vector<std::uint32_t> uids) {
        ++m_counts.searches;
        if (!uids.empty() && m_hold)
            std::exchange(m_hold, {})();
        return uids;
    }

    Counts& m_counts;
    std::function<void()> m_hold;
};

// The second connection takes the database right after the first search that finds mail, so that
// folder's headers cannot go in until the test lets them: meanwhile the sync goes on with the next
// folders (it hands the second folder's headers over behind the first's and opens the third) or,
// when that folder is the last one visited (the only one with mail), ends its session.
TEST_F(HeaderWriting, AFullSyncGoesOnWithTheNextFolderAndTheLogoutWhileAFolderIsStored) {
    struct Case {
        const char* user;
        bool lastFolderOnly; // mail in the last folder listed only, or in every folder
        bool (*wentOn)(const HoldingIMAPClient::Counts&);
    };
    const Case cases[] = {
        {"u109", false, [](const HoldingIMAPClient::Counts& counts) { return counts.searches > 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto [account, mailboxes] = storedAccountAndMailboxes(c.user);
        ASSERT_EQ(mailboxes.size(), 6u);
        std::set<std::string> withMail(mailboxes.begin() + (c.lastFolderOnly ? 5 : 0), mailboxes.end());
        for (const auto& mailbox : withMail)
            appendMessages(c.user, mailbox, std::string(c.user) + "-" + mailbox, 60);

        HoldingIMAPClient::Counts counts;
        std::atomic<bool> held = false;
        MailSyncEngine holding(
            store, secrets,
            MailSyncEngine::Options{.makeIMAPClient = [&](const MailAccount& a, double timeout) {
                return std::make_unique<HoldingIMAPClient>(
                    std::make_unique<AsyncSocketTransport>(a.imapHost, a.imapPort, a.imapSecurity, timeout),
                    a.imapSecurity, counts, [&] {
                        other.exec("BEGIN IMMEDIATE;");
                        held = true;
                    });
            }});
        auto sync = std::async(std::launch::async, [&] { return holding.syncAccount(account, 500); });
        auto waitFor = [](auto done, std::chrono::milliseconds limit) {
            for (auto end = std::chrono::steady_clock::now() + limit;
                 !done() && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        waitFor([&] { return held.load(); }, std::chrono::seconds(20));
        ASSERT_TRUE(held.load());
        // Well inside the store's five seconds of waiting for the lock.
        waitFor([&] { return c.wentOn(counts); }, std::chrono::seconds(2));
        const bool wentOnWhileHeld = c.wentOn(counts);
        other.exec("COMMIT;");
        SyncAccountOutcome outcome = sync.get();

        EXPECT_TRUE(wentOnWhileHeld) << "the sync waited for the held folder to be stored (" << counts.searches
                                     << " searches, " << counts.logouts << " logouts)";
        EXPECT_EQ(outcome.syncedFolderCount, 6);
        // Each folder's first pass sent its search right behind its EXAMINE.
        EXPECT_EQ(counts.behindExamine.load(), 6);
        EXPECT_EQ(counts.searches.load(), 6);
        for (const auto& mailbox : mailboxes) {
            SCOPED_TRACE(mailbox);
            const std::uint32_t messages = withMail.contains(mailbox) ? 60 : 0;
            MailFolder folder = storedFolder(
                MailFolder{.id = MailFolder::identifier(account.id, mailbox), .accountId = account.id});
            EXPECT_EQ(
                store.fetchMessages(MailStore::MessageQuery{.folderId = folder.id, .limit = 100}).size(),
                messages);
            EXPECT_EQ(folder.highestUID, messages);
            EXPECT_EQ(folder.totalCount, messages);
        }
    }
}

// The database refuses the second folder's rows: that folder keeps nothing and its highest UID,
// while the folder before it and those after it are stored whole.
TEST_F(HeaderWriting, AFullSyncStoresTheOtherFoldersWhenOneOfThemFails) {
    auto [account, mailboxes] = storedAccountAndMailboxes("u107");
    ASSERT_EQ(mailboxes.size(), 6u);
    for (const auto& mailbox : mailboxes)
        appendMessages("u107", mailbox, "u107-" + mailbox, 70); // batches of 50 and 20
    const std::string refused = MailFolder::identifier(account.id, mailboxes[1]);
    other.exec("CREATE TRIGGER refuse_folder BEFORE INSERT ON messages WHEN NEW.folder_id = '" + refused +
               "' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");

    SyncAccountOutcome outcome = engine.syncAccount(account, 500);

    EXPECT_EQ(outcome.syncedFolderCount, 5);
    for (const auto& mailbox : mailboxes) {
        SCOPED_TRACE(mailbox);
        MailFolder folder = storedFolder(
            MailFolder{.id = MailFolder::identifier(account.id, mailbox), .accountId = account.id});
        const std::uint32_t expected = folder.id == refused ? 0 : 70;
        EXPECT_EQ(store.fetchMessages(MailStore::MessageQuery{.folderId = folder.id, .limit = 100}).size(),
                  expected);
        EXPECT_EQ(folder.highestUID, expected);
    }
}

// A page of older mail returns only once its headers are stored, and keeps its session for the
// next page rather than logging out: while the second connection holds the database the page
// waits without a LOGOUT, and once it lets go the page is stored whole and its session kept.
TEST_F(HeaderWriting, AnOlderMailPageKeepsItsSessionWhileItsHeadersGoIn) {
    auto [account, inbox] = filledInbox("u108", 130);
    ASSERT_EQ(engine.syncFolder(inbox, account, 30), 30);
    inbox = storedFolder(inbox);

    HoldingIMAPClient::Counts counts;
    MailSyncEngine paging(
        store, secrets, MailSyncEngine::Options{.makeIMAPClient = [&](const MailAccount& a, double timeout) {
            return std::make_unique<HoldingIMAPClient>(
                std::make_unique<AsyncSocketTransport>(a.imapHost, a.imapPort, a.imapSecurity, timeout),
                a.imapSecurity, counts, nullptr);
        }});
    other.exec("BEGIN IMMEDIATE;");
    auto page = std::async(std::launch::async, [&] { return paging.loadOlderMessages(inbox, account, 100); });
    // Well inside the store's five seconds of waiting for the lock.
    const bool doneWhileHeld = page.wait_for(std::chrono::milliseconds(1500)) == std::future_status::ready;
    other.exec("COMMIT;");
    EXPECT_FALSE(doneWhileHeld) << "the page returned before its headers were stored";
    EXPECT_EQ(page.get(), 100);
    EXPECT_EQ(counts.logouts, 0);
    EXPECT_TRUE(Probe::hasKeptConnection(paging, account.id));
    EXPECT_EQ(store.lowestUID(inbox.id), 1u);
    EXPECT_EQ(uidsInInsertOrder("messages").size(), 130u);
}

// The rig's transport, keeping the order of the EXAMINEs and header FETCHes written ("C: EXAMINE
// name", "C: FETCH tag") and of the tagged completions read ("S: tag status"); with `spoilt` set,
// that header FETCH of the connection (counted from 1) is spoilt on its way out, so that the server
// refuses it (BAD).
class ConversationOrder final : public MailTransport {
public:
    ConversationOrder(std::unique_ptr<MailTransport> inner, std::vector<std::string>& conversation,
                      int spoilt)
        : m_inner(std::move(inner)), m_conversation(conversation), m_spoilt(spoilt) {}
    void connect() override { m_inner->connect(); }
    std::string readLine() override {
        std::string line = m_inner->readLine();
        if (line.starts_with("A"))
            m_conversation.push_back("S: " + line.substr(0, line.find(' ', line.find(' ') + 1)));
        return line;
    }
    Bytes readExact(std::size_t count) override { return m_inner->readExact(count); }
    using MailTransport::write;
    void write(std::string_view bytes) override {
        std::string command(bytes);
        const std::string tag = command.substr(0, command.find(' '));
        if (auto examine = command.find(" EXAMINE \""); examine != std::string::npos)
            m_conversation.push_back(
                "C: EXAMINE " + command.substr(examine + 10, command.find('"', examine + 10) - examine - 10));
        if (command.find("HEADER.FIELDS") != std::string::npos) {
            m_conversation.push_back("C: FETCH " + tag);
            if (++m_fetches == m_spoilt)
                command.replace(command.find("UID FETCH ") + 10, 0, "x");
        }
        m_inner->write(command);
    }
    void upgradeToTLS() override { m_inner->upgradeToTLS(); }
    void close() noexcept override { m_inner->close(); }

private:
    std::unique_ptr<MailTransport> m_inner;
    std::vector<std::string>& m_conversation;
    int m_spoilt;
    int m_fetches = 0;
};

// Each folder after the first is opened behind the last header FETCH of the folder before it: its
// EXAMINE (and first search) is on the wire before that FETCH is answered, and its pass opens it
// with no command of its own. A FETCH the server refuses part-way costs its batch only: the
// conversation stays in step and every other folder is stored whole.
TEST_F(HeaderWriting, AFullSyncOpensEachNextFolderBehindTheLastFetchOfTheOneBefore) {
    struct Case {
        const char* user;
        int spoilt; // the header FETCH refused, or 0
    };
    const Case cases[] = {{"u110", 0}, {"u114", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto [account, mailboxes] = storedAccountAndMailboxes(c.user);
        ASSERT_EQ(mailboxes.size(), 6u);
        for (const auto& mailbox : mailboxes)
            appendMessages(c.user, mailbox, std::string(c.user) + "-" + mailbox, 70); // batches of 50 and 20

        std::vector<std::string> conversation;
        MailSyncEngine recording(
            store, secrets,
            MailSyncEngine::Options{.makeIMAPClient = [&](const MailAccount& a, double timeout) {
                return std::make_unique<IMAPClient>(
                    std::make_unique<ConversationOrder>(std::make_unique<AsyncSocketTransport>(
                                                            a.imapHost, a.imapPort, a.imapSecurity, timeout),
                                                        conversation, c.spoilt),
                    a.imapSecurity);
            }});
        SyncAccountOutcome outcome = recording.syncAccount(account, 500);
        EXPECT_EQ(outcome.syncedFolderCount, 6);

        // Each mailbox was examined once, in visit order; from the second on, before the answer to
        // the last FETCH of the one before.
        std::vector<std::size_t> examines;
        for (std::size_t at = 0; at < conversation.size(); ++at)
            if (conversation[at].starts_with("C: EXAMINE "))
                examines.push_back(at);
        ASSERT_EQ(examines.size(), 6u);
        for (std::size_t folder = 1; folder < examines.size(); ++folder) {
            SCOPED_TRACE(conversation[examines[folder]]);
            std::string lastFetch;
            for (std::size_t at = examines[folder - 1]; at < examines[folder]; ++at)
                if (conversation[at].starts_with("C: FETCH "))
                    lastFetch = conversation[at].substr(9);
            ASSERT_FALSE(lastFetch.empty());
            auto answered =
                std::find_if(conversation.begin(), conversation.end(), [&](const std::string& line) {
                    return line.starts_with("S: " + lastFetch + " ");
                });
            ASSERT_NE(answered, conversation.end());
            EXPECT_LT(examines[folder], static_cast<std::size_t>(answered - conversation.begin()));
        }
        // Every FETCH was answered once, the spoilt one with BAD.
        int refusals = 0;
        for (const auto& line : conversation)
            if (line.starts_with("C: FETCH ")) {
                const std::string answer = "S: " + line.substr(9) + " ";
                EXPECT_EQ(std::count_if(conversation.begin(), conversation.end(),
                                        [&](const std::string& read) { return read.starts_with(answer); }),
                          1)
                    << line;
                refusals += std::count(conversation.begin(), conversation.end(), answer + "BAD");
            }
        EXPECT_EQ(refusals, c.spoilt ? 1 : 0);

        // The refused FETCH (the first folder's second batch) cost its 20 headers and that
        // folder's highest UID; every other folder is whole.
        std::size_t refused = 0;
        for (const auto& mailbox : mailboxes) {
            SCOPED_TRACE(mailbox);
            MailFolder folder = storedFolder(
                MailFolder{.id = MailFolder::identifier(account.id, mailbox), .accountId = account.id});
            const std::size_t stored =
                store.fetchMessages(MailStore::MessageQuery{.folderId = folder.id, .limit = 100}).size();
            if (stored == 70) {
                EXPECT_EQ(folder.highestUID, 70u);
                EXPECT_EQ(folder.totalCount, 70);
            } else {
                ++refused;
                EXPECT_EQ(stored, 50u);
                EXPECT_EQ(folder.highestUID, 0u);
            }
        }
        EXPECT_EQ(refused, c.spoilt ? 1u : 0u);
    }
}

// A page of older mail opens its folder behind the sign-in: the EXAMINE is on the wire before the
// LOGIN is answered, and the page is stored whole. A refused password still fails the page as a
// refused sign-in, before anything is fetched.
TEST_F(HeaderWriting, AnOlderMailPageOpensItsFolderBehindTheSignIn) {
    auto [account, inbox] = filledInbox("u115", 80);
    ASSERT_EQ(engine.syncFolder(inbox, account, 30), 30);
    inbox = storedFolder(inbox);

    std::vector<std::string> conversation;
    MailSyncEngine recording(
        store, secrets, MailSyncEngine::Options{.makeIMAPClient = [&](const MailAccount& a, double timeout) {
            return std::make_unique<IMAPClient>(
                std::make_unique<ConversationOrder>(
                    std::make_unique<AsyncSocketTransport>(a.imapHost, a.imapPort, a.imapSecurity, timeout),
                    conversation, 0),
                a.imapSecurity);
        }});
    EXPECT_EQ(recording.loadOlderMessages(inbox, account, 40), 40);
    ASSERT_GE(conversation.size(), 3u);
    EXPECT_EQ(conversation[0], "C: EXAMINE INBOX");
    EXPECT_EQ(conversation[1], "S: A0001 OK");
    EXPECT_EQ(std::count(conversation.begin(), conversation.end(), "C: EXAMINE INBOX"), 1);
    EXPECT_EQ(store.lowestUID(inbox.id), 11u);
    EXPECT_EQ(uidsInInsertOrder("messages").size(), 70u);

    conversation.clear();
    secrets.savePassword("not-the-password", account.id);
    try {
        recording.loadOlderMessages(inbox, account, 40);
        ADD_FAILURE() << "the page went through";
    } catch (const IMAPError& error) {
        EXPECT_EQ(error.kind(), IMAPError::Kind::authenticationFailed);
    }
    EXPECT_EQ(std::count_if(conversation.begin(), conversation.end(),
                            [](const std::string& line) { return line.starts_with("C: FETCH "); }),
              0);
    EXPECT_EQ(store.lowestUID(inbox.id), 11u);
}

} // namespace
} // namespace tessary::testing
