// Accounts and the demo workspace: saving with the credential rules, removal with what points at
// the account, loading and clearing the demo accounts, and the labels of accounts.
#include "MailViewModelProbe.h"
#include "WorkspaceFixture.h"

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"

#include <filesystem>

namespace tessary {
namespace {

using testing::failure;
using testing::finish;
using testing::success;

// An account whose server refuses connections at once, so its first sync fails quickly; disabled,
// so no IDLE watcher keeps trying it.
MailAccount offlineAccount(int n) {
    // Starts from the shared builder, so the same number gives the same id and display name; the
    // tests rely on this when they save or delete an account built earlier.
    MailAccount account = testing::makeAccount(n);
    account.isEnabled = false;
    account.imapHost = "127.0.0.1";
    // Port 1 on loopback stands for a server that is not there: the connection is refused at once
    // instead of running into a timeout, which keeps the waits in these tests short.
    account.imapPort = 1;
    account.smtpHost = "127.0.0.1";
    account.smtpPort = 1;
    return account;
}

// The selection the model falls back to when the view it showed goes away, and the one a demo load
// or clear leaves behind.
const SidebarSelection unifiedInbox = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);

// Shared base of the tests below. They drive the model through finish(), which runs an operation
// to its end, and then compare the banners, the navigation state, the model's account list and the
// database itself.
class Accounts : public testing::WorkspaceFixture {
protected:
    // Accounts stored behind the model's back, then read in by a reload.
    void storeAccounts(const std::vector<MailAccount>& accounts) {
        // Writing straight to the database skips saveAccount, so no secret is stored, no sync
        // starts and no save banner appears for these accounts.
        for (const MailAccount& account : accounts) database().upsertAccount(account);
        // The model keeps its own list, so rows written directly stay unknown to it until this
        // reload.
        finish(model.reloadAll(true));
        // Drops what earlier steps announced, so that a later banner check sees just the operation
        // under test.
        banners.clear();
    }
};

// start() is deliberately not called in this test, so each operation meets a model without an open
// store.
TEST_F(Accounts, EveryOperationDoesNothingBeforeTheStoreIsOpen) {
    const MailAccount account = offlineAccount(1);
    finish(model.accountsArea().saveAccount(account, QStringLiteral("secret")));
    // The first sync goes on after the save returns.
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    finish(model.accountsArea().deleteAccount(account));
    finish(model.accountsArea().loadDemoWorkspace());
    finish(model.accountsArea().clearDemoWorkspace());
    // Neither success nor failure may be announced: the operations return silently.
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(model.accountsArea().accounts().empty());
    // The save must not leave a password behind for an account that has no row.
    EXPECT_FALSE(storedSecret(account.id));
}

// Editing an account without retyping its password passes either no value or an empty string. Both
// must mean "unchanged", otherwise a simple rename would wipe the password.
TEST_F(Accounts, AnEmptyOrAbsentSecretKeepsTheStoredOneAndANewOneReplacesIt) {
    start();
    const MailAccount account = offlineAccount(1);
    finish(model.accountsArea().saveAccount(account, QStringLiteral("first secret")));
    // Waits until no account is syncing before going on, so that work begun by one save cannot
    // overlap the next. The limit of 60 seconds just bounds a hang; a refused connection ends far
    // sooner.
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    EXPECT_EQ(storedSecret(account.id), "first secret");
    finish(model.accountsArea().saveAccount(account, std::nullopt));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    // An empty QString is a present value, unlike std::nullopt above, so it takes its own path
    // into the save and needs its own check.
    finish(model.accountsArea().saveAccount(account, QString()));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    EXPECT_EQ(storedSecret(account.id), "first secret");
    finish(model.accountsArea().saveAccount(account, QStringLiteral("second secret")));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    EXPECT_EQ(storedSecret(account.id), "second secret");
    // Four saves under one id update the same account instead of adding to the list.
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
}

TEST_F(Accounts, TheSuccessBannerComesBeforeTheFirstSyncsOwnBanners) {
    start();
    const MailAccount account = offlineAccount(1); // disabled: the first sync runs all the same
    finish(model.accountsArea().saveAccount(account, QStringLiteral("secret")));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    // At least two: one from the save and one or more from the sync. The exact number is left
    // open, and the assertion also guards front() and back() against an empty list.
    ASSERT_GE(banners.size(), 2u);
    EXPECT_EQ(banners.front(), success("已保存邮箱账号「Account 1」"));
    EXPECT_TRUE(banners.back().isError) << banners.back().message.toStdString(); // the server refused
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
    EXPECT_EQ(model.accountsArea().accounts().front().id, account.id);
}

TEST_F(Accounts, SavingReportsWhetherAccountAndSecretWereStoredAndReadBack) {
    start();
    EXPECT_TRUE(finish(model.accountsArea().saveAccount(offlineAccount(1), QStringLiteral("secret"))));
    // Checked before the wait for the sync: the account must already be listed when the save
    // completes, not when its first sync ends.
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));

    // From here the database rejects inserts into the accounts table, while reads still work.
    refuse("INSERT", "accounts");
    // A second account, so the refused insert would have added a row; the list must stay at the
    // one saved before.
    EXPECT_FALSE(finish(model.accountsArea().saveAccount(offlineAccount(2), QStringLiteral("secret"))));
    EXPECT_EQ(model.accountsArea().accounts().size(), 1u);
}

