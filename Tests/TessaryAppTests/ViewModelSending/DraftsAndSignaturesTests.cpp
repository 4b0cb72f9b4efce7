// Drafts saved by hand and automatically, finding an account's signature, and saving and deleting
// signatures and templates.
#include "SendingWorkspace.h"

#include "Models/MailTemplate.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

namespace tessary::testing {
namespace {

// Saves and deletes drafts, signatures and templates through the workspace area, then compares the
// store, the lists held by the view model and the banner. finish() runs a coroutine to its end;
// where the answer itself matters, a lambda stores it in a local variable. A failed save or delete
// is told by the banner or the returned value, not thrown, so finish() comes back empty even then.
// Failures are forced with an SQL trigger or a dropped table, which stays in force for the rest of
// the test, so checks that need the working table come first.
OutgoingMessage draftOf(const Uuid& accountId, const std::string& subject) {
    return OutgoingMessage{.fromAccountId = accountId, .to = {address("Bob", "bob@example.com")}, .subject = subject,
                           .textBody = "text of " + subject};
}

// The id is new on each call, so two signatures of the same name are still two rows.
MailSignature signatureOf(const MailAccount& account, const std::string& name, bool isDefault) {
    return MailSignature{.id = Uuid::random(), .accountId = account.id, .name = name, .content = "-- " + name,
                         .isDefault = isDefault};
}

using Drafts = SendingWorkspace;

// The caller gets back the id it passed in, an empty one included, so a failed automatic save
// never loses track of the draft saved before. It also stays silent.
TEST_F(Drafts, AutomaticSaveKeepsTheGivenIdWhenItCannotSave) {
    const MailAccount account = storedAccount(1);
    // Never given a workspace and never bootstrapped, so it has no store to save into.
    MailViewModel withoutStore(desktop.services());
    const std::optional<std::string> previous = "folder::draft-previous";
    struct Case {
        const char* name;
        MailViewModel* target;
        Uuid accountId;
        std::optional<std::string> given;
    };
    // Refuses only rows filed under the drafts role. RAISE(ABORT) turns the insert into an error
    // that the save has to absorb.
    execute("CREATE TRIGGER no_drafts BEFORE INSERT ON messages WHEN NEW.folder_role = 'drafts' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Account 9 is made but never stored, which makes it unknown to a view model whose store
    // works.
    for (const Case& c : {Case{"no engine", &withoutStore, account.id, previous},
                          Case{"no engine, never saved", &withoutStore, account.id, std::nullopt},
                          Case{"unknown account", model.get(), makeAccount(9).id, previous},
                          Case{"failing store", model.get(), account.id, previous},
                          Case{"failing store, never saved", model.get(), account.id, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // Neither of the two expected values, so a result that was never assigned cannot pass for
        // an empty one.
        std::optional<std::string> returned = "unset";
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda is named
        // and kept alive until done is set. A temporary would be gone at the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            returned = co_await c.target->workspace().autoSaveDraft(draftOf(c.accountId, "Autosaved"), c.given);
            done = true;
        };
        run();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(returned, c.given);
        EXPECT_FALSE(c.target->presentation().bannerNotice());
    }
}

TEST_F(Drafts, AutomaticSaveReloadsTheListOnlyInTheUnifiedDrafts) {
    const MailAccount account = storedAccount(1);
    // Returns the id of the saved draft. The wait uses EXPECT because ASSERT can only leave a
    // function that returns nothing.
    auto save = [&](const std::string& subject, std::optional<std::string> previous) {
        std::optional<std::string> id;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            id = co_await model->workspace().autoSaveDraft(draftOf(account.id, subject), previous);
            done = true;
        };
        run();
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return id;
    };

    EXPECT_FALSE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedDrafts)); }));
    const std::optional<std::string> first = save("First words", std::nullopt);
    ASSERT_TRUE(first);
    // No reload was asked for here: the save itself refreshed the list, since the unified Drafts
    // were on show.
    ASSERT_EQ(model->list().messages().size(), 1u);
    EXPECT_EQ(model->list().messages().front()->id, *first);

    // Another selection, the account's own Drafts folder among them, only has its counters refreshed.
    reload(); // the local Drafts folder the first save made
    // Copied, so that later reloads cannot replace the folder under the test.
    const MailFolder drafts = model->accountsArea().foldersByAccount().at(account.id).front();
    EXPECT_FALSE(finish([&] { return model->navigation().show(SidebarSelection::folder(drafts.id)); }));
    // Puts the first draft into the folder's list, so there is a row that can be seen to go stale.
    EXPECT_FALSE(finish([&] { return model->list().reloadMessages(); }));
    // Passing the first id makes this save replace that draft. The store then holds only the
    // second one, under a new id, while the list still shows the first.
    const std::optional<std::string> second = save("More words", first);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    ASSERT_EQ(model->list().messages().size(), 1u);
    EXPECT_EQ(model->list().messages().front()->id, *first); // not reloaded
    EXPECT_FALSE(store->fetchMessageDetail(*first));
    EXPECT_EQ(store->fetchMessageDetail(*second)->subject, "More words");
    EXPECT_FALSE(model->presentation().bannerNotice());
}

