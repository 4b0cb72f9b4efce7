// Custom folders of a local (demo) account, the rules page's operations with their preview, and
// the address book: saving, removal, lookup, VIP marks and import.
#include "MailViewModelProbe.h"
#include "WorkspaceFixture.h"

#include "MailModelBuilders.h"
#include "Protocols/ModifiedUTF7.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/WorkspaceArea.h"

namespace tessary {
namespace {

using testing::failure;
using testing::finish;
using testing::success;

// Each call draws a fresh id, so two rules made from the same arguments are still different rules.
// All keywords travel in one string, and separators such as the full-width semicolon are left for
// the code under test to split. The creation time is the moment of the call, so a test that checks
// the order of rules has to set it itself.
MailRule makeRule(std::string name, std::string keywords, bool enabled = true) {
    return MailRule{.id = Uuid::random(),
                    .name = std::move(name),
                    .isEnabled = enabled,
                    .matchField = MailRuleField::subject,
                    .matchKeyword = std::move(keywords),
                    .createdAt = Date::now()};
}

MailContact makeContact(std::string name, std::string email) {
    return MailContact{.id = Uuid::random(), .name = std::move(name), .email = std::move(email), .createdAt = Date::now()}
        .normalized();
}

EmailAddress mailbox(std::optional<std::string> name, std::string address) {
    return testing::address(std::move(name), std::move(address));
}

// Drops the display names so that a test can compare the order and spelling of addresses alone.
std::vector<std::string> addressesOf(const std::vector<EmailAddress>& list) {
    std::vector<std::string> addresses;
    for (const EmailAddress& entry : list) addresses.push_back(entry.address);
    return addresses;
}

using Addresses = std::vector<std::string>;

// Adds a local account and a look at its stored folders to the shared fixture. Call start() before
// localAccount(), because the reload in it needs a model that has opened its store.
class Workspace : public testing::WorkspaceFixture {
protected:
    // A demo account: its folders change only in the store, never on a server.
    MailAccount localAccount() {
        MailAccount account = testing::makeAccount(1);
        account.isDemo = true;
        database().upsertAccount(account);
        database().upsertFolders({testing::makeFolder(account, "INBOX", FolderRole::inbox)});
        // The rows above were written through the test's own connection, so the model learns of
        // them only by reloading. Without this, lookups in accountsArea() would miss the account's
        // folders.
        finish(model.reloadAll(true));
        // Drops whatever the reload may have shown, so that a later check for no banners speaks
        // only of the operation under test.
        banners.clear();
        return account;
    }
    // Reads through the test's own connection rather than the model's lists, so it proves what was
    // really written. The names come in the store's order, which the callers compare exactly.
    std::vector<std::string> folderNames(const MailAccount& account) {
        std::vector<std::string> names;
        for (const MailFolder& folder : database().fetchFolders(account.id)) names.push_back(folder.displayName);
        return names;
    }
};

// start() is deliberately not called, so the model has no store. Every operation must then end
// quietly: no banner, no entry in the lists, and false or 0 where it returns a result.
TEST_F(Workspace, NothingHappensWithoutAStoreAndAPreviewIsEmpty) {
    const MailAccount account = testing::makeAccount(1);
    const MailFolder folder = testing::makeFolder(account, "Projects", FolderRole::custom);
    finish(model.workspace().createCustomFolder(QStringLiteral("Projects"), account));
    finish(model.workspace().renameCustomFolder(folder, QStringLiteral("Plans"), account));
    finish(model.workspace().deleteCustomFolder(folder, account));
    // The full-width semicolon separates two keywords, and the rule is disabled. Both matter for
    // the preview below, which still has to split the text into "invoice" and "receipt".
    const MailRule rule = makeRule("Invoices", "invoice；receipt", false);
    EXPECT_FALSE(finish(model.workspace().saveRule(rule)));
    finish(model.workspace().toggleRule(rule));
    finish(model.workspace().deleteRule(rule));
    finish(model.workspace().runRulesNow());
    const MailContact contact = makeContact("Ann", "ann@example.com");
    finish(model.workspace().saveContact(contact));
    finish(model.workspace().deleteContact(contact));
    finish(model.workspace().toggleVIP(mailbox("Ann", "ann@example.com")));
    EXPECT_EQ(finish(model.workspace().importContacts({contact})), 0);
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(model.workspace().rules().empty());
    EXPECT_TRUE(model.workspace().contacts().empty());

    // Even without a store the preview echoes the parsed keywords and the match mode. Only the
    // parts that depend on messages stay empty.
    const MailRulePreviewResult preview = finish(model.workspace().previewRule(rule));
    EXPECT_EQ(preview.matchCount, 0);
    EXPECT_TRUE(preview.matchedAccountIds.empty());
    EXPECT_TRUE(preview.sampleMessages.empty());
    EXPECT_EQ(preview.keywords, (std::vector<std::string>{"invoice", "receipt"}));
    EXPECT_EQ(preview.matchMode, rule.matchMode);
}

TEST_F(Workspace, FolderNamesAreTrimmedAndBlankOrUnchangedNamesDoNothing) {
    start();
    const MailAccount account = localAccount();
    // Trimming removes the spaces, the line break and the tab, which leaves an empty name. No
    // folder is made and no message appears.
    finish(model.workspace().createCustomFolder(QStringLiteral(" \n\t "), account));
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(folderNames(account), std::vector<std::string>{"INBOX"});

    finish(model.workspace().createCustomFolder(QStringLiteral("  重要合同 \n"), account));
    EXPECT_EQ(lastBanner(), success("已在「Account 1」新建文件夹「重要合同」"));
    EXPECT_EQ(folderNames(account), (std::vector<std::string>{"INBOX", "重要合同"}));
    ASSERT_EQ(model.accountsArea().foldersByAccount().at(account.id).size(), 2u); // reloaded

    // A folder's identifier is built from its server path, which holds non-ASCII names in modified
    // UTF-7, while displayName keeps the readable text. The lookup therefore has to encode the
    // name first. Dereferencing the result relies on the reload asserted just above.
    const MailFolder created =
        *model.accountsArea().folder(MailFolder::identifier(account.id, ModifiedUTF7::encode("重要合同")));
    banners.clear();
    // Three ways to ask for no change: the same name, the same name once trimmed, and a blank one.
    // The banner list was cleared first, so its staying empty shows that none of them reported a
    // rename.
    finish(model.workspace().renameCustomFolder(created, QStringLiteral("重要合同"), account));
    finish(model.workspace().renameCustomFolder(created, QStringLiteral("  重要合同  "), account));
    finish(model.workspace().renameCustomFolder(created, QStringLiteral("   "), account));
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(folderNames(account), (std::vector<std::string>{"INBOX", "重要合同"}));
}

// A folder's identifier contains its path, so a rename gives it a new identifier. An open
// selection that kept the old one would point to a folder that no longer exists, which is why the
// selection has to move along.
TEST_F(Workspace, RenamingTheOpenFolderKeepsItOpenAndDeletingItOpensTheAccount) {
    start();
    const MailAccount account = localAccount();
    finish(model.workspace().createCustomFolder(QStringLiteral("Projects"), account));
    finish(model.workspace().createCustomFolder(QStringLiteral("Other"), account));
    // Plain ASCII names such as these read the same in modified UTF-7, so no encoding is needed
    // here.
    const MailFolder projects = *model.accountsArea().folder(MailFolder::identifier(account.id, "Projects"));
    const MailFolder other = *model.accountsArea().folder(MailFolder::identifier(account.id, "Other"));

    show(SidebarSelection::folder(projects.id));
    // The blanks around the name are trimmed before it is used, so both the banner and the new
    // identifier hold "Plans".
    finish(model.workspace().renameCustomFolder(projects, QStringLiteral(" Plans "), account));
    EXPECT_EQ(lastBanner(), success("已将文件夹重命名为「Plans」"));
    const std::string plansId = MailFolder::identifier(account.id, "Plans");
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::folder(plansId));
    ASSERT_TRUE(model.accountsArea().folder(plansId));
    EXPECT_FALSE(model.accountsArea().folder(projects.id));

