// The address book on the page: the group chips with their fixed entries, the search, the rows'
// compose and delete buttons, sending individually and the empty card.
#include "ContactsPageFixture.h"

#include "ViewModels/WorkspaceArea.h"
#include "Views/Workspace/ContactsManagerFilter.h"

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// Reads the labels in the order of the chips, so that a comparison with allGroups() covers both
// the texts and their order.
QStringList chipTexts(const ContactsManagerView& page) {
    QStringList texts;
    for (QAbstractButton* chip : page.chipButtons()) texts.append(chip->text());
    return texts;
}

// Chips are told apart by name only. A group that is itself called VIP or 全部 gets its own chip,
// but clicking it gives the fixed filter of that name, not the members of the group.
TEST_F(ContactsPage, ALiteralVIPOrAllGroupAddsASecondChipThatKeepsTheFixedMeaning) {
    ContactsManagerView& p = open({contact("Vera", "vera@example.com", "VIP"),
                                   contact("Alle", "alle@example.com", "全部"),
                                   contact("Star", "star@example.com", "同事", true),
                                   contact("Zed", "zed@example.com", "Zeta"),
                                   contact("Abe", "abe@example.com", "alpha")});
    // The fixed two, then the groups by code point: capitals before small letters, Latin before Han.
    EXPECT_EQ(p.allGroups(), (QStringList{u"全部"_s, u"VIP"_s, u"VIP"_s, u"Zeta"_s, u"alpha"_s, u"全部"_s, u"同事"_s}));
    EXPECT_EQ(chipTexts(p), p.allGroups());

    // The positions follow the list above: 0 and 1 are fixed, 2 is the group VIP, 3 Zeta, 4 alpha,
    // 5 the group 全部 and 6 同事. The pointers are used across several clicks, so a click must not
    // rebuild the chips.
    const std::vector<QAbstractButton*> chips = p.chipButtons();
    QTest::mouseClick(chips[2], Qt::LeftButton); // the group named "VIP"
    // Star has the VIP flag and is listed although her group is 同事; Vera is in the group VIP
    // without the flag and is not.
    EXPECT_EQ(emailsOf(p.filteredContacts()), std::vector<std::string>{"star@example.com"});
    QTest::mouseClick(chips[5], Qt::LeftButton); // the group named "全部"
    // All five are listed, and not only Alle, whose group has this name.
    EXPECT_EQ(p.filteredContacts().size(), 5u);
    QTest::mouseClick(chips[3], Qt::LeftButton);
    EXPECT_EQ(emailsOf(p.filteredContacts()), std::vector<std::string>{"zed@example.com"});
    EXPECT_TRUE(chips[3]->isChecked());
    EXPECT_FALSE(chips[0]->isChecked());
}

TEST_F(ContactsPage, TheChipsFollowTheInterfaceLanguage) {
    // The group is stored under the Chinese name of the default group, and its chip must still be
    // translated. Groups that users name themselves are shown as they are.
    ContactsManagerView& p = open({contact("Ann", "ann@example.com", "常用联系人")});
    // The language changes while the page is open, so the page has to renew its texts without
    // being opened again.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(chipTexts(p), (QStringList{u"All"_s, u"VIP"_s, u"Frequent Contacts"_s}));
    EXPECT_EQ(p.header()->subtitleLabel()->text(),
              QStringLiteral("1 contacts · Groups, VIP tags, vCard/CSV import & export, and individual send"));
}

// One row of the search table: the chosen chip, the text as typed and the addresses that must be
// listed, in the order of the book.
struct FilterCase {
    const char* name;
    const char* group;
    const char* search;
    std::vector<std::string> expected;
};

