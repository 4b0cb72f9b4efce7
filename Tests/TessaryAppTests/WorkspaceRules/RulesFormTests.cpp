// The rules form and list over synced rig mail: a move rule belongs to its folder's account, a save
// the store refuses keeps the form, the rows read as sentences in each language, and the switch,
// delete and run buttons act through the view model.
#include "RulesPageFixture.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"

namespace tessary::testing {
namespace {

// Drives the rules page through its own fields, pickers and buttons and checks the outcome in
// three places: the widgets, the model's rule list and the stored rules. Most tests seed two
// accounts with folders, open the page, fill in the form and save through add(), which returns
// once the model's list has grown. Saving, switching, deleting and running finish later than the
// click, so the tests wait on the model or a banner before they look at the result.
class RulesForm : public RulesPageTest {
protected:
    // The form needs folders, not mail: the test stores them itself.
    void seedBoth() {
        work = seededAccount("Work", 1);
        home = seededAccount("Home", 2);
    }
    // Builds the text a folder has in the picker, account label first. The folder must already be
    // known to the model, since its display name is read without a null check.
    QString folderEntry(const MailAccount& account, const std::string& imapName) const {
        return label(account) + QStringLiteral(" / ") +
               QString::fromStdString(model->accountsArea().folder(folderId(account, imapName))->displayName);
    }
    // Saves the rule through the page's own button and waits for the list to hold it.
    void add() {
        // Taken before the click, so the wait works however many rules exist already. A failed
        // ASSERT here leaves only this helper; the calling test goes on.
        const std::size_t before = model->workspace().rules().size();
        ASSERT_TRUE(page->addButton()->isEnabled());
        click(page->addButton());
        ASSERT_TRUE(waitUntil([&] { return model->workspace().rules().size() == before + 1; }, 10s));
    }