TEST_F(Accounts, ASecretThatCannotBeStoredLeavesNoRowNoReloadAndNoSync) {
    start();
    // A folder where the vault's key file belongs: the vault cannot be written.
    std::filesystem::create_directories(dataDirectory() / ".vault.key");
    const MailAccount account = offlineAccount(1);
    // The same account object is used for the retry further down, so both attempts carry one id.
    EXPECT_FALSE(finish(model.accountsArea().saveAccount(account, QStringLiteral("secret"))));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    // Exactly one banner: a sync started in spite of the failure would have added its own.
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].isError);
    EXPECT_TRUE(banners[0].message.startsWith(QStringLiteral("保存账号失败："))) << banners[0].message.toStdString();
    // The message must be longer than its prefix, meaning a reason follows. The reason's wording
    // is not pinned here.
    EXPECT_GT(banners[0].message.size(), QStringLiteral("保存账号失败：").size());
    // An account without its password would only fail to sign in: the row goes with the secret.
    EXPECT_TRUE(database().fetchAccounts().empty());
    EXPECT_TRUE(model.accountsArea().accounts().empty());

    // Saved again once the vault takes the secret, it is one account.
    std::filesystem::remove_all(dataDirectory() / ".vault.key");
    EXPECT_TRUE(finish(model.accountsArea().saveAccount(account, QStringLiteral("secret"))));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    // The failed attempt left nothing that could turn the retry into a duplicate.
    ASSERT_EQ(database().fetchAccounts().size(), 1u);
    EXPECT_EQ(storedSecret(account.id), "secret");
}

TEST_F(Accounts, TheBannersOfSavingAreInTheInterfaceLanguage) {
    start();
    // Switched after start(), so the banner texts must be looked up when they are shown, not when
    // the model is built.
    L10n::shared().setPreference(AppLanguage::en);
    const MailAccount account = offlineAccount(1);
    finish(model.accountsArea().saveAccount(account, QStringLiteral("secret")));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    ASSERT_FALSE(banners.empty());
    EXPECT_EQ(banners.front(), success("Saved account \"Account 1\""));
    // Removes the banners of the save and its sync, so that index 0 below is the failure.
    banners.clear();
    refuse("INSERT", "accounts");
    finish(model.accountsArea().saveAccount(offlineAccount(2), QStringLiteral("secret")));
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].message.startsWith(QStringLiteral("Could not save the account: "))) << banners[0].message.toStdString();
    // L10n::shared() is one object for the whole process, so the choice would outlast this test;
    // the other tests here compare against Chinese texts.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(Accounts, AnAccountRowThatCannotBeWrittenShowsTheStoresError) {
    start();
    refuse("INSERT", "accounts");
    finish(model.accountsArea().saveAccount(offlineAccount(1), QStringLiteral("secret")));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    ASSERT_EQ(banners.size(), 1u);
    // The banner is built from three parts: the prefix for a failed save, the store's own prefix
    // for a failed statement, and "refused", the text that refuse() makes the database report.
    EXPECT_EQ(banners[0], failure("保存账号失败：数据库执行失败：refused"));
    EXPECT_TRUE(database().fetchAccounts().empty());
}