// A contact is listed when it passes the chip and the search together. The search looks for a part
// of the name, address, group or note: "报价" finds the note "季度报价" of one 客户 contact, while "ann"
// under 同事 finds nobody because Ann is in another group.
TEST(ContactSearch, TheChipAndTheTrimmedCaseInsensitiveSearchMustBothPass) {
    const std::vector<MailContact> book = {
        contact("Ann Lee", "ann@example.com", "客户", true, "Met at the fair"),
        contact("", "bo@sample.org", "同事"),
        contact("Çelik", "celik@example.com", "VIP"),
        contact("张伟", "zhang@example.cn", "客户", false, "季度报价"),
    };
    // The two folded rows differ in one letter. "ÇELIK" folds to "çelik" and finds the contact,
    // but the dotted capital İ does not fold to a plain i, so "çELİK" finds nothing.
    const FilterCase cases[] = {
        {"everybody", "全部", "", {"ann@example.com", "bo@sample.org", "celik@example.com", "zhang@example.cn"}},
        {"spaces only filter nothing", "全部", "   ", {"ann@example.com", "bo@sample.org", "celik@example.com", "zhang@example.cn"}},
        {"capitals find small letters", "全部", "  SAMPLE.ORG ", {"bo@sample.org"}},
        {"a note matches", "全部", "fair", {"ann@example.com"}},
        {"a group matches", "全部", "客户", {"ann@example.com", "zhang@example.cn"}},
        {"folded letters", "全部", "çELİK", {}},
        {"folded letters in plain case", "全部", "ÇELIK", {"celik@example.com"}},
        {"VIP is the flag, not the group", "VIP", "", {"ann@example.com"}},
        {"a group chip", "客户", "报价", {"zhang@example.cn"}},
        {"a group chip and a search that fails", "同事", "ann", {}},
        {"a group nobody has", "Gone", "", {}},
    };
    // One index serves every case, so a filter call must not leave anything behind that changes
    // the next.
    const ContactSearchIndex index(book);
    for (const FilterCase& c : cases) {
        std::vector<std::string> shown;
        // The filter returns positions in the book it was built from, not contacts, so they are
        // valid only for that same list in that order.
        for (std::size_t position : index.filter(QString::fromUtf8(c.group), QString::fromUtf8(c.search)))
            shown.push_back(book[position].email);
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

// The button depends on the contacts listed now, not on the size of the book: with three contacts
// and one match it is hidden.
TEST_F(ContactsPage, SendingIndividuallyNeedsTwoListedAndAddressesThemInOneWindow) {
    ContactsManagerView& p = open({contact("Ann", "ann@example.com", "客户"), contact("Bo", "bo@example.com", "客户"),
                                   contact("Cy", "cy@example.com", "同事")});
    type(p.searchField(), QStringLiteral("cy@"));
    EXPECT_EQ(p.filteredContacts().size(), 1u);
    EXPECT_FALSE(p.sendIndividuallyButton()->isVisible());

    // The search is cleared first because both filters apply: "cy@" within 客户 would list nobody.
    p.searchField()->clear();
    p.selectGroup(QStringLiteral("客户"));
    ASSERT_TRUE(p.sendIndividuallyButton()->isVisible());
    EXPECT_EQ(p.sendIndividuallyButton()->text(), QStringLiteral("给当前 2 人分别发送"));
    QTest::mouseClick(p.sendIndividuallyButton(), Qt::LeftButton);
    // Two recipients, but one window: both stand in its address line, and the flag checked next
    // asks for separate messages.
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_TRUE(desktop.openedComposers[0].initialSendIndividually);
    EXPECT_EQ(desktop.openedComposers[0].initialTo, QStringLiteral("\"Ann\" <ann@example.com>, \"Bo\" <bo@example.com>"));
}

// The buttons of a row are found by position, so each click picks its rectangle from the row's
// geometry. Deleting asks no question: one click leads straight to the banner.
TEST_F(ContactsPage, ARowComposesToItsContactAndItsBinDeletesItAtOnce) {
    ContactsManagerView& p = open({contact("Ann", "ann@example.com"), contact("Bo", "bo@example.com")});
    // Lets pending layout and paint events run before the test clicks at positions inside the
    // rows.
    QCoreApplication::processEvents();
    // Row 1 is Bo, so a composer addressed to Ann would show that the click was matched to the
    // wrong row.
    clickRow(1, [](const ContactRowGeometry& g) { return g.compose; });
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_FALSE(desktop.openedComposers[0].initialSendIndividually);
    EXPECT_EQ(desktop.openedComposers[0].initialTo, QStringLiteral("\"Bo\" <bo@example.com>"));

    // Counted before the click, so the banner compared below is the one the deletion caused.
    const std::size_t before = banners.size();
    clickRow(0, [](const ContactRowGeometry& g) { return g.remove; });
    ASSERT_EQ(bannerAfter(before), info("已移除联系人「Ann」"));
    EXPECT_EQ(emailsOf(p.filteredContacts()), std::vector<std::string>{"bo@example.com"});
    // The contacts are also fetched through seed, since a row missing from the page alone would
    // not prove that it was deleted.
    EXPECT_EQ(emailsOf(seed->fetchContacts()), std::vector<std::string>{"bo@example.com"});
}

TEST_F(ContactsPage, TheEmptyCardQuotesTheSearchAsTypedAndAnEmptyBookHasNoExport) {
    ContactsManagerView& p = open();
    EXPECT_TRUE(p.isShowingEmptyCard());
    EXPECT_EQ(p.emptyCardTitle(), QStringLiteral("暂无联系人"));
    // The two fixed chips stand even with no contact, while the other chips come from the
    // contacts' groups.
    EXPECT_EQ(chipTexts(p), (QStringList{u"全部"_s, u"VIP"_s}));
    EXPECT_FALSE(p.exportButton()->isVisible());
    EXPECT_FALSE(p.importRecentButton()->isVisible());
    // Only the count at the start of the subtitle is compared, so the wording after it is free to
    // change.
    EXPECT_EQ(p.header()->subtitleLabel()->text().left(4), QStringLiteral("共 0 "));

    // The contact is saved through the model and not the form, so the page has to notice the
    // change by itself.
    finish([&] { return model->workspace().saveContact(contact("Ann", "ann@example.com", "客户")); });
    EXPECT_FALSE(p.isShowingEmptyCard());
    EXPECT_TRUE(p.exportButton()->isVisible());
    // Ann has no VIP flag, so this chip empties the list. The two spaces typed next filter
    // nothing, yet the title must quote them untrimmed, as a search that is not empty.
    p.selectGroup(QStringLiteral("VIP"));
    type(p.searchField(), QStringLiteral("  "));
    EXPECT_TRUE(p.isShowingEmptyCard());
    EXPECT_EQ(p.emptyCardTitle(), QStringLiteral("未找到匹配「  」的联系人"));
    // The card is already showing, so its title must follow the language while keeping the typed
    // spaces.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(p.emptyCardTitle(), QStringLiteral("No contacts matching \"  \""));
}

} // namespace
} // namespace tessary::testing
