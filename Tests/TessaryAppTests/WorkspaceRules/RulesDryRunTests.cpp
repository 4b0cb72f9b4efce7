// The dry run of the rule being typed, over mail a real sync stored: one query after a burst of
// keystrokes, a result that arrives after the form changed is dropped, and what the panel says
// about counts, accounts and samples.
#include "RulesPageFixture.h"

#include "Views/DesignSystem/OneLineLabel.h"

#include <set>

namespace tessary::testing {
namespace {

class RulesDryRun : public RulesPageTest {
protected:
    // Work holds seven orders and a note from a sender without a name.
    void syncWork(const std::string& user) {
        std::vector<std::string> messages;
        for (int n = 1; n <= 7; ++n) messages.push_back(rigMessage("Order " + std::to_string(n), n));
        messages.push_back(rigMessage("Lunch plans", 20, "bare@example.com"));
        work = syncedAccount(user, "Work", messages);
    }
    // Home holds two more orders, newer than Work's.
    void syncHome(const std::string& user) {
        home = syncedAccount(user, "Home", {rigMessage("Order for home", 30), rigMessage("Order again", 31),
                                            rigMessage("Weekend", 32)});
    }
    QString accountsLine() const { return page->dryRunPanel()->accountsLabel()->text(); }

    MailAccount work;
    MailAccount home;
};

TEST_F(RulesDryRun, FiveQuickKeystrokesMakeOneQueryForTheWholeText) {
    syncWork("u16");
    open();
    // A person types about one key in 0.15 s: each key comes before the pause after the last ends.
    QLineEdit* field = page->keywordField();
    field->setFocus();
    for (const char key : std::string("Order")) {
        QTest::keyClick(field, key);
        spinFor(150ms);
    }
    ASSERT_TRUE(settleDryRun());
    EXPECT_EQ(dryRuns, 1);
    EXPECT_EQ(page->previewResult()->keywords, std::vector<std::string>{"Order"});
    EXPECT_EQ(page->previewResult()->matchCount, 7);
}

// A form change while a query is in flight: the query's result must not reach the panel.
TEST_F(RulesDryRun, AResultThatComesBackAfterTheKeywordsChangedIsDropped) {
    struct Case {
        const char* name;
        const char* replacement; // empty: the keywords are blanked
        std::optional<std::string> finalKeyword;
    };
    const Case cases[] = {{"blanked", "", std::nullopt}, {"retyped", "Lunch", "Lunch"}};
    syncWork("u17");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        std::vector<std::vector<std::string>> shown;
        QObject::connect(page, &MailRulesManagerView::previewResultChanged, page, [&] {
            if (page->previewResult()) shown.push_back(page->previewResult()->keywords);
        });
        bool changed = false;
        QObject::connect(page, &MailRulesManagerView::dryRunStarted, page, [&] {
            if (changed) return;
            changed = true;
            blank(page->keywordField());
            if (*c.replacement) type(page->keywordField(), QString::fromUtf8(c.replacement));
        });
        type(page->keywordField(), QStringLiteral("Order"));
        ASSERT_TRUE(waitUntil([&] { return changed; }, 10s));
        spinFor(600ms); // the dropped query returns, and the one for the new text, if any, runs
        for (const auto& keywords : shown) EXPECT_NE(keywords, std::vector<std::string>{"Order"});
        if (c.finalKeyword) {
            ASSERT_TRUE(page->previewResult());
            EXPECT_EQ(page->previewResult()->keywords, std::vector<std::string>{*c.finalKeyword});
            EXPECT_EQ(page->previewResult()->matchCount, 1);
        } else {
            EXPECT_FALSE(page->previewResult());
            EXPECT_FALSE(page->dryRunPanel()->isVisible());
        }
        host.reset();
    }
}

TEST_F(RulesDryRun, ThePanelCountsEveryMatchNamesTheAccountsAndShowsTheNewestFive) {
    syncWork("u132");
    syncHome("u133");
    open();
    type(page->keywordField(), QStringLiteral("order"));
    ASSERT_TRUE(settleDryRun());
    RulesDryRunPanel* panel = page->dryRunPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->showsMatches());
    EXPECT_EQ(panel->headerLabel()->text(), QStringLiteral("命中预览：当前收件箱命中 9 封（匹配任一：order）"));
    const QString prefix = QStringLiteral("涉及账号：");
    ASSERT_TRUE(accountsLine().startsWith(prefix));
    const QStringList named = accountsLine().mid(prefix.size()).split(QStringLiteral("、"));
    EXPECT_EQ(std::set<QString>(named.begin(), named.end()), (std::set<QString>{label(work), label(home)}));
    ASSERT_EQ(panel->sampleLines().size(), 5u);
    EXPECT_EQ(panel->sampleLines()[0].subject->fullText(), QStringLiteral("Order again"));
    EXPECT_EQ(panel->sampleLines()[0].account->text(), label(home));
    EXPECT_EQ(panel->sampleLines()[2].subject->fullText(), QStringLiteral("Order 7"));
    EXPECT_EQ(panel->sampleLines()[2].sender->fullText(), QStringLiteral("Alice"));

