// Read, star, delete, archive and move against Dovecot: the store changes at once, the server
// follows; demo accounts, rows without a server copy and folders whose UIDVALIDITY moved on never
// reach the server. Each test has a user of its own (u41 to u52).
#include "EngineRig.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::DovecotRig;
using tessary::testing::EngineRig;

namespace {

MailSyncEngine::AccountsById accountsOf(std::initializer_list<MailAccount> accounts) {
    MailSyncEngine::AccountsById result;
    for (const auto& account : accounts)
        result.emplace(account.id, account);
    return result;
}

MailSyncEngine::FoldersById foldersOf(std::initializer_list<MailFolder> folders) {
    MailSyncEngine::FoldersById result;
    for (const auto& folder : folders)
        result.emplace(folder.id, folder);
    return result;
}

} // namespace

TEST(SyncLocalChanges, ReadStarAndDeleteReachTheServer) {
    EngineRig rig;
    EngineRig::resetUser("u41");
    MailAccount account = rig.account("u41");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    auto messages = rig.deliver(account, inbox, {"first", "second", "third", "fourth"});
    auto accounts = accountsOf({account});
    auto folders = foldersOf({inbox});

    rig.engine.batchSetRead({messages[0], messages[2]}, true, accounts, folders);
    rig.engine.batchSetStarred({messages[1], messages[2]}, true, accounts, folders);
    rig.engine.setRead(messages[3], true, account, inbox);
    rig.engine.setStarred(messages[3], true, account, inbox);
    rig.engine.setStarred(messages[2], false, account, inbox);
    rig.engine.batchDelete({messages[0]}, accounts, folders);
    rig.engine.deleteMessage(messages[1], account, inbox);

    std::map<std::uint32_t, IMAPFlagState> expected = {
        {messages[2].uid, {.isRead = true, .isStarred = false}},
        {messages[3].uid, {.isRead = true, .isStarred = true}},
    };
    EXPECT_EQ(EngineRig::serverFlags("u41", "INBOX"), expected);
    EXPECT_FALSE(rig.stored(messages[0].id));
    EXPECT_FALSE(rig.stored(messages[1].id));
    EXPECT_TRUE(rig.stored(messages[2].id)->isRead);
    EXPECT_FALSE(rig.stored(messages[2].id)->isStarred);
    EXPECT_TRUE(rig.stored(messages[3].id)->isStarred);
}

// A batch over two accounts of which one is a demo, rows without a server copy, and rows whose
// folder or account the caller does not know: the store changes for all of them, the server only
// for the rows it can name.
TEST(SyncLocalChanges, BatchChangesReachOnlyTheServerCopiesTheyName) {
    EngineRig rig;
    EngineRig::resetUser("u42");
    EngineRig::resetUser("u43");
    MailAccount account = rig.account("u42");
    MailAccount demo = rig.account("u43", "custom", true);
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder demoInbox = rig.folder(demo, "INBOX", FolderRole::inbox);
    MailFolder unknown = rig.folder(account, "Junk", FolderRole::junk);
    auto mine = rig.deliver(account, inbox, {"named", "no-copy", "named-too"});
    auto junk = rig.deliver(account, unknown, {"unknown-folder"});
    auto demos = rig.deliver(demo, demoInbox, {"demo"});
    MailMessage noCopy = mine[1];
    noCopy.uid = 0; // a row moved here locally keeps its old id, which names a server UID

    int demoLogins = EngineRig::settledLogins("u43");
    rig.engine.batchSetRead({mine[0], noCopy, demos[0], junk[0], mine[2]}, true, accountsOf({account, demo}),
                            foldersOf({inbox, demoInbox}));

    EXPECT_EQ(EngineRig::settledLogins("u43"), demoLogins);
    EXPECT_EQ(EngineRig::serverFlags("u43", "INBOX").begin()->second, IMAPFlagState{});
    auto flags = EngineRig::serverFlags("u42", "INBOX");
    EXPECT_TRUE(flags[mine[0].uid].isRead);
    EXPECT_FALSE(flags[mine[1].uid].isRead);
    EXPECT_TRUE(flags[mine[2].uid].isRead);
    EXPECT_FALSE(EngineRig::serverFlags("u42", "Junk").begin()->second.isRead);
    for (const auto& message : {mine[0], mine[1], mine[2], junk[0], demos[0]})
        EXPECT_TRUE(rig.stored(message.id)->isRead) << message.subject;
}

