// Creating, renaming, deleting and emptying folders against Dovecot: the server first for the
// first three, the store first for emptying; demo accounts only in the store. Users u60 to u64
// and u152 to u153, u156.
#include "EngineRig.h"

#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"
#include "Sync/SyncError.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::DovecotRig;
using tessary::testing::EngineRig;

namespace {

// Searches the rows of every account, since a folder's id already contains its account. The result
// is a copy, so a later change in the store needs a new call; nullopt means the row is gone.
std::optional<MailFolder> storedFolder(EngineRig& rig, const std::string& id) {
    for (auto& folder : rig.store.fetchFolders())
        if (folder.id == id)
            return folder;
    return std::nullopt;
}

// The account's Trash as a sync of the newest `window` of the given mail, delivered first, stored it.
MailFolder syncedTrash(EngineRig& rig, const MailAccount& account, const std::vector<std::string>& subjects,
                       std::int64_t window = 500) {
    // Only the folder row is stored before the delivery, so the messages reach the store through
    // the engine's own sync and not through the rig's shortcut.
    MailFolder trash = rig.folder(account, "Trash", FolderRole::trash);
    for (const auto& subject : subjects)
        DovecotRig::deliver(account.username, subject, "Trash");
    rig.engine.syncFolder(trash, account, window);
    // Read again because the record taken above predates the sync: the highest UID and the counts
    // are in the stored row.
    return *storedFolder(rig, trash.id);
}

} // namespace

TEST(SyncFolderManagement, CreateRenameAndDeleteReachTheServer) {
    EngineRig rig;
    EngineRig::resetUser("u60");
    // The server lists mailboxes by their modified UTF-7 name, and isListed compares raw names, so
    // the encoded form is needed throughout.
    const std::string renamed = ModifiedUTF7::encode("项目 2024");
    // resetUser expunges mail but leaves the mailboxes standing. Both names are removed, since an
    // earlier run may have stopped before or after the rename.
    EngineRig::removeMailbox("u60", "Projects");
    EngineRig::removeMailbox("u60", renamed);
    MailAccount account = rig.account("u60");

    // The blanks and the newline around the name must be trimmed before it is used: they appear
    // neither in the id nor in either name below.
    MailFolder created = rig.engine.createFolder("  Projects \n", account);
    MailFolder expected{.id = MailFolder::identifier(account.id, "Projects"),
                        .accountId = account.id,
                        .imapName = "Projects",
                        .displayName = "Projects",
                        .delimiter = "/",
                        .role = FolderRole::custom};
    EXPECT_EQ(created, expected);
    EXPECT_EQ(storedFolder(rig, created.id), expected);
    EXPECT_TRUE(EngineRig::isListed("u60", "Projects"));

    // Gives the folder one message that exists on the server and in the store, so the rename has
    // mail to carry along.
    MailMessage message = rig.deliver(account, created, {"plans"})[0];
    MailFolder moved = rig.engine.renameFolder(created, "项目 2024", account);
    EXPECT_EQ(moved.id, MailFolder::identifier(account.id, renamed)); // the encoded name, not the display form
    EXPECT_EQ(moved.imapName, renamed);
    EXPECT_EQ(moved.displayName, "项目 2024");
    EXPECT_TRUE(EngineRig::isListed("u60", renamed));
    EXPECT_FALSE(EngineRig::isListed("u60", "Projects"));
    // The id is built from the account and the IMAP name, so a rename means a new row, and the old
    // one must not stay beside it.
    EXPECT_FALSE(storedFolder(rig, created.id));
    auto inRenamed = rig.store.fetchMessages(MailStore::MessageQuery{.folderId = moved.id});
    ASSERT_EQ(inRenamed.size(), 1u);
    EXPECT_EQ(inRenamed[0].subject, "plans");
    // The UID survives the rename, so the stored mail still matches the server's without being
    // fetched again.
    EXPECT_EQ(inRenamed[0].uid, message.uid);

    // Takes the record the rename returned; the one from createFolder names a mailbox that no
    // longer exists.
    rig.engine.deleteFolder(moved, account);
    EXPECT_FALSE(EngineRig::isListed("u60", renamed));
    EXPECT_FALSE(storedFolder(rig, moved.id));
    EXPECT_TRUE(rig.store.fetchMessages(MailStore::MessageQuery{.folderId = moved.id}).empty());
}

