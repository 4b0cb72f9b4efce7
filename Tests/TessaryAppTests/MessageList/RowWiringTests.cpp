// What a row takes from the view model: the batch rule, the drag ids, the badge and origin, the
// move targets, the draft callback and the dividers, over a view model whose store holds the rows.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "Providers/ProviderCatalog.h"
#include "StoredWorkspace.h"
#include "ViewAreas.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/MessageList/MessageCardDelegate.h"
#include "Views/MessageList/MessageCardMenu.h"
#include "Views/MessageList/MessageCardRow.h"
#include "Views/MessageList/MessageRowWiring.h"

#include <QMenu>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

// Two accounts in the store, the first with an inbox of four messages, an archive and drafts, the
// second with an inbox; the view model started over it lists the unified inbox.
class MessageListRowWiring : public StoredWorkspace {
protected:
    // The model is made and its date grouping turned off before any data is stored, and started()
    // comes last, so the first load already sees both the preference and the rows. A failed ASSERT
    // at the end of SetUp keeps the test body from running on a half-filled list.
    void SetUp() override {
        StoredWorkspace::SetUp();
        // L10n::shared() outlives a single test. Setting the language here gives each test the
        // same start even when an earlier one stopped on a failed assertion before it could switch
        // back from English. The banner check for copying a sender compares Chinese text and
        // depends on this.
        L10n::shared().setPreference(AppLanguage::zhHans);
        makeModel().preferences().setGroupListByDate(false);
        account = makeAccount(1);
        inbox = makeFolder(account, "INBOX", FolderRole::inbox, "Inbox");
        archive = makeFolder(account, "Archive", FolderRole::archive, "Archive");
        drafts = makeFolder(account, "Drafts", FolderRole::drafts, "Drafts");
        other = makeAccount(2);
        otherInbox = makeFolder(other, "INBOX", FolderRole::inbox);
        // rows[i] gets uid i + 1 and the subject number i + 1, so rows[0] is "Subject 1". The
        // conversation test relies on that when it stores replies titled "Re: Subject 1".
        for (std::uint32_t uid = 1; uid <= 4; ++uid)
            rows.push_back(makeMessage(inbox, uid, "Subject " + std::to_string(uid)));
        // Parents go in before what refers to them: accounts, then their folders, then the
        // messages of the inbox.
        seed->upsertAccount(account);
        seed->upsertAccount(other);
        seed->upsertFolders({inbox, archive, drafts, otherInbox});
        seed->upsertMessages(rows);
        started();
        ASSERT_EQ(model->list().visibleMessages().size(), rows.size());
    }
    // The rows checked one after the other by their check boxes, in or outside selection mode.
    void check(std::initializer_list<int> indexes, bool selectionMode = true) {
        // toggleSelectionMode flips whatever the mode is now, so this helper counts on the mode
        // being off once the checks are cleared. If it stayed on, the next case in a table would
        // flip it the wrong way, and the case that wants selection mode off would run with it on.
        model->list().clearCheckedMessages();
        if (selectionMode)
            model->list().toggleSelectionMode();
        // toggleChecked works by id and is used in both modes. That is how a test gets checked
        // rows while selection mode is off.
        for (int i : indexes)
            model->list().toggleChecked(rows[std::size_t(i)].id);
    }
    // Waits until the navigation has finished, so inputs built afterwards see the new selection.
    // The ASSERT ends only this helper: on failure the calling test is marked failed but still
    // goes on to its next line.
    void show(SidebarSelection selection) {
        ASSERT_TRUE(finish([&] { return model->navigation().show(std::move(selection)); }));
    }
    // The folders in the order this test lists them, archive before drafts: the store gives them by
    // role, drafts first.
    void listFoldersInTestOrder() {
        // The lists are set on the model directly and the seeded folders are left as they are.
        // Call this before building inputs or a menu whose folder order is compared.
        MailViewModelProbe::setFoldersByAccount(*model, {{account.id, {inbox, archive, drafts}}, {other.id, {otherInbox}}});
    }
    // Builds the inputs anew from the model's present state, so a test calls it again after
    // changing a preference, the selection or the checks; a MessageRowInputs kept from before does
    // not follow. The message itself comes from the fixture's own copy in rows, not from the list.
    MessageRowInputs inputs(int index) { return makeMessageRowInputs(rowSourcesOf(*model), rows[std::size_t(index)]); }

