// Creating, renaming, deleting and emptying folders against Dovecot: the server first for the
// first three, the store first for emptying; demo accounts only in the store. Users u60 to u64.
#include "EngineRig.h"

#include "Protocols/IMAPError.h"
#include "Sync/SyncError.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::DovecotRig;
using tessary::testing::EngineRig;

namespace {

std::optional<MailFolder> storedFolder(EngineRig& rig, const std::string& id) {
    for (auto& folder : rig.store.fetchFolders())
        if (folder.id == id)
            return folder;
    return std::nullopt;
}

} // namespace

TEST(SyncFolderManagement, CreateRenameAndDeleteReachTheServer) {
    EngineRig rig;
    EngineRig::resetUser("u60");
    const std::string renamed = ModifiedUTF7::encode("项目 2024");
    EngineRig::removeMailbox("u60", "Projects");
    EngineRig::removeMailbox("u60", renamed);
    MailAccount account = rig.account("u60");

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

    MailMessage message = rig.deliver(account, created, {"plans"})[0];
    MailFolder moved = rig.engine.renameFolder(created, "项目 2024", account);
    EXPECT_EQ(moved.id, MailFolder::identifier(account.id, renamed)); // the encoded name, not the display form
    EXPECT_EQ(moved.imapName, renamed);
    EXPECT_EQ(moved.displayName, "项目 2024");
    EXPECT_TRUE(EngineRig::isListed("u60", renamed));
    EXPECT_FALSE(EngineRig::isListed("u60", "Projects"));
    EXPECT_FALSE(storedFolder(rig, created.id));
    auto inRenamed = rig.store.fetchMessages(MailStore::MessageQuery{.folderId = moved.id});
    ASSERT_EQ(inRenamed.size(), 1u);
    EXPECT_EQ(inRenamed[0].subject, "plans");
    EXPECT_EQ(inRenamed[0].uid, message.uid);

    rig.engine.deleteFolder(moved, account);
    EXPECT_FALSE(EngineRig::isListed("u60", renamed));
    EXPECT_FALSE(storedFolder(rig, moved.id));
    EXPECT_TRUE(rig.store.fetchMessages(MailStore::MessageQuery{.folderId = moved.id}).empty());
}

TEST(SyncFolderManagement, BlankNamesAreRefusedBeforeAnyTraffic) {
    EngineRig rig;
    MailAccount account = rig.account("u61");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    int logins = EngineRig::settledLogins("u61");
    auto created = tessary::testing::thrownError<SyncError>([&] { rig.engine.createFolder(" \n\t", account); });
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
    MailFolder ghost = tessary::testing::makeFolder(account, "Ghost", FolderRole::custom);
    rig.store.upsertFolders({ghost});
    MailMessage message = tessary::testing::makeMessage(ghost, 3, "still here");
    rig.store.upsertMessages({message});

    auto error = tessary::testing::thrownError<IMAPError>([&] { rig.engine.deleteFolder(ghost, account); });

    EXPECT_TRUE(error);
    EXPECT_TRUE(storedFolder(rig, ghost.id));
    EXPECT_TRUE(rig.stored(message.id));
}

TEST(SyncFolderManagement, EmptyingClearsTheStoreFirstAndTheServerWhenItCan) {
    EngineRig rig;
    EngineRig::resetUser("u63");
    MailAccount account = rig.account("u63");
    MailFolder trash = rig.folder(account, "Trash", FolderRole::trash);
    rig.deliver(account, trash, {"gone-1", "gone-2"});

    rig.engine.emptyFolder(trash, account);
    EXPECT_TRUE(EngineRig::serverUIDs("u63", "Trash").empty());
    EXPECT_EQ(storedFolder(rig, trash.id)->totalCount, 0);

    // The server out of reach: the store is emptied all the same and nothing is reported.
    auto messages = rig.deliver(account, trash, {"left-on-server"});
    MailAccount unreachable = account;
    unreachable.imapPort = 1; // nothing listens there
    EXPECT_NO_THROW(rig.engine.emptyFolder(trash, unreachable));
    EXPECT_FALSE(rig.stored(messages[0].id));
    EXPECT_EQ(EngineRig::serverUIDs("u63", "Trash").size(), 1u);
}

TEST(SyncFolderManagement, DemoAccountsChangeOnlyTheStore) {
    EngineRig rig;
    EngineRig::resetUser("u64");
    EngineRig::removeMailbox("u64", "Local");
    MailAccount demo = rig.account("u64", "custom", true);
    MailFolder trash = rig.folder(demo, "Trash", FolderRole::trash);
    rig.deliver(demo, trash, {"demo-trash"});
    auto before = EngineRig::mailboxNames("u64");
    int logins = EngineRig::settledLogins("u64");

    MailFolder created = rig.engine.createFolder("Local", demo);
    MailFolder renamed = rig.engine.renameFolder(created, "Lokal", demo);
    rig.engine.emptyFolder(trash, demo);
    rig.engine.deleteFolder(renamed, demo);

    EXPECT_EQ(EngineRig::settledLogins("u64"), logins);
    EXPECT_EQ(created.id, MailFolder::identifier(demo.id, "Local"));
    EXPECT_EQ(renamed.id, MailFolder::identifier(demo.id, "Lokal"));
    EXPECT_FALSE(storedFolder(rig, renamed.id));
    EXPECT_EQ(storedFolder(rig, trash.id)->totalCount, 0);
    EXPECT_EQ(EngineRig::mailboxNames("u64"), before);
    EXPECT_EQ(EngineRig::serverUIDs("u64", "Trash").size(), 1u);
}
