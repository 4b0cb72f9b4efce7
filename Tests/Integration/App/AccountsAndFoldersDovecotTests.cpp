// The view model's account, folder and rule operations against the Dovecot rig: a saved account's
// first sync and its watcher, removal, custom folders on the server and running the rules.
#include "DovecotRig.h"
#include "Localization/L10n.h"
#include "Protocols/IMAPError.h"
#include "Protocols/ModifiedUTF7.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "SyncRig.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::DovecotRig;

// Waits up to 120 s for the task and then takes its result. A timeout records a failure without
// returning, so waitFor then goes on waiting until the task ends.
template <typename T> T finish(QCoro::Task<T> task) {
    EXPECT_TRUE(testing::waitUntil([&] { return task.isReady(); }, 120s));
    return QCoro::waitFor(task);
}

// Each test gets a fresh fixture and with it its own model and banner list. The tests drive the
// model through finish and then compare what the model's areas show with what the SQLite file
// holds, read through database(), and with what the server holds, read through a separate login.
class ViewModelOnDovecot : public ::testing::Test {
protected:
    ViewModelOnDovecot() {
        // Keeps the whole sequence of messages, since the model exposes just the current notice. A
        // change that leaves no notice adds nothing.
        QObject::connect(&model.presentation(), &PresentationArea::bannerChanged, &model, [this] {
            if (const auto& notice = model.presentation().bannerNotice()) banners.push_back(notice->message);
        });
    }
    void SetUp() override {
        // The interface starts in Chinese whatever the machine's language; tests that read a banner
        // in another language set it themselves.
        L10n::shared().setPreference(AppLanguage::zhHans);
        finish(model.bootstrap());
        ASSERT_TRUE(model.accountsArea().hasBootstrapped());
        // Drops whatever the start showed, so that the first recorded banner belongs to the test's
        // own action.
        banners.clear();
    }
    // The language preference is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { L10n::shared().setPreference(AppLanguage::system); }

    // A rig user's account saved through the model, with its first sync.
    MailAccount saveAccountOf(const std::string& user) {
        MailAccount account = testing::dovecotAccount(user);
        // The banners quote this name, for example "Rig u116".
        account.displayName = "Rig " + user;
        finish(model.accountsArea().saveAccount(account, QString::fromStdString(DovecotRig::password(user))));
        // The first sync goes on after the save returns.
        EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                       std::chrono::seconds(60)));
        return account;
    }

    // Opens the store on first use and keeps it for the rest of the test. It is a connection apart
    // from the model's, so it shows what was written to disk and not what the model holds in
    // memory.
    MailStore& database() {
        if (!m_database) m_database.emplace(StorageLocationManager::activeDataDirectory() / "tessary.sqlite");
        return *m_database;
    }

    // Logs in anew on each call, so the answer is the server's present state. The decoded names
    // are returned because the tests compare with readable text, not with the modified UTF-7 of
    // the wire.
    static std::vector<std::string> serverMailboxes(const std::string& user) {
        auto client = DovecotRig::loggedIn(user);
        std::vector<std::string> names;
        for (const IMAPMailboxInfo& mailbox : client->listMailboxes()) names.push_back(mailbox.decodedName);
        client->logout();
        return names;
    }
    static bool hasMailbox(const std::string& user, const std::string& name) {
        // Held in a local because the iterator from find must not outlive the vector it points
        // into.
        const auto names = serverMailboxes(user);
        return std::ranges::find(names, name) != names.end();
    }

    // Declared before the model, which is built from its services: members are initialised in this
    // order and destroyed in reverse, so the desktop outlives the model.
    testing::RecordingDesktop desktop;
    MailViewModel model{desktop.services()};
    std::vector<QString> banners;

private:
    std::optional<MailStore> m_database;
};