    // Deleting a folder that is not open leaves the view alone.
    finish(model.workspace().deleteCustomFolder(other, account));
    EXPECT_EQ(lastBanner(), success("已删除文件夹「Other」"));
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::folder(plansId));

    // The folder is fetched again under its new identifier, because the copy in projects still
    // describes the folder before the rename.
    finish(model.workspace().deleteCustomFolder(*model.accountsArea().folder(plansId), account));
    EXPECT_EQ(lastBanner(), success("已删除文件夹「Plans」"));
    // With the open folder gone, the selection falls back to the account that owned it.
    EXPECT_EQ(model.navigation().selection(), SidebarSelection::account(account.id));
    EXPECT_EQ(folderNames(account), std::vector<std::string>{"INBOX"});
}

TEST_F(Workspace, RulesAreSavedToggledSilentlyAndDeleted) {
    start();
    const MailRule older = makeRule("Newsletters", "digest");
    MailRule rule = makeRule("Invoices", "invoice");
    // Both rules are made within moments of each other. Setting the second ten seconds later fixes
    // the order that the newest-first check depends on.
    rule.createdAt = older.createdAt.addingSeconds(10);
    finish(model.workspace().saveRule(older));
    EXPECT_TRUE(finish(model.workspace().saveRule(rule)));
    EXPECT_EQ(lastBanner(), success("已保存自动规则「Invoices」"));
    ASSERT_EQ(model.workspace().rules().size(), 2u);
    EXPECT_EQ(model.workspace().rules()[0].id, rule.id); // newest first

    banners.clear();
    // Each toggle is handed the rule as the list now holds it, so the second call gets the
    // disabled one and turns it back on. A successful toggle shows no banner, unlike saving and
    // deleting.
    finish(model.workspace().toggleRule(model.workspace().rules()[0]));
    EXPECT_TRUE(banners.empty());
    EXPECT_FALSE(model.workspace().rules()[0].isEnabled);
    finish(model.workspace().toggleRule(model.workspace().rules()[0]));
    EXPECT_TRUE(model.workspace().rules()[0].isEnabled);

    // This copy predates the two toggles, but its id is unchanged, and that is enough to remove
    // the right rule.
    finish(model.workspace().deleteRule(rule));
    EXPECT_EQ(lastBanner(), success("已删除规则「Invoices」"));
    ASSERT_EQ(model.workspace().rules().size(), 1u);
    EXPECT_EQ(model.workspace().rules()[0].id, older.id);
}

