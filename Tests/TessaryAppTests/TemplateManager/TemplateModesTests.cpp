// The template page's modes and actions against the real view model and store: what opens first,
// which mode each action leads to, copies of built-in templates, saves, failed saves and deletes.
#include "TemplateManagerFixture.h"

#include "Models/MailTemplate.h"

#include <algorithm>

namespace tessary::testing {
namespace {

// Takes the template page through its four tested modes, preview, new template, copy and editing,
// and compares what the page shows with the view model's list. A test usually seeds the store,
// calls reload() and then open(), in that order, since the page picks its first mode from the list
// it finds. Clicks and typed text then lead to a save or delete, whose banner marks the end of the
// work. A saved template comes first in the list, so the tests find it at templates().front().
// That accessor returns a reference to the live list, so values needed for a later comparison are
// copied out beforehand.
const MailTemplate& firstBuiltIn() { return BuiltInTemplates::all().front(); }

TEST_F(TemplateManagerTest, OpensOnThePreviewOfTheFirstTemplateWhichIsAnOwnOneWhenThereIsOne) {
    const MailTemplate mine = ownTemplate("Weekly");
    reload();
    // The own template has to be ahead of the built-in ones; if it were not, the checks below
    // would say nothing about which one the page prefers.
    ASSERT_EQ(templates().front().id, mine.id);
    open();
    EXPECT_EQ(page->mode(), Mode::preview);
    EXPECT_EQ(page->selectedTemplateId(), mine.id);
    EXPECT_EQ(highlightedRow(), mine.id);
    EXPECT_EQ(preview().shownTemplate().id, mine.id);
    EXPECT_EQ(page->countTag()->text(), QString::number(templates().size()));
    EXPECT_EQ(int(page->rows().size()), int(templates().size()));
}

// The letter changes with the language, but the placeholder {{发件人}} stays the same in all three
// bodies: it is a key to be filled in and not a text to translate.
TEST_F(TemplateManagerTest, WithNoTemplatesOpensANewTemplateWithTheLetterSkeletonOfTheLanguage) {
    struct Case {
        AppLanguage language;
        QString body;
    } cases[] = {
        {AppLanguage::zhHans, QStringLiteral("您好：\n\n\n\n此致\n{{发件人}}")},
        {AppLanguage::en, QStringLiteral("Hello,\n\n\n\nBest regards,\n{{发件人}}")},
        {AppLanguage::ja, QStringLiteral("お世話になっております。\n\n\n\nよろしくお願いいたします。\n{{发件人}}")},
    };
    // Nothing loaded yet: the list is empty.
    for (const Case& c : cases) {
        // The language is set before the page is built, and each round opens a new page, so the
        // skeleton and the category are those of that round.
        L10n::shared().setPreference(c.language);
        open();
        EXPECT_EQ(page->mode(), Mode::newTemplate);
        EXPECT_EQ(page->countTag()->text(), QStringLiteral("0"));
        EXPECT_TRUE(page->rows().isEmpty());
        EXPECT_EQ(editor().bodyEditor()->toPlainText(), c.body);
        EXPECT_EQ(editor().categoryField()->text(), L10n::shared().t(QStringLiteral("自定义")));
        EXPECT_EQ(editor().backButton(), nullptr);
    }
}

// One page goes through the modes in a row, each step starting where the last one ended. Preview
// and editing keep a row highlighted because they concern a stored template; a copy and a new
// template have no row yet.
TEST_F(TemplateManagerTest, EachActionLeadsToItsModeWithItsTitleButtonsAndHighlight) {
    const MailTemplate mine = ownTemplate("Weekly");
    reload();
    open();
    const Uuid builtInId = firstBuiltIn().id;

    // Own template: edit keeps the row highlighted and offers the way back.
    EXPECT_EQ(preview().editButton()->text(), QStringLiteral("编辑"));
    ASSERT_NE(preview().deleteButton(), nullptr);
    preview().editButton()->click();
    EXPECT_EQ(page->mode(), Mode::editingOwnTemplate);
    EXPECT_EQ(highlightedRow(), mine.id);
    EXPECT_EQ(editor().titleLabel()->text(), QStringLiteral("编辑模板：Weekly"));
    EXPECT_EQ(editor().saveButton()->text(), QStringLiteral("更新模板"));
    ASSERT_NE(editor().backButton(), nullptr);
    editor().backButton()->click();
    EXPECT_EQ(page->mode(), Mode::preview);

    // A built-in template offers neither edit nor delete, only a copy.
    QTest::mouseClick(row(builtInId), Qt::LeftButton);
    EXPECT_EQ(page->mode(), Mode::preview);
    EXPECT_EQ(highlightedRow(), builtInId);
    EXPECT_EQ(preview().editButton()->text(), QStringLiteral("编辑副本"));
    EXPECT_EQ(preview().deleteButton(), nullptr);
    preview().editButton()->click();
    EXPECT_EQ(page->mode(), Mode::copyOfTemplate);
    EXPECT_EQ(highlightedRow(), std::nullopt);
    EXPECT_EQ(editor().titleLabel()->text(), QStringLiteral("新建自定义模板"));
    EXPECT_EQ(editor().saveButton()->text(), QStringLiteral("保存新模板"));
    // The suffix follows the language: it is "（副本）" here and " (Copy)" when the page runs in
    // English.
    EXPECT_EQ(editor().nameField()->text(), QString::fromStdString(firstBuiltIn().name) + QStringLiteral("（副本）"));
    // Back to preview returns to the template that was copied.
    ASSERT_NE(editor().backButton(), nullptr);
    editor().backButton()->click();
    EXPECT_EQ(page->mode(), Mode::preview);
    EXPECT_EQ(preview().shownTemplate().id, builtInId);

    // New template: no row, no way back.
    page->newTemplateButton()->click();
    EXPECT_EQ(page->mode(), Mode::newTemplate);
    EXPECT_EQ(highlightedRow(), std::nullopt);
    EXPECT_EQ(editor().backButton(), nullptr);

    // A click on a row drops what the editor held without a question.
    type(editor().nameField(), QStringLiteral("Unsaved"));
    QTest::mouseClick(row(mine.id), Qt::LeftButton);
    EXPECT_EQ(page->mode(), Mode::preview);
    // Read from the page's fields, since no form is open in preview. The name being "Weekly" again
    // shows that "Unsaved" was dropped.
    EXPECT_EQ(page->editFields().name, QStringLiteral("Weekly"));
}

// The fields are treated differently: "  Status  " is stored as "Status" and "  Li  " as "Li",
// while " 商务 " keeps both spaces. A name of three blanks counts as no name, so saving stays off.
TEST_F(TemplateManagerTest, ABlankNameKeepsSaveDisabledAndAPaddedNameIsStoredTrimmedWithItsCategoryAsTyped) {
    reload();
    open();
    page->newTemplateButton()->click();
    type(editor().nameField(), QStringLiteral("   "));
    EXPECT_FALSE(editor().saveButton()->isEnabled());
    type(editor().nameField(), QStringLiteral("  Status  "));
    EXPECT_TRUE(editor().saveButton()->isEnabled());
    type(editor().categoryField(), QStringLiteral(" 商务 "));
    type(editor().senderNameField(), QStringLiteral("  Li  "));
    type(editor().subjectField(), QStringLiteral("Hi {{收件人}}"));
    // Taken as a number before the save, because templates() itself shows the list as it is after
    // it.
    const size_t before = templates().size();
    save();
    EXPECT_EQ(banner(), QStringLiteral("已保存模板「Status」"));
    ASSERT_EQ(templates().size(), before + 1);
    const MailTemplate& stored = templates().front();
    EXPECT_EQ(stored.name, "Status");
    EXPECT_EQ(stored.category, " 商务 ");
    EXPECT_EQ(stored.defaultSenderName, "Li");
    EXPECT_EQ(stored.subject, "Hi {{收件人}}");
    EXPECT_FALSE(stored.isBuiltIn);
    EXPECT_EQ(page->mode(), Mode::preview);
    EXPECT_EQ(page->selectedTemplateId(), stored.id);
}

// Both rounds save into the same store, so the second adds another "Plain", and front() is the one
// saved last. A category of two blanks counts as missing, unlike a padded one, which is stored as
// typed.
TEST_F(TemplateManagerTest, ABlankCategoryIsStoredAsCustomInTheLanguageOfTheSave) {
    const std::pair<AppLanguage, std::string> cases[] = {{AppLanguage::zhHans, "自定义"}, {AppLanguage::en, "Custom"}};
    for (const auto& [language, expected] : cases) {
        L10n::shared().setPreference(language);
        reload();
        open();
        page->newTemplateButton()->click();
        type(editor().nameField(), QStringLiteral("Plain"));
        type(editor().categoryField(), QStringLiteral("  "));
        save();
        EXPECT_EQ(templates().front().category, expected);
    }
}

TEST_F(TemplateManagerTest, SavingACopyOfABuiltInMakesANewOwnTemplateAndLeavesTheBuiltInAsItWas) {
    L10n::shared().setPreference(AppLanguage::en);
    reload();
    open();
    const auto found = std::find_if(templates().begin(), templates().end(),
                                    [](const MailTemplate& each) { return each.id == firstBuiltIn().id; });
    ASSERT_NE(found, templates().end());
    // A copy and not a reference, because the save changes the list that found points into.
    const MailTemplate original = *found;
    QTest::mouseClick(row(original.id), Qt::LeftButton);
    preview().editButton()->click();
    EXPECT_EQ(editor().nameField()->text(), QString::fromStdString(original.name) + QStringLiteral(" (Copy)"));
    editor().subjectField()->setFocus();
    // With the old subject selected, the first typed character replaces it.
    editor().subjectField()->selectAll();
    QTest::keyClicks(editor().subjectField(), QStringLiteral("Changed subject"));
    const Date beforeSave = Date::now();
    save();

    const MailTemplate& copy = templates().front();
    EXPECT_NE(copy.id, original.id);
    EXPECT_FALSE(copy.isBuiltIn);
    EXPECT_EQ(copy.subject, "Changed subject");
    EXPECT_EQ(copy.body, original.body);
    // The copy has a creation date of its own from the time of the save and not the original's.
    // The bound leaves one second of slack below the time noted before the click.
    EXPECT_GE(copy.createdAt.secondsSince1970, beforeSave.secondsSince1970 - 1);
    EXPECT_EQ(page->mode(), Mode::preview);
    EXPECT_EQ(page->selectedTemplateId(), copy.id);
    EXPECT_EQ(highlightedRow(), copy.id);
    // The built-in one and its row are unchanged.
    const auto builtIn = std::find_if(templates().begin(), templates().end(),
                                      [&](const MailTemplate& each) { return each.id == original.id; });
    ASSERT_NE(builtIn, templates().end());
    // Compares the whole template, so a change to a date or flag of the built-in one would be
    // noticed as well as one to its text.
    EXPECT_EQ(*builtIn, original);
    EXPECT_EQ(row(original.id)->mailTemplate(), original);
}

// "Older" starts with the lower update time, 100 against 200, so finding it first at the end is
// the effect of the save.
TEST_F(TemplateManagerTest, UpdatingAnOwnTemplateKeepsItsIdAndCreationDateAndMovesItFirst) {
    const MailTemplate older = ownTemplate("Older", 100);
    const MailTemplate newer = ownTemplate("Newer", 200);
    reload();
    open();
    QTest::mouseClick(row(older.id), Qt::LeftButton);
    preview().editButton()->click();
    type(editor().nameField(), QStringLiteral("Older, renamed"));
    // The title follows the name field while it is being typed, before anything is saved.
    EXPECT_EQ(editor().titleLabel()->text(), QStringLiteral("编辑模板：Older, renamed"));
    save();
    EXPECT_EQ(templates().front().id, older.id);
    EXPECT_EQ(templates().front().name, "Older, renamed");
    // Still second 50, as seeded; the update must not give it a new creation date.
    EXPECT_EQ(templates().front().createdAt, older.createdAt);
    EXPECT_EQ(page->rows().front()->mailTemplate().id, older.id);
    EXPECT_EQ(page->rows()[1]->mailTemplate().id, newer.id);
    EXPECT_EQ(page->mode(), Mode::preview);
}

TEST_F(TemplateManagerTest, AFailedUpdateKeepsTheEditorOpenWithTheEditsAndShowsTheError) {
    const MailTemplate mine = ownTemplate("Weekly");
    reload();
    open();
    preview().editButton()->click();
    type(editor().nameField(), QStringLiteral("Weekly v2"));
    replaceBody(editor().bodyEditor(), QStringLiteral("Edited body"));
    // A copy of the list. Compared with the reference from templates(), the check below would hold
    // whatever the save had done.
    const std::vector<MailTemplate> before = templates();
    // Dropped after the page has loaded and the edits are typed, so the save is the step that
    // meets the missing table.
    execute("DROP TABLE templates;");
    save();

    // Only the beginning is compared, because the error's own text follows it.
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存模板失败："))) << banner().toStdString();
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_EQ(templates(), before);
    EXPECT_EQ(page->mode(), Mode::editingOwnTemplate);
    EXPECT_EQ(editor().nameField()->text(), QStringLiteral("Weekly v2"));
    EXPECT_EQ(editor().bodyEditor()->toPlainText(), QStringLiteral("Edited body"));
    EXPECT_EQ(editor().saveButton()->text(), QStringLiteral("更新模板"));
    EXPECT_EQ(page->selectedTemplateId(), mine.id);
}

TEST_F(TemplateManagerTest, AFailedNewTemplateStaysANewTemplateWithItsFields) {
    reload();
    open();
    page->newTemplateButton()->click();
    type(editor().nameField(), QStringLiteral("Fresh"));
    execute("DROP TABLE templates;");
    save();
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存模板失败：")));
    // A failed save must not turn the page to editing: the template was not stored, so the next
    // try still has to create one, as the button's caption confirms.
    EXPECT_EQ(page->mode(), Mode::newTemplate);
    EXPECT_EQ(editor().nameField()->text(), QStringLiteral("Fresh"));
    EXPECT_EQ(editor().saveButton()->text(), QStringLiteral("保存新模板"));
}

TEST_F(TemplateManagerTest, DeletingTheOnlyOwnTemplateShowsTheFirstBuiltInOne) {
    const MailTemplate mine = ownTemplate("Weekly");
    reload();
    open();
    ASSERT_EQ(preview().shownTemplate().id, mine.id);
    // Deleting reports through the banner just as saving does, so the wait of save() is written
    // out here around the delete button.
    const std::optional<BannerNotice> before = model->presentation().bannerNotice();
    preview().deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice() != before; }));
    settle();
    EXPECT_EQ(banner(), QStringLiteral("已删除模板「Weekly」"));
    EXPECT_EQ(row(mine.id), nullptr);
    EXPECT_EQ(page->mode(), Mode::preview);
    // The deleted template was the selected one, so the page has to move on by itself; it takes
    // the first of the remaining list.
    EXPECT_EQ(preview().shownTemplate().id, templates().front().id);
    EXPECT_TRUE(templates().front().isBuiltIn);
}

