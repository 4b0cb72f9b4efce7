// Accounts, templates and folders in the store: first creation dates, seeding, UIDVALIDITY
// bookkeeping, folder order, renaming with re-keyed message ids, UID look-ups and badge counts.
#include "MailStoreTestSupport.h"

#include <map>
#include <thread>

namespace tessary::testing {
namespace {

// The second upsert has the same id as the fixture's account, so it updates that row: the other
// changed fields are taken over, while the creation date stays as first stored.
TEST_F(StoreTest, AccountUpsertKeepsTheFirstCreationDate) {
    auto second = makeAccount(2, 500);
    store->upsertAccount(second);
    auto changed = account;
    changed.displayName = "Renamed";
    // If this date were stored, the account would sort before the one created at 500, so the order
    // checked below would be wrong as well as the value.
    changed.createdAt = Date::fromSecondsSince1970(1);
    changed.authMethod = AuthMethod::oauth2;
    changed.oauthProviderId = "google";
    changed.senderAliases = {"alias@example.com"};
    // The half second shows that dates keep their fraction in the database.
    changed.lastSyncDate = Date::fromSecondsSince1970(1234.5);
    store->upsertAccount(changed);

    auto accounts = store->fetchAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].id, second.id); // created at 500, before the first account's 1000
    EXPECT_EQ(accounts[1].displayName, "Renamed");
    EXPECT_EQ(accounts[1].createdAt.secondsSince1970, 1000);
    EXPECT_EQ(accounts[1].authMethod, AuthMethod::oauth2);
    EXPECT_EQ(accounts[1].oauthProviderId, "google");
    EXPECT_EQ(accounts[1].senderAliases, std::vector<std::string>{"alias@example.com"});
    EXPECT_EQ(accounts[1].lastSyncDate, Date::fromSecondsSince1970(1234.5));
}

// A sync that ends after its account was removed (here or by the other process) records its
// outcome on the account only while it exists; its folders and messages cannot land either.
TEST_F(StoreTest, ALateSyncOfARemovedAccountWritesNothing) {
    MailAccount synced = account;
    synced.lastError = "连接已关闭";
    store->updateAccount(synced);
    // Shows that updateAccount() does write while the account exists; otherwise the empty result
    // after the deletion would prove nothing.
    ASSERT_EQ(store->fetchAccounts().at(0).lastError, synced.lastError);

    store->deleteAccount(account.id);
    // Updating a missing account does nothing and raises no error. upsertAccount() would be the
    // wrong call at the end of a sync, because it inserts an account that is not there.
    store->updateAccount(synced);
    // Unlike the account update, these two report the loss: a folder needs its account and a
    // message needs its folder, so both throw and leave no rows behind.
    EXPECT_THROW(store->upsertFolders({makeFolder(account, "Late", FolderRole::custom)}), MailStoreError);
    EXPECT_THROW(store->upsertMessages({makeMessage(inbox, 9, "late")}), MailStoreError);

    EXPECT_TRUE(store->fetchAccounts().empty());
    EXPECT_TRUE(store->fetchFolders(account.id).empty());
    EXPECT_TRUE(store->fetchMessages(MailStore::MessageQuery{.accountId = account.id}).empty());
}

TEST_F(StoreTest, DeletingAnAccountCascadesButKeepsRulesAndScheduledSends) {
    store->upsertMessage(makeMessage(inbox, 1, "Hello", "<a@x>"));
    MailRule rule;
    rule.id = fixedUuid(50);
    rule.name = "r";
    rule.accountId = account.id;
    rule.matchKeyword = "x";
    store->upsertRule(rule);
    ScheduledSendJob job;
    job.id = fixedUuid(60);
    job.accountId = account.id;
    job.draft.fromAccountId = account.id;
    store->upsertScheduledSend(job);

    store->deleteAccount(account.id);
    store->deleteAccount(account.id); // not stored any more: nothing happens
    EXPECT_TRUE(store->fetchFolders(account.id).empty());
    EXPECT_EQ(store->totalMessageCount(), 0);
    // Reads the database file directly, since index rows left behind by deleted messages would not
    // show in the message count.
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM messages_fts;"), "0");
    // Rules and scheduled sends name the account only by id and outlive it, so code that reads
    // them must expect an account id that no longer resolves.
    EXPECT_EQ(store->fetchRules().size(), 1u);
    EXPECT_EQ(store->fetchScheduledSends().size(), 1u);
}