TEST_F(Workspace, ARuleChangeTheStoreRefusesKeepsTheList) {
    start();
    const MailRule rule = makeRule("Invoices", "invoice");
    finish(model.workspace().saveRule(rule));
    // This is a copy, not a reference, so it keeps the list as it was before the refused writes.
    const auto before = model.workspace().rules();

    // The triggers can be set only now, since the table must exist. Refusing both INSERT and
    // UPDATE covers the save whichever of them the store uses for a rule it already has.
    refuse("INSERT", "mail_rules");
    refuse("UPDATE", "mail_rules");
    refuse("DELETE", "mail_rules");
    MailRule renamed = rule;
    // The id stays the same, so a model that changed its list before the store agreed would show
    // "Bills" and fail the last comparison.
    renamed.name = "Bills";
    EXPECT_FALSE(finish(model.workspace().saveRule(renamed)));
    // The text is built in layers: the operation that failed, then the database error, then the
    // word raised by the trigger.
    EXPECT_EQ(lastBanner(), failure("保存规则失败：数据库执行失败：refused"));
    finish(model.workspace().toggleRule(rule));
    EXPECT_EQ(lastBanner(), failure("更新规则失败：数据库执行失败：refused"));
    finish(model.workspace().deleteRule(rule));
    EXPECT_EQ(lastBanner(), failure("删除规则失败：数据库执行失败：refused"));
    EXPECT_EQ(model.workspace().rules(), before);
}

TEST_F(Workspace, RunningRulesThatMatchNothingSaysSo) {
    start();
    localAccount();
    // No rule at all, then a disabled one: the engine has nothing to run.
    finish(model.workspace().runRulesNow());
    EXPECT_EQ(lastBanner(), success("当前收件箱暂无匹配规则的邮件"));
    finish(model.workspace().saveRule(makeRule("Off", "snippet", false)));
    // Saving the rule has just shown its own banner, so finding the no-match text last proves that
    // this second run reported too.
    finish(model.workspace().runRulesNow());
    EXPECT_EQ(lastBanner(), success("当前收件箱暂无匹配规则的邮件"));
}

