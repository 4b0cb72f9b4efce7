// The signature popover, the template controls and the variable bar over the real view model and
// its store: signatures saved, deleted and applied; templates applied, saved and guarded by the
// unfilled-variables alert; variables typed and filled with real keys.
#include "ComposeRecipientsTestSupport.h"

#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "Views/Compose/ComposeFormBlock.h"
#include "Views/Compose/ComposeTemplateControls.h"
#include "Views/Compose/TemplateVariableBar.h"
#include "Views/DesignSystem/AccountSignaturePopoverButton.h"
#include "Views/DesignSystem/AnchoredPopover.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace tessary::testing {
namespace {

// Each test here runs in the same order: rows are written through seed, started() brings the view
// model up over them, and show() puts the widget under test into an active window. Clicks and key
// events then change the shared compose state or the store. Results that live in the state are
// checked at once, while stored rows, popovers and the bar's visibility are mostly polled with
// waitUntil, since they may settle on a later turn of the event loop. Text literals go through
// u(), which reads them as UTF-8 so that Chinese and Japanese strings compare correctly.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Holds one account written to the store before started() runs, so signatures can be attached to
// it by id. A test seeds its signatures before it builds the button, and the button's label then
// carries their count.
class SignaturePopoverTest : public ComposeRecipientsTest {
protected:
    // The base runs first because the account is written through the seed it shares with the
    // tests. The name and address set here come back as the two lines of the sample signature, so
    // changing them breaks that check.
    void SetUp() override {
        ComposeRecipientsTest::SetUp();
        account = makeAccount(1);
        account.displayName = "Ann Lee";
        account.emailAddress = "ann@example.com";
        seed->upsertAccount(account);
    }
    // Writes straight to the store, past the popover, and returns the record so a test can compare
    // its random id later. The date is passed in because the order of the chips depends on it.
    MailSignature stored(const std::string& name, const std::string& content, bool isDefault, double updatedAt) {
        MailSignature signature{.id = Uuid::random(), .accountId = account.id, .name = name, .content = content,
                                .isDefault = isDefault, .updatedAt = Date(updatedAt)};
        seed->upsertSignature(signature);
        return signature;
    }
    // Reads the account's rows from the store rather than from the view model, so a check on it
    // passes only when the change has really been written.
    std::vector<MailSignature> signaturesInStore() { return seed->fetchSignatures(account.id); }

    MailAccount account;
    // Collects every text handed to the apply callback in order, so an unwanted extra call shows
    // up as an extra entry.
    QStringList applied;
};

TEST_F(SignaturePopoverTest, OpensOnTheDefaultAndAppliesOrRemovesTheBlock) {
    // The default gets the oldest date on purpose: with 100 against 300 and 200 it can't come
    // first by being recent. The expected order is the default, then the newest of the others, so
    // chip 0 is Formal and chip 1 is Short.
    const MailSignature formal = stored("Formal", "Ann Lee\nExample Ltd", true, 100);
    stored("Short", "A.", false, 300);
    stored("English", "Best, Ann", false, 200);
    started();
    // The last argument is what makes this a compose-window button. The next test leaves it out
    // and expects the apply and no-signature buttons to be hidden.
    auto made = std::make_unique<AccountSignaturePopoverButton>(account, model->workspace(),
                                                                [&](const QString& text) { applied.append(text); });
    AccountSignaturePopoverButton& button = show(std::move(made));
    EXPECT_EQ(button.text(), u("签名档 (3)"));

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button.isPopoverShown(); }));
    EXPECT_EQ(button.editingSignatureId(), std::optional<Uuid>(formal.id));
    ASSERT_EQ(button.chips().size(), 3);
    EXPECT_TRUE(button.chips().at(0)->isChecked());
    EXPECT_EQ(button.chips().at(0)->text(), u("Formal"));
    // The icon marks the default chip, so the first has one and the second has none.
    EXPECT_FALSE(button.chips().at(0)->icon().isNull());
    EXPECT_TRUE(button.chips().at(1)->icon().isNull());
    EXPECT_EQ(button.contentEditor()->toPlainText(), u("Ann Lee\nExample Ltd"));
    // With a stored signature loaded there is something to delete, and the sample is not offered.
    // An account without signatures shows the sample button instead.
    EXPECT_TRUE(button.deleteButton()->isVisible());
    EXPECT_FALSE(button.sampleButton()->isVisible());
    saveScreenshot(*button.popover(), QStringLiteral("signature-popover"));

    // A chip only loads; applying what is typed closes the popover and stores nothing.
    QTest::mouseClick(button.chips().at(1), Qt::LeftButton);
    EXPECT_EQ(button.contentEditor()->toPlainText(), u("A."));
    // Selecting everything first makes the typed text replace the loaded "A." instead of joining
    // it.
    button.contentEditor()->selectAll();
    typeText(button.contentEditor(), u("Typed here"));
    QTest::mouseClick(button.applyButton(), Qt::LeftButton);
    // Comparing the whole list also proves that clicking the chip applied nothing, since "A."
    // would otherwise stand before the typed text.
    EXPECT_EQ(applied, QStringList{u("Typed here")});
    EXPECT_TRUE(waitUntil([&] { return !button.isPopoverShown(); }));
    EXPECT_EQ(signaturesInStore().size(), 3u);

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button.isPopoverShown(); }));
    // Choosing no signature calls the same callback with an empty text, which is why the list
    // grows by an empty entry instead of staying at one.
    QTest::mouseClick(button.noSignatureButton(), Qt::LeftButton);
    EXPECT_EQ(applied, (QStringList{u("Typed here"), u("")}));

    // The button follows the account the window sends from.
    button.setAccount(makeAccount(2));
    // The second account has no signatures in the store, so the label drops the count altogether
    // rather than showing a zero.
    EXPECT_EQ(button.text(), u("签名档"));
    button.setAccount(account);
    EXPECT_EQ(button.text(), u("签名档 (3)"));
}

