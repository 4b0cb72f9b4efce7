// The sidebar's sections over a started view model: counters, saved searches, the account
// section's header and commands, the tools, the sync footer and its menu, and the folder dialogs.
#include "MailViewModelProbe.h"
#include "PaintCounts.h"
#include "SidebarFixture.h"

#include "Models/MailRule.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/WorkspaceArea.h"

namespace tessary::testing {
namespace {

using Kind = SidebarSelection::Kind;

using SidebarSections = SidebarFixture;

// Read, starred mail in `folder`.
std::vector<MailMessage> starredMail(const MailFolder& folder, int count) {
    std::vector<MailMessage> mail;
    for (int n = 0; n < count; ++n) {
        // With a count of 5 the uids are 500 to 504, below the 1000 where the labelled mail of the
        // counter test starts, so the two sets stay apart in the same folder.
        MailMessage message = makeMessage(folder, std::uint32_t(500 + n), "Starred " + std::to_string(n));
        // Read, so that these messages raise the starred count and leave the unread counts alone.
        message.isRead = true;
        message.isStarred = true;
        mail.push_back(std::move(message));
    }
    return mail;
}

// The store is filled before open(), so the first reading of the counters already sees the mail.
// All mail added here is read, which leaves the fixture's two unread inbox messages as the
// expected unified count.
TEST_F(SidebarSections, MailboxBadgesComeFromTheCountersAndOnlyTheInboxIsEmphasized) {
    // Read mail beside the inbox: five starred messages and 1234 with a label (the reminders).
    std::vector<MailMessage> kept = starredMail(projects, 5);
    // Uids 1000 to 2233, which is 1234 messages: a four-digit count shows that the badge neither
    // shortens the number nor groups its digits.
    for (std::uint32_t uid = 1000; uid < 1000 + 1234; ++uid) {
        MailMessage labelled = makeMessage(projects, uid, "Labelled " + std::to_string(uid));
        labelled.isRead = true;
        labelled.colorLabel = MailLabelColor::blue;
        kept.push_back(std::move(labelled));
    }
    seed->upsertMessages(kept);
    open();
    // The model's own count is checked first, so a wrong badge below points at the row and not at
    // the counter.
    ASSERT_EQ(model->accountsArea().unifiedInboxUnread(), 2);
    settle();
    EXPECT_EQ(mailboxRow(Kind::unifiedInbox)->badgeText(), QStringLiteral("2"));
    EXPECT_TRUE(mailboxRow(Kind::unifiedInbox)->inputs().emphasizeBadge);
    EXPECT_EQ(mailboxRow(Kind::starred)->badgeText(), QStringLiteral("5"));
    EXPECT_EQ(mailboxRow(Kind::todoReminders)->badgeText(), QStringLiteral("1234"));
    // These rows give an empty text, not a "0".
    for (Kind quiet : {Kind::unifiedSent, Kind::unifiedDrafts, Kind::unifiedArchive, Kind::unifiedTrash})
        EXPECT_TRUE(mailboxRow(quiet)->badgeText().isEmpty());
    for (Kind other : {Kind::unread, Kind::starred, Kind::todoReminders})
        EXPECT_FALSE(mailboxRow(other)->inputs().emphasizeBadge);
    EXPECT_TRUE(mailboxRow(Kind::starred)->acceptsDrops());
    EXPECT_TRUE(mailboxRow(Kind::unifiedArchive)->acceptsDrops());
    EXPECT_TRUE(mailboxRow(Kind::unifiedTrash)->acceptsDrops());
    EXPECT_FALSE(mailboxRow(Kind::unifiedInbox)->acceptsDrops());
}

// Counts paints on the sidebar, two rows and the account's item through four changes: one that
// must paint nothing, then a count, a look and a language. What is still owed from one step has to
// be painted before the next is measured, or it would be counted there.
TEST_F(SidebarSections, ARefreshRepaintsOnlyWhatChanged) {
    open();
    // Lets the paints that opening still owes run out before the counting starts.
    spinFor(std::chrono::milliseconds(300));
    SidebarNavRow* inbox = mailboxRow(Kind::unifiedInbox);
    SidebarNavRow* starred = mailboxRow(Kind::starred);
    PaintCounts paints({sidebar.get(), inbox, starred, item()});

    // A search typed over the list changes nothing the sidebar shows: neither its fill, its rows nor
    // the account's header is painted again.
    model->navigation().search(QStringLiteral("report"));
    settle();
    // No condition can be waited for when nothing should happen, so a fixed time gives a late
    // repaint the chance to show up.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(paints.total(), 0);

    // A new count repaints its row: starred mail stored meanwhile, the counters read again.
    seed->upsertMessages(starredMail(projects, 5));
    // The upsert goes past the model, so the row learns of the five messages only when the
    // counters are read again. The total was just found to be 0, so any paint of the row counts
    // from here.
    ASSERT_TRUE(finish([&] { return model->actions().refreshSidebarCountsOnly(); }));
    settle();
    EXPECT_TRUE(waitUntil([&] { return paints.of(starred) > 0; }));

    // Another look changes the sidebar's own fill: all of it is painted again.
    paints.reset();
    // Picks a vibe that differs from the current one, swiss to aurora and anything else to swiss,
    // because setting the same one again would be no change to paint.
    model->preferences().setVisualVibe(
        model->preferences().visualVibe() == VisualVibe::swiss ? VisualVibe::aurora : VisualVibe::swiss);
    settle();
    EXPECT_TRUE(waitUntil([&] { return paints.of(sidebar.get()) > 0 && paints.of(inbox) > 0; }));

    // The account's header draws its texts in the language's fonts: another language repaints it.
    spinFor(std::chrono::milliseconds(300));
    // Without this reset the paints of the look change could already satisfy the wait below.
    paints.reset();
    L10n::shared().setPreference(AppLanguage::en);
    settle();
    EXPECT_TRUE(waitUntil([&] { return paints.of(item()) > 0; }));
}

TEST_F(SidebarSections, EnglishTitlesOfTheMailboxesAndSections) {
    L10n::shared().setPreference(AppLanguage::en);
    open();
    QStringList titles;
    // Comparing the whole list fixes the wording, the order and the number of the rows at once.
    for (SidebarNavRow* row : sidebar->mailboxRows()) titles << row->inputs().title;
    EXPECT_EQ(titles, (texts({"Unified Inbox", "Unread", "Starred", "Reminders", "Sent", "Drafts", "Archive", "Trash"})));
    EXPECT_EQ(sidebar->accountCountText(), QStringLiteral("Accounts (1)"));
    EXPECT_EQ(sidebar->addAccountButton()->toolTip(), QStringLiteral("Add Mail Account (Ctrl+Shift+A)"));
}

// Follows one saved search from an empty section through apply and highlight to its removal. The
// row is highlighted only while the unified inbox is selected and the query equals the search's
// text exactly.
TEST_F(SidebarSections, SavedSearchRowsApplyHighlightAndDelete) {
    SavedSearchView search{.id = fixedUuid(40), .name = "Reports", .query = "report", .icon = "magnifyingglass.circle.fill"};
    open();
    EXPECT_FALSE(sidebar->savedSearchSection()->isVisible());
    EXPECT_TRUE(sidebar->savedSearchRows().empty());

    seed->upsertSavedSearch(search);
    // The search was written straight to the store, so the model sees it only after a reload.
    ASSERT_TRUE(reload());
    settle();
    ASSERT_EQ(sidebar->savedSearchRows().size(), 1u);
    EXPECT_TRUE(sidebar->savedSearchSection()->isVisible());
    SidebarNavRow* row = sidebar->savedSearchRows()[0];
    EXPECT_EQ(row->toolTip(), QStringLiteral("筛选条件：report"));
    EXPECT_FALSE(row->inputs().isSelected);

    // Sets an account filter and another mailbox first, so that the click has something to undo:
    // it must return to the unified inbox and drop the filter.
    model->navigation().filterByAccount(account.id);
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::starred)); }));
    click(row);
    // The model is read right after the click without settling, so the click has to change it
    // before it returns. The row's inputs follow later, hence the settle before the highlight is
    // checked.
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::mailbox(Kind::unifiedInbox));
    EXPECT_EQ(model->navigation().searchQuery(), QStringLiteral("report"));
    EXPECT_FALSE(model->navigation().accountFilterId().has_value());
    settle();
    EXPECT_TRUE(row->inputs().isSelected);

    // One character more, or another mailbox with the same text: not this search.
    model->navigation().search(QStringLiteral("report "));
    settle();
    EXPECT_FALSE(row->inputs().isSelected);
    model->navigation().search(QStringLiteral("report"));
    ASSERT_TRUE(finish([&] { return model->navigation().show(SidebarSelection::mailbox(Kind::unread)); }));
    settle();
    EXPECT_FALSE(row->inputs().isSelected);

    // Deleting asks nothing; the last one takes the section with it.
    choose(contextMenu(row), QStringLiteral("删除智能筛选"));
    // The removal ends in the model some time after the menu choice; the rows are checked after
    // that.
    ASSERT_TRUE(waitUntil([&] { return model->workspace().savedSearches().empty(); }));
    settle();
    EXPECT_TRUE(sidebar->savedSearchRows().empty());
    EXPECT_FALSE(sidebar->savedSearchSection()->isVisible());
}