    // The accounts and folders are kept as members because the tests compare against their ids and
    // build further messages in them.
    MailAccount account, other;
    MailFolder inbox, archive, drafts, otherInbox;
    // Indexed in the order of creation, which need not be the order the list shows. Tests that
    // care about neighbours name them explicitly.
    std::vector<MailMessage> rows;
};

// A row stands for the whole batch only when three things hold together: selection mode is on, the
// row itself is checked, and at least one other row is too. Each case but the first breaks one of
// these or more, and the row then falls back to standing for itself.
TEST_F(MessageListRowWiring, BatchRuleAndDragIds) {
    const struct {
        const char* name;
        std::initializer_list<int> checked;
        bool selectionMode;
        // Zero, not one, when the row acts alone: one checked row is not a batch.
        std::int64_t bulk;
        // Never below one here, since a drag carries at least the row it starts from.
        std::int64_t dragCount;
    } cases[] = {
        {"three checked including this row", {0, 1, 2}, true, 3, 3},
        {"only this row checked", {0}, true, 0, 1},
        {"two others checked, this row not", {1, 2}, true, 0, 1},
        {"selection mode off with checks left", {0, 1, 2}, false, 0, 1},
        {"nothing checked", {}, true, 0, 1},
    };
    // The cases share one model, so check() must undo the previous case first. The inputs are
    // always those of rows[0]; only the checks around it change.
    for (const auto& c : cases) {
        check(c.checked, c.selectionMode);
        const MessageRowInputs row = inputs(0);
        EXPECT_EQ(row.bulkSelectedCount, c.bulk) << c.name;
        EXPECT_EQ(row.dragBadgeCount, c.dragCount) << c.name;
        // Decoding the payload again shows that the number on the badge is the number of messages
        // really carried.
        const std::vector<std::string> ids = MessageActions::decodeDragPayload(row.dragPayload);
        EXPECT_EQ(std::int64_t(ids.size()), c.dragCount) << c.name;
        // The ids are separated by newlines, not ended by them: three ids give two newlines, a
        // single id gives none.
        EXPECT_EQ(row.dragPayload.count(QLatin1Char('\n')), c.dragCount - 1) << c.name;
        // A single row has one possible payload, so its text is compared exactly. For a batch the
        // ids are compared as sets, because the checked ids live in an unordered set and have no
        // order to promise.
        if (c.dragCount == 1)
            EXPECT_EQ(row.dragPayload, QStringLiteral("tessary-msg:") + QString::fromStdString(rows[0].id)) << c.name;
        else
            EXPECT_EQ(std::unordered_set<std::string>(ids.begin(), ids.end()), model->list().checkedMessageIds()) << c.name;
    }
}