// Covers an account with no signatures from the empty popover through the first save to the
// deletion of that same signature, which must bring back the empty starting form.
TEST_F(SignaturePopoverTest, TheFirstSignatureIsStoredAsTheDefaultAndDeletingItStartsANewOne) {
    started();
    AccountSignaturePopoverButton& button = show(std::make_unique<AccountSignaturePopoverButton>(account, model->workspace()));
    EXPECT_EQ(button.text(), u("签名档"));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button.isPopoverShown(); }));
    EXPECT_FALSE(button.chips().size());
    // The box starts checked because the first signature becomes the default whatever the person
    // chooses.
    EXPECT_TRUE(button.defaultBox()->isChecked());
    EXPECT_TRUE(button.sampleButton()->isVisible());
    // Saving is off while the form is empty. The sample below fills both the name and the content,
    // after which the click on save takes effect.
    EXPECT_FALSE(button.saveButton()->isEnabled());
    // Outside a compose window there is nothing to apply to.
    EXPECT_FALSE(button.applyButton()->isVisible());
    EXPECT_FALSE(button.noSignatureButton()->isVisible());

    QTest::mouseClick(button.sampleButton(), Qt::LeftButton);
    EXPECT_EQ(button.nameField()->text(), u("正式商务"));
    EXPECT_EQ(button.contentEditor()->toPlainText(), u("Ann Lee\nann@example.com"));
    // Unchecking the box must not leave the account without a default: the only signature is still
    // expected to be stored with isDefault set.
    button.defaultBox()->setChecked(false);
    QTest::mouseClick(button.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return signaturesInStore().size() == 1; }));
    EXPECT_TRUE(signaturesInStore().front().isDefault);
    EXPECT_EQ(signaturesInStore().front().name, "正式商务");
    // The store can hold the row before the widget has caught up, so closing and the new count are
    // waited for separately from the write above.
    EXPECT_TRUE(waitUntil([&] { return !button.isPopoverShown() && button.text() == u("签名档 (1)"); }));

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button.isPopoverShown(); }));
    QTest::mouseClick(button.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return signaturesInStore().empty() && button.text() == u("签名档"); }));
    EXPECT_TRUE(button.isPopoverShown());
    // No id means the form now edits a signature that is not stored yet. Unlike saving, deleting
    // leaves the popover open, ready for that new one.
    EXPECT_EQ(button.editingSignatureId(), std::nullopt);
    EXPECT_TRUE(button.defaultBox()->isChecked());
    EXPECT_TRUE(button.contentEditor()->toPlainText().isEmpty());
}