// The single-message pushes open no connection at all for a demo account, a row without a server
// copy, or a missing folder.
TEST(SyncLocalChanges, SinglePushesWithoutAServerCopyNeverConnect) {
    EngineRig rig;
    EngineRig::resetUser("u44");
    EngineRig::resetUser("u45");
    MailAccount account = rig.account("u44");
    MailAccount demo = rig.account("u45", "custom", true);
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder demoInbox = rig.folder(demo, "INBOX", FolderRole::inbox);
    MailMessage kept = rig.deliver(account, inbox, {"kept"})[0];
    MailMessage demoMessage = rig.deliver(demo, demoInbox, {"demo-kept"})[0];
    MailMessage noCopy = kept;
    noCopy.uid = 0;

    struct Case {
        const char* name;
        MailMessage message;
        MailAccount account;
        std::optional<MailFolder> folder;
    };
    const Case cases[] = {
        {"demo account", demoMessage, demo, demoInbox},
        {"UID 0 under an id that names a server UID", noCopy, account, inbox},
        {"no folder", kept, account, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string user = c.account.username;
        int before = EngineRig::settledLogins(user);
        rig.engine.pushRemoteRead(c.message, true, c.account, c.folder);
        rig.engine.pushRemoteStarred(c.message, true, c.account, c.folder);
        rig.engine.pushRemoteDelete(c.message, c.account, c.folder);
        EXPECT_EQ(EngineRig::settledLogins(user), before) << c.name;
    }
    EXPECT_EQ(EngineRig::serverFlags("u44", "INBOX"), (std::map<std::uint32_t, IMAPFlagState>{{kept.uid, {}}}));
    EXPECT_EQ(EngineRig::serverFlags("u45", "INBOX"), (std::map<std::uint32_t, IMAPFlagState>{{demoMessage.uid, {}}}));
}

// The server recreated the mailbox since the last sync: the stored UIDs now name other messages,
// so nothing may be flagged, deleted or moved by them.
TEST(SyncLocalChanges, ChangesByUIDStopAtANewUIDValidity) {
    EngineRig rig;
    EngineRig::resetUser("u46");
    MailAccount account = rig.account("u46");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder archive = rig.folder(account, "Archive", FolderRole::archive);
    auto messages = rig.deliver(account, inbox, {"one", "two", "three"});
    MailFolder stale = inbox;
    stale.uidValidity = inbox.uidValidity + 1;
    auto accounts = accountsOf({account});
    auto folders = foldersOf({stale, archive});

    rig.engine.batchSetRead({messages[0]}, true, accounts, folders);
    rig.engine.setStarred(messages[0], true, account, stale);
    rig.engine.batchDelete({messages[1]}, accounts, folders);
    rig.engine.pushRemoteMove({messages[2]}, archive, account, folders);
    rig.engine.batchArchive({messages[2]}, accounts, folders);

    EXPECT_EQ(EngineRig::serverFlags("u46", "INBOX").size(), 3u);
    for (const auto& [uid, flags] : EngineRig::serverFlags("u46", "INBOX"))
        EXPECT_EQ(flags, IMAPFlagState{}) << uid;
    EXPECT_TRUE(EngineRig::serverUIDs("u46", "Archive").empty());
    EXPECT_TRUE(rig.stored(messages[0].id)->isRead); // the store keeps the change
    EXPECT_FALSE(rig.stored(messages[1].id));
}

TEST(SyncLocalChanges, ArchiveCreatesTheArchiveFolderWhereTheAccountHasNone) {
    EngineRig rig;
    EngineRig::resetUser("u47");
    MailAccount account = rig.account("u47");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    auto messages = rig.deliver(account, inbox, {"to-archive", "stays"});

    rig.engine.batchArchive({messages[0]}, accountsOf({account}), foldersOf({inbox}));

    MailFolder expected{.id = MailFolder::identifier(account.id, "Archive"),
                        .accountId = account.id,
                        .imapName = "Archive",
                        .displayName = "归档",
                        .delimiter = "/",
                        .role = FolderRole::archive,
                        .unreadCount = 1,
                        .totalCount = 1};
    auto folders = rig.store.fetchFolders(account.id);
    auto archive = std::find_if(folders.begin(), folders.end(), [](auto& f) { return f.role == FolderRole::archive; });
    ASSERT_NE(archive, folders.end());
    EXPECT_EQ(*archive, expected);
    auto row = rig.stored(messages[0].id);
    EXPECT_EQ(row->folderId, expected.id);
    EXPECT_EQ(row->uid, 0u);
    // Dovecot lists its own "Archive": no second mailbox, the message moved into it.
    EXPECT_EQ(EngineRig::serverSubjects("u47", "Archive"), std::vector<std::string>{"to-archive"});
    EXPECT_EQ(EngineRig::serverSubjects("u47", "INBOX"), std::vector<std::string>{"stays"});
}

// A stored archive folder the server does not list is created there before the move (here under a
// name that needs modified UTF-7); a message already in it changes nowhere.
TEST(SyncLocalChanges, ArchiveIntoAFolderTheServerLacksCreatesItAndLeavesArchivedMailAlone) {
    EngineRig rig;
    EngineRig::resetUser("u48");
    MailAccount account = rig.account("u48");
    const std::string archiveName = ModifiedUTF7::encode("旧邮件");
    EngineRig::removeMailbox("u48", archiveName);
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailFolder archive = tessary::testing::makeFolder(account, archiveName, FolderRole::archive, "旧邮件");
    archive.uidValidity = 0; // not yet synced
    rig.store.upsertFolders({archive});
    auto messages = rig.deliver(account, inbox, {"old-news"});
    MailMessage alreadyArchived = tessary::testing::makeMessage(archive, 7, "archived-before");
    rig.store.upsertMessages({alreadyArchived});

    rig.engine.batchArchive({messages[0], alreadyArchived}, accountsOf({account}), foldersOf({inbox, archive}));

    EXPECT_EQ(EngineRig::serverSubjects("u48", archiveName), std::vector<std::string>{"old-news"});
    EXPECT_TRUE(EngineRig::serverUIDs("u48", "INBOX").empty());
    EXPECT_EQ(rig.stored(messages[0].id)->folderId, archive.id);
    auto archived = rig.stored(alreadyArchived.id);
    EXPECT_EQ(archived->folderId, archive.id);
    EXPECT_EQ(archived->uid, 7u); // not cleared by a move onto its own folder
}

TEST(SyncLocalChanges, MoveReachesTheServerWithAndWithoutMOVE) {
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "server without MOVE and UIDPLUS" : "server with MOVE");
        const std::string user = limited ? "u50" : "u49";
        EngineRig rig;
        EngineRig::resetUser(user);
        MailAccount account = limited ? rig.limitedAccount(user) : rig.account(user);
        MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
        MailFolder trash = rig.folder(account, "Trash", FolderRole::trash);
        auto messages = rig.deliver(account, inbox, {"keep", "move-me", "move-me-too"});
        auto folders = foldersOf({inbox, trash});

        rig.engine.commitLocalMove({messages[1], messages[2]}, trash);
        rig.engine.pushRemoteMove({messages[1], messages[2]}, trash, account, folders);

        EXPECT_EQ(EngineRig::serverSubjects(user, "Trash"), (std::vector<std::string>{"move-me", "move-me-too"}));
        EXPECT_EQ(EngineRig::serverSubjects(user, "INBOX"), std::vector<std::string>{"keep"});
        auto row = rig.stored(messages[1].id);
        EXPECT_EQ(row->folderId, trash.id);
        EXPECT_EQ(row->uid, 0u);
    }
}

