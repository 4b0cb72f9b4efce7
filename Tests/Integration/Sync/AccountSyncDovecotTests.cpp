// Full account syncs and fast inbox syncs against Dovecot: coalesced callers, a connection that
// drops part-way, which mail counts as newly arrived, rules inside a sync, and the fast path.
// Users u65 to u80.
#include "CuttingProxy.h"
#include "EngineRig.h"
#include "MailSyncEngineProbe.h"

#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace tessary;
using tessary::testing::CuttingProxy;
using tessary::testing::DovecotRig;
using tessary::testing::EngineRig;

namespace {

std::vector<std::string> subjectsOf(const std::vector<MailMessage>& messages) {
    std::vector<std::string> subjects;
    for (const auto& message : messages)
        subjects.push_back(message.subject);
    return subjects;
}

std::optional<MailFolder> storedFolder(EngineRig& rig, const MailAccount& account, const std::string& imapName) {
    for (auto& folder : rig.store.fetchFolders(account.id))
        if (folder.imapName == imapName)
            return folder;
    return std::nullopt;
}

std::vector<MailMessage> storedIn(EngineRig& rig, const MailAccount& account, const std::string& imapName) {
    return rig.store.fetchMessages(MailStore::MessageQuery{.folderId = MailFolder::identifier(account.id, imapName)});
}

// Waits (bounded) until `count` callers besides the runner wait on the account's sync.
void waitForJoiners(MailSyncEngine& engine, const Uuid& accountId, std::size_t count) {
    for (int i = 0; i < 3000 && MailSyncEngineProbe::syncWaiters(engine, accountId) < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void waitForSyncStart(MailSyncEngine& engine, const Uuid& accountId) {
    for (int i = 0; i < 3000 && !MailSyncEngineProbe::isSyncRunning(engine, accountId); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

// Callers that arrive while a sync runs get its outcome, or each its own copy of its error; the
// server sees one run. The gate (a Microsoft-hosted account) keeps the first run waiting.
TEST(SyncFullSync, CoalescedCallersShareOneOutcomeOrError) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing run" : "successful run");
        const std::string user = failing ? "u66" : "u65";
        EngineRig rig;
        EngineRig::resetUser(user);
        MailAccount account = rig.account(user, "outlook");
        DovecotRig::deliver(user, "shared-news");
        rig.engine.syncAccount(account, 500); // first sync: nothing counts as new
        if (failing)
            rig.secrets.savePassword("wrong", account.id);
        DovecotRig::deliver(user, "arrived-later");
        int logins = EngineRig::settledLogins(user);
        AccountGate& gate = MailSyncEngineProbe::gate(rig.engine);

        gate.acquire(account.id);
        auto first = std::async(std::launch::async, [&] { return rig.engine.syncAccount(account, 500); });
        waitForSyncStart(rig.engine, account.id);
        auto second = std::async(std::launch::async, [&] { return rig.engine.syncAccount(account, 10); });
        auto fast = std::async(std::launch::async, [&] { return rig.engine.syncInboxFast(account, 500); });
        waitForJoiners(rig.engine, account.id, 2);
        EXPECT_EQ(MailSyncEngineProbe::syncWaiters(rig.engine, account.id), 2u);
        gate.release(account.id);

        if (failing) {
            for (auto* future : {&first, &second, &fast}) {
                auto error = tessary::testing::thrownError<IMAPError>([&] { future->get(); });
                EXPECT_TRUE(error);
            }
        } else {
            SyncAccountOutcome outcome = first.get();
            EXPECT_EQ(subjectsOf(outcome.newUnreadInboxMessages), std::vector<std::string>{"arrived-later"});
            EXPECT_EQ(second.get(), outcome);
            EXPECT_EQ(fast.get(), outcome);
        }
        EXPECT_EQ(EngineRig::settledLogins(user), logins + (failing ? 0 : 1));
        EXPECT_FALSE(MailSyncEngineProbe::isSyncRunning(rig.engine, account.id));
    }
}

// The connection drops while the fourth folder is opened, behind the third folder's FETCH, once that
// FETCH is answered: the sync fails with the transport error, the three folders synced before keep
// their mail, and the account records the failure.
TEST(SyncFullSync, TransportFailureMidRunKeepsTheFoldersAlreadyStored) {
    EngineRig rig;
    EngineRig::resetUser("u67");
    for (const char* mailbox : {"INBOX", "Sent", "Drafts", "Archive", "Trash", "Junk"})
        DovecotRig::deliver("u67", std::string("in-") + mailbox, mailbox);
    CuttingProxy proxy(DovecotRig::port("IMAP_PORT"), " EXAMINE ", 4);
    MailAccount account = rig.account("u67");
    account.imapHost = "127.0.0.1";
    account.imapPort = proxy.port();
    account.imapSecurity = SecurityMode::none;

    auto error = tessary::testing::thrownError<TransportError>([&] { rig.engine.syncAccount(account, 500); });

    ASSERT_TRUE(error);
    EXPECT_EQ(proxy.cuts(), 1);
    EXPECT_EQ(rig.store.fetchFolders(account.id).size(), 6u); // the folder list was stored first
    int foldersWithMail = 0;
    for (const auto& folder : rig.store.fetchFolders(account.id))
        foldersWithMail += !storedIn(rig, account, folder.imapName).empty();
    EXPECT_EQ(foldersWithMail, 3);
    auto stored = rig.store.fetchAccounts();
    auto record = std::find_if(stored.begin(), stored.end(), [&](auto& a) { return a.id == account.id; });
    EXPECT_EQ(record->lastError, error->description());
}

// Only unread inbox mail above the highest UID stored before the sync is new: not the first
// sync's mail, not mail read elsewhere, not new mail of other folders.
TEST(SyncFullSync, NewUnreadCountsOnlyMailAboveTheOldHighestUID) {
    EngineRig rig;
    EngineRig::resetUser("u68");
    MailAccount account = rig.account("u68");
    DovecotRig::deliver("u68", "before-1");
    DovecotRig::deliver("u68", "before-2");
    DovecotRig::deliver("u68", "elsewhere", "Sent");

    SyncAccountOutcome first = rig.engine.syncAccount(account, 500);
    EXPECT_TRUE(first.newUnreadInboxMessages.empty());
    EXPECT_EQ(first.syncedFolderCount, 6);
    ASSERT_EQ(storedIn(rig, account, "INBOX").size(), 2u);

    DovecotRig::deliver("u68", "new-unread");
    DovecotRig::deliver("u68", "new-but-read");
    DovecotRig::doveadm({"flags", "add", "-u", "u68", "\\Seen", "mailbox", "INBOX", "header", "Subject", "new-but-read"});
    DovecotRig::deliver("u68", "new-in-sent", "Sent");
    SyncAccountOutcome second = rig.engine.syncAccount(account, 500);

    EXPECT_EQ(subjectsOf(second.newUnreadInboxMessages), std::vector<std::string>{"new-unread"});
    EXPECT_EQ(storedIn(rig, account, "INBOX").size(), 4u);
    EXPECT_EQ(storedIn(rig, account, "Sent").size(), 2u);
}

// Rules on a Microsoft-hosted account run under the sync's hold: the sync returns, the rule's
// move reached the server, the moved message is not reported, and the gate is free again.
TEST(SyncFullSync, RulesOfAMicrosoftHostedSyncReachTheServerUnderItsGate) {
    EngineRig rig;
    EngineRig::resetUser("u69");
    MailAccount account = rig.account("u69", "outlook");
    DovecotRig::deliver("u69", "old");
    rig.engine.syncAccount(account, 500);
    MailFolder trash = *storedFolder(rig, account, "Trash");
    rig.store.upsertRule(MailRule{.id = Uuid::random(),
                                  .name = "bin it",
                                  .accountId = std::nullopt,
                                  .matchField = MailRuleField::subject,
                                  .matchKeyword = "spam",
                                  .action = MailRuleAction::moveToFolder,
                                  .targetFolderId = trash.id,
                                  .createdAt = Date::now()});
    DovecotRig::deliver("u69", "spam offer");
    DovecotRig::deliver("u69", "hello");

    auto run = std::async(std::launch::async, [&] { return rig.engine.syncAccount(account, 500); });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(90)), std::future_status::ready);
    SyncAccountOutcome outcome = run.get();

    EXPECT_EQ(subjectsOf(outcome.newUnreadInboxMessages), std::vector<std::string>{"hello"});
    EXPECT_EQ(EngineRig::serverSubjects("u69", "Trash"), std::vector<std::string>{"spam offer"});
    EXPECT_FALSE(MailSyncEngineProbe::gate(rig.engine).hasState(account.id));
}

TEST(SyncFastInbox, ReportsNewInboxMailOverOneConnection) {
    EngineRig rig;
    EngineRig::resetUser("u70");
    MailAccount account = rig.account("u70");
    DovecotRig::deliver("u70", "first");

    // No inbox stored yet: a full sync stands in.
    SyncAccountOutcome initial = rig.engine.syncInboxFast(account, 500);
    EXPECT_EQ(initial.syncedFolderCount, 6);
    EXPECT_TRUE(initial.newUnreadInboxMessages.empty());

    DovecotRig::deliver("u70", "second");
    DovecotRig::deliver("u70", "in-trash", "Trash");
    int logins = EngineRig::settledLogins("u70");
    SyncAccountOutcome fast = rig.engine.syncInboxFast(account, 500);
    EXPECT_EQ(EngineRig::settledLogins("u70"), logins + 1);
    EXPECT_EQ(fast.syncedFolderCount, 1);
    EXPECT_EQ(subjectsOf(fast.newUnreadInboxMessages), std::vector<std::string>{"second"});
    EXPECT_TRUE(storedIn(rig, account, "Trash").empty()); // only the inbox
    auto records = rig.store.fetchAccounts();
    auto record = std::find_if(records.begin(), records.end(), [&](auto& a) { return a.id == account.id; });
    EXPECT_TRUE(record->lastSyncDate);
    EXPECT_FALSE(record->lastError);
}

TEST(SyncFastInbox, DemoAccountsNeverConnect) {
    EngineRig rig;
    MailAccount demo = rig.account("u71", "custom", true);
    int logins = EngineRig::settledLogins("u71");
    EXPECT_EQ(rig.engine.syncInboxFast(demo, 500), SyncAccountOutcome{});
    EXPECT_EQ(rig.engine.syncAccount(demo, 500), SyncAccountOutcome{});
    EXPECT_EQ(EngineRig::settledLogins("u71"), logins);
    EXPECT_TRUE(rig.store.fetchFolders(demo.id).empty());
}

// The role folders come first and at most 80 others follow in list order; the rest stay unvisited.
TEST(SyncFullSync, AtMostEightyFoldersBeyondTheRoleFoldersPerRun) {
    EngineRig rig;
    EngineRig::resetUser("u72");
    std::vector<std::string> create = {"mailbox", "create", "-u", "u72"};
    for (int i = 1; i <= 85; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Custom%02d", i);
        if (!EngineRig::isListed("u72", name))
            create.push_back(name);
    }
    if (create.size() > 4)
        DovecotRig::doveadm(create);
    std::vector<std::string> customInListOrder;
    auto client = DovecotRig::loggedIn("u72");
    for (const auto& mailbox : client->listMailboxes())
        if (mailbox.role == FolderRole::custom)
            customInListOrder.push_back(mailbox.rawName);
    client->logout();
    ASSERT_EQ(customInListOrder.size(), 85u);
    DovecotRig::deliver("u72", "first listed", customInListOrder.front());
    DovecotRig::deliver("u72", "last listed", customInListOrder.back());
    MailAccount account = rig.account("u72");

    SyncAccountOutcome outcome = rig.engine.syncAccount(account, 500);

    EXPECT_EQ(outcome.syncedFolderCount, 6 + 80);
    EXPECT_EQ(rig.store.fetchFolders(account.id).size(), 6u + 85u); // every listed folder is stored
    EXPECT_EQ(storedIn(rig, account, customInListOrder.front()).size(), 1u);
    EXPECT_TRUE(storedIn(rig, account, customInListOrder.back()).empty());
}
