// The palette's filter: which commands a query keeps, when loaded messages join them, and how a
// message row reads.
#include "CommandPaletteTestSupport.h"

#include "Localization/MailDateFormatter.h"
#include "Views/DesignSystem/ThemePalette.h"

namespace tessary::testing {
namespace {

TEST_F(CommandPaletteTest, ABlankQueryListsTheWholeTableWithoutMessages) {
    storedInbox(inboxMessages(3));
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n ")})
        EXPECT_EQ(ids(filtered(query)), ids(table())) << query.toStdString();
}

// From two user-perceived characters on, messages join the commands; a combining accent, an
// emoji with a skin tone or a flag are one character however many code units they take.
TEST_F(CommandPaletteTest, MessagesJoinFromTheSecondCharacterOn) {
    const MailAccount account = makeAccount(1);
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    const struct {
        const char* query;
        const char* subject;
        bool messagesListed;
    } cases[] = {
        {"é", "Café é", false},            // e + U+0301
        {"邮", "邮件", false},
        {"👍🏽", "Thanks 👍🏽", false},         // two code points, four UTF-16 units
        {"🇯🇵", "Trip 🇯🇵", false},           // regional indicator pair
        {"ab", "Lab results", true},
        {"邮件", "新邮件", true},
        {"é!", "Café é!", true},
        {" ab ", "Lab results", true},       // the blanks around do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        storedInbox({makeMessage(inbox, 1, c.subject)});
        const auto items = filtered(QString::fromUtf8(c.query));
        EXPECT_EQ(messageIds(items).size(), c.messagesListed ? 1u : 0u);
    }
}

TEST_F(CommandPaletteTest, AtMostFiveMessagesFollowAllMatchingCommands) {
    storedInbox(inboxMessages(12));
    // "re" is in several command titles and in every "Report" subject.
    const auto items = filtered(QStringLiteral("re"));
    const auto mails = messageIds(items);
    ASSERT_EQ(mails.size(), 5u);
    const auto loaded = model->list().messages();
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(mails[i], loaded[i]->id);
    const std::size_t firstMail = items.size() - 5;
    EXPECT_GT(firstMail, 0u);
    // Every command comes first, the five messages last.
    EXPECT_TRUE(messageIds({items.begin(), items.begin() + std::ptrdiff_t(firstMail)}).empty());
    EXPECT_EQ(messageIds({items.begin() + std::ptrdiff_t(firstMail), items.end()}).size(), 5u);
}

TEST_F(CommandPaletteTest, CommandsMatchByTitleOrSubtitleIgnoringCaseButNeverById) {
    EXPECT_EQ(ids(filtered(QStringLiteral("MCP"))), (std::vector<std::string>{"mcp-setup"}));
    EXPECT_EQ(ids(filtered(QStringLiteral("row spacing"))), (std::vector<std::string>{"density"}));
    // An id that neither title nor subtitle holds finds nothing.
    EXPECT_TRUE(filtered(QStringLiteral("autosync-cycle")).empty());
    EXPECT_TRUE(filtered(QStringLiteral("toggle-imap-idle")).empty());
    EXPECT_TRUE(filtered(QStringLiteral("zzqx")).empty());
}

TEST_F(CommandPaletteTest, AMessageIsFoundBySubjectSenderAddressOrSnippet) {
    MailAccount account = makeAccount(1);
    account.color = AccountColor::green;
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    MailMessage bySubject = makeMessage(inbox, 1, "Quarterly figures");
    MailMessage byName = makeMessage(inbox, 2, "Hello");
    byName.from = address("Zelda Quarterly", "zelda@example.org");
    MailMessage byAddress = makeMessage(inbox, 3, "Hi");
    byAddress.from = address(std::nullopt, "quarterly@example.org");
    MailMessage bySnippet = makeMessage(inbox, 4, "Numbers");
    bySnippet.snippet = "see the QUARTERLY sheet";
    MailMessage unrelated = makeMessage(inbox, 5, "Lunch");
    // Newest first, in the order the list loads them.
    std::vector<MailMessage> rows = {bySubject, byName, byAddress, bySnippet, unrelated};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].date = Date::fromSecondsSince1970(1'700'000'100 - double(i));
    stored({account}, {inbox}, rows);

    const auto mails = messageIds(filtered(QStringLiteral("quarterly")));
    EXPECT_EQ(mails, (std::vector<std::string>{bySubject.id, byName.id, byAddress.id, bySnippet.id}));
}

TEST_F(CommandPaletteTest, AMessageRowNamesTheSenderAndTakesTheAccountColour) {
    MailAccount account = makeAccount(1);
    account.color = AccountColor::purple;
    stored({account});
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    MailMessage unread = makeMessage(inbox, 1, "Invoice");
    unread.from = EmailAddress{.name = "", .address = "billing@example.org"};
    MailMessage read = makeMessage(inbox, 2, "Invoice paid");
    read.isRead = true;
    MailMessage stranger = makeMessage(makeFolder(makeAccount(9), "INBOX", FolderRole::inbox), 3, "Invoice copy");

    const CommandPaletteItem unreadRow = messagePaletteItem(*model, unread);
    EXPECT_EQ(unreadRow.id, QStringLiteral("mail-") + QString::fromStdString(unread.id));
    EXPECT_EQ(unreadRow.title, QStringLiteral("Invoice"));
    EXPECT_EQ(unreadRow.subtitle, QStringLiteral("Mail · billing@example.org · ") + MailDateFormatter::shortRelative(unread.date));
    EXPECT_EQ(unreadRow.icon, "envelope.badge.fill");
    EXPECT_EQ(unreadRow.tint, swiftUIColor(AccountColor::purple));
    EXPECT_FALSE(unreadRow.shortcut);

    const CommandPaletteItem readRow = messagePaletteItem(*model, read);
    EXPECT_EQ(readRow.icon, "envelope.open");
    EXPECT_TRUE(readRow.subtitle.startsWith(QStringLiteral("Mail · Alice Example · ")));
    EXPECT_EQ(messagePaletteItem(*model, stranger).tint, swiftUIColor(AccountColor::blue));

    // A sender without a name is also found by the address alone.
    stored({account}, {inbox}, {unread});
    EXPECT_EQ(messageIds(filtered(QStringLiteral("billing@"))).size(), 1u);
}

} // namespace
} // namespace tessary::testing