// Moving a message into the folder it is in changes nothing: locally it would lose its UID for good.
TEST(SyncLocalChanges, MoveOntoItsOwnFolderChangesNothing) {
    EngineRig rig;
    EngineRig::resetUser("u51");
    MailAccount account = rig.account("u51");
    MailFolder inbox = rig.folder(account, "INBOX", FolderRole::inbox);
    MailMessage message = rig.deliver(account, inbox, {"here"})[0];
    MailMessage before = *rig.stored(message.id);

    rig.engine.commitLocalMove({message}, inbox);
    rig.engine.pushRemoteMove({message}, inbox, account, foldersOf({inbox}));

    EXPECT_EQ(rig.stored(message.id), before);
    EXPECT_EQ(EngineRig::serverUIDs("u51", "INBOX"), std::vector<std::uint32_t>{message.uid});
}

TEST(SyncLocalChanges, DemoArchiveChangesOnlyTheStore) {
    EngineRig rig;
    EngineRig::resetUser("u52");
    MailAccount demo = rig.account("u52", "custom", true);
    MailFolder inbox = rig.folder(demo, "INBOX", FolderRole::inbox);
    MailMessage message = rig.deliver(demo, inbox, {"demo-archive"})[0];
    int logins = EngineRig::settledLogins("u52");

    rig.engine.batchArchive({message}, accountsOf({demo}), foldersOf({inbox}));

    EXPECT_EQ(EngineRig::settledLogins("u52"), logins);
    EXPECT_EQ(rig.stored(message.id)->folderId, MailFolder::identifier(demo.id, "Archive"));
    EXPECT_EQ(EngineRig::serverUIDs("u52", "INBOX").size(), 1u);
}