    // Scoped to one account the line names it, also when nothing matches there.
    choose(page->accountPicker(), label(work));
    blank(page->keywordField());
    type(page->keywordField(), QStringLiteral("Lunch"));
    ASSERT_TRUE(settleDryRun());
    EXPECT_EQ(accountsLine(), prefix + label(work));
    ASSERT_EQ(panel->sampleLines().size(), 1u);
    EXPECT_EQ(panel->sampleLines()[0].sender->fullText(), QStringLiteral("bare@example.com"));
    choose(page->accountPicker(), label(home));
    ASSERT_TRUE(waitUntil([&] { return page->previewResult()->matchCount == 0; }, 10s));
    EXPECT_EQ(accountsLine(), prefix + label(home));
    EXPECT_FALSE(panel->showsMatches());

    // Every account and no match.
    choose(page->accountPicker(), QStringLiteral("全部邮箱"));
    blank(page->keywordField());
    type(page->keywordField(), QStringLiteral("nothing like it"));
    ASSERT_TRUE(settleDryRun());
    EXPECT_EQ(panel->headerLabel()->text(), QStringLiteral("命中预览：当前收件箱命中 0 封（匹配任一：nothing like it）"));
    EXPECT_EQ(accountsLine(), prefix + QStringLiteral("全部邮箱（当前无命中）"));
    EXPECT_TRUE(panel->sampleLines().empty());

    // The panel follows the language at once, without another query.
    const int queries = dryRuns;
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(page->dryRunPanel()->headerLabel()->text(), QStringLiteral("Dry-Run Preview: 0 inbox email(s) matched (ANY: nothing like it)"));
    EXPECT_EQ(accountsLine(), QStringLiteral("Affected accounts: All Accounts (no matches yet)"));
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(page->dryRunPanel()->headerLabel()->text(),
              QStringLiteral("一致プレビュー：受信トレイで 0 件一致（いずれかに一致：nothing like it）"));
    EXPECT_EQ(accountsLine(), QStringLiteral("対象アカウント：すべてのアカウント（現在一致なし）"));
    EXPECT_TRUE(page->dryRunPanel()->isVisible());
    spinFor(300ms);
    EXPECT_EQ(dryRuns, queries);
}