TEST_F(StoreTest, BuiltInTemplatesComeBackOnlyWhenEveryTemplateIsGone) {
    auto templates = store->fetchTemplates();
    ASSERT_EQ(templates.size(), 6u);
    // Copies a built-in template and gives it a new id and flag, so the upsert adds a seventh row
    // instead of changing the original.
    MailTemplate own = templates[0];
    own.id = fixedUuid(70);
    own.name = "Mine";
    own.isBuiltIn = false;
    store->upsertTemplate(own);
    templates = store->fetchTemplates();
    ASSERT_EQ(templates.size(), 7u);
    EXPECT_EQ(templates[0].name, "Mine"); // the user's own first

    // Index 1 is a built-in, because the user's template comes first. The six that remain are five
    // built-ins and "Mine"; the deleted one does not return while any template is left.
    store->deleteTemplate(templates[1].id);
    EXPECT_EQ(store->fetchTemplates().size(), 6u);
    // The loop runs over one list fetched before the first deletion. Nothing is fetched between
    // the deletions, so the table really becomes empty before the next read.
    for (const auto& tmpl : store->fetchTemplates())
        store->deleteTemplate(tmpl.id);
    // Six again, but for another reason: the table was empty, so this fetch brings back the full
    // built-in set without "Mine".
    EXPECT_EQ(store->fetchTemplates().size(), 6u);
}

// The highest UID may only grow while UIDVALIDITY stays the same, because UIDs issued under
// different values cannot be compared. The counts passed in are never trusted; they come from the
// stored messages.
TEST_F(StoreTest, FolderUpsertKeepsUIDValidityAndRecountsFromMessages) {
    auto folder = inbox;
    folder.uidValidity = 777;
    folder.highestUID = 50;
    // Deliberately wrong: the folder has no messages, so both counts must be stored as 0.
    folder.unreadCount = 99;
    folder.totalCount = 99;
    store->upsertFolders({folder});
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 0);
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 0);

    folder.uidValidity = 0; // no value from the server: keep 777 and the larger highest UID
    folder.highestUID = 40;
    store->upsertFolders({folder});
    EXPECT_EQ(storedFolder(inbox.id).uidValidity, 777u);
    EXPECT_EQ(storedFolder(inbox.id).highestUID, 50u);

    folder.uidValidity = 778; // UIDVALIDITY changed: the new, lower highest UID is taken
    folder.highestUID = 10;
    store->upsertFolders({folder});
    EXPECT_EQ(storedFolder(inbox.id).uidValidity, 778u);
    EXPECT_EQ(storedFolder(inbox.id).highestUID, 10u);

    // The largest 32-bit value, 2^32 - 1. It would come back negative or cut off if it passed
    // through a signed 32-bit integer on the way.
    folder.highestUID = 4294967295u;
    store->upsertFolders({folder});
    EXPECT_EQ(storedFolder(inbox.id).highestUID, 4294967295u);
}

TEST_F(StoreTest, FoldersAreListedByRoleThenName) {
    auto other = makeAccount(2);
    store->upsertAccount(other);
    // Inserted in an order that differs from the expected one, so insertion order cannot pass for
    // sorting: Zeta goes in before Alpha, and INBOX goes in last.
    store->upsertFolders(
        {makeFolder(other, "Zeta", FolderRole::custom), makeFolder(other, "Alpha", FolderRole::custom),
         makeFolder(other, "Trash", FolderRole::trash), makeFolder(other, "Starred", FolderRole::flagged),
         makeFolder(other, "INBOX", FolderRole::inbox)});
    std::vector<std::string> names;
    for (const auto& folder : store->fetchFolders(other.id))
        names.push_back(folder.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"INBOX", "Starred", "Trash", "Alpha", "Zeta"}));
    // Without an account id the folders of all accounts are returned: the five added here and four
    // from the fixture.
    EXPECT_EQ(store->fetchFolders().size(), 9u);
}

