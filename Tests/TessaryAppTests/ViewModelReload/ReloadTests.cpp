// The full reload: what it reads, how far it gets when a read fails, the legacy signatures it
// carries into the store and the address suggestions.
#include "StoredWorkspace.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QSettings>

#include <algorithm>

namespace tessary {
namespace {

using testing::makeAccount;
using testing::makeFolder;

// A message whose body is stored, so that selecting it contacts no server.
MailMessage makeMessage(const MailFolder& folder, std::uint32_t uid, const std::string& subject) {
    // The qualification matters: without it this function, which has the same name and parameters,
    // would call itself without end.
    MailMessage message = testing::makeMessage(folder, uid, subject);
    message.textBody = "Body of " + subject;
    message.isBodyLoaded = true;
    return message;
}

// Of stored messages or of listed rows.
template <class Messages> std::vector<std::string> ids(const Messages& messages) {
    // The order of the messages is kept, so comparing the result with a list of ids checks the
    // order too.
    std::vector<std::string> result;
    for (const MailMessage& message : messages) result.push_back(message.id);
    return result;
}

// Everything is stored before `started`, so the reload under test is the model's first and the
// areas have no earlier values to fall back on.
class FullReload : public testing::StoredWorkspace {};

TEST_F(FullReload, ReadsEveryCollectionAndTheBadgeCountsTheInboxesOnly) {
    // Written before the model starts, because the badge sent during that first reload must
    // already be enabled.
    QSettings().setValue(QStringLiteral("tessary.showDockBadge"), true);
    const MailAccount older = makeAccount(1, 1000);
    const MailAccount newer = makeAccount(2, 2000);
    // The newer account is stored first on purpose: the older one leading the list below then
    // cannot come from the order of insertion.
    seed->upsertAccount(newer);
    seed->upsertAccount(older);
    const MailFolder inbox = makeFolder(older, "INBOX", FolderRole::inbox);
    const MailFolder archive = makeFolder(older, "Archive", FolderRole::archive);
    seed->upsertFolders({inbox, archive});
    seed->upsertMessage(makeMessage(inbox, 1, "unread in the inbox"));
    // Uid 1 is used in both folders; the message ids include the folder, so these three add to the
    // inbox message and do not replace it.
    for (std::uint32_t uid = 1; uid <= 3; ++uid) seed->upsertMessage(makeMessage(archive, uid, "archived " + std::to_string(uid)));
    seed->upsertRule(MailRule{.id = Uuid::random(), .name = "Newsletters", .matchKeyword = "news"});
    seed->upsertContact(MailContact{.id = Uuid::random(), .name = "Ann", .email = "ann@example.com"}.normalized());

    MailViewModel& model = started();
    EXPECT_FALSE(model.presentation().bannerNotice());
    ASSERT_EQ(model.accountsArea().accounts().size(), 2u);
    EXPECT_EQ(model.accountsArea().accounts()[0].id, older.id);
    EXPECT_EQ(model.accountsArea().accounts()[1].id, newer.id);
    EXPECT_EQ(model.accountsArea().accountsById().size(), 2u);
    EXPECT_EQ(model.accountsArea().accountsById().at(newer.id).emailAddress, newer.emailAddress);
    // An account without folders has no entry at all.
    ASSERT_EQ(model.accountsArea().foldersByAccount().size(), 1u);
    EXPECT_EQ(model.accountsArea().foldersByAccount().at(older.id).size(), 2u);
    EXPECT_EQ(model.accountsArea().foldersByAccount().at(older.id).front().id, inbox.id);
    EXPECT_EQ(model.accountsArea().foldersById().size(), 2u);
    EXPECT_EQ(model.accountsArea().folder(archive.id)->role, FolderRole::archive);
    EXPECT_EQ(model.workspace().rules().size(), 1u);
    EXPECT_EQ(model.workspace().contacts().size(), 1u);
    EXPECT_EQ(model.workspace().templates().size(), BuiltInTemplates::all().size());

    // One unread message in the inbox and three in the archive give 1 for the inboxes and 1 + 3 =
    // 4 in total. The badge has to follow the first number.
    EXPECT_EQ(model.accountsArea().unifiedInboxUnread(), 1);
    EXPECT_EQ(model.accountsArea().totalUnread(), 4);
    // One reload sends one badge update, a count that `ReloadFailure` relies on to see whether a
    // second reload got that far.
    ASSERT_EQ(desktop.notifications->badges.size(), 1u);
    EXPECT_EQ(desktop.notifications->badges[0].unreadCount, 1);
    EXPECT_TRUE(desktop.notifications->badges[0].enabled);
    // The list of the unified inbox was loaded as the last step.
    EXPECT_EQ(ids(model.list().messages()), std::vector<std::string>{MailMessage::identifier(inbox.id, 1)});
}

// What the second reload finds: a second account with an inbox and one unread message, a rule and
// a template of the user's own, after a first reload that saw only the first account.
struct FailureCase {
    const char* name;
    const char* table;       // taken away before the second reload
    bool banner;             // an error banner, and the reload stops
    bool accountsRead;       // the collections up to the signatures hold the new values
    bool foldersRead;
    bool countsRead;         // counters, badge and message list refreshed
    bool templatesRead;      // false: the built-in templates stand in
    bool rulesRead;          // false: an empty list stands in
};

// `StoredWorkspace` already brings the gtest base class, so only the parameter interface is added;
// `TestWithParam` would bring that base in a second time.
class ReloadFailure : public testing::StoredWorkspace, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReloadFailure, StopsOrSubstitutesAtTheFailingRead) {
    const FailureCase& c = GetParam();
    const MailAccount first = makeAccount(1, 1000);
    seed->upsertAccount(first);
    const MailFolder firstInbox = makeFolder(first, "INBOX", FolderRole::inbox);
    seed->upsertFolders({firstInbox});
    seed->upsertMessage(makeMessage(firstInbox, 1, "first"));
    // This first reload sets the baseline of one account, one folder, one unread message and one
    // badge. A count still at its baseline after the second reload means that the old value was
    // left standing.
    MailViewModel& model = started();
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);
    ASSERT_EQ(desktop.notifications->badges.size(), 1u);
    ASSERT_FALSE(model.presentation().bannerNotice());

