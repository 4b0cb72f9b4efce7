// Local changes of stored messages: flags, labels, snoozes and notes written to every copy,
// all-or-nothing batches, deletes, moves and the to-do view.
#include "MailStoreTestSupport.h"

namespace tessary::testing {
namespace {

// Copies are rows of one account sharing a Message-ID. The four messages cover the cases: an
// original, its copy in another folder, the same Message-ID in another account, and a message
// without one.
TEST_F(StoreTest, ChangesAreWrittenToEveryCopy) {
    auto other = makeAccount(2);
    store->upsertAccount(other);
    auto otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
    store->upsertFolders({otherInbox});
    auto message = makeMessage(inbox, 1, "Hello", "<hello@x>");
    auto copy = makeMessage(archive, 1, "Hello", "<hello@x>");
    auto foreign = makeMessage(otherInbox, 1, "Hello", "<hello@x>");
    auto lonely = makeMessage(inbox, 2, "No Message-ID");
    store->upsertMessages({message, copy, foreign, lonely});

    // Each change names the inbox message alone, and the loop below expects the same result on the
    // archive copy.
    store->setMessageRead(message.id, true);
    store->setMessageStarred(message.id, true);
    store->setMessageLabel(message.id, MailLabelColor::purple);
    // A quarter second is exact in binary, so the equality check below also proves that fractions
    // of a second are kept.
    store->setMessageSnooze(message.id, Date::fromSecondsSince1970(5000.25));
    store->setMessageNote(message.id, "  call back \n");
    store->markReadReceiptHandled(message.id);
    for (const auto& id : {message.id, copy.id}) {
        auto stored = store->fetchMessageDetail(id);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isRead);
        EXPECT_TRUE(stored->isStarred);
        EXPECT_EQ(stored->colorLabel, MailLabelColor::purple);
        EXPECT_EQ(stored->snoozeUntil, Date::fromSecondsSince1970(5000.25));
        EXPECT_EQ(stored->privateNote, "call back");
        EXPECT_TRUE(stored->readReceiptSent);
    }
    auto untouched = store->fetchMessageDetail(foreign.id); // same Message-ID, other account
    EXPECT_FALSE(untouched->isRead);
    EXPECT_FALSE(untouched->colorLabel);
    // The message without a Message-ID is still unread. The archive count falls to 0 as well,
    // because the copy there was marked along with the original.
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 1);
    EXPECT_EQ(storedFolder(archive.id).unreadCount, 0);

    // Without a Message-ID there are no copies to look for; the change must still reach the
    // message itself.
    store->setMessageRead(lonely.id, true);
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 0);

    // Now through the copy, to show that changes travel in both directions. A note of blanks alone
    // is stored as no note, and a missing label clears the old one.
    store->setMessageNote(copy.id, " \n ");
    store->setMessageLabel(copy.id, std::nullopt);
    EXPECT_FALSE(store->fetchMessageDetail(message.id)->privateNote);
    EXPECT_FALSE(store->fetchMessageDetail(message.id)->colorLabel);

    store->setMessageRead("not stored", true); // nothing happens
}