TEST_F(Workspace, APreviewTestsDisabledRulesAndFindsNothingWithoutKeywords) {
    start();
    MailAccount account = testing::makeAccount(1);
    database().upsertAccount(account);
    const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
    database().upsertFolders({inbox});
    // Odd uids get an invoice subject and even ones "Hello", so uids 1, 3, 5 and 7 match, four of
    // seven. The model is not reloaded afterwards, so the preview has to find these rows in the
    // store.
    for (std::uint32_t uid = 1; uid <= 7; ++uid)
        database().upsertMessage(testing::makeMessage(inbox, uid, uid % 2 ? "Invoice " + std::to_string(uid) : "Hello"));

    // The rule is disabled and its keyword is in capitals, while the subjects say "Invoice". Four
    // matches show that a preview ignores the enabled flag and the letter case.
    const MailRule disabled = makeRule("Invoices", "INVOICE", false);
    const MailRulePreviewResult preview = finish(model.workspace().previewRule(disabled));
    EXPECT_EQ(preview.matchCount, 4);
    // The account is listed once, although four of its messages match.
    EXPECT_EQ(preview.matchedAccountIds, std::vector<Uuid>{account.id});
    ASSERT_EQ(preview.sampleMessages.size(), 4u);
    EXPECT_EQ(preview.sampleMessages.front().subject, "Invoice 7"); // newest first
    // The keyword comes back as typed, even though matching ignores its case.
    EXPECT_EQ(preview.keywords, std::vector<std::string>{"INVOICE"});

    // The second text holds only blanks and separators, ASCII and full-width, so splitting leaves
    // no keyword, just like the empty text. That must mean no match, not a match with all seven
    // messages.
    for (const char* keywords : {"", " ,；; ，"}) {
        const MailRulePreviewResult none = finish(model.workspace().previewRule(makeRule("Empty", keywords)));
        EXPECT_EQ(none.matchCount, 0) << keywords;
        EXPECT_TRUE(none.sampleMessages.empty());
        EXPECT_TRUE(none.matchedAccountIds.empty());
    }
    EXPECT_TRUE(banners.empty());
}

TEST_F(Workspace, SavingAContactPutsANewAddressFirstAmongTheSuggestions) {
    // Seeding comes before start(), which waits until the suggestions drawn from this mail have
    // arrived. The capitals prepare the comparison across letter case further down.
    seedCorrespondents({mailbox("Old Friend", "OLD@example.com")});
    start();

    finish(model.workspace().saveContact(makeContact("Ann", "Ann@Example.com")));
    EXPECT_EQ(lastBanner(), success("已保存联系人「Ann」"));
    ASSERT_EQ(model.workspace().contacts().size(), 1u);
    EXPECT_EQ(model.workspace().contacts()[0].email, "ann@example.com"); // the store keeps addresses in lower case
    ASSERT_EQ(model.workspace().recentContacts().size(), 2u);
    EXPECT_EQ(model.workspace().recentContacts()[0], mailbox("Ann", "Ann@Example.com")); // as the contact held it

    // Known already in another case: the suggestions stay as they are.
    finish(model.workspace().saveContact(makeContact("", "old@EXAMPLE.com")));
    EXPECT_EQ(lastBanner(), success("已保存联系人「old@EXAMPLE.com」"));
    EXPECT_EQ(addressesOf(model.workspace().recentContacts()), (Addresses{"Ann@Example.com", "OLD@example.com"}));
    EXPECT_EQ(model.workspace().contacts().size(), 2u);

    // Removal leaves the suggestions alone.
    finish(model.workspace().deleteContact(model.workspace().contacts()[0]));
    // Only the start of the message is checked, because the test does not fix which of the two
    // contacts comes first.
    EXPECT_TRUE(lastBanner()->message.startsWith(QStringLiteral("已移除联系人「")));
    EXPECT_EQ(model.workspace().contacts().size(), 1u);
    EXPECT_EQ(model.workspace().recentContacts().size(), 2u);
}

TEST_F(Workspace, ContactsAreFoundWhateverTheCaseAndSurroundingSpace) {
    // The address book as the store holds it, read in at start-up.
    for (const MailContact& stored : {makeContact("Ann", "ann@example.com"), makeContact("Bo", "bo@example.com")})
        database().upsertContact(stored);
    start();
    ASSERT_TRUE(model.workspace().contact(QStringLiteral("  BO@Example.COM\n")));
    EXPECT_EQ(model.workspace().contact(QStringLiteral("  BO@Example.COM\n"))->name, "Bo");
    // "bob" begins with the stored "bo", so this shows that the whole address has to match, not
    // just its beginning.
    EXPECT_FALSE(model.workspace().contact(QStringLiteral("bob@example.com")));
}