    const MailAccount second = makeAccount(2, 2000);
    seed->upsertAccount(second);
    const MailFolder secondInbox = makeFolder(second, "INBOX", FolderRole::inbox);
    seed->upsertFolders({secondInbox});
    seed->upsertMessage(makeMessage(secondInbox, 9, "second"));
    seed->upsertRule(MailRule{.id = Uuid::random(), .name = "Invoices", .matchKeyword = "invoice"});
    seed->upsertTemplate(MailTemplate{.id = Uuid::random(), .name = "Mine", .subject = "Hi", .body = "Hello"});
    // This comes last, because the writes above still need the table.
    takeAwayTable(c.table);

    // This is true in the banner cases as well, so it tells that the reload came to an end, not
    // that every read succeeded.
    ASSERT_TRUE(reload());
    ASSERT_EQ(model.presentation().bannerNotice().has_value(), c.banner);
    if (c.banner) {
        EXPECT_TRUE(model.presentation().bannerNotice()->isError);
        EXPECT_FALSE(model.presentation().bannerNotice()->canUndoDelete);
        // The text of the database error must reach the banner.
        EXPECT_TRUE(model.presentation().bannerNotice()->message.contains(QStringLiteral("no such table")))
            << model.presentation().bannerNotice()->message.toStdString();
    }
    EXPECT_EQ(model.accountsArea().accounts().size(), c.accountsRead ? 2u : 1u);
    EXPECT_EQ(model.accountsArea().accountsById().size(), c.accountsRead ? 2u : 1u);
    // There are two ways to end at 0: the reload stopped at the accounts and left the empty list
    // from the first run, or the rules themselves failed and an empty list took their place.
    EXPECT_EQ(model.workspace().rules().size(), c.accountsRead && c.rulesRead ? 1u : 0u);
    const size_t builtIn = BuiltInTemplates::all().size();
    // The user's own template comes on top of the built-in ones. Without it the count is the same
    // whether the reload stopped early or the built-in ones stood in.
    EXPECT_EQ(model.workspace().templates().size(), c.accountsRead && c.templatesRead ? builtIn + 1 : builtIn);
    EXPECT_EQ(model.accountsArea().foldersById().size(), c.foldersRead ? 2u : 1u);
    EXPECT_EQ(model.accountsArea().foldersByAccount().contains(second.id), c.foldersRead);
    // Each inbox holds one unread message, so a complete reload gives 2, and one that stopped
    // earlier leaves the 1 from the first run.
    EXPECT_EQ(model.accountsArea().unifiedInboxUnread(), c.countsRead ? 2 : 1);
    EXPECT_EQ(desktop.notifications->badges.size(), c.countsRead ? 2u : 1u);
    EXPECT_EQ(model.list().messages().size(), c.countsRead ? 2u : 1u);
}