    MailAccount work;
    MailAccount home;
};

TEST_F(RulesForm, AMoveRuleBelongsToTheAccountOfItsFolder) {
    struct Case {
        const char* name;
        bool narrowScopeAfterwards; // the folder chosen under every account, then the scope set to the other one
    };
    seedBoth();
    // Both rounds must save the same rule: the folder decides the account, whether the form's
    // scope is every account or has moved to Work.
    for (const Case c : {Case{"every account", false}, Case{"another account", true}}) {
        SCOPED_TRACE(c.name);
        open();
        type(page->keywordField(), QStringLiteral("invoice"));
        choose(page->actionPicker(), QStringLiteral("移动到指定文件夹"));
        EXPECT_FALSE(page->addButton()->isEnabled()); // no folder yet
        choose(page->folderPicker(), folderEntry(home, "Archive"));
        if (c.narrowScopeAfterwards) {
            // Narrowing the scope after the choice is the hard case: the picker can no longer show
            // the folder, but the form must still hold it for the save.
            choose(page->accountPicker(), label(work));
            EXPECT_EQ(page->folderPicker()->currentIndex(), -1); // Home's folder is not offered for Work, yet kept
            EXPECT_FALSE(entries(page->folderPicker()).contains(folderEntry(home, "Archive")));
        }
        add();
        const MailRule saved = model->workspace().rules().front();
        EXPECT_EQ(saved.accountId, home.id);
        EXPECT_EQ(saved.targetFolderId, folderId(home, "Archive"));
        ASSERT_FALSE(page->ruleRows().empty());
        MailRuleRow* row = page->ruleRows().front();
        // The chip is null for a rule without an account, so it is checked before its text is
        // read.
        ASSERT_TRUE(row->accountChip());
        EXPECT_EQ(row->accountChip()->text(), label(home));
        // The page goes, but the workspace and its rules stay for the next round, hence the 2
        // stored rules at the end.
        host.reset();
    }
    EXPECT_EQ(storedRules().size(), 2u);
}

TEST_F(RulesForm, ASaveTheStoreRefusesKeepsTheFormAndASavedOneClearsIt) {
    seedBoth();
    open();
    type(page->nameField(), QStringLiteral("归档发票"));
    // Plain and ideographic spaces (U+3000) surround the keywords. The form must keep them as
    // typed, while the saved rule holds "invoice, bill": the ends are trimmed, the space after the
    // comma stays.
    type(page->keywordField(), QStringLiteral(" \u3000invoice, bill \u3000"));
    choose(page->fieldPicker(), QStringLiteral("主题包含"));
    choose(page->actionPicker(), QStringLiteral("移动到指定文件夹"));
    choose(page->folderPicker(), folderEntry(work, "Archive"));

    // The abort comes from the database itself, so the failure takes the same way back to the form
    // as a real write error.
    execute("CREATE TRIGGER refuse_rules BEFORE INSERT ON mail_rules BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    click(page->addButton());
    // Only the start is compared, because the rest of the banner carries the reason for the
    // failure.
    ASSERT_TRUE(waitUntil([&] { return lastBanner().startsWith(QStringLiteral("保存规则失败：")); }, 10s));
    // Gives a late clearing of the form time to happen, so the checks below would notice it.
    spinFor(100ms);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("归档发票"));
    EXPECT_EQ(page->keywordField()->text(), QStringLiteral(" \u3000invoice, bill \u3000"));
    EXPECT_EQ(page->folderPicker()->currentText(), folderEntry(work, "Archive"));
    EXPECT_TRUE(page->addButton()->isEnabled());
    EXPECT_TRUE(storedRules().empty());

    execute("DROP TRIGGER refuse_rules;");
    // Nothing is typed again: the form kept after the refusal must be enough to save the rule.
    add();
    EXPECT_EQ(lastBanner(), QStringLiteral("已保存自动规则「归档发票」"));
    const MailRule saved = storedRules().front();
    EXPECT_EQ(saved.matchKeyword, "invoice, bill");
    EXPECT_EQ(saved.matchField, MailRuleField::subject);
    // add() returns when the list has grown, and the form may be cleared only after that.
    ASSERT_TRUE(waitUntil([&] { return page->keywordField()->text().isEmpty(); }));
    EXPECT_TRUE(page->nameField()->text().isEmpty());
    // Back on the first entry, which is not the same as the -1 of a kept folder that the picker
    // does not offer.
    EXPECT_EQ(page->folderPicker()->currentIndex(), 0);
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->dryRunPanel()->isVisible());
    // Field and action stay for the next rule.
    EXPECT_EQ(page->fieldPicker()->currentText(), QStringLiteral("主题包含"));
    EXPECT_EQ(page->actionPicker()->currentText(), QStringLiteral("移动到指定文件夹"));
}

TEST_F(RulesForm, RowsReadAsSentencesInEachLanguage) {
    seedBoth();
    // The creation times 2000, 1000 and 500 fix the order of the rows, newest first, so the
    // indexes 0, 1 and 2 below stand for `any`, `move` and `gone`.
    const MailRule any{.id = Uuid::random(), .name = "Bills", .matchField = MailRuleField::subject,
                       .matchMode = MailRuleMatchMode::any, .matchKeyword = "发票, 账单", .action = MailRuleAction::star,
                       .createdAt = Date::fromSecondsSince1970(2000)};
    const MailRule move{.id = Uuid::random(), .name = "Receipts", .accountId = work.id, .matchField = MailRuleField::from,
                        .matchMode = MailRuleMatchMode::all, .matchKeyword = "shop,receipt", .action = MailRuleAction::moveToFolder,
                        .targetFolderId = folderId(work, "Archive"), .createdAt = Date::fromSecondsSince1970(1000)};
    MailRule gone = move;
    // Without an id of its own the copy would share the identity of `move`, and three separate
    // rows are expected.
    gone.id = Uuid::random();
    gone.name = "Gone";
    // No folder has this id, so the row cannot name a target and must fall back to the general
    // name of the action, as `goneAction` expects.
    gone.targetFolderId = folderId(work, "No such folder");
    gone.createdAt = Date::fromSecondsSince1970(500);
    for (const MailRule& rule : {any, move, gone}) run([&] { return model->workspace().saveRule(rule); });
    const QString archive =
        QString::fromStdString(model->accountsArea().folder(folderId(work, "Archive"))->displayName);

    struct Case {
        AppLanguage language;
        QString anySentence, moveSentence, moveAction, goneAction;
    };
    const Case cases[] = {
        {AppLanguage::zhHans, QStringLiteral("当「主题包含」包含任一「发票, 账单」"), QStringLiteral("当「发件人包含」包含全部「shop,receipt」"),
         QStringLiteral("移动到「") + archive + QStringLiteral("」"), QStringLiteral("移动到指定文件夹")},
        {AppLanguage::en, QStringLiteral("When Subject Contains contains ANY of \"发票, 账单\""),
         QStringLiteral("When Sender Contains contains ALL of \"shop,receipt\""), QStringLiteral("Move to \"") + archive + QStringLiteral("\""),
         QStringLiteral("Move to Folder")},
        {AppLanguage::ja, QStringLiteral("「件名に含む」に「发票, 账单」をいずれか含むとき"),
         QStringLiteral("「差出人に含む」に「shop,receipt」をすべて含むとき"), QStringLiteral("「") + archive + QStringLiteral("」へ移動"),
         QStringLiteral("指定フォルダへ移動")},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        // The language changes under the open page; the rows must follow without being opened
        // again.
        L10n::shared().setPreference(c.language);
        ASSERT_EQ(page->ruleRows().size(), 3u);
        EXPECT_EQ(page->ruleRows()[0]->conditionLabel()->fullText(), c.anySentence);
        EXPECT_EQ(page->ruleRows()[1]->conditionLabel()->fullText(), c.moveSentence);
        EXPECT_EQ(page->ruleRows()[1]->actionLabel()->text(), c.moveAction);
        EXPECT_EQ(page->ruleRows()[2]->actionLabel()->text(), c.goneAction);
        EXPECT_EQ(page->ruleRows()[0]->actionLabel()->text(), L10n::shared().pick(QStringLiteral("自动添加星标"), QStringLiteral("Add Star"),
                                                                                  QStringLiteral("自動でスターを付ける")));
        // `any` names no account and so has no chip, while `move` shows the label of Work.
        EXPECT_FALSE(page->ruleRows()[0]->accountChip());
        ASSERT_TRUE(page->ruleRows()[1]->accountChip());
        EXPECT_EQ(page->ruleRows()[1]->accountChip()->text(), label(work));
    }
}

TEST_F(RulesForm, AnUnnamedRuleIsNamedAfterItsActionAndKeywordsInEachLanguage) {
    struct Case {
        AppLanguage language;
        const char* name;
    };
    // The name is the action's label, the language's own colon and the trimmed keywords; the
    // keywords themselves are not translated.
    const Case cases[] = {{AppLanguage::zhHans, "自动归档：newsletter, 周报"},
                          {AppLanguage::en, "Archive Automatically: newsletter, 周报"},
                          {AppLanguage::ja, "自動でアーカイブ：newsletter, 周报"}};
    seedBoth();
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::shared().setPreference(c.language);
        // Spaces alone count as no name, so the rule gets the composed one.
        type(page->nameField(), QStringLiteral("   "));
        type(page->keywordField(), QStringLiteral(" newsletter, 周报 "));
        // The picker's entries are found by their text, so the label has to be in the language
        // just set.
        choose(page->actionPicker(), L10n::shared().pick(QStringLiteral("自动归档"), QStringLiteral("Archive Automatically"),
                                                         QStringLiteral("自動でアーカイブ")));
        add();
        // Rules pile up over the rounds; the newest is first, so the front is the one just saved.
        EXPECT_EQ(model->workspace().rules().front().name, c.name);
        EXPECT_EQ(page->ruleRows().front()->nameLabel()->text(), QString::fromUtf8(c.name));
    }
}