// Message ids begin with the folder id, so a new folder path changes the key of each message.
// Attachments, the full-text index and scheduled sends hold those keys too and have to change with
// them.
TEST_F(StoreTest, RenamingAFolderReKeysItsMessagesAndEveryReference) {
    auto projects = makeFolder(account, "Projects", FolderRole::custom);
    store->upsertFolders({projects});
    auto first = makeMessage(projects, 7, "Plan", "<plan@x>");
    first.isBodyLoaded = true;
    first.textBody = "body words";
    first.attachments = {MailAttachment{"att-1", first.id, "a.pdf", "application/pdf", 3, std::nullopt, false,
                                        bytesFromString("pdf")}};
    auto draft = makeMessage(projects, 0, "Draft");
    // A local draft has UID 0 and a textual tail instead of a number. Renaming must replace only
    // the folder part and keep the tail, so the new id cannot be rebuilt from the UID.
    draft.id = projects.id + "::draft-ABCDEF12";
    store->upsertMessages({first, draft, makeMessage(projects, 8, "Other")});
    // Leaves two of the three messages unread, the count expected again after the rename.
    store->setMessageRead(first.id, true);
    ScheduledSendJob job;
    job.id = fixedUuid(61);
    job.accountId = account.id;
    job.draft.fromAccountId = account.id;
    // This message id sits inside the draft of a scheduled send. If it kept the old folder part,
    // the job would point to a draft that no longer exists.
    job.existingDraftId = draft.id;
    store->upsertScheduledSend(job);
    auto old = storedFolder(projects.id);

    // The second argument is the display name and the third is the path that goes into the folder
    // id. They are equal here; the last step of the test changes only the first of them.
    auto renamed = store->renameFolder(old, "Work", "Work");
    const std::string newId = account.id.string() + "::Work";
    EXPECT_EQ(renamed.id, newId);
    EXPECT_EQ(renamed.unreadCount, old.unreadCount);
    EXPECT_EQ(renamed.totalCount, 3);

    auto messages = store->fetchMessages({.folderId = newId, .limit = 10});
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages) {
        EXPECT_EQ(message.folderId, newId);
        EXPECT_TRUE(message.id.starts_with(newId + "::")) << message.id;
    }
    auto moved = store->fetchMessageDetail(newId + "::7");
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->attachments.size(), 1u);
    EXPECT_EQ(moved->attachments[0].messageId, newId + "::7");
    // Text waits in a queue before it is indexed, so the queue is worked off before the raw query
    // looks for the body.
    store->indexQueuedFullText();
    EXPECT_EQ(querySqlite3(path, "SELECT message_id FROM messages_fts WHERE body = 'body words';"),
              newId + "::7");
    EXPECT_EQ(store->fetchScheduledSends()[0].existingDraftId, newId + "::draft-ABCDEF12");
    EXPECT_EQ(storedFolder(newId).unreadCount, 2);
    // SQLite prints one row for each broken reference, so empty output means that no child row
    // still points to an old id.
    EXPECT_EQ(querySqlite3(path, "PRAGMA foreign_key_check;"), "");

    // A new folder under the old name gets its own messages without touching the renamed ones.
    store->upsertFolders({projects});
    // Takes the same id that "Plan" had before the rename. Any reference still under the old key
    // would now attach itself to this unrelated message.
    store->upsertMessages({makeMessage(projects, 7, "New seven")});
    EXPECT_EQ(store->fetchMessageDetail(newId + "::7")->subject, "Plan");
    EXPECT_EQ(store->fetchMessageDetail(projects.id + "::7")->subject, "New seven");

    // Only the display name: the id and the messages stay.
    auto relabelled = store->renameFolder(storedFolder(newId), "Work (2026)", "Work");
    EXPECT_EQ(relabelled.id, newId);
    EXPECT_EQ(storedFolder(newId).displayName, "Work (2026)");
    EXPECT_EQ(storedFolder(newId).totalCount, 3);
}

TEST_F(StoreTest, UIDValidityResetEmptiesTheFolder) {
    // Neither message has a label, note, snooze or other local mark, so nothing has to be kept and
    // the folder ends up empty.
    store->upsertMessages({makeMessage(inbox, 1, "a"), makeMessage(inbox, 2, "b")});
    store->resetFolderForUIDValidityChange(inbox.id, 999);
    auto folder = storedFolder(inbox.id);
    EXPECT_EQ(folder.uidValidity, 999u);
    EXPECT_EQ(folder.highestUID, 0u);
    EXPECT_EQ(folder.totalCount, 0);
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM messages_fts;"), "0");
}