TEST_F(Drafts, SavingByHandReloadsAndNamesTheAccount) {
    const MailAccount account = storedAccount(1);
    // Account 7 was never stored. Unlike the automatic save, a save by hand reports this with an
    // error banner.
    EXPECT_FALSE(finish([&] { return model->workspace().saveDraft(draftOf(makeAccount(7).id, "Nobody's"), std::nullopt); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_EQ(banner(), QStringLiteral("保存草稿失败：未找到发件账户，或本地数据库未打开"));
    // The refused save did not leave a Drafts folder behind.
    EXPECT_TRUE(model->accountsArea().foldersByAccount().empty());

    EXPECT_FALSE(finish([&] { return model->workspace().saveDraft(draftOf(account.id, "Kept"), std::nullopt); }));
    EXPECT_EQ(banner(), QStringLiteral("草稿已保存至「Account 1」草稿箱"));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    // The full reload saw the new Drafts folder.
    ASSERT_EQ(model->accountsArea().foldersByAccount().at(account.id).size(), 1u);
    EXPECT_EQ(model->accountsArea().foldersByAccount().at(account.id).front().role, FolderRole::drafts);

    // This trigger has no condition and refuses every insert into messages, whatever the folder.
    execute("CREATE TRIGGER no_drafts BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(finish([&] { return model->workspace().saveDraft(draftOf(account.id, "Refused"), std::nullopt); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    // Only the start is compared, because the rest is the database's own error text.
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存草稿失败：")));
}

using Signatures = SendingWorkspace;

// Climbs the fallbacks from the bottom: nothing stored, then the legacy setting, then stored
// signatures, which win over that setting although it is still there.
TEST_F(Signatures, TheDefaultOneElseTheFirstElseTheLegacySettingElseNothing) {
    const MailAccount account = storedAccount(1);
    EXPECT_FALSE(model->workspace().defaultSignature(account.id));
    EXPECT_EQ(model->workspace().signature(account.id), QString());

    // The legacy text is used as it is, even when empty.
    const QString legacyKey = QStringLiteral("tessary.signature.") + QString::fromStdString(account.id.string());
    QSettings().setValue(legacyKey, QString());
    EXPECT_EQ(model->workspace().signature(account.id), QString());
    QSettings().setValue(legacyKey, QStringLiteral("-- legacy"));
    EXPECT_EQ(model->workspace().signature(account.id), QStringLiteral("-- legacy"));

    // Neither is marked as default, so the order decides. Newest first puts 2000 before 1000,
    // although the older one was stored first.
    MailSignature older = signatureOf(account, "Older", false);
    older.updatedAt = Date::fromSecondsSince1970(1000);
    MailSignature newer = signatureOf(account, "Newer", false);
    newer.updatedAt = Date::fromSecondsSince1970(2000);
    store->upsertSignature(older);
    store->upsertSignature(newer);
    // The answers come from the lists held by the view model, so rows written straight into the
    // store need a reload to count.
    reload();
    EXPECT_EQ(model->workspace().defaultSignature(account.id)->id, newer.id); // the most recently updated
    EXPECT_EQ(model->workspace().signature(account.id), QStringLiteral("-- Newer"));
}

TEST_F(Signatures, SavingOneAccountsSignatureReplacesOnlyThatAccountsList) {
    const MailAccount first = storedAccount(1);
    const MailAccount second = storedAccount(2);
    const MailSignature others = signatureOf(second, "Other account", true);
    store->upsertSignature(others);
    const MailSignature previous = signatureOf(first, "Previous", true);
    store->upsertSignature(previous);
    reload();
    // Changed behind the view model's back: the save must not refetch the second account.
    store->deleteSignature(others.id);

    // Saved as default while another default exists: an account keeps one default, so the save has
    // to take the flag from the previous one.
    const MailSignature chosen = signatureOf(first, "Chosen", true);
    EXPECT_FALSE(finish([&] { return model->workspace().saveSignature(chosen); }));
    EXPECT_EQ(banner(), QStringLiteral("已保存签名档「Chosen」"));
    EXPECT_EQ(model->workspace().defaultSignature(first.id)->id, chosen.id);
    // Refers to the view model's own list. It is read only up to the delete below, and the map is
    // asked again after that.
    const std::vector<MailSignature>& list = model->workspace().signaturesByAccount().at(first.id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[1].isDefault); // the previous default lost its flag
    EXPECT_EQ(list[1].id, previous.id);
    // The row is gone from the store but still listed here, which proves that the second account
    // was not fetched again.
    ASSERT_EQ(model->workspace().signaturesByAccount().at(second.id).size(), 1u);

    EXPECT_FALSE(finish([&] { return model->workspace().deleteSignature(chosen); }));
    EXPECT_EQ(banner(), QStringLiteral("已删除签名档「Chosen」"));
    // Nothing is promoted: the first remaining one stands in.
    ASSERT_EQ(model->workspace().signaturesByAccount().at(first.id).size(), 1u);
    EXPECT_FALSE(model->workspace().signaturesByAccount().at(first.id).front().isDefault);
    // The same fallback as for an account without a default: the first signature answers although
    // its flag is false.
    EXPECT_EQ(model->workspace().defaultSignature(first.id)->id, previous.id);

    execute("DROP TABLE signatures;");
    EXPECT_FALSE(finish([&] { return model->workspace().saveSignature(chosen); }));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存签名档失败：")));
    // A failed save leaves the list as it was instead of emptying it or adding the signature.
    EXPECT_EQ(model->workspace().signaturesByAccount().at(first.id).size(), 1u);
    EXPECT_FALSE(finish([&] { return model->workspace().deleteSignature(previous); }));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("删除签名档失败：")));
}

using Templates = SendingWorkspace;

TEST_F(Templates, ASavedTemplateLeadsTheUserTemplatesAndDeletingTheLastSeedsTheBuiltInOnes) {
    storedAccount(1);
    MailTemplate mine{.id = Uuid::random(), .name = "Mine", .subject = "Hello", .body = "Hi",
                      .createdAt = Date::fromSecondsSince1970(100), .updatedAt = Date::fromSecondsSince1970(100)};
    // Differs from the first in id, name and update time. With 200 against 100 it leads the list
    // after the reload.
    MailTemplate other = mine;
    other.id = Uuid::random();
    other.name = "Other";
    other.updatedAt = Date::fromSecondsSince1970(200);
    store->upsertTemplate(mine);
    store->upsertTemplate(other);
    reload();
    ASSERT_EQ(model->workspace().templates().front().id, other.id);

    // Saving moves this template from behind the other to the front, while its creation time stays
    // at 100.
    EXPECT_FALSE(finish([&] { return model->workspace().saveTemplate(mine); }));
    EXPECT_EQ(banner(), QStringLiteral("已保存模板「Mine」"));
    EXPECT_EQ(model->workspace().templates().front().id, mine.id);
    EXPECT_EQ(model->workspace().templates().front().createdAt, mine.createdAt);

    // Built-in ones are deleted like any other; an empty table is seeded again.
    for (const MailTemplate& each : std::vector<MailTemplate>(model->workspace().templates())) {
        // Deletes in the store directly and spares one template, so that the delete below is the
        // one that empties the table.
        if (each.id != mine.id) store->deleteTemplate(each.id);
    }
    EXPECT_FALSE(finish([&] { return model->workspace().deleteTemplate(mine); }));
    EXPECT_EQ(banner(), QStringLiteral("已删除模板「Mine」"));
    // The reload after the delete found no rows and seeded the built-in set, so the user is not
    // left without templates.
    EXPECT_EQ(model->workspace().templates().size(), BuiltInTemplates::all().size());
    EXPECT_TRUE(std::all_of(model->workspace().templates().begin(), model->workspace().templates().end(),
                            [](const MailTemplate& each) { return each.isBuiltIn; }));

    execute("DROP TABLE templates;");
    EXPECT_FALSE(finish([&] { return model->workspace().saveTemplate(mine); }));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存模板失败：")));
    EXPECT_FALSE(finish([&] { return model->workspace().deleteTemplate(mine); }));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("删除模板失败：")));
}