// The fixture's account, a demo one and a disabled one make 3: neither flag takes an account out
// of the count or out of the list.
TEST_F(SidebarSections, AccountHeaderCountsEveryAccountAndAddsOne) {
    MailAccount demo = makeAccount(2);
    demo.isDemo = true;
    MailAccount disabled = makeAccount(3);
    disabled.isEnabled = false;
    seed->upsertAccount(demo);
    seed->upsertAccount(disabled);
    open();
    EXPECT_EQ(sidebar->accountCountText(), QStringLiteral("邮箱账号 (3)"));
    EXPECT_EQ(sidebar->accountItems().size(), 3u);
    // An account without folders still gets its item, with no folder rows.
    EXPECT_TRUE(sidebar->accountItem(demo.id)->inputs().folders.empty());
    // The click is judged by the flag it raises in the presentation state.
    click(sidebar->addAccountButton());
    EXPECT_TRUE(model->presentation().showingAddAccount());
}

TEST_F(SidebarSections, AccountMenuEditsAndSyncs) {
    open();
    // The comparison of the whole list fixes the order of the commands as well as their wording.
    QMenu* menu = contextMenu(item()->header());
    EXPECT_EQ(menuTexts(menu), (texts({"立即同步此邮箱", "将该邮箱全部标为已读", "新建文件夹…",
                                           "编辑服务器与颜色设置…", "移除账号"})));
    choose(menu, QStringLiteral("编辑服务器与颜色设置…"));
    // Asserted, because the next line reads through the optional.
    ASSERT_TRUE(model->presentation().editingAccount().has_value());
    EXPECT_EQ(model->presentation().editingAccount()->id, account.id);

    // A new menu is opened for the second command, as the first has already been used for its
    // choice.
    choose(contextMenu(item()->header()), QStringLiteral("立即同步此邮箱"));
    // The failed sync leaves its error on the account, which the item shows as its accessory.
    ASSERT_TRUE(waitUntil([&] {
        // Settles inside the wait because the item takes over the account's error only when it is
        // refreshed; polling the accessory alone could keep reading the old state.
        settle();
        return item()->accessory() == CustomAccountSidebarItem::Accessory::errorButton;
    }));
}