// The steps build on each other: conversation grouping, the highlight preference and the sidebar
// selection stay as set for the checks below them. The account badge preference is switched off
// last because it would hide the origin in any view tried after it.
TEST_F(MessageListRowWiring, AccountBadgeOriginThreadCountAndHighlight) {
    MessageRowInputs row = inputs(0);
    // Stops here if the account is missing, since the label check below is about the same account.
    ASSERT_TRUE(row.account.has_value());
    EXPECT_EQ(row.accountBadgeLabel, model->accountsArea().disambiguatedLabel(account));
    EXPECT_EQ(row.threadCount, 1); // no entry counts one
    EXPECT_TRUE(row.showAccountOrigin); // the unified inbox with the badge preference on
    EXPECT_FALSE(row.primarySmartHighlight.has_value());

    // Two earlier replies to the first row, listed by conversation: a thread of three.
    seed->upsertMessages({makeMessage(inbox, 11, "Re: Subject 1", std::nullopt, 1'600'000'001),
                          makeMessage(inbox, 12, "Re: Subject 1", std::nullopt, 1'600'000'002)});
    model->preferences().setGroupByConversation(true);
    // The replies were written to the store only; the reload brings them into the list. The thread
    // count then goes from 1 to 3: the first row plus the two replies.
    ASSERT_TRUE(finish([&] { return model->list().reloadMessages(); }));
    // A highlight with this label the extractor does not make (it names a code in the language
    // of the list): no reload gives it.
    const SmartHighlight code(SmartHighlightKind::verificationCode, "Code", "123456");
    // Set after the awaited reload, so the inputs that follow read this highlight and not the
    // outcome of a load still under way.
    MailViewModelProbe::setPrimaryHighlightsByMessageId(*model, {{rows[0].id, code}});
    EXPECT_EQ(inputs(0).threadCount, 3);
    EXPECT_FALSE(inputs(0).primarySmartHighlight.has_value()); // pills are off by default
    // The highlight was in the model all along. The inputs hold it back until this preference is
    // on, so nothing has to be loaded again.
    model->preferences().setShowListSmartHighlights(true);
    EXPECT_EQ(inputs(0).primarySmartHighlight, code);

    // The origin helps where accounts are mixed. One folder or one account holds mail of a single
    // account, so the row leaves it out there, and shows it again in a unified mailbox.
    show(SidebarSelection::folder(inbox.id));
    EXPECT_FALSE(inputs(0).showAccountOrigin);
    show(SidebarSelection::account(account.id));
    EXPECT_FALSE(inputs(0).showAccountOrigin);
    // rows[0] lies in an inbox, not in the trash, and still gets its origin shown: the answer
    // follows from the sidebar selection and the preference, not from whether the row is listed in
    // that view.
    show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedTrash));
    EXPECT_TRUE(inputs(0).showAccountOrigin);
    model->preferences().setShowListAccountBadge(false);
    EXPECT_FALSE(inputs(0).showAccountOrigin);

    // A message of an account the list does not know: no account, no badge, blue.
    MailMessage stray = rows[0];
    stray.accountId = fixedUuid(77);
    row = makeMessageRowInputs(rowSourcesOf(*model), stray);
    EXPECT_FALSE(row.account.has_value());
    EXPECT_FALSE(row.accountBadgeLabel.has_value());
    // The missing account goes through to the card content, which has to cope with it: no badge is
    // made up, and the colour still gets a definite value.
    const MessageCardContent content = messageCardContent(row, false, QString());
    EXPECT_FALSE(content.displayAccountBadge.has_value());
    EXPECT_EQ(content.accountColor, swiftUIColor(AccountColor::blue));
}

TEST_F(MessageListRowWiring, BadgeFallsBackToTheProviderShortBadge) {
    MessageRowInputs row = inputs(0);
    // An empty label is a different case from an unset one. Here the account is known but its
    // label has no text, so the card content turns to the provider's short badge; a row with no
    // account gets no badge at all.
    row.accountBadgeLabel = QString();
    // Changes the row's own copy of the account, so neither the store nor the model is touched.
    // The account must be present, which holds for rows[0].
    row.account->providerId = "gmail";
    const MessageCardContent content = messageCardContent(row, false, QString());
    ASSERT_TRUE(content.displayAccountBadge.has_value());
    EXPECT_EQ(content.displayAccountBadge->toStdString(), ProviderCatalog::preset("gmail").shortBadge);
}

// Starting from an inbox row, the targets leave out the inbox itself and the other account's
// inbox, so archive and drafts remain. The ids are compared as an ordered list, hence the fixed
// folder order.
TEST_F(MessageListRowWiring, MoveTargetsAreTheOtherFoldersOfTheSameAccount) {
    listFoldersInTestOrder();
    std::vector<std::string> ids;
    for (const MailFolder& folder : inputs(0).moveTargetFolders)
        ids.push_back(folder.id);
    EXPECT_EQ(ids, (std::vector<std::string>{archive.id, drafts.id}));
    for (const MailFolder& folder : {inbox, archive, drafts, otherInbox})
        seed->deleteFolder(folder.id);
    // The folders were deleted in the store; the model goes on with the lists it was given until
    // this reload.
    ASSERT_TRUE(reload());
    EXPECT_TRUE(inputs(0).moveTargetFolders.empty());
}

TEST_F(MessageListRowWiring, ADraftResumesByItsFolderRoleInEveryView) {
    // This draft is never stored, so the result cannot depend on finding it in the list. What
    // marks it is the role of the folder it was made in.
    const MailMessage draft = makeMessage(drafts, 9, "Draft");
    show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedDrafts));
    EXPECT_TRUE(makeMessageRowInputs(rowSourcesOf(*model), draft).canResumeDraft);
    show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    EXPECT_TRUE(makeMessageRowInputs(rowSourcesOf(*model), draft).canResumeDraft);
    // An empty callback is how a row says it cannot be resumed, so code that uses onResumeDraft
    // has to test it before calling. The ordinary inbox row further down gets an empty one.
    EXPECT_TRUE(bool(makeMessageRowCallbacks(listAreas(*model), makeMessageRowInputs(rowSourcesOf(*model), draft)).onResumeDraft));
    EXPECT_FALSE(inputs(0).canResumeDraft);
    EXPECT_FALSE(bool(makeMessageRowCallbacks(listAreas(*model), inputs(0)).onResumeDraft));
}