// The server moves the mailboxes under a renamed one along; the stored folders under it follow
// with their mail, and a folder that only shares the name's beginning stays where it is.
TEST(SyncFolderManagement, RenamingAFolderRenamesTheStoredFoldersUnderIt) {
    EngineRig rig;
    EngineRig::resetUser("u156");
    // Deepest names first, so no mailbox is deleted while another still lies under it.
    for (const char* leftover : {"Moved/Child/Leaf", "Moved/Child", "Moved", "Parent/Child/Leaf", "Parent/Child",
                                 "Parent", "ParentX"})
        EngineRig::removeMailbox("u156", leftover);
    MailAccount account = rig.account("u156");
    MailFolder parent = rig.engine.createFolder("Parent", account);
    {
        auto client = DovecotRig::loggedIn("u156");
        client->createMailbox("Parent/Child");
        client->createMailbox("Parent/Child/Leaf");
        client->createMailbox("ParentX");
        client->logout();
    }
    // These mailboxes were made behind the engine's back; storing them here gives each row the
    // server's real UIDVALIDITY, which is compared after the rename.
    MailFolder child = rig.folder(account, "Parent/Child", FolderRole::custom);
    MailFolder leaf = rig.folder(account, "Parent/Child/Leaf", FolderRole::custom);
    // Begins with "Parent" but not with "Parent/": matching stored names without the delimiter
    // would wrongly rename it too.
    MailFolder lookalike = rig.folder(account, "ParentX", FolderRole::custom);
    MailMessage inChild = rig.deliver(account, child, {"in child"})[0];
    MailMessage inLeaf = rig.deliver(account, leaf, {"in leaf"})[0];

    MailFolder moved = rig.engine.renameFolder(parent, "Moved", account);

    EXPECT_EQ(moved.id, MailFolder::identifier(account.id, "Moved"));
    EXPECT_TRUE(EngineRig::isListed("u156", "Moved/Child/Leaf"));
    // Only the leading part of the path changes: "Parent/Child/Leaf" loses "Parent", gains "Moved"
    // and becomes "Moved/Child/Leaf".
    for (const auto& [before, after] : {std::pair{child, std::string("Moved/Child")},
                                        std::pair{leaf, std::string("Moved/Child/Leaf")}}) {
        SCOPED_TRACE(after);
        EXPECT_FALSE(storedFolder(rig, before.id));
        auto now = storedFolder(rig, MailFolder::identifier(account.id, after));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->imapName, after);
        EXPECT_EQ(now->displayName, after);
        // Had the UIDVALIDITY been lost, the next sync would take the folder for a new generation.
        EXPECT_EQ(now->uidValidity, before.uidValidity);
    }
    auto childMail = rig.store.fetchMessages(MailStore::MessageQuery{.folderId = MailFolder::identifier(account.id, "Moved/Child")});
    ASSERT_EQ(childMail.size(), 1u);
    // A message id is the folder's id, "::" and the UID, so moving the folder changes the id of
    // each message in it while the UID stays.
    EXPECT_EQ(childMail[0].id, MailFolder::identifier(account.id, "Moved/Child") + "::" + std::to_string(inChild.uid));
    EXPECT_FALSE(rig.stored(inChild.id));
    EXPECT_TRUE(rig.stored(MailFolder::identifier(account.id, "Moved/Child/Leaf") + "::" + std::to_string(inLeaf.uid)));
    EXPECT_EQ(storedFolder(rig, lookalike.id), lookalike);
}