TEST_F(StoreTest, BatchesAreAllOrNothing) {
    store->upsertMessages({makeMessage(inbox, 1, "a", "<a@x>"), makeMessage(archive, 1, "a", "<a@x>"),
                           makeMessage(inbox, 2, "b")});
    // An empty batch is valid and changes nothing.
    store->batchSetMessagesRead({}, true);
    // Ids have the form folder id, "::", uid. The archive copy is not listed, yet its folder's
    // count reaches 0 below because batches write to copies too.
    store->batchSetMessagesRead({inbox.id + "::1", inbox.id + "::2"}, true);
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 0);
    EXPECT_EQ(storedFolder(archive.id).unreadCount, 0);
    store->batchSetMessagesStarred({inbox.id + "::2"}, true);
    EXPECT_TRUE(store->fetchMessageDetail(inbox.id + "::2")->isStarred);
    store->batchSetMessagesLabel({inbox.id + "::1"}, MailLabelColor::red);
    EXPECT_EQ(store->fetchMessageDetail(archive.id + "::1")->colorLabel, MailLabelColor::red);

    // A trigger makes the second message's update fail half-way through the batch.
    runSqlite3(path, "CREATE TRIGGER refuse BEFORE UPDATE OF folder_id ON messages WHEN NEW.id LIKE '%::2'"
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The first message can be moved before the trigger refuses the second, whose id ends in
    // "::2". Its move and the folder totals must then be undone together.
    EXPECT_THROW(store->moveMessages({inbox.id + "::1", inbox.id + "::2"}, trash), MailStoreError);
    EXPECT_EQ(store->fetchMessageDetail(inbox.id + "::1")->folderId, inbox.id);
    EXPECT_EQ(storedFolder(trash.id).totalCount, 0);
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 2);

    runSqlite3(path, "DROP TRIGGER refuse; CREATE TRIGGER refuse BEFORE UPDATE OF is_read ON messages"
                     " WHEN NEW.id LIKE '%::2' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Both messages were read after the first batch. If the first update survived the failure,
    // message 1 would be unread and the inbox count would no longer be 0.
    EXPECT_THROW(store->batchSetMessagesRead({inbox.id + "::1", inbox.id + "::2"}, false), MailStoreError);
    EXPECT_TRUE(store->fetchMessageDetail(inbox.id + "::1")->isRead);
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 0);
}

TEST_F(StoreTest, DeletingAndMoving) {
    auto projects = makeFolder(account, "Projects", FolderRole::custom);
    store->upsertFolders({projects});
    auto withAttachment = makeMessage(inbox, 1, "has attachment", "<a@x>");
    withAttachment.isBodyLoaded = true;
    withAttachment.attachments = {MailAttachment{"att", withAttachment.id, "f.txt", "text/plain", 1,
                                                 std::nullopt, false, bytesFromString("x")}};
    store->upsertMessages({withAttachment, makeMessage(archive, 1, "copy", "<a@x>"),
                           makeMessage(inbox, 2, "two"), makeMessage(archive, 3, "three")});

    // Unlike flag changes, a delete is limited to the named row. Its attachment data goes with it.
    store->deleteMessage(withAttachment.id);
    store->deleteMessage("not stored");
    EXPECT_FALSE(store->fetchMessageDetail(withAttachment.id));
    EXPECT_TRUE(store->fetchMessageDetail(archive.id + "::1")); // the copy stays
    EXPECT_FALSE(store->fetchAttachmentData("att"));
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 1);

    // An unknown id in the list is skipped and does not undo the batch.
    store->moveMessages({inbox.id + "::2", archive.id + "::3", "not stored"}, projects);
    for (const auto& id : {inbox.id + "::2", archive.id + "::3"}) {
        // A moved message keeps its id, which still begins with the old folder's id; folderId, not
        // the id, tells where a message is.
        auto moved = store->fetchMessageDetail(id);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->folderId, projects.id);
        EXPECT_EQ(moved->folderRole, FolderRole::custom);
        // An IMAP UID is valid in its own folder only, so the old number is dropped and 0 stands
        // for none.
        EXPECT_EQ(moved->uid, 0u);
    }
    // The inbox had two messages: one was deleted and one moved. The archive had two and lost one,
    // and both moved messages are in Projects.
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 0);
    EXPECT_EQ(storedFolder(archive.id).totalCount, 1);
    EXPECT_EQ(storedFolder(projects.id).totalCount, 2);

    // The first id starts with the inbox's id, but the message is in Projects, so it is that
    // folder's total that drops from 2 to 1.
    store->batchDeleteMessages({inbox.id + "::2", archive.id + "::1"});
    EXPECT_EQ(storedFolder(projects.id).totalCount, 1);
    EXPECT_EQ(storedFolder(archive.id).totalCount, 0);
    // Full-text rows are written from a queue, which must be worked off before counting. One
    // message is left, so one row is expected.
    store->indexQueuedFullText();
    EXPECT_EQ(querySqlite3(path, "SELECT count(*) FROM messages_fts;"), "1");
}