TEST_F(MessageListRowWiring, DividersBetweenRowsOfASection) {
    // The next row's id is passed in, not looked up, so it is the caller who decides where a
    // section ends: no next id means no divider.
    const auto divider = [&](int index, std::optional<int> next) {
        return makeMessageRowDivider(rowSourcesOf(*model), rows[std::size_t(index)],
                                     next ? std::optional(rows[std::size_t(*next)].id) : std::nullopt);
    };
    EXPECT_FALSE(divider(3, std::nullopt).present); // last of its section
    EXPECT_TRUE(divider(0, 1).present);
    EXPECT_EQ(divider(0, 1).opacity, 1);
    // The inset grows from 34 to 54 once avatars are shown, as checked at the end of this test.
    EXPECT_EQ(divider(0, 1).leadingInset, 34);
    // Selecting rows[1] blanks the dividers on both of its sides, 0 to 1 and 1 to 2, while 2 to 3
    // keeps full opacity. Waiting for the selection to finish matters because the divider reads it
    // from the model.
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(rows[1].id, false); }));
    EXPECT_EQ(divider(0, 1).opacity, 0); // the next row is selected
    EXPECT_EQ(divider(1, 2).opacity, 0); // this row is selected
    EXPECT_EQ(divider(2, 3).opacity, 1);
    model->preferences().setShowListAvatars(true);
    EXPECT_EQ(divider(2, 3).leadingInset, 54);
}

TEST_F(MessageListRowWiring, EnterBatchModeChecksTheRowAndCopySenderUsesTheFixedLabel) {
    // A row checked outside selection mode with no anchor: no intent leaves both (the check box sets
    // the anchor).
    MailViewModelProbe::setCheckedMessageIds(*model, {rows[1].id});
    // Entering batch mode from a row adds it to what is already checked: rows[1] stays, rows[0]
    // joins it, and selection mode turns on. The anchor stays unset, unlike after a click on a
    // check box.
    makeMessageRowCallbacks(listAreas(*model), inputs(0)).onEnterBatchMode();
    EXPECT_TRUE(model->list().isSelectionMode());
    EXPECT_EQ(model->list().checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[1].id}));
    EXPECT_FALSE(model->list().selectionAnchorId().has_value());

    // The fixture's copy is edited first and then stored, so inputs(0) and the reloaded list agree
    // on the empty address.
    rows[0].from.address.clear();
    seed->upsertMessages({rows[0]});
    ASSERT_TRUE(finish([&] { return model->list().reloadMessages(); }));
    makeMessageRowCallbacks(listAreas(*model), inputs(0)).onCopySender();
    // Guards the dereference on the next line. The notice names the kind of thing copied, not the
    // address, so its text is the same for a sender without one.
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已复制 发件人邮箱 到剪贴板"));
}

// Flattens one level of a menu into a list, with a dash for each separator, so a single comparison
// covers the texts, their order and the grouping. A submenu appears by its title alone. The menu
// must not be null.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* item : menu->actions())
        texts << (item->isSeparator() ? QStringLiteral("—") : item->text());
    return texts;
}

// Looks for an entry that has a submenu as well as the title, so a plain action with the same text
// is passed over. Gives the first match, or null when there is none.
QMenu* submenu(QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions())
        if (item->menu() && item->text() == title)
            return item->menu();
    return nullptr;
}