// After a UIDVALIDITY change the old UIDs mean nothing, but local marks cannot be fetched again
// from the server. Rows with a colour label, a snooze date, a private note or a sent read receipt
// are therefore kept, while a plain row is dropped because the server still has it.
TEST_F(StoreTest, UIDValidityResetKeepsWhatExistsOnlyHere) {
    auto labelled = makeMessage(inbox, 1, "labelled", "<labelled@x>");
    labelled.colorLabel = MailLabelColor::red;
    labelled.isBodyLoaded = true;
    labelled.textBody = "body of labelled";
    labelled.attachments = {MailAttachment{.id = "att-kept", .messageId = labelled.id, .filename = "a.pdf",
                                           .mimeType = "application/pdf", .size = 3, .data = bytesFromString("pdf")}};
    auto snoozed = makeMessage(inbox, 2, "snoozed", "<snoozed@x>");
    snoozed.snoozeUntil = Date::fromSecondsSince1970(2'000'000'000);
    auto noted = makeMessage(inbox, 3, "noted", "<noted@x>");
    noted.privateNote = "call back";
    auto answered = makeMessage(inbox, 4, "answered", "<answered@x>");
    answered.readReceiptSent = true;
    auto plain = makeMessage(inbox, 5, "plain", "<plain@x>");
    auto localCopy = makeMessage(inbox, 0, "local copy", "<local@x>");
    // Already a local row with UID 0 and its own tail, so the reset must leave its id as it is.
    localCopy.id = inbox.id + "::sent-1";
    store->upsertMessages({labelled, snoozed, noted, answered, plain, localCopy});

    store->resetFolderForUIDValidityChange(inbox.id, 999);
    auto folder = storedFolder(inbox.id);
    EXPECT_EQ(folder.uidValidity, 999u);
    EXPECT_EQ(folder.highestUID, 0u);
    EXPECT_EQ(folder.totalCount, 5); // four kept rows and the local copy

    // The marked rows are UID-0 copies under fresh ids: no old UID-keyed id is left for a new UID
    // to land on, and the unmarked row is gone.
    auto rows = store->fetchMessages(MailStore::MessageQuery{.folderId = inbox.id, .includeBodies = true});
    // Keyed by subject because the reset gives the kept rows new ids that the test cannot know in
    // advance. The subjects are all different, so five entries also mean that no row was doubled.
    std::map<std::string, MailMessage> bySubject;
    for (const auto& row : rows) {
        EXPECT_EQ(row.uid, 0u) << row.subject;
        EXPECT_EQ(row.id.find(inbox.id + "::"), 0u) << row.id;
        // Covers the UIDs 1 to 5 used above. If a kept row still had the id for UID 2, the next
        // message that the server numbers 2 would overwrite it.
        for (std::uint32_t uid = 1; uid <= 5; ++uid)
            EXPECT_NE(row.id, MailMessage::identifier(inbox.id, uid));
        bySubject[row.subject] = row;
    }
    EXPECT_EQ(bySubject.size(), 5u);
    EXPECT_FALSE(bySubject.contains("plain"));
    EXPECT_EQ(bySubject.at("local copy").id, localCopy.id);
    // Attachments and the full-text row moved with the kept row.
    auto kept = store->fetchMessageDetail(bySubject.at("labelled").id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->attachments.size(), 1u);
    EXPECT_EQ(kept->attachments[0].data, bytesFromString("pdf"));
    EXPECT_EQ(store->fetchMessages(MailStore::MessageQuery{.folderId = inbox.id, .searchQuery = "labelled"}).size(), 1u);

    // The server's copy under a new UID (the same as an old one) absorbs the kept row and its mark;
    // a kept row whose message is not fetched again stays as a local copy.
    auto again = makeMessage(inbox, 2, "labelled", "<labelled@x>");
    store->upsertMessages({again});
    auto absorbed = store->fetchMessageDetail(again.id);
    ASSERT_TRUE(absorbed);
    EXPECT_EQ(absorbed->colorLabel, MailLabelColor::red);
    EXPECT_EQ(absorbed->subject, "labelled");
    // The kept row is merged into the fetched one, not left beside it, so its temporary id is
    // gone. One row went and one came, which is why the total below is still 5.
    EXPECT_FALSE(store->fetchMessageDetail(bySubject.at("labelled").id));
    EXPECT_TRUE(store->fetchMessageDetail(bySubject.at("snoozed").id));
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 5);
}

