// The view model's enumerations read back only their exact stored forms; its records compare and
// hash by value.
#include "ViewModels/ViewModelEnumerations.h"
#include "ViewModels/ViewModelRecords.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessary {
namespace {

// Works for enumerations stored as numbers and as text alike, since rawValue() picks the form. It
// also catches two cases sharing one stored value, because one of them would read back as the
// other.
template <typename E> void expectRoundTrip() {
    for (E value : allCases<E>())
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value);
}

TEST(ViewModelEnumerations, EveryCaseReadsBackFromItsRawValue) {
    expectRoundTrip<WorkspaceToolPage>();
    expectRoundTrip<MessageQuickFilter>();
    expectRoundTrip<MessageSortOrder>();
    expectRoundTrip<ListDensity>();
    expectRoundTrip<AppAppearance>();
    expectRoundTrip<VisualVibe>();
    expectRoundTrip<AutoSyncInterval>();
    expectRoundTrip<UndoSendDelay>();
    expectRoundTrip<AutoMarkReadDelay>();
    // The round trip visits only what allCases() lists, so it would still pass if a case were left
    // out there. These fixed sizes catch that for two of the enumerations, and must be updated
    // when a case is added.
    EXPECT_EQ(allCases<WorkspaceToolPage>().size(), 9u);
    EXPECT_EQ(allCases<VisualVibe>().size(), 8u);
}

// Reads the same number as three different settings, since each accepts its own set of seconds.
// For example, 5 is a valid undo delay and mark-read delay but no sync interval, and 0 has a
// different meaning in each.
TEST(ViewModelEnumerations, StoredSecondsReadBackExactly) {
    struct Case {
        int raw;
        std::optional<AutoSyncInterval> sync;
        std::optional<UndoSendDelay> undo;
        std::optional<AutoMarkReadDelay> markRead;
    };
    // The table mixes accepted values with near misses. 120 lies between the accepted 60 and 180
    // and must give nothing rather than the nearest interval, and -1 is valid only for marking as
    // read, where it stands for manual.
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt, AutoMarkReadDelay::manual},
        {0, AutoSyncInterval::manual, UndoSendDelay::off, AutoMarkReadDelay::immediate},
        {1, std::nullopt, std::nullopt, std::nullopt},
        {2, std::nullopt, std::nullopt, AutoMarkReadDelay::twoSeconds},
        {3, std::nullopt, std::nullopt, std::nullopt},
        {4, std::nullopt, std::nullopt, std::nullopt},
        {5, std::nullopt, UndoSendDelay::fiveSeconds, AutoMarkReadDelay::fiveSeconds},
        {10, std::nullopt, UndoSendDelay::tenSeconds, std::nullopt},
        {60, AutoSyncInterval::oneMinute, std::nullopt, std::nullopt},
        {120, std::nullopt, std::nullopt, std::nullopt},
        {180, AutoSyncInterval::threeMinutes, std::nullopt, std::nullopt},
        {300, AutoSyncInterval::fiveMinutes, std::nullopt, std::nullopt},
        {900, AutoSyncInterval::fifteenMinutes, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // All rows share the same three checks, so the trace names the number that failed.
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(fromRawValue<AutoSyncInterval>(c.raw), c.sync);
        EXPECT_EQ(fromRawValue<UndoSendDelay>(c.raw), c.undo);
        EXPECT_EQ(fromRawValue<AutoMarkReadDelay>(c.raw), c.markRead);
    }
}

// These settings are stored as their Chinese texts, so changing one would make saved values
// unreadable. English names are rejected, and so is a text with a trailing blank, because nothing
// is trimmed or translated on reading.
TEST(ViewModelEnumerations, StoredTextsInAnotherFormAreRejected) {
    EXPECT_EQ(fromRawValue<MessageSortOrder>("发件人 A–Z"), MessageSortOrder::senderAsc);
    EXPECT_EQ(fromRawValue<MessageSortOrder>("发件人 A-Z"), std::nullopt); // hyphen-minus, not en dash
    EXPECT_EQ(fromRawValue<VisualVibe>("Swiss Minimal"), std::nullopt);
    EXPECT_EQ(fromRawValue<VisualVibe>("极简瑞士"), VisualVibe::swiss);
    EXPECT_EQ(fromRawValue<WorkspaceToolPage>("Themes"), std::nullopt);
    EXPECT_EQ(fromRawValue<WorkspaceToolPage>("存储与 iCloud"), WorkspaceToolPage::storage);
    EXPECT_EQ(fromRawValue<AppAppearance>("system"), std::nullopt);
    EXPECT_EQ(fromRawValue<ListDensity>("紧凑 "), std::nullopt);
}