TEST_F(MessageListRowWiring, ContextMenuFollowsTheMessage) {
    // Set before the first menu is built, because the expected texts are the English ones.
    L10n::shared().setPreference(AppLanguage::en);
    listFoldersInTestOrder();
    // With no parent widget passed, the unique_ptr is the menu's owner. The later reset calls
    // destroy the previous menu, along with any pointers taken from it.
    std::unique_ptr<QMenu> menu(makeMessageCardMenu(listAreas(*model), rows[0], nullptr));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{QStringLiteral("Open in New Window"), QStringLiteral("—"), QStringLiteral("Mark as Read"),
                           QStringLiteral("Add Star"), QStringLiteral("Color Label"), QStringLiteral("Snooze"),
                           QStringLiteral("Archive"), QStringLiteral("Move to Folder"),
                           QStringLiteral("Select for Batch Actions"), QStringLiteral("—"), QStringLiteral("Reply"),
                           QStringLiteral("Forward"), QStringLiteral("Forward as .eml Attachment"), QStringLiteral("—"),
                           QStringLiteral("View Correspondence"), QStringLiteral("Filter by This Sender"),
                           QStringLiteral("Copy Sender Address"), QStringLiteral("Export as .eml"), QStringLiteral("—"),
                           QStringLiteral("Block Sender"), QStringLiteral("Delete Message")}));
    EXPECT_EQ(menuTexts(submenu(menu.get(), QStringLiteral("Snooze"))),
              (QStringList{QStringLiteral("In 1 Hour"), QStringLiteral("Tonight 20:00"), QStringLiteral("Tomorrow 09:00"),
                           QStringLiteral("Next Monday 09:00")}));
    // The row's own inbox is missing here, by the same rule as for the row's move targets.
    EXPECT_EQ(menuTexts(submenu(menu.get(), QStringLiteral("Move to Folder"))),
              (QStringList{QStringLiteral("Archive"), QStringLiteral("Drafts")}));
    EXPECT_EQ(menuTexts(submenu(menu.get(), QStringLiteral("Block Sender"))),
              (QStringList{QStringLiteral("Block This Sender"), QStringLiteral("Block Entire Domain")}));

    // A read, starred, archived message with a reminder, in a batch of five, in an account whose
    // only folder is its archive.
    const MailAccount third = makeAccount(3);
    // With the archive as the account's single folder, one message covers two absences: nothing to
    // archive, and nowhere to move it.
    const MailFolder thirdArchive = makeFolder(third, "Archive", FolderRole::archive, "Archive");
    MailMessage archived = makeMessage(thirdArchive, 7, "Old");
    archived.isRead = true;
    archived.isStarred = true;
    archived.snoozeUntil = Date::fromSecondsSince1970(1'800'000'000);
    seed->upsertAccount(third);
    seed->upsertFolders({thirdArchive});
    seed->upsertMessages({archived});
    // Brings the new account, its folder and its message into the model before the message is
    // checked and its menu built.
    ASSERT_TRUE(reload());
    // Each call keeps the earlier checks, so the four inbox rows and the archived message add up
    // to the five that the delete entry names.
    for (const MailMessage& checked : {rows[0], rows[1], rows[2], rows[3], archived})
        model->list().startSelectionWith(checked.id);
    menu.reset(makeMessageCardMenu(listAreas(*model), archived, nullptr));
    const QStringList texts = menuTexts(menu.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Mark as Unread")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Remove Star")));
    // Looks for the plain archive action, which a message already in an archive folder does not
    // get.
    EXPECT_FALSE(texts.contains(QStringLiteral("Archive")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Move to Folder"))); // its own folder was the only one
    EXPECT_EQ(texts.back(), QStringLiteral("Delete 5 Selected"));
    // Skips the four times checked above. What a set reminder adds is the separator and the entry
    // that clears it.
    EXPECT_EQ(menuTexts(submenu(menu.get(), QStringLiteral("Snooze"))).mid(4),
              (QStringList{QStringLiteral("—"), QStringLiteral("Clear Reminder")}));

    // A draft resumes instead of opening in a window.
    menu.reset(makeMessageCardMenu(listAreas(*model), makeMessage(drafts, 8, "Draft"), nullptr));
    EXPECT_EQ(menuTexts(menu.get()).front(), QStringLiteral("Resume Draft"));
    EXPECT_FALSE(menuTexts(menu.get()).contains(QStringLiteral("Open in New Window")));
    L10n::shared().setPreference(AppLanguage::zhHans);
}

// The plain check on rows[0] sets the anchor, Shift on rows[2] then takes in rows[1] between them,
// and a plain click on rows[1] removes that row alone, leaving 0 and 2. The callbacks are rebuilt
// for each click because their inputs carry the checked state of that moment.
TEST_F(MessageListRowWiring, ToggleCheckWithShiftExtendsTheRange) {
    model->list().toggleSelectionMode();
    makeMessageRowCallbacks(listAreas(*model), inputs(0)).onToggleCheck({});
    EXPECT_EQ(model->list().checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id}));
    makeMessageRowCallbacks(listAreas(*model), inputs(2)).onToggleCheck(Qt::ShiftModifier);
    EXPECT_EQ(model->list().checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[1].id, rows[2].id}));
    makeMessageRowCallbacks(listAreas(*model), inputs(1)).onToggleCheck({});
    EXPECT_EQ(model->list().checkedMessageIds(), (std::unordered_set<std::string>{rows[0].id, rows[2].id}));
}

} // namespace
} // namespace tessary::testing