TEST_F(ViewModelOnDovecot, ASavedAccountIsSyncedAndWatchedAndItsRemovalEndsBoth) {
    testing::appendMessages("u116", "INBOX", "welcome", 3);
    // Set before the save, so that the setting is already in effect when the account's watcher can
    // start.
    model.preferences().setEnableIMAPIdlePush(true);

    const MailAccount account = saveAccountOf("u116");
    ASSERT_FALSE(banners.empty());
    // The first banner is checked, not the last, because the sync that follows the save may add
    // its own.
    EXPECT_EQ(banners.front(), QStringLiteral("已保存邮箱账号「Rig u116」"));
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
    EXPECT_TRUE(model.accountsArea().accounts()[0].lastSyncDate);
    const auto stored = database().fetchMessages(MailStore::MessageQuery{.accountId = account.id});
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(model.accountsArea().unifiedInboxUnread(), 3);
    EXPECT_TRUE(model.accountsArea().syncingAccountIds().empty());
    // The watcher connects in its own time, so its account id is waited for and not expected at
    // once.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return model.accountsArea().idleConnectedAccountIds().contains(account.id); }, 60s));

    // The filter and the selection both point at the account before it goes, so the removal has to
    // reset them: no filter, and the unified inbox selected.
    model.navigation().filterByAccount(account.id);
    finish(model.navigation().show(SidebarSelection::account(account.id)));
    finish(model.accountsArea().deleteAccount(account));
    EXPECT_EQ(banners.back(), QStringLiteral("已移除邮箱账号「Rig u116」"));
    EXPECT_TRUE(model.accountsArea().accounts().empty());
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_FALSE(model.navigation().accountFilterId());
    EXPECT_FALSE(model.accountsArea().idleConnectedAccountIds().contains(account.id));
    // A store opened anew on the data directory, so the check reads what is kept there.
    EXPECT_FALSE(LocalEncryptedSecretStore(StorageLocationManager::activeDataDirectory()).loadPassword(account.id));
    EXPECT_TRUE(database().fetchMessages(MailStore::MessageQuery{.accountId = account.id}).empty());

    // No watcher is left to bring new mail of the removed account back.
    DovecotRig::deliver("u116", "after removal");
    // That nothing happens cannot be waited for as a condition, so a fixed time is given in which
    // a leftover watcher would pick up the message just delivered.
    testing::spinFor(1500ms);
    EXPECT_FALSE(model.accountsArea().idleConnectedAccountIds().contains(account.id));
    EXPECT_TRUE(database().fetchMessages(MailStore::MessageQuery{.accountId = account.id}).empty());
    // A late write must not have brought back the account's own row either.
    EXPECT_TRUE(database().fetchAccounts().empty());
}

TEST_F(ViewModelOnDovecot, CustomFoldersAreCreatedRenamedAndDeletedOnTheServer) {
    const MailAccount account = saveAccountOf("u117");
    banners.clear();

    // The spaces around the name are there to be trimmed: the banner and the server's mailbox have
    // none. The Chinese characters make the name go through the modified UTF-7 encoding.
    finish(model.workspace().createCustomFolder(QStringLiteral("  项目 Alpha "), account));
    EXPECT_EQ(banners.back(), QStringLiteral("已在「Rig u117」新建文件夹「项目 Alpha」"));
    EXPECT_TRUE(hasMailbox("u117", "项目 Alpha"));
    // A folder's id is built from the account id and the encoded mailbox name, so the readable
    // name has to be encoded before the lookup.
    const MailFolder created =
        *model.accountsArea().folder(MailFolder::identifier(account.id, ModifiedUTF7::encode("项目 Alpha")));

    // The banners speak the language in effect; the folder's name stays as the person wrote it.
    L10n::shared().setPreference(AppLanguage::en);
    // The folder is open while it is renamed, so the selection has to move to the new id.
    finish(model.navigation().show(SidebarSelection::folder(created.id)));
    finish(model.workspace().renameCustomFolder(created, QStringLiteral("项目 Beta"), account));
    EXPECT_EQ(banners.back(), QStringLiteral("Renamed the folder to \"项目 Beta\""));
    EXPECT_TRUE(hasMailbox("u117", "项目 Beta"));
    EXPECT_FALSE(hasMailbox("u117", "项目 Alpha"));
    const std::string renamedId = MailFolder::identifier(account.id, ModifiedUTF7::encode("项目 Beta"));
    // The id contains the name, so a rename gives the folder another id; a selection left on the
    // old one would point at nothing.
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::folder(renamedId));

    L10n::shared().setPreference(AppLanguage::ja);
    // The folder is still selected when it is deleted, which is why the selection is expected to
    // fall back to its account below.
    finish(model.workspace().deleteCustomFolder(*model.accountsArea().folder(renamedId), account));
    EXPECT_EQ(banners.back(), QStringLiteral("フォルダ「项目 Beta」を削除しました"));
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_FALSE(hasMailbox("u117", "项目 Beta"));
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::account(account.id));
    EXPECT_FALSE(model.accountsArea().folder(renamedId));
}

