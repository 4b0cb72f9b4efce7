// One folder against Dovecot: the folder pass of every sync (batches, new unread mail, skips, a
// changed UIDVALIDITY), the on-demand folder sync, older mail and message bodies.
#include "SyncRig.h"

#include "MailSyncEngineProbe.h"

#include "Protocols/IMAPError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessary::testing {
namespace {

using Probe = MailSyncEngineProbe;
using FolderPass = SyncFixture;
using FolderSync = SyncFixture;

std::set<std::string> subjects(const std::vector<MailMessage>& messages) {
    std::set<std::string> result;
    for (const auto& message : messages)
        result.insert(message.subject);
    return result;
}

TEST_F(FolderPass, InboxFirstSyncArrivalsAndAnUnchangedInbox) {
    MailAccount account = accountOf("u25");
    appendMessages("u25", "INBOX", "first", 120);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    auto client = Probe::connect(*engine, account);

    // First sync: 120 missing headers in batches of 50, 50 and 20, and no mail counts as new.
    std::vector<MailMessage> newUnread;
    inbox = Probe::folderPass(*engine, client.client(), account, inbox, 500, &newUnread);
    EXPECT_EQ(imap.headerBatches, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_TRUE(newUnread.empty());
    EXPECT_EQ(storedMessages(inbox).size(), 120u);
    EXPECT_EQ(inbox.highestUID, 120u);
    EXPECT_NE(inbox.uidValidity, 0u);
    EXPECT_EQ(store.fetchFolders(account.id).front().highestUID, 120u);

    // Arrivals: only the unread ones above the old highest UID are new.
    appendMessages("u25", "INBOX", "unread", 1);
    appendMessages("u25", "INBOX", "seen", 1, {"\\Seen"});
    imap.reset();
    inbox = Probe::folderPass(*engine, client.client(), account, inbox, 500, &newUnread);
    EXPECT_EQ(imap.searches, std::vector<std::uint32_t>{120}); // incremental
    ASSERT_EQ(newUnread.size(), 1u);
    EXPECT_EQ(newUnread[0].subject, "unread-1");
    EXPECT_EQ(inbox.highestUID, 122u);

    // Nothing changed: UIDNEXT shows it, so no search and no fetch.
    imap.reset();
    newUnread.clear();
    Probe::folderPass(*engine, client.client(), account, inbox, 500, &newUnread);
    EXPECT_TRUE(imap.searches.empty());
    EXPECT_TRUE(imap.headerBatches.empty());
    EXPECT_TRUE(newUnread.empty());
    client.logout();
}

// The rig's transport, with the second header FETCH spoilt on its way out so that the server
// refuses it (BAD); it keeps the conversation's order, "C: " before each command written and
// "S: " before the status of each tagged completion read.
class SecondBatchSpoilt final : public MailTransport {
public:
    explicit SecondBatchSpoilt(std::unique_ptr<MailTransport> inner) : m_inner(std::move(inner)) {}
    void connect() override { m_inner->connect(); }
    std::string readLine() override {
        std::string line = m_inner->readLine();
        if (line.starts_with("A"))
            m_conversation.push_back("S: " + line.substr(line.find(' ') + 1, 3));
        return line;
    }
    Bytes readExact(std::size_t count) override { return m_inner->readExact(count); }
    using MailTransport::write;
    void write(std::string_view bytes) override {
        std::string command(bytes);
        if (command.find("HEADER.FIELDS") != std::string::npos) {
            m_conversation.push_back("C: FETCH");
            if (++m_fetches == 2)
                command.replace(command.find("UID FETCH ") + 10, 0, "x");
        }
        m_inner->write(command);
    }
    void upgradeToTLS() override { m_inner->upgradeToTLS(); }
    void close() noexcept override { m_inner->close(); }

    std::vector<std::string> m_conversation;

private:
    std::unique_ptr<MailTransport> m_inner;
    int m_fetches = 0;
};

TEST_F(FolderPass, ARefusedBatchCostsOnlyItselfAndKeepsTheHighestUID) {
    MailAccount account = accountOf("u21"); // its other test never connects
    appendMessages("u21", "INBOX", "batch", 120);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    auto transport = std::make_unique<SecondBatchSpoilt>(DovecotRig::transport(SecurityMode::implicitTLS));
    SecondBatchSpoilt& wire = *transport;
    IMAPClient client(std::move(transport), SecurityMode::implicitTLS);
    client.connect();
    client.login("u21", DovecotRig::password("u21"), false);
    inbox = Probe::folderPass(*engine, client, account, inbox, 500, nullptr);
    // The three FETCHes went out before the first answer came back; the spoilt one alone failed.
    // The server refuses it as soon as it reads it, so its completion may come first.
    std::vector<std::string> fetches(wire.m_conversation.end() - 6, wire.m_conversation.end());
    std::sort(fetches.begin() + 3, fetches.end());
    EXPECT_EQ(fetches, (std::vector<std::string>{"C: FETCH", "C: FETCH", "C: FETCH", "S: BAD", "S: OK ", "S: OK "}));
    auto stored = storedMessages(inbox);
    EXPECT_EQ(stored.size(), 70u); // batches one and three
    EXPECT_FALSE(subjects(stored).contains("batch-51"));
    EXPECT_TRUE(subjects(stored).contains("batch-101"));
    EXPECT_EQ(inbox.highestUID, 0u);    // not advanced: the next pass looks at the gap again
    EXPECT_NE(inbox.uidValidity, 0u);   // the rest of the record is updated
    EXPECT_EQ(inbox.totalCount, 120);
    client.logout();
}

TEST_F(FolderPass, AnArrivalBesideAnExpungeInACustomFolderIsFetched) {
    MailAccount account = accountOf("u27");
    DovecotRig::doveadm({"mailbox", "create", "-u", "u27", "Projects"});
    appendMessages("u27", "Projects", "old", 3);
    MailFolder projects = folderOf(account, "Projects", FolderRole::custom);
    auto client = Probe::connect(*engine, account);
    projects = Probe::folderPass(*engine, client.client(), account, projects, 500, nullptr);
    EXPECT_EQ(projects.totalCount, 3);

    // Another client files one message and expunges another: the count stays 3.
    appendMessages("u27", "Projects", "new", 1);
    DovecotRig::doveadm({"expunge", "-u", "u27", "mailbox", "Projects", "uid", "1"});
    Probe::folderPass(*engine, client.client(), account, projects, 500, nullptr);
    EXPECT_TRUE(subjects(storedMessages(projects)).contains("new-1"));
    client.logout();
}

TEST_F(FolderPass, AChangedUIDValidityKeepsTheLocalMarks) {
    MailAccount account = accountOf("u26");
    appendMessages("u26", "INBOX", "mark", 3);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    {
        auto client = Probe::connect(*engine, account);
        inbox = Probe::folderPass(*engine, client.client(), account, inbox, 500, nullptr);
        client.logout();
    }
    std::string labelled = MailMessage::identifier(inbox.id, 2);
    store.setMessageLabel(labelled, MailLabelColor::green);
    store.setMessageNote(MailMessage::identifier(inbox.id, 3), "keep me");

    DovecotRig::doveadm({"mailbox", "update", "-u", "u26", "--uid-validity", "4242", "INBOX"});
    std::vector<MailMessage> newUnread;
    auto client = Probe::connect(*engine, account);
    inbox = Probe::folderPass(*engine, client.client(), account, inbox, 500, &newUnread);
    client.logout();

    EXPECT_EQ(inbox.uidValidity, 4242u);
    EXPECT_TRUE(newUnread.empty()); // the first sync under a new UIDVALIDITY reports nothing
    auto rows = storedMessages(inbox);
    ASSERT_EQ(rows.size(), 3u); // the kept copies were absorbed by the server's rows
    for (const auto& row : rows) {
        EXPECT_NE(row.uid, 0u) << row.subject;
        if (row.subject == "mark-2") {
            EXPECT_EQ(row.colorLabel, MailLabelColor::green);
        }
        if (row.subject == "mark-3") {
            EXPECT_EQ(row.privateNote, "keep me");
        }
    }
}

TEST_F(FolderSync, RefreshesFlagsKeepsBodiesAndLabelsAndCountsWhatItStored) {
    MailAccount account = accountOf("u28");
    appendMessages("u28", "INBOX", "sync", 3);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 3);
    EXPECT_EQ(imap.searches, std::vector<std::uint32_t>{0});
    inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(inbox.highestUID, 3u);

    std::string id = MailMessage::identifier(inbox.id, 2);
    ASSERT_TRUE(engine->loadMessageDetail(id, account, inbox)->isBodyLoaded);
    store.setMessageLabel(id, MailLabelColor::blue);
    DovecotRig::doveadm({"flags", "add", "-u", "u28", "\\Seen", "mailbox", "INBOX", "uid", "2"});

    // Nothing new: a search above the highest UID, no fetch; the flag refresh brought the read state.
    imap.reset();
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 0);
    EXPECT_EQ(imap.searches, std::vector<std::uint32_t>{3});
    EXPECT_TRUE(imap.headerBatches.empty());
    auto message = store.fetchMessageDetail(id);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isRead);
    EXPECT_TRUE(message->isBodyLoaded);
    EXPECT_EQ(message->textBody, "Hello.\r\n");
    EXPECT_EQ(message->colorLabel, MailLabelColor::blue);

    // Demo accounts never reach a server.
    imap.reset();
    MailAccount demo = account;
    demo.isDemo = true;
    EXPECT_EQ(engine->syncFolder(inbox, demo, 10), 0);
    EXPECT_EQ(engine->loadOlderMessages(inbox, demo, 10), 0);
    EXPECT_EQ(imap.clients, 0);
}

