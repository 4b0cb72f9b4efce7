// What the preview fills in (date form, sender fallbacks, sample values, unknown placeholders), how
// the panel follows the sample fields, and the editor's placeholder buttons.
#include "TemplateManagerFixture.h"

#include "ScopedTimeZone.h"
#include "ViewModels/AccountsArea.h"
#include "Views/DesignSystem/TessaryLogoMark.h"
#include "Views/Workspace/TemplateManagerPanels.h"
#include "Views/Workspace/TemplatePreview.h"

namespace tessary::testing {
namespace {

// 2026-03-05 09:00 in Shanghai.
const Date kNow = Date::fromSecondsSince1970(1772672400);

// Members not named here, such as defaultAccountId and defaultSenderName, keep their own defaults,
// so a test sets only what it is about. The random id keeps two templates from being taken for one
// another.
MailTemplate templateWith(std::string subject, std::string body) {
    return MailTemplate{.id = Uuid::random(), .name = "T", .category = "c", .subject = std::move(subject), .body = std::move(body)};
}

TEST(TemplatePreviewValues, FillsTheSampleValuesAndTheDateInTheChineseFormInEveryLanguage) {
    // The date is a calendar day in the local zone, so the zone has to be pinned: kNow is 01:00
    // UTC on 5 March, which in New York is still 20:00 on 4 March and would print another day.
    ScopedTimeZone zone("Asia/Shanghai");
    // The first placeholder has spaces inside its braces and must be filled like the tight form.
    // {{公司}} is a name the preview doesn't know and has to come through unchanged.
    const MailTemplate t = templateWith("{{ 日期 }} / {{date}}", "{{收件人}}|{{recipient}}|{{项目名}}|{{project}}|{{公司}}");
    // Blankness is judged without the surrounding spaces, but the value goes in as typed: "\n "
    // falls back to the sample, while " Wang " keeps both its spaces. The Chinese and English
    // project placeholders have separate sample texts, yet one typed project fills both.
    struct Case {
        const char* name;
        QString recipient, project;
        std::string body;
    } cases[] = {
        {"typed values", QStringLiteral("Wang"), QStringLiteral("Apollo"), "Wang|Wang|Apollo|Apollo|{{公司}}"},
        {"blank fields fall back", QString(), QString(), "李经理|李经理|Q4 战略合作项目|Q4 Partnership|{{公司}}"},
        {"spaces only fall back", QStringLiteral("   "), QStringLiteral("\n "), "李经理|李经理|Q4 战略合作项目|Q4 Partnership|{{公司}}"},
        {"padded values are used with their spaces", QStringLiteral(" Wang "), QStringLiteral(" X "), " Wang | Wang | X | X |{{公司}}"},
    };
    // The expected text doesn't depend on the language: an English or Japanese interface still
    // gives 2026年3月5日 and 李经理.
    for (ResolvedLanguage language : {ResolvedLanguage::chinese, ResolvedLanguage::english, ResolvedLanguage::japanese}) {
        for (const Case& c : cases) {
            const TemplatePreview preview = templatePreview(t, {}, c.recipient, c.project, language, kNow);
            EXPECT_EQ(preview.rendered.subject, "2026年3月5日 / 2026年3月5日") << c.name;
            EXPECT_EQ(preview.rendered.body, c.body) << c.name;
        }
    }
    // Names are listed without braces or inner spaces, the subject's before the body's, each in
    // order of appearance. Unknown names are listed too, and the Chinese and English forms count
    // as separate entries.
    const std::vector<std::string> listed{"日期", "date", "收件人", "recipient", "项目名", "project", "公司"};
    EXPECT_EQ(templatePreview(t, {}, {}, {}, ResolvedLanguage::english, kNow).placeholders, listed);
}

// Account and sender are settled separately. With "Boss" as default name and the second account as
// default, the preview still reports the second account although its "Li Si" is not used.
TEST(TemplatePreviewValues, TheSenderIsTheDefaultNameElseTheAccountsSignOffElseAWordForTheUser) {
    MailAccount first = makeAccount(1), second = makeAccount(2);
    first.displayName = "Zhang San";
    second.displayName = "Li Si";
    // Matches neither account, as when a template still points at an account that has since been
    // removed.
    const Uuid gone = Uuid::random();
    struct Case {
        const char* name;
        // The first three fields and the language are the input; account and sender are what the
        // preview should report. An empty account means that none is expected.
        std::optional<Uuid> defaultAccount;
        std::optional<std::string> defaultSender;
        std::vector<MailAccount> accounts;
        ResolvedLanguage language;
        std::optional<Uuid> account;
        std::string sender;
    } cases[] = {
        {"no accounts, Chinese", {}, {}, {}, ResolvedLanguage::chinese, {}, "我"},
        {"no accounts, English", {}, {}, {}, ResolvedLanguage::english, {}, "Me"},
        {"no accounts, Japanese", {}, {}, {}, ResolvedLanguage::japanese, {}, "自分"},
        {"default name without accounts", {}, "Boss", {}, ResolvedLanguage::english, {}, "Boss"},
        {"default name wins over the account", second.id, "Boss", {first, second}, ResolvedLanguage::english, second.id, "Boss"},
        {"the default account", second.id, {}, {first, second}, ResolvedLanguage::english, second.id, "Li Si"},
        {"a vanished default account gives the first", gone, {}, {first, second}, ResolvedLanguage::english, first.id, "Zhang San"},
        {"no default account gives the first", {}, {}, {first, second}, ResolvedLanguage::english, first.id, "Zhang San"},
    };
    for (const Case& c : cases) {
        MailTemplate t = templateWith("", "{{发件人}}/{{sender}}");
        t.defaultAccountId = c.defaultAccount;
        t.defaultSenderName = c.defaultSender;
        const TemplatePreview preview = templatePreview(t, c.accounts, {}, {}, c.language, kNow);
        // Compares ids, with nullopt standing for no account, so the cases without accounts go
        // through the same check as the others.
        EXPECT_EQ(preview.account ? std::optional(preview.account->id) : std::nullopt, c.account) << c.name;
        EXPECT_EQ(preview.senderName, c.sender) << c.name;
        // Both spellings must give the same name, for example "Li Si/Li Si".
        EXPECT_EQ(preview.rendered.body, c.sender + "/" + c.sender) << c.name;
    }
}

TEST_F(TemplateManagerTest, ThePreviewFollowsTheSampleFieldsAndShowsOnlyTheRowsThatApply) {
    const MailTemplate plain = ownTemplate("Plain", 100);
    // Written straight to the table, so reload() has to run before the page can show the new text.
    execute("UPDATE templates SET subject = '', body = 'No placeholders' WHERE name = 'Plain';");
    const MailTemplate greeting = ownTemplate("Greeting", 200);
    execute("UPDATE templates SET body = 'Dear {{收件人}}, {{公司}}' WHERE name = 'Greeting';");
    reload();
    open();
    // Of the two templates, the one made with 200 is shown on opening. The checks below read its
    // body, so the test stops here if another one is shown.
    ASSERT_EQ(preview().shownTemplate().id, greeting.id);
    EXPECT_EQ(preview().bodyView()->toPlainText(), QStringLiteral("Dear 李经理, {{公司}}"));
    // The chips keep the braces and include the unknown {{公司}}, which tells the user that it will
    // not be filled.
    QStringList chips;
    for (CapsuleTag* chip : preview().variableChips()) chips << chip->text();
    EXPECT_EQ(chips, (QStringList{QStringLiteral("{{收件人}}"), QStringLiteral("{{公司}}")}));
    EXPECT_FALSE(preview().identityLabel()->isVisible()); // no accounts

    type(preview().sampleRecipientField(), QStringLiteral("Wang"));
    EXPECT_EQ(preview().bodyView()->toPlainText(), QStringLiteral("Dear Wang, {{公司}}"));
    // Emptying the field brings the sample name back; it doesn't leave a gap after "Dear".
    type(preview().sampleRecipientField(), QString());
    EXPECT_EQ(preview().bodyView()->toPlainText(), QStringLiteral("Dear 李经理, {{公司}}"));

    // The sample fields outlive a change of template.
    type(preview().sampleRecipientField(), QStringLiteral("Zhao"));
    QTest::mouseClick(row(plain.id), Qt::LeftButton);
    EXPECT_EQ(preview().sampleRecipientField()->text(), QStringLiteral("Zhao"));
    EXPECT_FALSE(preview().variablesRow()->isVisible());
    EXPECT_EQ(preview().subjectLabel()->text(), QStringLiteral("（无默认主题）"));

    // With an account, the identity line names it and the sender.
    MailAccount account = makeAccount(1);
    account.displayName = "Zhang San";
    store->upsertAccount(account);
    // The page stays open here, so the identity line has to appear through the reload alone.
    reload();
    EXPECT_TRUE(preview().identityLabel()->isVisible());
    // The account's part is taken from the model, so this checks how the line is put together and
    // not how accounts are labelled.
    EXPECT_EQ(preview().identityLabel()->text(), QStringLiteral("默认身份：") +
                                                     model->accountsArea().disambiguatedLabel(account) +
                                                     QStringLiteral(" · 落款「Zhang San」"));
}

TEST_F(TemplateManagerTest, APlaceholderButtonAppendsToTheEndOfTheBodyAndNeverTouchesTheSubject) {
    reload();
    open();
    page->newTemplateButton()->click();
    // An assertion that stops the test, since buttons 0 and 3 are used by index below.
    ASSERT_EQ(editor().placeholderButtons().size(), 4);
    QStringList shown;
    for (TemplatePageButton* button : editor().placeholderButtons()) shown << button->text();
    EXPECT_EQ(shown, templatePlaceholderButtons());

    // Empties the body first, so that it holds just what the buttons add.
    replaceBody(editor().bodyEditor(), QString());
    // Focus stays in the subject while the buttons are clicked; inserting into the focused field
    // would change "Subject" and fail the last check.
    editor().subjectField()->setFocus();
    QTest::keyClicks(editor().subjectField(), QStringLiteral("Subject"));
    editor().placeholderButtons()[0]->click();
    // The second click must add the same placeholder again, with no separator and no check for one
    // already there.
    editor().placeholderButtons()[0]->click();
    EXPECT_EQ(editor().bodyEditor()->toPlainText(), QStringLiteral("{{日期}}{{日期}}"));

    // Wherever the body's cursor stands.
    replaceBody(editor().bodyEditor(), QStringLiteral("Hello world"));
    QTextCursor cursor = editor().bodyEditor()->textCursor();
    // Puts the cursor between "He" and "llo"; an insertion at the cursor would give "He{{项目名}}llo
    // world".
    cursor.setPosition(2);
    editor().bodyEditor()->setTextCursor(cursor);
    editor().placeholderButtons()[3]->click();
    EXPECT_EQ(editor().bodyEditor()->toPlainText(), QStringLiteral("Hello world{{项目名}}"));
    // The page's own edit fields must take up the appended text as well, not just the text widget.
    EXPECT_EQ(page->editFields().body, QStringLiteral("Hello world{{项目名}}"));
    EXPECT_EQ(editor().subjectField()->text(), QStringLiteral("Subject"));
}

} // namespace
} // namespace tessary::testing