namespace tessary::testing {
namespace {

// A row keeps its measured height across a new list only while nothing the height comes from
// changed: each change below makes the card taller or shorter, and the kept row must show it.
TEST(MessageListCardHeights, AKeptRowIsMeasuredAgainWhenItsContentOrWidthChanges) {
    const MailAccount account = makeAccount(1);
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    MessageListItem base;
    base.kind = MessageListItem::Kind::message;
    // The key is what identifies a row from one list to the next. The changed items below keep
    // "m1", so the model updates the row in place and does not replace it.
    base.key = QStringLiteral("m1");
    base.row.message = MessageRow(makeMessage(inbox, 1, "Quarterly report"));
    base.row.account = account;
    // Leaves room to grow: the short preview needs less than three lines, so a longer one can make
    // the card taller.
    base.row.previewLines = 3;
    base.preview = QStringLiteral("Short.");
    const QString longPreview = QStringLiteral("The figures for the quarter are in, and the team would like everyone to "
                                               "read them before the meeting on Thursday morning at nine.");
    // Declared before the delegate built on it, so it is destroyed after it.
    const MessageListPointer pointer;
    MessageCardDelegate delegate(pointer);
    // Asks for the size the way a view would. The width is what varies; the rect's height of 10 is
    // a fixed filler and not the expected result.
    const auto heightAt = [&](const MessageListModel& model, int width) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 10);
        return delegate.sizeHint(option, model.index(0)).height();
    };
    // The reference value: a new model has never been measured, so its height cannot be a
    // leftover.
    const auto freshHeight = [&](const MessageListItem& item, int width) {
        MessageListModel fresh;
        fresh.apply({item});
        return heightAt(fresh, width);
    };