TEST_F(RulesDryRun, OnlyScopeFieldModeAndKeywordsStartADryRun) {
    syncWork("u18");
    open();
    type(page->keywordField(), QStringLiteral("Order, plans"));
    ASSERT_TRUE(settleDryRun());
    ASSERT_EQ(dryRuns, 1);
    EXPECT_EQ(page->previewResult()->matchCount, 8);

    // The name and the action alone change nothing the rule matches; a folder of the account the
    // form already names keeps the scope too.
    type(page->nameField(), QStringLiteral("Orders"));
    choose(page->actionPicker(), QStringLiteral("移动到指定文件夹"));
    spinFor(400ms);
    EXPECT_EQ(dryRuns, 1);
    choose(page->accountPicker(), label(work));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 2; }, 10s));
    choose(page->folderPicker(), page->folderPicker()->itemText(1));
    spinFor(400ms);
    EXPECT_EQ(dryRuns, 2);
    // The form's scope goes back to every account, but the move rule keeps its folder's account:
    // the scope picker starts a dry run, leaving the move changes the rule's scope and starts one.
    choose(page->accountPicker(), QStringLiteral("全部邮箱"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 3; }, 10s));
    choose(page->actionPicker(), QStringLiteral("自动标为已读"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 4; }, 10s));
    spinFor(400ms);
    EXPECT_EQ(dryRuns, 4);

    choose(page->modePicker(), QStringLiteral("匹配全部关键词"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 5 && page->previewResult()->matchCount == 0; }, 10s));
    EXPECT_EQ(page->dryRunPanel()->headerLabel()->text(), QStringLiteral("命中预览：当前收件箱命中 0 封（匹配全部：Order / plans）"));
    blank(page->keywordField());
    type(page->keywordField(), QStringLiteral("alice，Order"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 6 && page->previewResult() && page->previewResult()->matchCount == 7; }, 10s));
    choose(page->fieldPicker(), QStringLiteral("发件人包含"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 7 && page->previewResult()->matchCount == 0; }, 10s));
    choose(page->modePicker(), QStringLiteral("匹配任一关键词"));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 8 && page->previewResult()->matchCount == 7; }, 10s));
    choose(page->accountPicker(), label(work));
    ASSERT_TRUE(waitUntil([&] { return dryRuns == 9; }, 10s));
    spinFor(400ms);
    EXPECT_EQ(dryRuns, 9);

    // Separators alone parse to no keyword: the panel goes.
    blank(page->keywordField());
    type(page->keywordField(), QStringLiteral(",，;"));
    ASSERT_TRUE(settleDryRun());
    EXPECT_TRUE(page->previewResult()->keywords.empty());
    EXPECT_FALSE(page->dryRunPanel()->isVisible());
}

// A move rule acts on the account of its folder, whatever the form's scope: the preview counts there.
TEST_F(RulesDryRun, AMoveRulePreviewsTheAccountOfItsFolderAsItWillBeSaved) {
    syncWork("u161");
    syncHome("u162");
    open();
    type(page->keywordField(), QStringLiteral("Order"));
    ASSERT_TRUE(settleDryRun());
    EXPECT_EQ(page->previewResult()->matchCount, 9);

    choose(page->actionPicker(), QStringLiteral("移动到指定文件夹"));
    const int homeEntry = page->folderPicker()->findData(QString::fromStdString(folderId(home, "INBOX")));
    ASSERT_GE(homeEntry, 0) << entries(page->folderPicker()).join(u'|').toStdString();
    const int before = dryRuns;
    choose(page->folderPicker(), page->folderPicker()->itemText(homeEntry));
    ASSERT_TRUE(waitUntil([&] { return dryRuns > before && page->previewResult()->matchCount == 2; }, 10s));
    EXPECT_EQ(page->previewResult()->matchedAccountIds, std::vector<Uuid>{home.id});
    EXPECT_EQ(accountsLine(), QStringLiteral("涉及账号：") + label(home));
    for (const auto& line : page->dryRunPanel()->sampleLines()) EXPECT_EQ(line.account->text(), label(home));

    // The rule saved from this form is the one previewed.
    click(page->addButton());
    ASSERT_TRUE(waitUntil([&] { return !storedRules().empty(); }, 10s));
    EXPECT_EQ(storedRules().front().accountId, std::optional<Uuid>(home.id));
}

} // namespace
} // namespace tessary::testing