// newTemplateButton() returns whichever button the form has, "新建" in the list header or "新建模板" in
// the page header. Neither form has a close button, since no dismiss action is passed.
TEST_F(TemplateManagerTest, WithoutItsHeaderTheListHeaderCarriesTheSmallNewButton) {
    reload();
    open(false);
    EXPECT_EQ(page->pageHeader(), nullptr);
    ASSERT_NE(page->newTemplateButton(), nullptr);
    EXPECT_EQ(page->newTemplateButton()->text(), QStringLiteral("新建"));
    EXPECT_EQ(page->closeButton(), nullptr);
    page->newTemplateButton()->click();
    EXPECT_EQ(page->mode(), Mode::newTemplate);

    open(true);
    ASSERT_NE(page->pageHeader(), nullptr);
    EXPECT_EQ(page->newTemplateButton()->text(), QStringLiteral("新建模板"));
    EXPECT_EQ(page->closeButton(), nullptr);
}

TEST_F(TemplateManagerTest, UseTemplateDismissesFirstAndComposesTheStoredTemplateNotTheSamples) {
    store->upsertAccount(makeAccount(1));
    ownTemplate("Weekly");
    // Written to the database before reload(), so the view model reads the body with its two
    // placeholders.
    execute("UPDATE templates SET body = 'Dear {{收件人}} on {{项目名}}' WHERE name = 'Weekly';");
    reload();
    int dismissed = 0;
    // A value the test cannot reach by itself: if the dismiss action did not run, the check for 0
    // would fail. Counting composers inside the action is what shows that dismissing comes first.
    size_t composersAtDismiss = 99;
    open(true, [&] {
        ++dismissed;
        composersAtDismiss = desktop.openedComposers.size();
    });
    ASSERT_NE(page->closeButton(), nullptr);
    type(preview().sampleRecipientField(), QStringLiteral("Wang"));
    // The sample name fills the preview alone. The composer below receives the body with {{收件人}}
    // and {{项目名}} unfilled.
    EXPECT_TRUE(preview().bodyView()->toPlainText().contains(QStringLiteral("Wang")));
    preview().useButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(composersAtDismiss, 0u);
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_EQ(desktop.openedComposers.front().title, QStringLiteral("新建邮件 · Weekly"));
    EXPECT_EQ(desktop.openedComposers.front().initialBody, QStringLiteral("Dear {{收件人}} on {{项目名}}"));

    page->closeButton()->click();
    EXPECT_EQ(dismissed, 2);
    // Escape pressed inside a field of the preview reaches the page as well. The action here only
    // counts, so the page stays open and the count goes from 1 for using the template to 2 for the
    // close button and 3 for the key.
    QTest::keyClick(preview().sampleRecipientField(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 3);
}

} // namespace
} // namespace tessary::testing