// The server renames the folders under a renamed one; the ids here follow, so the open folder
// under it and its open message stay open (not the list's first message).
TEST_F(ViewModelOnDovecot, RenamingAFolderKeepsTheOpenSubfolderAndMessageOpenUnderTheirNewIds) {
    {
        auto client = DovecotRig::loggedIn("u151");
        // An earlier run can leave the folders under either name, depending on whether it got as
        // far as the rename. Subfolders come before their parents, so that a parent has no
        // children left when it is deleted.
        for (const char* leftover : {"Kiste/Inner", "Kiste", "Box/Inner", "Box"}) {
            // Inside the loop, so that a mailbox that does not exist does not keep the remaining
            // ones from being deleted.
            try {
                client->deleteMailbox(leftover);
            } catch (const IMAPError&) {
            }
        }
        client->createMailbox("Box");
        client->createMailbox("Box/Inner");
        client->logout();
    }
    testing::appendMessages("u151", "Box/Inner", "inner", 2);
    const MailAccount account = saveAccountOf("u151");
    const std::string innerId = MailFolder::identifier(account.id, "Box/Inner");
    ASSERT_TRUE(model.accountsArea().folder(innerId));
    finish(model.navigation().show(SidebarSelection::folder(innerId)));
    ASSERT_EQ(model.list().messages().size(), 2u);
    // A copy, because the rename reloads the list and the uid and subject are still needed
    // afterwards.
    const MailMessage older = model.list().messages().back(); // the list shows the newest first
    finish(model.list().selectMessage(older.id, false));
    ASSERT_EQ(model.reader().selectedMessageId(), older.id);

    // Just the parent is renamed; the change to Box/Inner has to follow from it.
    finish(model.workspace().renameCustomFolder(*model.accountsArea().folder(MailFolder::identifier(account.id, "Box")),
                                    QStringLiteral("Kiste"), account));

    EXPECT_EQ(banners.back(), QStringLiteral("已将文件夹重命名为「Kiste」"));
    const std::string movedInner = MailFolder::identifier(account.id, "Kiste/Inner");
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::folder(movedInner));
    EXPECT_TRUE(model.accountsArea().folder(movedInner));
    EXPECT_FALSE(model.accountsArea().folder(innerId));
    // A message id is its folder's id, "::" and the UID. The UID is expected to survive the
    // rename, so the folder part alone changes.
    const std::string movedMessage = movedInner + "::" + std::to_string(older.uid);
    EXPECT_EQ(model.reader().selectedMessageId(), movedMessage);
    ASSERT_TRUE(model.reader().selectedMessageDetail());
    EXPECT_EQ(model.reader().selectedMessageDetail()->id, movedMessage);
    EXPECT_EQ(model.reader().selectedMessageDetail()->subject, older.subject);
    // Still two: the messages are neither lost nor listed a second time under the new folder id.
    EXPECT_EQ(model.list().messages().size(), 2u);
}

TEST_F(ViewModelOnDovecot, AFolderTheServerRefusesShowsItsErrorAndChangesNothing) {
    const MailAccount account = saveAccountOf("u118");
    {
        auto client = DovecotRig::loggedIn("u118");
        // Created after the account's sync and through another client, so the model does not list
        // it yet and the refusal has to come from the server.
        client->createMailbox("Taken");
        client->logout();
    }
    // A copy to compare with at the end, after both refused attempts.
    const auto foldersBefore = model.accountsArea().foldersByAccount();
    banners.clear();

    finish(model.workspace().createCustomFolder(QStringLiteral("Taken"), account));
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].startsWith(QStringLiteral("新建文件夹失败："))) << banners[0].toStdString();
    // Some error text has to follow the prefix.
    EXPECT_GT(banners[0].size(), QStringLiteral("新建文件夹失败：").size());
    // In English the row's words are English; the server's refusal follows as the library words it.
    L10n::shared().setPreference(AppLanguage::en);
    finish(model.workspace().createCustomFolder(QStringLiteral("Taken"), account));
    L10n::shared().setPreference(AppLanguage::zhHans);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_TRUE(banners[1].startsWith(QStringLiteral("Could not create the folder: "))) << banners[1].toStdString();
    // The library's own description (the server's timings in it differ between the two).
    const QString description = banners[0].mid(QStringLiteral("新建文件夹失败：").size());
    // The comparison stops before the first "NO", the server's status word. Were it absent,
    // indexOf would give -1 and left would return the whole description, so the check would become
    // stricter, not pass unnoticed.
    EXPECT_TRUE(banners[1].contains(description.left(description.indexOf(QStringLiteral("NO"))))) << banners[1].toStdString();
    EXPECT_TRUE(banners[1].contains(QStringLiteral("ALREADYEXISTS"))) << banners[1].toStdString();
    EXPECT_EQ(model.accountsArea().foldersByAccount(), foldersBefore);
    EXPECT_FALSE(model.accountsArea().folder(MailFolder::identifier(account.id, "Taken")));
}

