// The form that adds a contact or updates the one with the same address.
#include "ContactsPageFixture.h"

#include "Views/Workspace/ContactsManagerFilter.h"

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// One row of the form table: what is typed into the name, address and group fields, and what must
// be built from it. When storedName is none, the other two stored values are not looked at.
struct FormCase {
    const char* name;
    const char* typedName;
    const char* typedEmail;
    const char* typedGroup;
    std::optional<std::string> storedName; // none: nothing is saved
    std::string storedEmail;
    std::string storedGroup;
};

// The form's rules are tried on contactFromForm() alone, without page or store. The address is
// trimmed, and a group of only spaces counts as empty. For "@example.cn" nothing stands before the
// @, so the name is taken from what follows it: "example.cn".
TEST(ContactForm, EmptyFieldsTakeTheLocalPartAndTheDefaultGroup) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    const FormCase cases[] = {
        {"as typed", "Ann", " ann@example.com \n", "客户", "Ann", "ann@example.com", "客户"},
        {"no name: the local part", "", "li.lei@example.cn", "", "li.lei", "li.lei@example.cn", "常用联系人"},
        {"an address that starts with @", "", "@example.cn", " ", "example.cn", "@example.cn", "常用联系人"},
        {"no @ at all", "Ann", "ann.example.com", "", std::nullopt, "", ""},
    };
    for (const FormCase& c : cases) {
        const auto built = contactFromForm(QString::fromUtf8(c.typedName), QString::fromUtf8(c.typedEmail),
                                           QString::fromUtf8(c.typedGroup), QString(), false);
        // Stops the test when only one side has a value, since the lines below dereference both.
        ASSERT_EQ(built.has_value(), c.storedName.has_value()) << c.name;
        if (!built) continue;
        EXPECT_EQ(built->name, *c.storedName) << c.name;
        EXPECT_EQ(built->email, c.storedEmail) << c.name;
        EXPECT_EQ(built->groupName, c.storedGroup) << c.name;
    }
    L10n::shared().setPreference(AppLanguage::en);
    // The default group is named in the language set at the time of the call, so the same empty
    // field gives another group after the switch.
    EXPECT_EQ(contactFromForm({}, QStringLiteral("a@b.c"), {}, {}, false)->groupName, "Frequent Contacts");
    // The language is held in a shared object that outlives this test, so it is set back for the
    // tests that compare Chinese texts.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST_F(ContactsPage, AFailedSaveKeepsTheFormAndASuccessfulOneClearsAllButTheGroup) {
    ContactsManagerView& p = open();
    // Without an address there is nothing to save, so the button starts disabled and turns on once
    // one is typed.
    EXPECT_FALSE(p.saveButton()->isEnabled());
    type(p.nameField(), QStringLiteral("王芳"));
    type(p.emailField(), QStringLiteral(" wang.fang@example.cn "));
    EXPECT_TRUE(p.saveButton()->isEnabled());
    type(p.groupField(), QStringLiteral("客户"));
    type(p.noteField(), QStringLiteral("季度报价"));
    p.vipBox()->setChecked(true);

    // The store refuses the contact and the page must show its reason. The user's input is then
    // the only copy of the contact, so it must survive.
    refuseContacts();
    EXPECT_EQ(clickForBanner(p.saveButton()), error("保存联系人失败：数据库执行失败：refused"));
    // Clearing the form could come after the banner, so the page gets time to do it wrongly before
    // the fields are checked.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(p.nameField()->text(), QStringLiteral("王芳"));
    // The spaces are still there: trimming applies to the stored contact, not to the field.
    EXPECT_EQ(p.emailField()->text(), QStringLiteral(" wang.fang@example.cn "));
    EXPECT_EQ(p.noteField()->text(), QStringLiteral("季度报价"));
    EXPECT_TRUE(p.vipBox()->isChecked());
    EXPECT_TRUE(stored().empty());

    allowContacts();
    EXPECT_EQ(clickForBanner(p.saveButton()), info("已保存联系人「王芳」"));
    // The fields may be emptied a moment after the banner, so the test waits for one of them
    // before checking the rest.
    ASSERT_TRUE(waitUntil([&] { return p.emailField()->text().isEmpty(); }));
    EXPECT_TRUE(p.nameField()->text().isEmpty());
    EXPECT_TRUE(p.noteField()->text().isEmpty());
    EXPECT_FALSE(p.vipBox()->isChecked());
    // The group stays, so several contacts can be entered into it one after another.
    EXPECT_EQ(p.groupField()->text(), QStringLiteral("客户"));
    EXPECT_FALSE(p.saveButton()->isEnabled());
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "王芳");
    EXPECT_EQ(stored()[0].note, "季度报价");
    EXPECT_TRUE(stored()[0].isVIP);
}

// The id must stay that of the saved contact while name and group are replaced. A new id would
// mean a second contact or a deleted and recreated one.
TEST_F(ContactsPage, SavingAnAddressThatExistsUpdatesThatContact) {
    const MailContact ann = contact("Ann", "ann@example.com", "客户");
    ContactsManagerView& p = open({ann});
    type(p.nameField(), QStringLiteral("Ann Lee"));
    type(p.emailField(), QStringLiteral("ann@example.com"));
    type(p.groupField(), QStringLiteral("同事"));
    EXPECT_EQ(clickForBanner(p.saveButton()), info("已保存联系人「Ann Lee」"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, ann.id);
    EXPECT_EQ(stored()[0].groupName, "同事");
    // The chips are derived from the contacts: once Ann has moved to 同事, nobody is in 客户 and its
    // chip goes.
    EXPECT_EQ(p.allGroups(), (QStringList{u"全部"_s, u"VIP"_s, u"同事"_s}));
}

// Mail systems treat an address in other capitals as the same mailbox, and the importers, the
// recent addresses and the VIP mark all compare addresses without case: the store keeps one contact
// per address in small letters, so "Ann@Example.COM" typed again is the contact already saved.
TEST_F(ContactsPage, AnAddressTypedInOtherCapitalsUpdatesTheSavedContact) {
    const MailContact ann = contact("Ann", "ann@example.com", "客户");
    ContactsManagerView& p = open({ann});
    type(p.nameField(), QStringLiteral("Ann Lee"));
    // Only the capitals differ from the saved address, so any exact comparison on the way to the
    // store would add a second contact.
    type(p.emailField(), QStringLiteral("Ann@Example.COM"));
    EXPECT_EQ(clickForBanner(p.saveButton()), info("已保存联系人「Ann Lee」"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, ann.id);
    EXPECT_EQ(stored()[0].name, "Ann Lee");
    // The stored spelling stays in small letters and does not take over what was typed.
    EXPECT_EQ(stored()[0].email, "ann@example.com");
}

} // namespace
} // namespace tessary::testing