TEST_F(FolderSync, OlderMailPagesInUntilNothingOlderIsLeft) {
    MailAccount account = accountOf("u29");
    appendMessages("u29", "INBOX", "page", 30);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 10);
    EXPECT_EQ(store.lowestUID(inbox.id), 21u);

    std::vector<std::int64_t> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(engine->loadOlderMessages(inbox, account, 8));
    EXPECT_EQ(pages, (std::vector<std::int64_t>{8, 8, 4}));
    EXPECT_EQ(imap.headerBatches, (std::vector<std::size_t>{10, 8, 8, 4}));
    EXPECT_EQ(storedMessages(inbox).size(), 30u);
    // The oldest stored UID is 1: nothing older exists, and no connection is made.
    imap.reset();
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 8), 0);
    EXPECT_EQ(imap.clients, 0);
    // The folder record is left as the folder sync wrote it.
    EXPECT_EQ(folderOf(account, "INBOX", FolderRole::inbox).highestUID, 30u);
}

TEST_F(FolderSync, ARefusedOlderMailBatchLeavesNoGapForTheNextPage) {
    MailAccount account = accountOf("u144");
    appendMessages("u144", "INBOX", "gap", 150);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    // The second connection (the first older-mail page) has its second header FETCH refused.
    int clients = 0;
    MailSyncEngine spoiling(store, secrets,
                            MailSyncEngine::Options{.makeIMAPClient = [&](const MailAccount& a, double timeout) {
                                std::unique_ptr<MailTransport> transport =
                                    std::make_unique<AsyncSocketTransport>(a.imapHost, a.imapPort, a.imapSecurity, timeout);
                                if (++clients == 2)
                                    transport = std::make_unique<SecondBatchSpoilt>(std::move(transport));
                                return std::make_unique<IMAPClient>(std::move(transport), a.imapSecurity);
                            }});
    EXPECT_EQ(spoiling.syncFolder(inbox, account, 30), 30);
    EXPECT_THROW(spoiling.loadOlderMessages(inbox, account, 120), IMAPError);
    // The page's newest batch went in; the refused one and the one below it did not, so the
    // next page goes on right below the stored mail.
    EXPECT_EQ(store.lowestUID(inbox.id), 71u);
    EXPECT_EQ(spoiling.loadOlderMessages(inbox, account, 120), 70);
    EXPECT_EQ(storedMessages(inbox).size(), 150u);
}