// Runs the template menu, the save popover and the alert over the shared compose state. Tests set
// the state after open(), so the controls must follow its changes and not only read it when they
// are built.
class TemplateControlsTest : public ComposeRecipientsTest {
protected:
    // Changes the database file through a connection of its own, beside the ones the store uses.
    // The timeout makes it wait up to 5000 milliseconds for a lock held elsewhere instead of
    // failing at once.
    void execute(const std::string& sql) {
        sqlite::Database db;
        db.open(StorageLocationManager::activeDatabaseURL().string());
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
    // The controls receive a callback for the rich body rather than the document itself, so they
    // ask for it when they need it. The window owns the returned widget, and the reference is good
    // until TearDown resets that window.
    ComposeTemplateControls& open() {
        auto made = std::make_unique<ComposeTemplateControls>(
            state, model->workspace(), model->accountsArea(), model->navigation(),
            [this] { return ComposeSheetEdits::RichBody{.document = &document}; });
        return show(std::move(made));
    }
    // The callback hands out a pointer to this member. TearDown destroys the window before the
    // fixture's members go, so the widget never outlives the document it points to.
    QTextDocument document;
};

// Seeds one custom and one built-in template so that both sections of the menu have an entry, then
// applies the custom one on top of text already in the body.
TEST_F(TemplateControlsTest, TheMenuListsCustomThenBuiltInTemplatesAndAppliesOne) {
    const MailTemplate custom{.id = Uuid::random(), .name = "Weekly", .category = "自定义",
                              .subject = "Week {{周次}}", .body = "Hi {{收件人}}, week {{周次}}.",
                              .createdAt = Date(10), .updatedAt = Date(10)};
    seed->upsertTemplate(custom);
    const MailTemplate& builtIn = BuiltInTemplates::all().front();
    seed->upsertTemplate(builtIn);
    started();
    ComposeTemplateControls& controls = open();
    // The template's recipient placeholder takes its value from here: the display name "Bo Chan"
    // is used, not the address.
    state.setToText(u("Bo Chan <bo@x.io>, "));
    state.setUseRichTextEditor(true);
    document.setPlainText(u("Earlier text"));
    // In rich text mode the document and the state both hold the body, so they are made equal
    // before the template is applied and compared again afterwards.
    state.setBodyText(document.toPlainText());

    // The menu fills itself when it is about to show. Sending the signal by hand builds the
    // entries without opening a popup.
    emit controls.templatesMenu()->aboutToShow();
    QStringList titles;
    // Section headings are separators that carry text. The added bar tells them apart from an
    // ordinary entry with the same words.
    for (QAction* action : controls.templatesMenu()->actions()) titles.append(action->isSeparator() ? action->text() + u("|") : action->text());
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.at(0), u("自定义模板|"));
    EXPECT_EQ(titles.at(1), u("Weekly"));
    EXPECT_EQ(titles.at(2), u("内置常用模板|"));
    EXPECT_EQ(titles.at(3), QString::fromStdString(builtIn.name) + u(" · ") +
                                L10n::shared().t(QString::fromStdString(builtIn.category)));
    EXPECT_EQ(titles.last(), u("管理全部模板…"));

    // Position 0 is the section heading, so the first custom template is at 1.
    controls.templatesMenu()->actions().at(1)->trigger();
    EXPECT_EQ(state.subject(), u("Week {{周次}}"));
    // The recipient placeholder is filled from the To row, while the week number has no known
    // value and keeps its braces. The template text goes in front of the earlier body with a blank
    // line between them.
    EXPECT_EQ(state.bodyText(), u("Hi Bo Chan, week {{周次}}.\n\nEarlier text"));
    EXPECT_EQ(document.toPlainText(), state.bodyText());

    // The last item leads the main window to the template manager and leaves the form alone.
    controls.templatesMenu()->actions().last()->trigger();
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::templates));
    EXPECT_EQ(state.subject(), u("Week {{周次}}"));
}