// UID 0 marks a copy that exists only locally. None of these look-ups may report it, because the
// results describe messages as the server numbers them.
TEST_F(StoreTest, UIDLookUps) {
    EXPECT_FALSE(store->lowestUID(inbox.id));
    EXPECT_FALSE(store->fetchRecentUIDBounds(inbox.id, 5));
    store->upsertMessages({makeMessage(inbox, 0, "local")});
    EXPECT_FALSE(store->fetchRecentUIDBounds(inbox.id, 5)); // only a local copy

    auto loaded = makeMessage(inbox, 30, "loaded");
    loaded.isBodyLoaded = true;
    store->upsertMessages({makeMessage(inbox, 10, "a"), makeMessage(inbox, 20, "b"), loaded});
    EXPECT_EQ(store->lowestUID(inbox.id), 10u);
    // The range spans the newest messages up to the given number: of 10, 20 and 30 the two newest
    // are 20 and 30.
    EXPECT_EQ(store->fetchRecentUIDBounds(inbox.id, 2), (MailStore::UIDBounds{20, 30}));
    // A count of 0 is treated as 1, so the range is just the newest message and not empty.
    EXPECT_EQ(store->fetchRecentUIDBounds(inbox.id, 0), (MailStore::UIDBounds{30, 30}));
    EXPECT_EQ(store->existingMessageUIDs(inbox.id), (std::unordered_set<std::uint32_t>{10, 20, 30}));
    EXPECT_EQ(store->loadedMessageUIDs(inbox.id), (std::unordered_set<std::uint32_t>{30}));
}

// Copies of one message in several folders share a Message-ID and count once per account. Messages
// without a Message-ID cannot be matched to each other, so each of them counts.
TEST_F(StoreTest, BadgeCountsCountCopiesOnce) {
    auto other = makeAccount(2);
    store->upsertAccount(other);
    auto otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
    store->upsertFolders({otherInbox});
    EXPECT_EQ(store->unreadCounts(), (MailStore::UnreadCounts{0, 0, 0}));

    // Read as well as starred, so the pair adds to the starred count only and leaves both unread
    // counts alone.
    auto starred = makeMessage(inbox, 3, "starred", "<s@x>");
    starred.isRead = true;
    starred.isStarred = true;
    auto starredCopy = makeMessage(archive, 3, "starred", "<s@x>");
    starredCopy.isRead = true;
    starredCopy.isStarred = true;
    store->upsertMessages({
        makeMessage(inbox, 1, "copy in inbox", "<one@x>"),
        makeMessage(archive, 1, "copy in archive", "<one@x>"),
        makeMessage(otherInbox, 1, "same id other account", "<one@x>"),
        makeMessage(sent, 1, "unread sent"),
        makeMessage(inbox, 5, "no id a"),
        makeMessage(inbox, 6, "no id b"),
        starred,
        starredCopy,
    });
    auto counts = store->unreadCounts();
    // These are UID 1 in each of the two inboxes plus UIDs 5 and 6. The unread message in the sent
    // folder is missing from this number and from the total below.
    EXPECT_EQ(counts.inbox, 4);       // every unread inbox row
    EXPECT_EQ(counts.totalUnread, 4); // <one@x> once per account, plus two without Message-ID
    EXPECT_EQ(counts.starred, 1);
    // Counts stored rows, so copies are not merged here.
    EXPECT_EQ(store->totalMessageCount(), 8);
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// Uses the account's display name as a shared counter. Reading it, adding one and writing it back
// are separate store calls, so the sum is right only if runExclusive() keeps other threads out for
// the whole sequence.
TEST_F(StoreTest, ExclusiveSequencesFromSeveralThreadsDoNotInterleave) {
    auto counter = account;
    counter.displayName = "0";
    store->upsertAccount(counter);
    constexpr int threads = 4;
    constexpr int rounds = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                // Without the exclusive section two threads could both read "7" and both write
                // "8", and one step would be lost. The store calls inside must also work while
                // their own thread holds the section.
                store->runExclusive([&] {
                    auto stored = store->fetchAccounts()[0];
                    stored.displayName = std::to_string(std::stoi(stored.displayName) + 1);
                    store->upsertAccount(stored);
                });
                // Runs outside the exclusive section, so single writes compete with the sequences
                // of other threads. All threads write the same UIDs 1 to 50, so the later ones
                // update existing rows.
                store->upsertMessage(makeMessage(inbox, static_cast<std::uint32_t>(1 + i), "from a thread"));
            }
        });
    }
    // All workers must have ended before the results are read; destroying a thread that was not
    // joined would also end the program.
    for (auto& worker : workers)
        worker.join();
    // Four threads with 50 rounds each give 200 steps, while the folder holds only 50 messages
    // because the threads share their UIDs.
    EXPECT_EQ(store->fetchAccounts()[0].displayName, std::to_string(threads * rounds));
    EXPECT_EQ(storedFolder(inbox.id).totalCount, rounds);
}

} // namespace
} // namespace tessary::testing