// Removing an account must reset a selection or filter that points at it and leave the rest alone.
// The two are judged separately: with starred mail filtered on the removed account, starred stays
// and just the filter goes.
TEST_F(Accounts, RemovalTakesTheSecretAndResetsWhatShowedTheAccount) {
    const MailAccount gone = offlineAccount(1);
    const MailAccount kept = offlineAccount(2);
    // Both folders have the same name, so their identifiers differ by account alone. A reset that
    // matched on the folder name would wrongly catch the kept account's folder.
    const std::string goneFolder = MailFolder::identifier(gone.id, "Projects");
    const std::string keptFolder = MailFolder::identifier(kept.id, "Projects");
    // One row of the table: the selection and filter before the removal, and what they must be
    // after it. The name appears in the failure output.
    struct Case {
        const char* name;
        SidebarSelection before;
        std::optional<Uuid> filterBefore;
        SidebarSelection after;
        std::optional<Uuid> filterAfter;
    };
    const SidebarSelection starred = SidebarSelection::mailbox(SidebarSelection::Kind::starred);
    const Case cases[] = {
        {"the account's own view", SidebarSelection::account(gone.id), std::nullopt, unifiedInbox, std::nullopt},
        {"a folder of the account", SidebarSelection::folder(goneFolder), std::nullopt, unifiedInbox, std::nullopt},
        {"filtered on the account", starred, gone.id, starred, std::nullopt},
        {"another account's view", SidebarSelection::account(kept.id), kept.id, SidebarSelection::account(kept.id), kept.id},
        {"another account's folder", SidebarSelection::folder(keptFolder), std::nullopt,
         SidebarSelection::folder(keptFolder), std::nullopt},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round deletes this account, so it is saved anew, with its secret, at the start of
        // the next.
        finish(model.accountsArea().saveAccount(gone, QStringLiteral("gone secret")));
        EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                       std::chrono::seconds(60)));
        // The kept account is still there from the second round on; writing it again under the
        // same id changes nothing, so the count below is 2 each time.
        storeAccounts({kept});
        ASSERT_EQ(model.accountsArea().accounts().size(), 2u);
        // Set after the save and the reload, so that the removal is the last step that can change
        // the selection or the filter.
        show(c.before, c.filterBefore);

        finish(model.accountsArea().deleteAccount(gone));
        EXPECT_EQ(model.navigation().selection(), c.after);
        EXPECT_EQ(model.navigation().accountFilterId(), c.filterAfter);
        EXPECT_EQ(lastBanner(), success("已移除邮箱账号「Account 1」"));
        EXPECT_FALSE(storedSecret(gone.id));
        ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
        EXPECT_EQ(model.accountsArea().accounts().front().id, kept.id);
    }
}

// A removal must be all or nothing for the user: if the row stays, the password and the view of
// the account have to stay with it.
TEST_F(Accounts, ARemovalTheStoreRefusesKeepsAccountSecretAndSelection) {
    start();
    const MailAccount account = offlineAccount(1);
    finish(model.accountsArea().saveAccount(account, QStringLiteral("secret")));
    EXPECT_TRUE(testing::waitUntil([&] { return model.accountsArea().syncingAccountIds().empty(); },
                                   std::chrono::seconds(60)));
    show(SidebarSelection::account(account.id), account.id);
    // Saving and the failed first sync have left banners, which would spoil the count of one
    // below.
    banners.clear();
    refuse("DELETE", "accounts");

    finish(model.accountsArea().deleteAccount(account));
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0], failure("删除账号失败：数据库执行失败：refused"));
    // Had the secret been dropped before the row's deletion was known to succeed, the account
    // would remain but could no longer sign in.
    EXPECT_EQ(storedSecret(account.id), "secret");
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::account(account.id));
    EXPECT_EQ(model.navigation().accountFilterId(), account.id);
    EXPECT_EQ(model.accountsArea().accounts().size(), 1u);
}

TEST_F(Accounts, TheDemoWorkspaceLoadsOnceResetsTheViewEveryTimeAndClears) {
    start();
    const char* loaded = "已加载 4 个演示邮箱（QQ、163、阿里企业邮、iCloud），可随时一键清除";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Moves away from the expected end state before each load, with a filter that matches no
        // account, so the second round proves a fresh reset and not a leftover of the first.
        show(SidebarSelection::mailbox(SidebarSelection::Kind::starred), Uuid::random());
        finish(model.accountsArea().loadDemoWorkspace());
        EXPECT_EQ(lastBanner(), success(loaded));
        EXPECT_EQ(model.navigation().selection(), unifiedInbox);
        EXPECT_FALSE(model.navigation().accountFilterId());
        EXPECT_EQ(model.accountsArea().accounts().size(), 4u); // a second load writes no second set
        EXPECT_TRUE(model.accountsArea().hasDemoAccounts());
    }

    for (int round = 0; round < 2; ++round) { // clearing with none left succeeds too
        SCOPED_TRACE(round);
        // The first round shows a demo account that is about to vanish. In the second the list is
        // empty and element 0 does not exist, so a random id takes its place.
        show(SidebarSelection::account(model.accountsArea().accounts().empty() ? Uuid::random()
                                                                              : model.accountsArea().accounts()[0].id));
        finish(model.accountsArea().clearDemoWorkspace());
        EXPECT_EQ(lastBanner(), success("已清空所有演示账号数据"));
        EXPECT_EQ(model.navigation().selection(), unifiedInbox);
        EXPECT_TRUE(model.accountsArea().accounts().empty());
        EXPECT_FALSE(model.accountsArea().hasDemoAccounts());
    }
}