    // One edit to a copy of the base item. The function takes the item by reference and changes it
    // in place.
    struct Case {
        const char* name;
        std::function<void(MessageListItem&)> change;
    };
    const Case cases[] = {
        {"a longer preview", [&](MessageListItem& item) { item.preview = longPreview; }},
        {"no preview", [](MessageListItem& item) { item.preview.clear(); }},
        {"a search shows the chip", [](MessageListItem& item) { item.row.searchQuery = QStringLiteral("report"); }},
        {"compact density", [](MessageListItem& item) { item.row.density = ListDensity::compact; }},
        {"no preview lines", [](MessageListItem& item) { item.row.previewLines = 0; }},
        {"a smart highlight pill",
         [](MessageListItem& item) {
             item.row.primarySmartHighlight = SmartHighlight(SmartHighlightKind::verificationCode, "Code", "424242");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListModel model;
        model.apply({base});
        // This measurement has to come before the change. It gives the row a height to keep;
        // without it there would be nothing stale to return and the case would prove nothing.
        const int before = heightAt(model, 360);
        MessageListItem changed = base;
        c.change(changed);
        // The model must report that it took a change, otherwise the comparison below would be
        // about the old item.
        ASSERT_TRUE(model.apply({changed}));
        EXPECT_EQ(model.lastApplyStats().changed, 1); // the same row, kept
        const int expected = freshHeight(changed, 360);
        // Guards the case itself: if both heights were equal, returning the old one would go
        // unnoticed.
        ASSERT_NE(expected, before); // the change does change the height
        EXPECT_EQ(heightAt(model, 360), expected);
    }

    // The same row at another width: a long preview wraps onto more lines in a narrow column.
    MessageListModel model;
    MessageListItem wrapped = base;
    wrapped.preview = longPreview;
    model.apply({wrapped});
    // The same row is measured at 560, then 240, then 560 again. A height kept for one width and
    // handed out for another would fail one of the last two checks.
    const int wide = heightAt(model, 560);
    const int narrow = freshHeight(wrapped, 240);
    ASSERT_NE(narrow, wide);
    EXPECT_EQ(heightAt(model, 240), narrow);
    EXPECT_EQ(heightAt(model, 560), wide);
}

// The parts of a card that exist only under their condition, laid out for a 360-point row.
TEST(MessageListCardBands, EachPartExistsOnlyUnderItsCondition) {
    const MailAccount account = makeAccount(1);
    const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    // Has what a badge needs, a label and the origin switched on, and leaves the other optional
    // parts at their defaults. The checks below turn on or off one condition at a time.
    MessageRowInputs base;
    base.message = MessageRow(makeMessage(inbox, 1, "Quarterly report"));
    base.account = account;
    base.accountBadgeLabel = QStringLiteral("Work");
    base.showAccountOrigin = true;
    using Kind = MessageCardGeometry::ClusterItem::Kind;
    // The card is laid out in a rect exactly as high as messageCardHeight says for the same
    // content and width, so measuring and layout are exercised together. The default preview text
    // keeps the preview present unless a check passes an empty one.
    const auto layout = [](const MessageRowInputs& row, bool hovered = false, QString preview = QStringLiteral("text")) {
        const MessageCardContent content = messageCardContent(row, hovered, preview);
        return layoutMessageCard(row, content, QRectF(0, 0, 360, messageCardHeight(row, content, 360)));
    };
    // Keeps the order of the cluster, so a comparison fails on a misplaced mark as well as on a
    // missing one.
    const auto kinds = [](const MessageCardGeometry& g) {
        std::vector<Kind> result;
        for (const auto& item : g.clusterItems)
            result.push_back(item.kind);
        return result;
    };

    // An absent part is one with an empty rect, which is what these checks test for.
    MessageCardGeometry g = layout(base);
    EXPECT_FALSE(g.preview.isEmpty());
    EXPECT_TRUE(g.chip.isEmpty());
    EXPECT_TRUE(g.smartPill.isEmpty());
    EXPECT_TRUE(g.threadCapsule.isEmpty()); // a count of 1
    EXPECT_FALSE(g.badge.isEmpty());
    EXPECT_EQ(kinds(g), std::vector<Kind>{Kind::date});
    EXPECT_FALSE(g.readMarker.isEmpty()); // the marker column without avatars
    EXPECT_TRUE(g.hoverButtons.empty());

    // Work is done on a copy. Assigning base again drops the conditions set so far; where that is
    // not done, the next check builds on the previous one on purpose.
    MessageRowInputs row = base;
    row.previewLines = 0;
    EXPECT_TRUE(layout(row).preview.isEmpty());
    EXPECT_TRUE(layout(base, false, QString()).preview.isEmpty()); // a snippet that reduces to nothing
    row = base;
    row.previewLines = 3;
    // 400 letters without a space cannot break between words, so this also covers a single
    // overlong word. The limit of three lines still holds.
    EXPECT_LE(layout(row, false, QString(400, QLatin1Char('w'))).previewLineCount, 3);
    // Two is the smallest count that shows the capsule; the base row with its count of one has
    // none.
    row.threadCount = 2;
    EXPECT_FALSE(layout(row).threadCapsule.isEmpty());
    row = base;
    row.searchQuery = QStringLiteral(" ");
    EXPECT_TRUE(layout(row).chip.isEmpty()); // blanks mark matches but show no chip
    row.searchQuery = QStringLiteral("report");
    EXPECT_FALSE(layout(row).chip.isEmpty());
    // The query is still set, so it is selection mode that takes the chip away, and the tick
    // circle appears.
    row.isSelectionMode = true;
    EXPECT_TRUE(layout(row).chip.isEmpty());
    EXPECT_FALSE(layout(row).tickCircle.isEmpty());
    row = base;
    row.accountBadgeLabel.reset();
    // The account goes too, since a row with an account can still get its badge from the provider.
    row.account.reset();
    EXPECT_TRUE(layout(row).badge.isEmpty()); // origin on, but no badge text
    row = base;
    row.showAccountOrigin = false;
    EXPECT_TRUE(layout(row).badge.isEmpty());
    row = base;
    row.primarySmartHighlight = SmartHighlight(SmartHighlightKind::verificationCode, "Code", "123456");
    EXPECT_FALSE(layout(row).smartPill.isEmpty());

    row = base;
    // The edit is made through with(), whose result has to be assigned back to take effect on the
    // row.
    row.message = row.message.with([](MailMessage& message) {
        message.colorLabel = MailLabelColor::blue;
        message.snoozeUntil = Date::fromSecondsSince1970(1'800'000'000);
        message.privateNote = "call back";
        message.hasAttachments = true;
        message.isStarred = true;
    });
    // The message is starred, yet no star mark is listed: without avatars the star has its place
    // in the marker column.
    EXPECT_EQ(kinds(layout(row)),
              (std::vector<Kind>{Kind::labelDot, Kind::reminderBell, Kind::noteMark, Kind::attachment, Kind::date}));
    row.showAvatar = true; // the star moves from the marker column into the cluster
    EXPECT_EQ(kinds(layout(row)), (std::vector<Kind>{Kind::labelDot, Kind::reminderBell, Kind::noteMark,
                                                     Kind::attachment, Kind::starMark, Kind::date}));
    // Sets the note to empty text and not to unset. The six marks of the check above become five.
    row.message = row.message.with([](MailMessage& message) { message.privateNote = ""; });
    EXPECT_EQ(kinds(layout(row)).size(), 5u); // an empty note has no mark
}

TEST(MessageListCardBands, HoverActionsAndCornerRadius) {
    const MailAccount account = makeAccount(1);
    MessageRowInputs row;
    row.message = MessageRow(makeMessage(makeFolder(account, "INBOX", FolderRole::inbox), 1, "Hello"));
    // Star and read are not offered on hover here, because without avatars the marker column is
    // there for them. With avatars that column gives way and both join the hover actions.
    EXPECT_EQ(hoverActions(row), (std::vector<CardArea>{CardArea::hoverArchive, CardArea::hoverDelete}));
    row.showAvatar = true;
    EXPECT_EQ(hoverActions(row), (std::vector<CardArea>{CardArea::hoverStar, CardArea::hoverArchive,
                                                        CardArea::hoverRead, CardArea::hoverDelete}));
    // Only the first action is checked: editing leads the list for a draft. The flag is cleared
    // again before the folder roles are tried.
    row.canResumeDraft = true;
    EXPECT_EQ(hoverActions(row).front(), CardArea::hoverEdit);
    row.canResumeDraft = false;
    for (FolderRole role : {FolderRole::archive, FolderRole::trash}) {
        // The role is changed on the message alone, with no folder behind it. In both roles the
        // archive action drops out and the other three keep their order.
        row.message = row.message.with([&](MailMessage& message) { message.folderRole = role; });
        EXPECT_EQ(hoverActions(row), (std::vector<CardArea>{CardArea::hoverStar, CardArea::hoverRead,
                                                            CardArea::hoverDelete}));
    }
    // Hover actions show only while hovered outside selection mode.
    EXPECT_TRUE(messageCardContent(row, true, {}).showsHoverActions);
    // The row is still passed as hovered, so selection mode alone hides the actions.
    row.isSelectionMode = true;
    EXPECT_FALSE(messageCardContent(row, true, {}).showsHoverActions);

    EXPECT_EQ(cardCornerRadius(VisualVibe::sakuraCream), 9);
    EXPECT_EQ(cardCornerRadius(VisualVibe::swiss), 6);
    EXPECT_EQ(cardCornerRadius(VisualVibe::cyberMono), 4);
    EXPECT_EQ(cardCornerRadius(VisualVibe::aurora), 9);
}

TEST(MessageListCardBands, HighlightSenderAndTitleTexts) {
    const MailAccount account = makeAccount(1);
    MessageRowInputs row;
    row.message = MessageRow(makeMessage(makeFolder(account, "INBOX", FolderRole::inbox), 1, "Hello"));
    row.message = row.message.with([](MailMessage& message) {
        // The name is present but empty, which has to count as no name.
        message.from = EmailAddress{.name = std::string(), .address = "ann@example.com"};
    });
    MessageCardContent content = messageCardContent(row, false, {});
    EXPECT_EQ(content.titleText, QStringLiteral("ann@example.com")); // an empty name shows the address
    EXPECT_EQ(content.secondLineText, QStringLiteral("Hello"));
    // Swaps the two lines: the subject moves from the second line up to the title.
    row.subjectFirst = true;
    content = messageCardContent(row, false, {});
    EXPECT_EQ(content.titleText, QStringLiteral("Hello"));
    EXPECT_FALSE(content.highlighted);
    // Highlighting follows a different flag in each mode. Outside selection mode the open message
    // counts; inside it the check does, so the same selected row loses its highlight until it is
    // checked.
    row.isSelected = true;
    EXPECT_TRUE(messageCardContent(row, false, {}).highlighted);
    row.isSelectionMode = true; // the open message is not highlighted in selection mode
    EXPECT_FALSE(messageCardContent(row, false, {}).highlighted);
    row.isChecked = true;
    EXPECT_TRUE(messageCardContent(row, false, {}).highlighted);

    // The chip text comes from the shared language setting, so it is switched before the content
    // is built.
    L10n::shared().setPreference(AppLanguage::en);
    row.threadCount = 2;
    EXPECT_EQ(messageCardContent(row, false, {}).chipText, QStringLiteral("View Thread (2)"));
    // Zero is below a real thread, so the text carries no count and names the correspondence
    // instead.
    row.threadCount = 0;
    EXPECT_EQ(messageCardContent(row, false, {}).chipText, QStringLiteral("View Correspondence"));
    row.bulkSelectedCount = 5;
    // This test has no fixture to restore the shared language, so it puts it back itself for the
    // tests that run after it.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

} // namespace
} // namespace tessary::testing