TEST_F(ViewModelOnDovecot, EmptyingATrashTheServerDoesNotEmptyShowsTheErrorAndTheEmptiedFolder) {
    // Clears every mailbox of the user, so that the counts of 2 below do not include mail from
    // earlier runs.
    DovecotRig::doveadm({"expunge", "-u", "u154", "mailbox", "*", "all"});
    testing::appendMessages("u154", "Trash", "binned", 2);
    MailAccount account = saveAccountOf("u154");
    // Looks the folder up anew on each call and returns a copy, so a later call sees the counts
    // after a reload.
    const auto trashOf = [&]() -> std::optional<MailFolder> {
        for (const MailFolder& folder : model.accountsArea().foldersByAccount().at(account.id))
            if (folder.role == FolderRole::trash) return folder;
        return std::nullopt;
    };
    ASSERT_TRUE(trashOf());
    ASSERT_EQ(trashOf()->totalCount, 2);
    // Changed after a first sync on the working port, so the two messages are stored locally while
    // the server is out of the model's reach.
    account.imapPort = 1; // nothing listens there
    finish(model.accountsArea().saveAccount(account, std::nullopt));
    // Any sync the save sets off has to be over before the banners are cleared, or its message
    // could land among those of the emptying.
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    banners.clear();

    L10n::shared().setPreference(AppLanguage::en);
    finish(model.actions().emptyTrash(trashOf()));
    L10n::shared().setPreference(AppLanguage::zhHans);

    ASSERT_FALSE(banners.empty());
    EXPECT_TRUE(banners.back().startsWith(QStringLiteral("Could not empty the folder: "))) << banners.back().toStdString();
    // Looks at all recorded banners, since a success message could have been shown and then
    // replaced by the error.
    EXPECT_TRUE(std::ranges::none_of(banners, [](const QString& banner) { return banner.startsWith(QStringLiteral("Emptied")); }));
    ASSERT_TRUE(model.presentation().bannerNotice());
    EXPECT_TRUE(model.presentation().bannerNotice()->isError);
    EXPECT_EQ(trashOf()->totalCount, 0); // reloaded: the local folder is empty all the same
    auto client = DovecotRig::loggedIn("u154");
    // The rig's client does not use the changed port. EXAMINE opens the mailbox read-only, and
    // both messages are still there.
    EXPECT_EQ(client->examine("Trash").exists, 2);
    client->logout();
}

TEST_F(ViewModelOnDovecot, RunningTheRulesActsOnTheMatchingInboxMailAndCountsIt) {
    // Three messages match the rule below and two do not, five in all.
    testing::appendMessages("u119", "INBOX", "Invoice", 3);
    testing::appendMessages("u119", "INBOX", "Hello", 2);
    const MailAccount account = saveAccountOf("u119");
    ASSERT_EQ(database().fetchMessages(MailStore::MessageQuery{.accountId = account.id}).size(), 5u);

    // The keyword is in lower case and the subjects say "Invoice", so the match has to ignore case
    // to find the three.
    finish(model.workspace().saveRule(MailRule{.id = Uuid::random(),
                                   .name = "Invoices",
                                   .matchField = MailRuleField::subject,
                                   .matchKeyword = "invoice",
                                   .action = MailRuleAction::markRead,
                                   .createdAt = Date::now()}));
    finish(model.workspace().runRulesNow());
    EXPECT_EQ(banners.back(), QStringLiteral("规则执行完成，共处理 3 封匹配邮件"));
    // Five unread messages less the three the rule marked as read.
    EXPECT_EQ(model.accountsArea().unifiedInboxUnread(), 2); // reloaded

    auto client = DovecotRig::loggedIn("u119");
    client->select("INBOX");
    const auto flags = client->fetchFlags(1, 5);
    client->logout();
    // Counts the read flags on the server itself, which shows that the rule's action went beyond
    // the local store.
    const auto read = std::ranges::count_if(flags, [](const auto& entry) { return entry.second.isRead; });
    EXPECT_EQ(read, 3);
}

} // namespace
} // namespace tessary