// The language changes between two operations on a running model, and each banner must follow the
// setting at that moment.
TEST_F(Accounts, DemoBannersAreShownInTheLanguageInEffect) {
    start();
    L10n::shared().setPreference(AppLanguage::en);
    finish(model.accountsArea().loadDemoWorkspace());
    EXPECT_EQ(lastBanner(), success("Loaded 4 demo accounts — clear anytime from the sidebar footer"));
    L10n::shared().setPreference(AppLanguage::ja);
    finish(model.accountsArea().clearDemoWorkspace());
    EXPECT_EQ(lastBanner(), success("デモアカウントとデータを削除しました"));
}

TEST_F(Accounts, AFailedDemoLoadOrClearChangesNothing) {
    start();
    const SidebarSelection starred = SidebarSelection::mailbox(SidebarSelection::Kind::starred);
    // A filter that belongs to no account: if it survives, the failed operation did not touch
    // navigation at all.
    const Uuid filter = Uuid::random();
    show(starred, filter);

    refuse("INSERT", "accounts");
    finish(model.accountsArea().loadDemoWorkspace());
    EXPECT_EQ(lastBanner(), failure("演示数据加载失败：数据库执行失败：refused"));
    EXPECT_EQ(model.navigation().selection(), starred);
    EXPECT_EQ(model.navigation().accountFilterId(), filter);

    // Lifts the first refusal, because the test's own insert below goes into the same table.
    allow("INSERT", "accounts");
    // Gives the clear a demo row to delete. It is written without a reload, so the model does not
    // list it.
    database().upsertAccount([] {
        MailAccount demo = testing::makeAccount(9);
        demo.isDemo = true;
        return demo;
    }());
    refuse("DELETE", "accounts");
    finish(model.accountsArea().clearDemoWorkspace());
    EXPECT_EQ(lastBanner(), failure("清除演示数据失败：数据库执行失败：refused"));
    EXPECT_EQ(model.navigation().selection(), starred);
    EXPECT_EQ(model.navigation().accountFilterId(), filter);
    // The refused delete leaves the demo row in the store, so a reload would have brought the list
    // to one account; an empty list shows that none ran.
    EXPECT_TRUE(model.accountsArea().accounts().empty()); // no reload
}

// A label is the trimmed name, or the address if the name is empty. Accounts sharing a name get
// the part before the @ added, and the whole address if that part is shared too.
TEST_F(Accounts, LabelsStayUniqueWhereAccountsShareANameAndFallBackToTheDisplayName) {
    auto account = [](int n, std::string name, std::string address) {
        MailAccount a = testing::makeAccount(n);
        a.displayName = std::move(name);
        a.emailAddress = std::move(address);
        return a;
    };
    // Each group covers one rule: a name with spaces around it, no name, a name equal to the
    // address, two equal names with different local parts, and two equal names with equal local
    // parts.
    const std::vector<MailAccount> accounts = {
        account(1, "  Work  ", "alice@work.example"),
        account(2, "", "bob@example.com"),
        account(3, "carol@example.com", "carol@example.com"),
        account(4, "Home", "dan@home.example"),
        account(5, "Home", "erin@home.example"),
        account(6, "Team", "ops@one.example"),
        account(7, "Team", "ops@two.example"),
    };
    // The accounts as the store holds them, read in at start-up; disabled, so that none syncs.
    for (MailAccount stored : accounts) {
        // The loop variable is a copy, so the accounts in the vector, used for the lookups below,
        // keep their original flag.
        stored.isEnabled = false;
        database().upsertAccount(stored);
    }
    start();
    // Pairs an index in the vector with its label. Both Home accounts differ before the @, so
    // "dan" and "erin" suffice; both Team accounts have "ops" there, so the full address is
    // needed.
    const std::pair<int, const char*> expected[] = {
        {0, "Work"},
        {1, "bob@example.com"},
        {2, "carol@example.com"},
        {3, "Home (dan)"},
        {4, "Home (erin)"},
        {5, "Team (ops@one.example)"},
        {6, "Team (ops@two.example)"},
    };
    for (const auto& [index, label] : expected)
        EXPECT_EQ(model.accountsArea().disambiguatedLabel(accounts[index]), QString::fromUtf8(label))
            << label;

    // This account was never stored, so the model does not know it. It gets its plain name,
    // without an addition, even though two listed accounts are called Home as well.
    const MailAccount stranger = account(8, "Home", "frank@home.example");
    EXPECT_EQ(model.accountsArea().disambiguatedLabel(stranger), QStringLiteral("Home"));
}

} // namespace
} // namespace tessary