TEST(SyncFolderManagement, BlankNamesAreRefusedBeforeAnyTraffic) {
    EngineRig rig;
    MailAccount account = rig.account("u61");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    // Counted after rig.folder, which logs in itself; taken earlier, the baseline would be too
    // low.
    int logins = EngineRig::settledLogins("u61");
    auto created = tessary::testing::thrownError<SyncError>([&] { rig.engine.createFolder(" \n\t", account); });
    // U+3000 is the ideographic space: a check for ASCII blanks alone would let this name through.
    auto renamed = tessary::testing::thrownError<SyncError>([&] { rig.engine.renameFolder(inbox, "\u3000", account); });
    ASSERT_TRUE(created && renamed);
    EXPECT_EQ(created->kind(), SyncError::Kind::folderNotFound);
    EXPECT_EQ(renamed->kind(), SyncError::Kind::folderNotFound);
    EXPECT_EQ(EngineRig::settledLogins("u61"), logins);
    EXPECT_EQ(rig.store.fetchFolders(account.id), std::vector<MailFolder>{inbox});
}

TEST(SyncFolderManagement, ARefusedDeleteKeepsTheFolderAndItsMail) {
    EngineRig rig;
    EngineRig::resetUser("u62");
    MailAccount account = rig.account("u62");
    EngineRig::removeMailbox("u62", "Ghost");
    // The row exists only in the store, so the server has no such mailbox and refuses the DELETE.
    MailFolder ghost = tessary::testing::makeFolder(account, "Ghost", FolderRole::custom);
    rig.store.upsertFolders({ghost});
    MailMessage message = tessary::testing::makeMessage(ghost, 3, "still here");
    rig.store.upsertMessages({message});

    auto error = tessary::testing::thrownError<IMAPError>([&] { rig.engine.deleteFolder(ghost, account); });

    EXPECT_TRUE(error);
    // The server is asked first, so its refusal is thrown before a row is touched.
    EXPECT_TRUE(storedFolder(rig, ghost.id));
    EXPECT_TRUE(rig.stored(message.id));
}

TEST(SyncFolderManagement, EmptyingClearsTheStoreFirstAndReportsAServerItCannotReach) {
    EngineRig rig;
    EngineRig::resetUser("u63");
    MailAccount account = rig.account("u63");
    MailFolder trash = syncedTrash(rig, account, {"left-on-server"});
    // Kept from before the emptying, because the message's id is needed to show that its row is
    // gone.
    const auto stored = rig.store.fetchMessages(MailStore::MessageQuery{.folderId = trash.id});
    ASSERT_EQ(stored.size(), 1u);

    // Only this copy gets the bad port; the rig's own look at the server below still connects.
    MailAccount unreachable = account;
    unreachable.imapPort = 1; // nothing listens there
    EXPECT_THROW(rig.engine.emptyFolder(trash, unreachable), TransportError);
    // The failure is reported, but the cleared rows are not brought back.
    EXPECT_FALSE(rig.stored(stored[0].id));
    EXPECT_EQ(storedFolder(rig, trash.id)->totalCount, 0);
    EXPECT_EQ(EngineRig::serverUIDs("u63", "Trash").size(), 1u);
}