TEST_F(FolderSync, UIDCommandsUnderAnotherUIDValidityStoreNothing) {
    MailAccount account = accountOf("u30");
    appendMessages("u30", "INBOX", "guard", 5);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 3), 3);
    inbox = folderOf(account, "INBOX", FolderRole::inbox);
    DovecotRig::doveadm({"mailbox", "update", "-u", "u30", "--uid-validity", "777", "INBOX"});

    imap.reset();
    EXPECT_EQ(engine->loadOlderMessages(inbox, account, 10), 0);
    EXPECT_TRUE(imap.headerBatches.empty());
    EXPECT_EQ(storedMessages(inbox).size(), 3u);

    auto detail = engine->loadMessageDetail(MailMessage::identifier(inbox.id, 4), account, inbox);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->isBodyLoaded);
    EXPECT_FALSE(detail->textBody);
}

TEST_F(FolderSync, BodyLoadStoresTheParsedBodyAndKeepsLocalMarks) {
    // A Microsoft-hosted account, so the load passes the gate.
    MailAccount account = accountOf("u31", "outlook");
    const std::string raw =
        "From: Alice <alice@example.com>\r\nTo: bob@example.com\r\nSubject: Report\r\n"
        "Date: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <report@example.com>\r\n"
        "Disposition-Notification-To: alice@example.com\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe figures are attached.\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"q1.pdf\"\r\nContent-Disposition: attachment; filename=\"q1.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--outer--\r\n";
    {
        auto client = DovecotRig::loggedIn("u31");
        client->appendMessage("INBOX", bytesFromString(raw), {});
        client->logout();
    }
    appendMessages("u31", "INBOX", "gone", 1);
    MailFolder inbox = folderOf(account, "INBOX", FolderRole::inbox);
    EXPECT_EQ(engine->syncFolder(inbox, account, 10), 2);
    inbox = folderOf(account, "INBOX", FolderRole::inbox);
    const std::string id = MailMessage::identifier(inbox.id, 1);
    store.setMessageLabel(id, MailLabelColor::orange);
    store.setMessageNote(id, "ask about Q2");

    auto loaded = engine->loadMessageDetail(id, account, inbox);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isBodyLoaded);
    EXPECT_EQ(loaded->textBody, "The figures are attached.");
    ASSERT_EQ(loaded->attachments.size(), 1u);
    EXPECT_EQ(loaded->attachments[0].filename, "q1.pdf");
    EXPECT_EQ(loaded->attachments[0].data, bytesFromString("%PDF-1.4\n"));
    EXPECT_TRUE(loaded->hasAttachments);
    EXPECT_EQ(loaded->readReceiptTo, "alice@example.com");
    EXPECT_EQ(loaded->colorLabel, MailLabelColor::orange);
    EXPECT_EQ(loaded->privateNote, "ask about Q2");
    EXPECT_FALSE(loaded->isRead);
    EXPECT_FALSE(Probe::gate(*engine).hasState(account.id));
    // The server did not mark it read (the fetch peeks).
    {
        auto client = DovecotRig::loggedIn("u31");
        client->examine("INBOX");
        EXPECT_FALSE(client->fetchFlags(1, 1).at(1).isRead);
        client->logout();
    }

    // Loaded already: no server.
    imap.reset();
    EXPECT_EQ(engine->loadMessageDetail(id, account, inbox), loaded);
    // No folder, or a message expunged on the server: the stored headers, without a body.
    EXPECT_FALSE(engine->loadMessageDetail(MailMessage::identifier(inbox.id, 2), account, std::nullopt)->isBodyLoaded);
    EXPECT_EQ(imap.clients, 0);
    DovecotRig::doveadm({"expunge", "-u", "u31", "mailbox", "INBOX", "uid", "2"});
    auto gone = engine->loadMessageDetail(MailMessage::identifier(inbox.id, 2), account, inbox);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->isBodyLoaded);
    EXPECT_EQ(gone->subject, "gone-1");
    EXPECT_FALSE(engine->loadMessageDetail(inbox.id + "::99", account, inbox));
}

} // namespace
} // namespace tessary::testing