// Rows are addressed by position: 1 is the rules, 3 the scheduled sends, 4 the templates. The list
// holds the scheduled row even while it is hidden, so its size is 9 from the start and the indexes
// stay the same after it appears.
TEST_F(SidebarSections, ToolRowsBadgesAndTheScheduledRow) {
    MailRule enabled{.id = fixedUuid(50), .name = "on", .isEnabled = true};
    MailRule disabled{.id = fixedUuid(51), .name = "off", .isEnabled = false};
    seed->upsertRule(enabled);
    seed->upsertRule(disabled);
    open();
    const std::vector<SidebarNavRow*>& tools = sidebar->toolRows();
    ASSERT_EQ(tools.size(), 9u);
    // isVisibleTo asks whether the row would show if the sidebar did, so the answer does not
    // depend on the window itself being visible.
    EXPECT_FALSE(tools[3]->isVisibleTo(sidebar.get())) << "no scheduled send, no row";
    EXPECT_EQ(tools[1]->badgeText(), QStringLiteral("1")) << "only enabled rules count";
    // Compared with the model's own count, since this test does not set how many templates there
    // are.
    EXPECT_EQ(tools[4]->badgeText(), QString::number(model->workspace().templates().size()));
    for (std::size_t quiet : {5u, 6u, 7u, 8u}) EXPECT_TRUE(tools[quiet]->badgeText().isEmpty());

    // 24 * 3600 is 86400 seconds, a day ahead, so the message is still waiting when the row is
    // checked.
    ASSERT_TRUE(finish([&] {
        return model->sending().scheduleFutureSend(
            OutgoingMessage{.fromAccountId = account.id,
                            .to = {EmailAddress{.address = "bob@example.com"}},
                            .subject = "Later"},
            Date::now().addingSeconds(24 * 3600), std::nullopt);
    }));
    settle();
    EXPECT_TRUE(tools[3]->isVisibleTo(sidebar.get()));
    EXPECT_EQ(tools[3]->badgeText(), QStringLiteral("1"));
    // Unlike the starred and reminder counts, a waiting send is emphasized.
    EXPECT_TRUE(tools[3]->inputs().emphasizeBadge);
}