TEST_F(StoreTest, RestoringPutsMovedAndDeletedMessagesBackAsTheyWere) {
    auto moved = makeMessage(inbox, 7, "moved", "<moved@x>");
    moved.isStarred = true;
    auto deleted = makeMessage(inbox, 8, "deleted", "<deleted@x>");
    store->upsertMessages({moved, deleted});
    // Fetched before the move and the delete: restoring works from these complete copies, as the
    // rows no longer hold the old folder, or no longer exist.
    const auto movedCopy = *store->fetchMessageDetail(moved.id);
    const auto deletedCopy = *store->fetchMessageDetail(deleted.id);
    store->moveMessages({moved.id}, archive);
    store->deleteMessage(deleted.id);

    // Both cases in one call: the moved message is still stored under its id and must be put back
    // in place, while the deleted one must be inserted again.
    store->restoreMessages({movedCopy, deletedCopy});
    const auto back = store->fetchMessageDetail(moved.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->folderId, inbox.id);
    EXPECT_EQ(back->folderRole, FolderRole::inbox);
    // The move had reset the UID, so 7 can come only from the copy passed in.
    EXPECT_EQ(back->uid, 7u);
    EXPECT_TRUE(back->isStarred);
    EXPECT_TRUE(store->fetchMessageDetail(deleted.id));
    // Each message is back once, and the archive keeps no leftover.
    EXPECT_EQ(storedFolder(inbox.id).totalCount, 2);
    EXPECT_EQ(storedFolder(archive.id).totalCount, 0);
    // The restored message can also be found by search in its old folder.
    EXPECT_EQ(store->fetchMessages({.folderId = inbox.id, .searchQuery = "moved"}).size(), 1u);
}

TEST_F(StoreTest, TodoView) {
    auto labelledOld = makeMessage(inbox, 1, "labelled old", "<l@x>", 100);
    labelledOld.colorLabel = MailLabelColor::red;
    // Shares Message-ID and label with the message above; the view must list the pair once.
    auto labelledCopy = makeMessage(archive, 1, "labelled old", "<l@x>", 100);
    labelledCopy.colorLabel = MailLabelColor::red;
    auto notedNew = makeMessage(inbox, 2, "noted new", std::nullopt, 300);
    notedNew.privateNote = "note";
    auto snoozedLate = makeMessage(inbox, 3, "snoozed late", std::nullopt, 50);
    snoozedLate.snoozeUntil = Date::fromSecondsSince1970(9000);
    auto snoozedEarly = makeMessage(inbox, 4, "snoozed early", std::nullopt, 60);
    snoozedEarly.snoozeUntil = Date::fromSecondsSince1970(8000);
    // Its snooze is the earliest of all, so it would head the list if trash were not left out.
    auto snoozedTrash = makeMessage(trash, 5, "snoozed in trash", std::nullopt, 70);
    snoozedTrash.snoozeUntil = Date::fromSecondsSince1970(1000);
    auto emptyNote = makeMessage(inbox, 6, "empty note", std::nullopt, 80);
    emptyNote.privateNote = "";
    store->upsertMessages(
        {labelledOld, labelledCopy, notedNew, snoozedLate, snoozedEarly, snoozedTrash, emptyNote});

    std::vector<std::string> subjects;
    for (const auto& message : store->fetchTodoAndLabeledMessages(std::nullopt, 50))
        subjects.push_back(message.subject);
    // Snoozed messages lead, the earliest time first (8000, then 9000), although they are the
    // oldest by date. The rest follow by message date, newest first (300, then 100). The empty
    // note does not count as a note.
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"snoozed early", "snoozed late", "noted new", "labelled old"}));
    // The count applies the same rules as the list: the copy, the trash and the empty note are
    // left out.
    EXPECT_EQ(store->todoAndLabeledCount(), 4);
    EXPECT_TRUE(store->fetchTodoAndLabeledMessages(makeAccount(9).id, 50).empty());

    // At 8500 the snoozes of 8000 and 1000 have run out and the one of 9000 has not. The message
    // in the trash is included here, unlike in the to-do view.
    auto due = store->fetchDueSnoozedMessages(Date::fromSecondsSince1970(8500));
    ASSERT_EQ(due.size(), 2u);
    // Compared as a set, so the test does not fix an order for due messages.
    std::set<std::string> dueSubjects{due[0].subject, due[1].subject};
    EXPECT_EQ(dueSubjects, (std::set<std::string>{"snoozed early", "snoozed in trash"}));
}

} // namespace
} // namespace tessary::testing