// Follows a template from the form to the store: when saving is offered, what name is suggested,
// which names are accepted and what the stored row holds.
TEST_F(TemplateControlsTest, SaveAsTemplateStoresTheSubjectAndBodyUnderTheTypedName) {
    started();
    ComposeTemplateControls& controls = open();
    EXPECT_FALSE(controls.saveAsTemplateButton()->isEnabled());
    state.setBodyText(u("  \n "));
    EXPECT_FALSE(controls.saveAsTemplateButton()->isEnabled());
    // A body of spaces and line breaks did not enable the button above, but a subject that is
    // merely not empty does.
    state.setSubject(u(" "));
    EXPECT_TRUE(controls.saveAsTemplateButton()->isEnabled());
    state.setSubject(u("Monthly report"));
    state.setBodyText(u("Numbers for {{month}}"));

    QTest::mouseClick(controls.saveAsTemplateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controls.savePopover()->isVisible(); }));
    // The subject serves as the suggested name.
    EXPECT_EQ(controls.templateNameField()->text(), u("Monthly report"));
    controls.templateNameField()->selectAll();
    // Three spaces replace the suggested name, and a name of blanks alone can't be saved.
    typeText(controls.templateNameField(), u("   "));
    EXPECT_FALSE(controls.popoverSaveButton()->isEnabled());
    // The field now holds three leading spaces, the name and one trailing space. The stored name
    // is expected without them, so the lookup below also checks the trimming.
    typeText(controls.templateNameField(), u("月度汇报 "));
    QTest::mouseClick(controls.popoverSaveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        for (const MailTemplate& each : seed->fetchTemplates())
            if (each.name == "月度汇报") return true;
        return false;
    }));
    // The popover closes once the template is stored.
    EXPECT_TRUE(waitUntil([&] { return !state.showingSaveTemplatePopover() && !controls.savePopover()->isVisible(); }));
    for (const MailTemplate& each : seed->fetchTemplates()) {
        if (each.name != "月度汇报") continue;
        EXPECT_EQ(each.subject, "Monthly report");
        // The placeholder is stored as written, so it can be filled anew each time the template is
        // used.
        EXPECT_EQ(each.body, "Numbers for {{month}}");
        EXPECT_EQ(each.category, "自定义");
        EXPECT_FALSE(each.isBuiltIn);
    }
}

// The store refuses the template (a trigger aborts every insert): the popover stays open with the
// name typed, the error banner says why, and a second try once the store takes it closes it.
TEST_F(TemplateControlsTest, ARefusedTemplateKeepsThePopoverAndItsNameAndShowsTheError) {
    started();
    ComposeTemplateControls& controls = open();
    state.setSubject(u("Weekly"));
    state.setBodyText(u("Numbers"));
    // Taken before the failed attempt, so the later checks can tell no new row from exactly one
    // new row.
    const std::size_t storedBefore = seed->fetchTemplates().size();
    QTest::mouseClick(controls.saveAsTemplateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controls.savePopover()->isVisible(); }));
    controls.templateNameField()->selectAll();
    typeText(controls.templateNameField(), u("周报"));

    // The trigger is added only after the popover is open with its name typed, so the insert is
    // the step that fails.
    execute("CREATE TRIGGER no_templates BEFORE INSERT ON templates BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    QTest::mouseClick(controls.popoverSaveButton(), Qt::LeftButton);
    const PresentationArea& presentation = model->presentation();
    // The error banner tells that the refused save has come back. Checking the popover sooner
    // could pass merely because nothing had happened yet.
    ASSERT_TRUE(
        waitUntil([&] { return presentation.bannerNotice() && presentation.bannerNotice()->isError; }));
    EXPECT_TRUE(presentation.bannerNotice()->message.startsWith(u("保存模板失败：")))
        << presentation.bannerNotice()->message.toStdString();
    // Gives a close that arrives late the time to happen, so the checks that the popover is still
    // open mean something.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state.showingSaveTemplatePopover());
    EXPECT_TRUE(controls.savePopover()->isVisible());
    EXPECT_EQ(controls.templateNameField()->text(), u("周报"));
    EXPECT_EQ(state.newTemplateName(), u("周报"));
    EXPECT_TRUE(controls.popoverSaveButton()->isEnabled());
    EXPECT_EQ(seed->fetchTemplates().size(), storedBefore);

    execute("DROP TRIGGER no_templates;");
    QTest::mouseClick(controls.popoverSaveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !controls.savePopover()->isVisible(); }));
    EXPECT_FALSE(state.showingSaveTemplatePopover());
    ASSERT_EQ(seed->fetchTemplates().size(), storedBefore + 1);
    // Either no banner or one that is not an error will do; the earlier failure must not linger
    // after a save that worked.
    EXPECT_FALSE(presentation.bannerNotice() && presentation.bannerNotice()->isError);
}