// One line of the footer table: the state to set, then the whole status text and the dot expected
// for it. The name goes into the failure message to tell which line broke.
struct FooterCase {
    const char* name;
    bool syncing;
    bool idleLive;
    AutoSyncInterval interval;
    QString text;
    enum { green, softGreen, grey } dot;
};

// The table fixes which state wins. A running sync hides everything else, so its line shows the
// receiving text although push is live and the interval is five minutes. Live push comes next and
// gives a full green dot even with manual fetching. Without either, the interval decides: three
// minutes gives soft green, manual gives grey.
TEST_F(SidebarSections, FooterStatusAndDotTable) {
    open();
    // No account has synced in this test, so this text is part of each status except the syncing
    // one: the manual line reads "尚未同步 · 手动收信".
    const QString never = QStringLiteral("尚未同步");
    const std::vector<FooterCase> cases = {
        {"manual, no push", false, false, AutoSyncInterval::manual, never + QStringLiteral(" · 手动收信"), FooterCase::grey},
        {"automatic", false, false, AutoSyncInterval::threeMinutes, never + QStringLiteral(" · 每3分钟自动"), FooterCase::softGreen},
        {"push live", false, true, AutoSyncInterval::manual, QStringLiteral("IDLE 实时推送 · ") + never, FooterCase::green},
        {"syncing wins", true, true, AutoSyncInterval::fiveMinutes, QStringLiteral("正在收信…"), FooterCase::green},
    };
    // Taken from the sidebar's palette, so the expected colours hold in a light and in a dark
    // scheme alike.
    const ColorScheme scheme = colorScheme(sidebar->palette());
    for (const FooterCase& c : cases) {
        // Each round sets the syncing accounts, the push accounts and the interval anew, empty
        // sets included, so no line of the table inherits a state from the one before it.
        MailViewModelProbe::setSyncingAccountIds(*model, c.syncing ? std::unordered_set<Uuid>{account.id}
                                                                   : std::unordered_set<Uuid>{});
        MailViewModelProbe::setIdleConnectedAccountIds(
            *model, c.idleLive ? std::unordered_set<Uuid>{account.id} : std::unordered_set<Uuid>{});
        model->preferences().setAutoSyncInterval(c.interval);
        settle();
        SyncStatusButton* status = sidebar->syncStatusButton();
        EXPECT_EQ(status->showsSpinner(), c.syncing) << c.name;
        EXPECT_EQ(status->statusText(), c.text) << c.name;
        // While syncing the spinner is what shows the state, so the dot's colour is compared just
        // for the other lines.
        if (c.syncing) continue;
        // Soft green is the same system green at 0.85 opacity and grey is the secondary label at
        // 0.5, so a change of either opacity in the footer has to be repeated here.
        const QColor expected = c.dot == FooterCase::green       ? systemGreen(scheme)
                                : c.dot == FooterCase::softGreen ? withOpacity(systemGreen(scheme), 0.85)
                                                                 : withOpacity(secondaryLabel(sidebar->palette()), 0.5);
        EXPECT_EQ(status->dotColor(), expected) << c.name;
    }
}

TEST_F(SidebarSections, LatestSyncDateIsTheNewestOfAllAccounts) {
    // Needs no open(), as the function works on the accounts it is given. Accounts without a date
    // give no date at all, not a default one.
    EXPECT_FALSE(SidebarView::latestSyncDate({makeAccount(1), makeAccount(2)}).has_value());
    MailAccount older = makeAccount(1);
    older.lastSyncDate = Date::fromSecondsSince1970(100);
    MailAccount newer = makeAccount(2);
    newer.lastSyncDate = Date::fromSecondsSince1970(200);
    // The newest date sits on a disabled account and still counts: of 100, none and 200 the result
    // is 200. The account without a date between the two is passed over.
    newer.isEnabled = false;
    EXPECT_EQ(SidebarView::latestSyncDate({older, makeAccount(3), newer}), std::optional<Date>(newer.lastSyncDate));
}