TEST_F(RulesForm, TheSwitchDeleteAndRunButtonsActThroughTheViewModel) {
    // Two of the three subjects contain "Invoice"; the third shows that a run leaves other mail
    // alone.
    work = syncedAccount("u134", "Work", {rigMessage("Invoice 1", 1), rigMessage("Invoice 2", 2), rigMessage("Hello", 3)});
    open();
    ASSERT_TRUE(page->emptyCard());
    EXPECT_EQ(page->ruleCountLabel()->text(), QStringLiteral("0"));
    EXPECT_FALSE(page->runButton()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    // Whitespace is not a keyword, so the button stays off although the field has text.
    type(page->keywordField(), QStringLiteral(" \n "));
    EXPECT_FALSE(page->addButton()->isEnabled());

    blank(page->keywordField());
    type(page->keywordField(), QStringLiteral("Invoice"));
    // Name and action are left untouched, so the rule takes the default action, marking as read,
    // and a composed name.
    add();
    EXPECT_EQ(page->ruleCountLabel()->text(), QStringLiteral("1"));
    EXPECT_FALSE(page->emptyCard());
    EXPECT_TRUE(page->runButton()->isEnabled());

    // Switched off, the only rule leaves nothing to run.
    click(page->ruleRows().front()->enabledSwitch());
    // The switch acts through the model, so the test waits for the rule itself to change before it
    // reads the widgets.
    ASSERT_TRUE(waitUntil([&] { return !model->workspace().rules().front().isEnabled; }, 10s));
    EXPECT_FALSE(page->ruleRows().front()->enabledSwitch()->isChecked());
    EXPECT_FALSE(page->runButton()->isEnabled());
    click(page->ruleRows().front()->enabledSwitch());
    ASSERT_TRUE(waitUntil([&] { return model->workspace().rules().front().isEnabled; }, 10s));

    // The run marks the three invoices read, on the server too.
    click(page->runButton());
    // Checked straight after the click with no wait between, so the page must enter its running
    // state within the click's handler.
    EXPECT_TRUE(page->isRunningNow());
    EXPECT_FALSE(page->runButton()->isEnabled());
    EXPECT_EQ(page->runButton()->text(), QStringLiteral("执行中…"));
    ASSERT_TRUE(waitUntil([&] { return !page->isRunningNow(); }, 30s));
    // "Invoice 1" and "Invoice 2" match and "Hello" does not, which gives 2.
    EXPECT_EQ(lastBanner(), QStringLiteral("规则执行完成，共处理 2 封匹配邮件"));
    EXPECT_EQ(page->runButton()->text(), QStringLiteral("立即对收件箱执行"));
    // The banner may come before the flags reach the server, so they are fetched again on each
    // try. Exactly 2 must be read; a third would mean that "Hello" was marked too.
    ASSERT_TRUE(waitUntil([&] {
        const auto flags = EngineRig::serverFlags("u134", "INBOX");
        return std::ranges::count_if(flags, [](const auto& entry) { return entry.second.isRead; }) == 2;
    }, 20s));

    click(page->ruleRows().front()->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return model->workspace().rules().empty(); }, 10s));
    // The banner quotes the composed name: the action's label, a colon and the keyword.
    EXPECT_EQ(lastBanner(), QStringLiteral("已删除规则「自动标为已读：Invoice」"));
    EXPECT_TRUE(page->emptyCard());
    EXPECT_TRUE(storedRules().empty());
}

} // namespace
} // namespace tessary::testing