// Opens the alert twice over the same text: once to turn back with Escape and once to send in
// spite of the placeholders.
TEST_F(TemplateControlsTest, TheUnfilledAlertListsThePlaceholdersAndMarksTheFirst) {
    L10n::shared().setPreference(AppLanguage::en);
    started();
    ComposeTemplateControls& controls = open();
    state.setSubject(u("{{project}} kickoff"));
    // The name placeholder has inner spaces and the project one repeats the subject's. The alert
    // lists each name once, trimmed, with the subject's first: project, then name.
    state.setBodyText(u("Dear {{ name }}, {{project}}"));
    int sent = 0;
    // The call returns with the box open instead of blocking, so the test can press keys in it.
    // The callback counts how often sending was chosen.
    QMessageBox* box = openUnfilledTemplateAlert(&controls, state, [&] { ++sent; });
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    EXPECT_TRUE(state.showingUnfilledTemplateAlert());
    EXPECT_EQ(box->text(), u("Unfilled Template Variables"));
    EXPECT_EQ(box->informativeText(), u("The message still contains unfilled placeholders: {{project}}、{{name}}."));
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape means going back to the form, so the first listed name is marked for filling and
    // nothing is sent.
    EXPECT_EQ(state.highlightedTemplateVar(), std::optional<QString>(u("project")));
    EXPECT_FALSE(state.showingUnfilledTemplateAlert());
    EXPECT_EQ(sent, 0);

    // QPointer turns null by itself if the box is deleted when it closes, where a plain pointer
    // would dangle.
    QPointer<QMessageBox> second = openUnfilledTemplateAlert(&controls, state, [&] { ++sent; });
    ASSERT_TRUE(waitUntil([&] { return second->isVisible(); }));
    // The button is found by its English label, which works because the language was set at the
    // top of the test.
    for (QAbstractButton* button : second->buttons())
        if (button->text() == u("Send Anyway")) QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sent, 1);
}

class VariableBarTest : public ComposeRecipientsTest {
protected:
    TemplateVariableBar& open() {
        auto made = std::make_unique<TemplateVariableBar>(state, [this] {
            return ComposeSheetEdits::RichBody{.document = &document};
        });
        return show(std::move(made));
    }
    QTextDocument document;
};

// Fills one variable with Return and the other through the apply-all button, checking that each
// value reaches all its places and that the bar hides when no placeholder is left.
TEST_F(VariableBarTest, TypedValuesFillEveryOccurrenceAndTheBarGoesWithTheLastPlaceholder) {
    started();
    state.setUseRichTextEditor(false);
    TemplateVariableBar& bar = open();
    EXPECT_FALSE(bar.isVisible());
    state.setSubject(u("{{项目名}} 周报"));
    // Spaces inside the braces don't count, so the three project placeholders across subject and
    // body are one variable. With the customer that makes two names, in the order they first
    // appear.
    state.setBodyText(u("关于 {{ 项目名 }} 与 {{ 项目名 }}，致 {{客户}}"));
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(bar.names(), (QStringList{u("项目名"), u("客户")}));
    EXPECT_EQ(bar.header()->text(), u("待填模板变量（2 项，填写一次同步替换主题与正文）"));
    EXPECT_FALSE(bar.applyAllButton()->isEnabled());

    QTest::mouseClick(bar.input(u("项目名")), Qt::LeftButton);
    typeText(bar.input(u("项目名")), u("   "));
    EXPECT_FALSE(bar.fillButton(u("项目名"))->isEnabled());
    // The dollar sign and the backslash have a special meaning in regular-expression replacements,
    // and here they must arrive unchanged. The three spaces typed before them are trimmed from the
    // filled value.
    typeText(bar.input(u("项目名")), u("$1 \\ Atlas"));
    EXPECT_TRUE(bar.fillButton(u("项目名"))->isEnabled());
    saveScreenshot(*window, QStringLiteral("variable-bar"));
    // Return in a field fills that variable alone, so the customer placeholder stays and the count
    // drops from 2 to 1.
    QTest::keyClick(bar.input(u("项目名")), Qt::Key_Return);
    EXPECT_EQ(state.subject(), u("$1 \\ Atlas 周报"));
    EXPECT_EQ(state.bodyText(), u("关于 $1 \\ Atlas 与 $1 \\ Atlas，致 {{客户}}"));
    EXPECT_EQ(bar.names(), QStringList{u("客户")});
    EXPECT_EQ(bar.header()->text(), u("待填模板变量（1 项，填写一次同步替换主题与正文）"));

    typeText(bar.input(u("客户")), u("陈总"));
    QTest::mouseClick(bar.applyAllButton(), Qt::LeftButton);
    EXPECT_EQ(state.bodyText(), u("关于 $1 \\ Atlas 与 $1 \\ Atlas，致 陈总"));
    EXPECT_TRUE(waitUntil([&] { return !bar.isVisible(); }));
}