TEST_F(Workspace, MarkingAStrangerAsVIPCreatesTheContactAndMarkingAgainClearsTheFlag) {
    start();
    finish(model.workspace().toggleVIP(mailbox("Zoë Client", "zoe@client.example")));
    EXPECT_EQ(lastBanner(), success("已保存联系人「Zoë Client」"));
    ASSERT_EQ(model.workspace().contacts().size(), 1u);
    EXPECT_TRUE(model.workspace().contacts()[0].isVIP);
    EXPECT_EQ(model.workspace().contacts()[0].groupName, "VIP 联系人");

    // The contact is found by its address despite the capitals. Only the flag changes: the shorter
    // name passed here does not replace the stored "Zoë Client".
    finish(model.workspace().toggleVIP(mailbox("Zoë", "ZOE@client.example")));
    ASSERT_EQ(model.workspace().contacts().size(), 1u);
    EXPECT_FALSE(model.workspace().contacts()[0].isVIP);
    EXPECT_EQ(model.workspace().contacts()[0].name, "Zoë Client");

    // Without a display name the address serves as the contact's name, so the name is not left
    // empty.
    finish(model.workspace().toggleVIP(mailbox(std::nullopt, "nameless@client.example")));
    EXPECT_EQ(lastBanner(), success("已保存联系人「nameless@client.example」"));
    EXPECT_EQ(model.workspace().contact(QStringLiteral("nameless@client.example"))->name, "nameless@client.example");
}

// Marking a stranger goes through saving a contact, so a refused insert gives the same failure
// text as a plain save. Ann must then appear neither in the address book nor beside the one seeded
// suggestion.
TEST_F(Workspace, AContactTheStoreRefusesLeavesBothListsAlone) {
    seedCorrespondents({mailbox("Old", "old@example.com")});
    start();
    refuse("INSERT", "contacts");
    finish(model.workspace().toggleVIP(mailbox("Ann", "ann@example.com")));
    EXPECT_EQ(lastBanner(), failure("保存联系人失败：数据库执行失败：refused"));
    EXPECT_TRUE(model.workspace().contacts().empty());
    EXPECT_EQ(model.workspace().recentContacts().size(), 1u);
}

TEST_F(Workspace, SavingAContactAnswersWhetherItWasStored) {
    EXPECT_FALSE(finish(model.workspace().saveContact(makeContact("Ann", "ann@example.com")))); // no store yet
    start();
    EXPECT_TRUE(finish(model.workspace().saveContact(makeContact("Ann", "ann@example.com"))));
    // The trigger needs the contacts table, so it can be set only once start() has opened the
    // store. Bo is then refused, and after allow() the same save succeeds, giving two contacts
    // with Ann.
    refuse("INSERT", "contacts");
    EXPECT_FALSE(finish(model.workspace().saveContact(makeContact("Bo", "bo@example.com"))));
    EXPECT_EQ(lastBanner(), failure("保存联系人失败：数据库执行失败：refused"));
    allow("INSERT", "contacts");
    EXPECT_TRUE(finish(model.workspace().saveContact(makeContact("Bo", "bo@example.com"))));
    EXPECT_EQ(model.workspace().contacts().size(), 2u);
}

TEST_F(Workspace, ImportStoresOnlyNewAddressesOnceEachAndCountsThem) {
    // The second sender is known only from mail, not from the address book. The import below must
    // therefore still count that address as new, although it is already suggested in capitals.
    seedCorrespondents({mailbox("Old", "old@example.com"), mailbox("Dup", "NEW@example.com")});
    start();
    finish(model.workspace().saveContact(makeContact("Known", "known@example.com")));
    banners.clear();
    const auto contactsBefore = model.workspace().contacts();
    const auto recentBefore = model.workspace().recentContacts();

    // Nothing new: no address, or an address known in another case.
    EXPECT_EQ(finish(model.workspace().importContacts({makeContact("No At", "nobody"), makeContact("", "KNOWN@example.com")})), 0);
    EXPECT_EQ(model.workspace().contacts(), contactsBefore);
    EXPECT_EQ(model.workspace().recentContacts(), recentBefore);

    const int stored = finish(model.workspace().importContacts({
        makeContact("New", "new@example.com"),
        makeContact("Again", "New@Example.com"), // the same address twice is one contact
        makeContact("", "other@example.com"),
        makeContact("Skip", "skip.example.com"),
    }));
    // Of the four entries, the first and third are stored. The second repeats the first in another
    // case, and the last has no "@". With the contact saved earlier, the address book then holds
    // three.
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(model.workspace().contacts().size(), 3u);
    EXPECT_EQ(addressesOf(model.workspace().recentContacts()), (Addresses{"new@example.com", "other@example.com", "known@example.com", "old@example.com"}));
    // An empty contact name becomes no name at all in the suggestion, not an empty string.
    EXPECT_EQ(model.workspace().recentContacts()[1].name, std::nullopt);
    // The import shows no banner itself. The returned count is what tells the caller how it went.
    EXPECT_TRUE(banners.empty());
}

} // namespace
} // namespace tessary