TEST_F(SidebarSections, SyncMenuSwitchesPushAndInterval) {
    open();
    // Both preferences are set to known values first, because the push entry carries its state in
    // its text and the interval must really change to five minutes.
    model->preferences().setEnableIMAPIdlePush(false);
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
    QMenu* menu = sidebar->openSyncMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menuTexts(menu), (texts({"IMAP IDLE 实时秒推（关）", "仅手动收信", "每 1 分钟",
                                           "每 3 分钟（推荐）", "每 5 分钟", "每 15 分钟", "立即同步全部邮箱 (Ctrl+R)"})));
    // The title is the menu's first action, yet menuTexts leaves it out of its list, so it is
    // checked on its own.
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("实时推送与收信频率")) << "the section's title";
    choose(menu, QStringLiteral("每 5 分钟"));
    // Read without a wait: the choice has to reach the preferences before choose returns.
    EXPECT_EQ(model->preferences().autoSyncInterval(), AutoSyncInterval::fiveMinutes);

    // The menu is opened again for each choice. Its push entry shows the state at that opening,
    // （关） here and （开） once push has been switched on.
    menu = sidebar->openSyncMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    choose(menu, QStringLiteral("IMAP IDLE 实时秒推（关）"));
    EXPECT_TRUE(model->preferences().enableIMAPIdlePush());
    menu = sidebar->openSyncMenu();
    EXPECT_TRUE(menuTexts(menu).contains(QStringLiteral("IMAP IDLE 实时秒推（开）")));
    menu->close();
    // Puts back the two values set at the start, so that push and the interval do not stay
    // changed.
    model->preferences().setEnableIMAPIdlePush(false);
    model->preferences().setAutoSyncInterval(AutoSyncInterval::manual);
}

// Opens the dialog twice: the first time text is typed and cancelled, the second time the field
// must be empty and a name of spaces is submitted. The target account is set while the dialog is
// open and must be gone after either ending.
TEST_F(SidebarSections, NewFolderDialogOpensEmptyEveryTimeAndABlankNameCreatesNothing) {
    open();
    choose(contextMenu(item()->header()), QStringLiteral("新建文件夹…"));
    // The dialog may appear after the menu choice returns, and its pointer can be null until then,
    // so it is tested before its visibility.
    ASSERT_TRUE(waitUntil([&] { return sidebar->newFolderDialog() && sidebar->newFolderDialog()->isVisible(); }));
    FolderNameDialog* dialog = sidebar->newFolderDialog();
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("将在「Account 1」邮箱服务器中创建新文件夹。"));
    EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("文件夹名称（例如：重要合同）"));
    // Leaves text behind on purpose: without it the empty field at the second opening would prove
    // nothing.
    QTest::keyClicks(dialog->field(), QStringLiteral("Half typed"));
    EXPECT_EQ(sidebar->newFolderNameInput(), QStringLiteral("Half typed"));
    click(dialog->cancelButton());
    EXPECT_FALSE(sidebar->newFolderTargetAccount().has_value());

    choose(contextMenu(item()->header()), QStringLiteral("新建文件夹…"));
    ASSERT_TRUE(waitUntil([&] { return sidebar->newFolderDialog() && sidebar->newFolderDialog()->isVisible(); }));
    // Fetched again, since the pointer from the first opening must not be used after that dialog
    // was cancelled.
    dialog = sidebar->newFolderDialog();
    EXPECT_TRUE(dialog->field()->text().isEmpty());
    QTest::keyClicks(dialog->field(), QStringLiteral("   "));
    // Kept for comparison, so a notice that was already there does not count as one caused by the
    // blank name.
    const auto bannerBefore = model->presentation().bannerNotice();
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !sidebar->newFolderDialog(); }));
    EXPECT_FALSE(sidebar->newFolderTargetAccount().has_value());
    // Gives a late banner or a folder creation time to show before their absence is checked.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(model->presentation().bannerNotice(), bannerBefore)
        << "a blank name creates nothing and says nothing";
    // Three is the number of folders the fixture gives the account; the store is asked directly,
    // past the model.
    EXPECT_EQ(seed->fetchFolders(account.id).size(), 3u);
}