TEST(ViewModelEnumerations, AppearanceImposesASchemeOnlyWhenChosen) {
    // No value means that the application imposes no scheme of its own.
    EXPECT_EQ(colorScheme(AppAppearance::system), std::nullopt);
    EXPECT_EQ(colorScheme(AppAppearance::light), ColorScheme::light);
    EXPECT_EQ(colorScheme(AppAppearance::dark), ColorScheme::dark);
}

TEST(SidebarSelectionTest, EqualityAndHashFollowTheCaseAndItsValue) {
    const Uuid account = Uuid::random();
    // Both folder identifiers share this account prefix, so the two selections differ only in the
    // path that follows it.
    const std::string prefix = account.string() + "::";
    const SidebarSelection inbox = SidebarSelection::folder(prefix + "INBOX");
    const SidebarSelection archive = SidebarSelection::folder(prefix + "Archive");
    const std::hash<SidebarSelection> hash;

    EXPECT_NE(inbox, archive);
    EXPECT_NE(hash(inbox), hash(archive));
    EXPECT_EQ(SidebarSelection::tool(WorkspaceToolPage::themes),
              SidebarSelection::tool(WorkspaceToolPage::themes));
    // Equal selections must have equal hashes, or the set below could not find one built anew.
    EXPECT_EQ(hash(SidebarSelection::tool(WorkspaceToolPage::themes)),
              hash(SidebarSelection::tool(WorkspaceToolPage::themes)));
    EXPECT_NE(SidebarSelection::tool(WorkspaceToolPage::themes),
              SidebarSelection::tool(WorkspaceToolPage::help));
    EXPECT_EQ(SidebarSelection::account(account), SidebarSelection::account(account));
    EXPECT_NE(SidebarSelection::account(account), SidebarSelection::account(Uuid::random()));
    // These kinds carry no value, so the kind alone has to tell them apart.
    EXPECT_NE(SidebarSelection::mailbox(SidebarSelection::Kind::unread),
              SidebarSelection::mailbox(SidebarSelection::Kind::starred));

    EXPECT_EQ(inbox.folderId(), prefix + "INBOX");
    // A folder selection reports no account, even though its identifier begins with one. Code that
    // needs the account must not expect it from here.
    EXPECT_EQ(inbox.accountId(), std::nullopt);
    EXPECT_EQ(SidebarSelection::account(account).accountId(), account);
    EXPECT_EQ(SidebarSelection::tool(WorkspaceToolPage::mcp).toolPage(), WorkspaceToolPage::mcp);

    std::unordered_set<SidebarSelection> seen{
        inbox, archive, SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox)};
    EXPECT_EQ(seen.size(), 3u);
    // The selection is built again from its text, so finding it shows that the lookup goes by
    // value and not by object.
    EXPECT_TRUE(seen.count(SidebarSelection::folder(prefix + "INBOX")));
    // A folder selection needs an identifier, which mailbox() has no way to take, so that kind is
    // refused with an exception.
    EXPECT_THROW(SidebarSelection::mailbox(SidebarSelection::Kind::folder), std::invalid_argument);
}

// The id takes part in the comparison, so showing the same text twice counts as two notices. Code
// that watches for a change can then notice the second one.
TEST(BannerNoticeTest, EveryNoticeIsANewNotice) {
    const BannerNotice first = BannerNotice::make(true, QStringLiteral("保存账号失败：x"), false);
    const BannerNotice second = BannerNotice::make(true, QStringLiteral("保存账号失败：x"), false);
    EXPECT_NE(first, second);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first, first);
    EXPECT_TRUE(first.isError);
    EXPECT_FALSE(first.canUndoDelete);
}

TEST(MessageMutationPatchTest, ClearingDiffersFromNotOverriding) {
    const MessageMutationPatch untouched;
    // The label is an optional inside an optional. An empty outer one means the patch does not
    // touch the label, while a filled outer one holding an empty inner one means the label is
    // removed. Writing std::nullopt here would empty the outer one and turn clearing into no
    // override, so the inner type is spelled out.
    const MessageMutationPatch cleared{.colorLabel = std::optional<MailLabelColor>()};
    const MessageMutationPatch labelled{.colorLabel = MailLabelColor::red};
    EXPECT_NE(untouched, cleared);
    EXPECT_NE(cleared, labelled);
    EXPECT_EQ(labelled, (MessageMutationPatch{.colorLabel = MailLabelColor::red}));
    // Checks the two levels separately: the patch does override the label, and what it sets is no
    // label.
    EXPECT_TRUE(cleared.colorLabel.has_value());
    EXPECT_FALSE(cleared.colorLabel->has_value());
}

} // namespace
} // namespace tessary