// Mail that arrived after the last sync was never shown: emptying the folder leaves it on the
// server, with or without UID EXPUNGE; with it, also when another client has marked it \Deleted
// (a plain EXPUNGE would take that along). Older mail beyond the synced window goes with the rest.
TEST(SyncFolderManagement, EmptyingKeepsTheMailThatArrivedAfterTheLastSync) {
    struct Case {
        const char* name;
        bool uidPlus;
        bool deletedElsewhere;
    };
    for (const Case& c : {Case{"with UIDPLUS", true, false}, Case{"plain EXPUNGE", false, false},
                          Case{"with UIDPLUS, marked \\Deleted by another client", true, true}}) {
        SCOPED_TRACE(c.name);
        // A new rig for each case starts with an empty store, so no UIDs or counts carry over from
        // the case before.
        EngineRig rig;
        EngineRig::resetUser("u152");
        MailAccount account = c.uidPlus ? rig.account("u152") : rig.limitedAccount("u152");
        // With a window of 2 only old-2 and old-3 are stored, while old-1 stays on the server
        // unseen by the store.
        MailFolder trash = syncedTrash(rig, account, {"old-1", "old-2", "old-3"}, 2);
        // Must come after the sync: its UID then lies above the highest UID in `trash`, which
        // marks it as never shown.
        DovecotRig::deliver("u152", "arrived-after-sync", "Trash");
        if (c.deletedElsewhere)
            DovecotRig::doveadm({"flags", "add", "-u", "u152", "\\Deleted", "mailbox", "Trash", "header", "Subject",
                                 "arrived-after-sync"});

        rig.engine.emptyFolder(trash, account);

        // old-1 is gone although it was never stored, so emptying cannot work from the stored rows
        // alone.
        EXPECT_EQ(EngineRig::serverSubjects("u152", "Trash"), std::vector<std::string>{"arrived-after-sync"});
        EXPECT_TRUE(rig.store.fetchMessages(MailStore::MessageQuery{.folderId = trash.id}).empty());
    }
}

TEST(SyncFolderManagement, EmptyingAfterTheUIDValidityChangedDeletesNothingOnTheServer) {
    EngineRig rig;
    EngineRig::resetUser("u153");
    MailAccount account = rig.account("u153");
    MailFolder trash = syncedTrash(rig, account, {"kept-1", "kept-2"});
    // UIDs learned under another generation name other messages now.
    MailFolder otherGeneration = trash;
    // Any other value would do; it only has to differ from the one the server reports.
    otherGeneration.uidValidity += 7;
    rig.store.upsertFolders({otherGeneration});
    // The highest UID still covers both messages, so only the UIDVALIDITY check can keep them from
    // being deleted.
    ASSERT_EQ(storedFolder(rig, trash.id)->highestUID, otherGeneration.highestUID);

    rig.engine.emptyFolder(otherGeneration, account);

    EXPECT_EQ(EngineRig::serverSubjects("u153", "Trash"), (std::vector<std::string>{"kept-1", "kept-2"}));
    // The store is cleared all the same, and the mismatch raises no error.
    EXPECT_TRUE(rig.store.fetchMessages(MailStore::MessageQuery{.folderId = trash.id}).empty());
}

TEST(SyncFolderManagement, DemoAccountsChangeOnlyTheStore) {
    EngineRig rig;
    EngineRig::resetUser("u64");
    EngineRig::removeMailbox("u64", "Local");
    // Host, port and password are the real ones, so an engine that ignored the demo flag would log
    // in and be noticed.
    MailAccount demo = rig.account("u64", "custom", true);
    MailFolder trash = rig.folder(demo, "Trash", FolderRole::trash);
    rig.deliver(demo, trash, {"demo-trash"});
    // Listing the mailboxes logs in as well, so it has to come before the login count is taken.
    auto before = EngineRig::mailboxNames("u64");
    int logins = EngineRig::settledLogins("u64");

    MailFolder created = rig.engine.createFolder("Local", demo);
    MailFolder renamed = rig.engine.renameFolder(created, "Lokal", demo);
    rig.engine.emptyFolder(trash, demo);
    rig.engine.deleteFolder(renamed, demo);

    // Checked before the calls below, which log in themselves.
    EXPECT_EQ(EngineRig::settledLogins("u64"), logins);
    EXPECT_EQ(created.id, MailFolder::identifier(demo.id, "Local"));
    EXPECT_EQ(renamed.id, MailFolder::identifier(demo.id, "Lokal"));
    EXPECT_FALSE(storedFolder(rig, renamed.id));
    EXPECT_EQ(storedFolder(rig, trash.id)->totalCount, 0);
    EXPECT_EQ(EngineRig::mailboxNames("u64"), before);
    // The delivered message is still on the server, although the stored Trash is empty.
    EXPECT_EQ(EngineRig::serverUIDs("u64", "Trash").size(), 1u);
}