TEST_F(SidebarSections, RenameDialogStartsWithTheCurrentName) {
    open();
    // The folder's row is reached through the account's folder list, which starts collapsed.
    expand();
    choose(contextMenu(folderRow(projects.id)), QStringLiteral("重命名文件夹…"));
    ASSERT_TRUE(waitUntil([&] { return sidebar->renameDialog() && sidebar->renameDialog()->isVisible(); }));
    FolderNameDialog* dialog = sidebar->renameDialog();
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Projects"));
    EXPECT_EQ(dialog->messageLabel()->text(),
              QStringLiteral("将「Projects」同步重命名至邮箱服务器，文件夹内所有邮件与备注均会保留。"));
    // The target is asserted first because the next line reads through it. Cancelling has to clear
    // it again.
    ASSERT_TRUE(sidebar->renameFolderTarget().has_value());
    EXPECT_EQ(sidebar->renameFolderTarget()->folder.id, projects.id);
    click(dialog->cancelButton());
    EXPECT_FALSE(sidebar->renameFolderTarget().has_value());
}

// One alert serves two commands, told apart by the target folder: a set one names that folder,
// none stands for every Trash. Hence the flag for showing the alert is separate from the target,
// and both are checked.
TEST_F(SidebarSections, EmptyTrashAlertNamesItsFolderOrEveryTrash) {
    open();
    expand();
    choose(contextMenu(folderRow(trash.id)), QStringLiteral("清空「Trash」…"));
    ASSERT_TRUE(waitUntil([&] { return sidebar->emptyTrashAlert() && sidebar->emptyTrashAlert()->isVisible(); }));
    EXPECT_TRUE(sidebar->showingEmptyTrashAlert());
    EXPECT_EQ(sidebar->emptyTrashAlert()->text(), QStringLiteral("确定清空「Trash」吗？"));
    EXPECT_EQ(sidebar->emptyTargetFolder()->id, trash.id);
    click(sidebar->emptyTrashAlert()->cancelButton());
    EXPECT_FALSE(sidebar->showingEmptyTrashAlert());
    // Cancelling must clear the target too, because an alert for every Trash is recognised by
    // having none.
    EXPECT_FALSE(sidebar->emptyTargetFolder().has_value());

    choose(contextMenu(mailboxRow(Kind::unifiedTrash)), QStringLiteral("清空全部废纸篓…"));
    ASSERT_TRUE(waitUntil([&] { return sidebar->emptyTrashAlert() && sidebar->emptyTrashAlert()->isVisible(); }));
    EmptyTrashAlert* alert = sidebar->emptyTrashAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("确定清空全部废纸篓吗？"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("清空后将同时从本地和邮箱服务器永久删除这些邮件，无法撤销。"));
    EXPECT_FALSE(sidebar->emptyTargetFolder().has_value());
    // Confirming hands the emptying of every Trash to the view model.
    click(alert->confirmButton());
    // The alert closes with the click, while the emptying runs on and reports by a banner later.
    EXPECT_FALSE(sidebar->showingEmptyTrashAlert());
    // back() may not be called on an empty list, so emptiness is tested first on each poll.
    EXPECT_TRUE(waitUntil([&] { return !banners.empty() && banners.back() == QStringLiteral("已清空全部废纸篓"); }));
}

TEST_F(SidebarSections, DemoExitButtonFollowsTheDemoAccounts) {
    open();
    EXPECT_FALSE(sidebar->demoExitButton()->isVisibleTo(sidebar.get()));
    // Loading the demo accounts is what brings the button up; the check above shows that it is
    // hidden without them.
    ASSERT_TRUE(finish([&] { return model->accountsArea().loadDemoWorkspace(); }));
    settle();
    EXPECT_TRUE(sidebar->demoExitButton()->isVisibleTo(sidebar.get()));
    click(sidebar->demoExitButton());
    // The accounts are removed some time after the click and the button follows once the sidebar
    // is refreshed, so each poll settles first and then asks for both at once.
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return !model->accountsArea().hasDemoAccounts() &&
               !sidebar->demoExitButton()->isVisibleTo(sidebar.get());
    }));
}

} // namespace
} // namespace tessary::testing