// The first three cases stop the reload, each one a step later: with "Folders" the accounts, rules
// and templates are already new, and with "UnreadCounts" the folders are too. The last two show no
// banner and go on to the counts and the list. In the "Accounts" case the two final flags have no
// effect, because `accountsRead` is false and the expectations combine them with it.
INSTANTIATE_TEST_SUITE_P(
    FullReload, ReloadFailure,
    ::testing::Values(
        FailureCase{"Accounts", "accounts", true, false, false, false, true, true},
        FailureCase{"Folders", "folders", true, true, false, false, true, true},
        FailureCase{"UnreadCounts", "message_unread_inbox", true, true, true, false, true, true},
        FailureCase{"Templates", "templates", false, true, true, true, false, true},
        FailureCase{"Rules", "mail_rules", false, true, true, true, true, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

QString legacyKey(const MailAccount& account) {
    // This has to match the key that the reload looks up, with the account's id as its last part.
    return QStringLiteral("tessary.signature.") + QString::fromStdString(account.id.string());
}

class LegacySignature : public testing::StoredWorkspace {};

TEST_F(LegacySignature, BecomesOneStoredDefaultSignatureUntilTheAccountHasNoneAgain) {
    const MailAccount account = makeAccount(1);
    seed->upsertAccount(account);
    // The spaces and line breaks around the text are deliberate: the signature has to be stored
    // exactly as written, without trimming.
    const std::string text = "  Kind regards,\n  Ann  \n";
    QSettings().setValue(legacyKey(account), QString::fromStdString(text));

    MailViewModel& model = started();
    ASSERT_EQ(model.workspace().signaturesByAccount().count(account.id), 1u);
    ASSERT_EQ(model.workspace().signaturesByAccount().at(account.id).size(), 1u);
    // A copy, because its id is still needed after the reloads below have replaced the model's
    // collection.
    const MailSignature shown = model.workspace().signaturesByAccount().at(account.id).front();
    EXPECT_EQ(shown.name, "默认签名");
    EXPECT_EQ(shown.content, text);
    EXPECT_TRUE(shown.isDefault);
    EXPECT_EQ(shown.accountId, account.id);
    // The store is checked as well as the model: the signature must have been saved, under the
    // same id the model shows.
    ASSERT_EQ(seed->fetchSignatures(account.id).size(), 1u);
    EXPECT_EQ(seed->fetchSignatures(account.id).front().id, shown.id);

    // The stored one is found from now on; the key stays where it was.
    ASSERT_TRUE(reload());
    // The key is still there, so a reload that ignored the stored signature would add a second one
    // here.
    ASSERT_EQ(seed->fetchSignatures(account.id).size(), 1u);
    EXPECT_EQ(model.workspace().signaturesByAccount().at(account.id).front().id, shown.id);
    EXPECT_TRUE(QSettings().contains(legacyKey(account)));

    // With no stored signature left, the remaining key is used again. The text is the same but the
    // signature is a new one, hence the different id.
    seed->deleteSignature(shown.id);
    ASSERT_TRUE(reload());
    const auto again = seed->fetchSignatures(account.id);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again.front().id, shown.id);
    EXPECT_EQ(again.front().content, text);
}

TEST_F(LegacySignature, BlankTextOrAStoredSignatureLeavesTheKeyUnused) {
    const MailAccount blank = makeAccount(1);
    const MailAccount signedAlready = makeAccount(2, 2000);
    seed->upsertAccount(blank);
    seed->upsertAccount(signedAlready);
    const MailSignature own{.id = Uuid::random(), .accountId = signedAlready.id, .name = "Work", .content = "-- W"};
    seed->upsertSignature(own);
    // Spaces, tabs and line breaks alone count as blank, so neither the store nor the model gets
    // an entry for this account.
    QSettings().setValue(legacyKey(blank), QStringLiteral(" \n\t \r\n"));
    // This text is not blank; it stays unused only because the account already has a signature of
    // its own.
    QSettings().setValue(legacyKey(signedAlready), QStringLiteral("old text"));

    MailViewModel& model = started();
    EXPECT_FALSE(model.workspace().signaturesByAccount().contains(blank.id));
    EXPECT_TRUE(seed->fetchSignatures(blank.id).empty());
    ASSERT_EQ(model.workspace().signaturesByAccount().at(signedAlready.id).size(), 1u);
    EXPECT_EQ(model.workspace().signaturesByAccount().at(signedAlready.id).front().id, own.id);
    EXPECT_EQ(seed->fetchSignatures(signedAlready.id).size(), 1u);
}

class AddressSuggestions : public testing::StoredWorkspace {};

TEST_F(AddressSuggestions, SavedContactsComeFirstAndWinOverARecentSpellingOfTheSameAddress) {
    const MailAccount account = makeAccount(1);
    seed->upsertAccount(account);
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    seed->upsertFolders({inbox});
    MailMessage fromAlice = makeMessage(inbox, 1, "hello");
    // The same address as the contact saved below except for its case, so the two are recognized
    // as one only if case is ignored.
    fromAlice.from = EmailAddress{.name = "Alice Recent", .address = "ALICE@example.COM"};
    MailMessage fromDave = makeMessage(inbox, 2, "hi");
    fromDave.from = EmailAddress{.name = "Dave", .address = "dave@example.com"};
    seed->upsertMessage(fromAlice);
    seed->upsertMessage(fromDave);
    seed->upsertContact(MailContact{.id = Uuid::random(), .name = "Alice Saved", .email = "alice@example.com",
                                    .createdAt = Date::fromSecondsSince1970(1)}
                            .normalized());
    // The empty name must turn into no name at all in the suggestion, not into an empty string.
    seed->upsertContact(MailContact{.id = Uuid::random(), .name = "", .email = "carol@example.com",
                                    .createdAt = Date::fromSecondsSince1970(2)}
                            .normalized());

    MailViewModel& model = started();
    // The suggestions can arrive after `started` has returned, so the test waits for them before
    // it reads the list.
    ASSERT_TRUE(testing::waitUntil([&] { return !model.workspace().recentContacts().empty(); }));
    const std::vector<EmailAddress>& suggestions = model.workspace().recentContacts();
    // Guards the steps to `begin() + 2` below. Three entries are expected at least: Alice and
    // Carol from the contacts and Dave from the messages.
    ASSERT_GE(suggestions.size(), 3u);
    std::vector<EmailAddress> saved(suggestions.begin(), suggestions.begin() + 2);
    // Only the place of the two saved contacts ahead of the rest is checked, not their order
    // between themselves, so they are sorted by address first.
    std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    EXPECT_EQ(saved[0], (EmailAddress{.name = "Alice Saved", .address = "alice@example.com"}));
    EXPECT_EQ(saved[1], (EmailAddress{.name = std::nullopt, .address = "carol@example.com"}));
    const auto alices = std::count_if(suggestions.begin(), suggestions.end(), [](const EmailAddress& address) {
        return QString::fromStdString(address.address).toLower() == QStringLiteral("alice@example.com");
    });
    EXPECT_EQ(alices, 1);
    // The search starts behind the two saved contacts, so Dave has to come after them.
    EXPECT_NE(std::find(suggestions.begin() + 2, suggestions.end(),
                        EmailAddress{.name = "Dave", .address = "dave@example.com"}),
              suggestions.end());
}

TEST_F(AddressSuggestions, AReloadWithoutTheRequestLeavesThemAlone) {
    MailViewModel& model = started();
    seed->upsertContact(MailContact{.id = Uuid::random(), .name = "Ann", .email = "ann@example.com"}.normalized());
    // The contacts are read again in any case; the argument decides only whether the suggestions
    // are refreshed too.
    ASSERT_TRUE(reload(false));
    EXPECT_EQ(model.workspace().contacts().size(), 1u);
    // Suggestions may follow after a reload has ended, so an empty list right away would prove
    // nothing; this gives them time to appear.
    testing::spinFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(model.workspace().recentContacts().empty());
    // Nothing has been stored in between, so the one suggestion that now appears is due to the
    // request alone.
    ASSERT_TRUE(reload(true));
    EXPECT_TRUE(testing::waitUntil([&] { return model.workspace().recentContacts().size() == 1; }));
}

} // namespace
} // namespace tessary