TEST_F(Templates, SavingATemplateAnswersWhetherItWasStored) {
    MailTemplate mine{.id = Uuid::random(), .name = "Mine", .subject = "Hello", .body = "Hi",
                      .createdAt = Date::fromSecondsSince1970(100), .updatedAt = Date::fromSecondsSince1970(100)};
    std::optional<bool> stored;
    // finish() only says whether the coroutine failed; the answer of the save travels through
    // stored. The same lambda serves all three rounds.
    auto save = [&]() -> QCoro::Task<> { stored = co_await model->workspace().saveTemplate(mine); };

    EXPECT_FALSE(finish(save));
    EXPECT_EQ(stored, true);

    // A copy, since a reference would follow the view model's list and compare it with itself.
    const std::vector<MailTemplate> before = model->workspace().templates();
    execute("DROP TABLE templates;");
    stored.reset();
    EXPECT_FALSE(finish(save));
    EXPECT_EQ(stored, false);
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存模板失败：")));
    EXPECT_EQ(model->workspace().templates(), before);

    // Without a store nothing is tried and nothing is said.
    model = std::make_unique<MailViewModel>(desktop.services());
    // Without this, the false left by the failed save would satisfy the check even if the call
    // never answered.
    stored.reset();
    EXPECT_FALSE(finish(save));
    EXPECT_EQ(stored, false);
    EXPECT_EQ(banner(), QString());
}

} // namespace
} // namespace tessary::testing