// Builds a new bar for each language over the same single placeholder, so the count is 1 and the
// prompt names the variable in every case.
TEST_F(VariableBarTest, TheBarSpeaksTheInterfaceLanguage) {
    struct LanguageCase {
        AppLanguage language;
        QString header;
        QString prompt;
        QString fill;
        QString applyAll;
    };
    const std::vector<LanguageCase> cases{
        {AppLanguage::zhHans, u("待填模板变量（1 项，填写一次同步替换主题与正文）"), u("输入名字"), u("填入"), u("全部应用")},
        {AppLanguage::en, u("Template Variables (1 remaining — replaces all occurrences)"), u("Enter 名字"), u("Fill"),
         u("Apply All")},
        {AppLanguage::ja, u("未入力テンプレート変数（残り 1 件・件名と本文を一括置換）"), u("名字を入力"), u("反映"),
         u("すべて適用")},
    };
    started();
    state.setBodyText(u("{{名字}}"));
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        L10n::shared().setPreference(c.language);
        QWidget host;
        // The host is declared first so that the bar is destroyed before it; the other way round
        // the parent would delete a child living on the stack. The empty callback suffices because
        // nothing is filled here.
        TemplateVariableBar bar(state, {}, &host);
        EXPECT_EQ(bar.header()->text(), c.header);
        EXPECT_EQ(bar.input(u("名字"))->placeholderText(), c.prompt);
        EXPECT_EQ(bar.fillButton(u("名字"))->text(), c.fill);
        EXPECT_EQ(bar.applyAllButton()->text(), c.applyAll);
    }
}

// Uses the whole form instead of the bar alone, so the text reaches the state through the real
// subject field.
TEST_F(VariableBarTest, APlaceholderTypedIntoTheSubjectShowsTheBarAndDeletingItHidesIt) {
    started();
    state.setUseRichTextEditor(false);
    ComposeFormBlock& form = show(std::make_unique<ComposeFormBlock>(state, model->workspace(), nullptr, [this] {
        return ComposeSheetEdits::RichBody{.document = &document};
    }));
    TemplateVariableBar& bar = *form.variableBar();
    EXPECT_FALSE(bar.isVisible());
    QLineEdit* subject = form.subjectRow()->field();
    QTest::mouseClick(subject, Qt::LeftButton);
    typeText(subject, u("Plan {{ 季度 }}"));
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(state.subject(), u("Plan {{ 季度 }}"));
    EXPECT_EQ(bar.names(), QStringList{u("季度")});
    EXPECT_EQ(bar.header()->text(), u("待填模板变量（1 项，填写一次同步替换主题与正文）"));
    QTest::mouseClick(bar.input(u("季度")), Qt::LeftButton);
    typeText(bar.input(u("季度")), u("Q3"));

    QTest::mouseClick(subject, Qt::LeftButton);
    QTest::keyClick(subject, Qt::Key_End);
    // Two backspaces remove the closing braces. What remains is no complete placeholder, so the
    // bar has nothing to list.
    for (int i = 0; i < 2; ++i) QTest::keyClick(subject, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return !bar.isVisible(); }));
    // The typed value was never filled in, yet it stays in the state under its name, which lets
    // the bar restore it when the placeholder returns.
    EXPECT_EQ(state.templateVariableInputs().value(u("季度")), u("Q3"));

    // Back again, the placeholder shows what was typed for it.
    typeText(subject, u("}}"));
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible(); }));
    EXPECT_EQ(bar.input(u("季度"))->text(), u("Q3"));
    QTest::mouseClick(bar.fillButton(u("季度")), Qt::LeftButton);
    EXPECT_EQ(state.subject(), u("Plan Q3"));
    EXPECT_TRUE(waitUntil([&] { return !bar.isVisible(); }));
}

} // namespace
} // namespace tessary::testing
