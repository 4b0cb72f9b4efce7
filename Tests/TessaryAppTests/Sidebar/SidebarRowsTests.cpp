// The sidebar's rows on their own: drop acceptance of message payloads, the looks by state, the
// badges and counts, the folder menus by role and the account item's accessory.
#include "SidebarFixture.h"

#include "Views/Sidebar/SidebarDropSupport.h"

#include <QMimeData>

namespace tessary::testing {
namespace {

// `handed` and `taken` are separate because a handler that refuses has still been given the text.
// Without a handler `handlerAnswer` plays no part.
struct DropCase {
    const char* name;
    QStringList texts;
    bool hasHandler;
    bool handlerAnswer;
    std::optional<QString> handed; // what the handler receives; none: not called
    bool taken;
};

TEST(SidebarRowDrop, PayloadAcceptanceTable) {
    // The line break is part of the payload: the handler must get the whole text, prefix included,
    // not just its first line.
    const QString payload = QStringLiteral("tessary-msg:a\nb");
    // The rows fix the matching rule: the prefix counts only at the very start and in this letter
    // case, and the first text that has it is the one handed over. Given "x" and the payload, the
    // payload goes to the handler; given two payloads, only "tessary-msg:1" does. A bare prefix is
    // passed on too, so judging what follows it is the handler's task.
    const std::vector<DropCase> cases = {
        {"payload", {payload}, true, true, payload, true},
        {"payload whose handler refuses", {payload}, true, false, payload, false},
        {"no handler", {payload}, false, true, std::nullopt, false},
        {"plain text", {QStringLiteral("hello")}, true, true, std::nullopt, false},
        {"prefix in other letter case", {QStringLiteral("Tessary-Msg:a")}, true, true, std::nullopt, false},
        {"prefix not at the start", {QStringLiteral(" tessary-msg:a")}, true, true, std::nullopt, false},
        {"second text is the payload", {QStringLiteral("x"), payload}, true, true, payload, true},
        {"first of two payloads", {QStringLiteral("tessary-msg:1"), payload}, true, true, QStringLiteral("tessary-msg:1"), true},
        {"prefix alone", {QStringLiteral("tessary-msg:")}, true, true, QStringLiteral("tessary-msg:"), true},
        {"nothing", {}, true, true, std::nullopt, false},
    };
    for (const DropCase& c : cases) {
        // A new row for each case, so no handler is left over from the one before.
        SidebarNavRow row;
        std::optional<QString> handed;
        if (c.hasHandler)
            row.setDropHandler([&](const QString& text) {
                handed = text;
                return c.handlerAnswer;
            });
        // The handler runs inside this call, so `handed` can be compared directly afterwards.
        EXPECT_EQ(row.takeDroppedTexts(c.texts), c.taken) << c.name;
        EXPECT_EQ(handed, c.handed) << c.name;
    }
}

// The order matters as well as the content: plain text comes first, then the private type. As a
// row takes the first text with the prefix, ordinary text ahead of it does no harm.
TEST(SidebarRowDrop, TextsOfADragComeFromPlainTextAndThePrivateType) {
    QMimeData data;
    EXPECT_TRUE(droppedTexts(data).isEmpty());
    data.setText(QStringLiteral("plain"));
    data.setData(QLatin1String(kMessageDragMimeType), QByteArrayLiteral("tessary-msg:7"));
    EXPECT_EQ(droppedTexts(data), (QStringList{QStringLiteral("plain"), QStringLiteral("tessary-msg:7")}));
}

TEST(SidebarNavRowLook, DropTargetBeforeSelectedBeforeHovered) {
    SidebarNavRow row;
    // Fields left out of the inputs keep their defaults, so this row is unselected and has no
    // badge.
    row.setInputs({.title = QStringLiteral("Inbox"), .icon = "tray.2", .selectedIcon = "tray.2.fill",
                   .tint = {RowTint::Kind::secondary, {}}});
    EXPECT_EQ(row.look(false), SidebarRow::Look::plain);
    EXPECT_EQ(row.shownIcon(), "tray.2");
    EXPECT_FALSE(row.titleIsSemibold());

    // setInputs() takes a whole new set of inputs, so title, icons and tint are repeated to change
    // the selection alone.
    row.setInputs({.title = QStringLiteral("Inbox"), .icon = "tray.2", .selectedIcon = "tray.2.fill",
                   .tint = {RowTint::Kind::secondary, {}}, .isSelected = true});
    EXPECT_EQ(row.look(true), SidebarRow::Look::selected);
    EXPECT_EQ(row.shownIcon(), "tray.2.fill");
    EXPECT_TRUE(row.titleIsSemibold());
    // Selection changes the symbol and the weight of the title but leaves the icon in the row's
    // tint. A selected folder row differs: its icon takes the accent colour.
    EXPECT_EQ(row.iconColor(), secondaryLabel(row.palette()));
}

// Zero and negative counts give an empty text. Large ones are neither capped nor grouped: 100000
// stays "100000", with no "99+" and no separators.
TEST(SidebarNavRowLook, BadgesShowWholePositiveCountsOnly) {
    const struct {
        std::int64_t badge;
        QString text;
    } cases[] = {{0, {}}, {-3, {}}, {1, QStringLiteral("1")}, {1234, QStringLiteral("1234")},
                 {100000, QStringLiteral("100000")}};
    for (const auto& c : cases) {
        SidebarNavRow row;
        row.setInputs({.title = QStringLiteral("x"), .badge = c.badge, .emphasizeBadge = true});
        EXPECT_EQ(row.badgeText(), c.text) << c.badge;
    }
}

// The presence of a callback puts its entry in the menu, which is why empty lambdas are enough
// here. Rename comes before delete.
TEST(SidebarFolderRowMenu, ItemsFollowTheCommandsGiven) {
    L10n::shared().setPreference(AppLanguage::en);
    const MailAccount owner = makeAccount(1);
    SidebarFolderRow custom;
    custom.setInputs({.folder = makeFolder(owner, "Projects", FolderRole::custom), .onRename = [] {}, .onDelete = [] {}});
    EXPECT_EQ(menuTexts(custom.openContextMenu({0, 0})),
              (QStringList{QStringLiteral("Rename Folder…"), QStringLiteral("Delete Custom Folder")}));

    SidebarFolderRow trashRow;
    trashRow.setInputs({.folder = makeFolder(owner, "Papierkorb", FolderRole::trash), .onEmpty = [] {}});
    EXPECT_EQ(menuTexts(trashRow.openContextMenu({0, 0})), QStringList{QStringLiteral("Empty \"Papierkorb\"…")});

    SidebarFolderRow inboxRow;
    inboxRow.setInputs({.folder = makeFolder(owner, "INBOX", FolderRole::inbox)});
    // With no command given there is no menu at all, so a secondary click on such a row does not
    // bring up an empty one.
    EXPECT_EQ(inboxRow.openContextMenu({0, 0}), nullptr);
    // The language is shared by the whole process and this test has no fixture to reset it, so it
    // is put back by hand for the tests that follow.
    L10n::shared().setPreference(AppLanguage::zhHans);
}

// The text is made at each call from the language then set. The folder's name goes in
// untranslated, inside the quotation marks of that language.
TEST(SidebarFolderRowMenu, EmptyItemTextInEachLanguage) {
    const struct {
        AppLanguage language;
        QString text;
    } cases[] = {{AppLanguage::zhHans, QStringLiteral("清空「Papierkorb」…")},
                 {AppLanguage::en, QStringLiteral("Empty \"Papierkorb\"…")},
                 {AppLanguage::ja, QStringLiteral("「Papierkorb」を空にする…")}};
    for (const auto& c : cases) {
        L10n::shared().setPreference(c.language);
        EXPECT_EQ(SidebarFolderRow::emptyItemText(QStringLiteral("Papierkorb")), c.text);
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

TEST(SidebarFolderRowLook, IconsCountsAndSelection) {
    const MailAccount owner = makeAccount(1);
    EXPECT_EQ(SidebarFolderRow::roleSymbol(FolderRole::flagged), "star.fill");
    EXPECT_EQ(SidebarFolderRow::roleSymbol(FolderRole::junk), "exclamationmark.octagon.fill");
    SidebarFolderRow row;
    MailFolder folder = makeFolder(owner, "INBOX", FolderRole::inbox);
    // One row takes all three counts in turn, so the text must follow each new set of inputs:
    // empty for 0 and -1, then "2500".
    for (const auto& [count, text] : std::vector<std::pair<std::int64_t, QString>>{
             {0, {}}, {-1, {}}, {2500, QStringLiteral("2500")}}) {
        folder.unreadCount = count;
        row.setInputs({.folder = folder});
        EXPECT_EQ(row.countText(), text);
    }
    row.setInputs({.folder = folder, .isSelected = true});
    EXPECT_TRUE(row.nameIsSemibold());
    EXPECT_EQ(row.iconColor(), accentColor(row.palette()));
}

// `folders` lists role and unread count in sidebar order, which matters because the first inbox
// decides the count. `lastError` tells an absent error from an empty one, and both must look like
// no error.
struct AccessoryCase {
    const char* name;
    bool syncing;
    std::optional<std::string> lastError;
    std::vector<std::pair<FolderRole, std::int64_t>> folders;
    CustomAccountSidebarItem::Accessory shown;
    QString count;
};

TEST(AccountItemAccessory, PrecedenceTable) {
    using A = CustomAccountSidebarItem::Accessory;
    // The order is spinner, error button, count, nothing. In the row with custom 9, inbox 2 and
    // inbox 7 the count is 2: not the first folder's 9, nor the 9 that both inboxes add up to.
    const std::vector<AccessoryCase> cases = {
        {"syncing wins over error and count", true, "boom", {{FolderRole::inbox, 4}}, A::spinner, {}},
        {"error over count", false, "boom", {{FolderRole::inbox, 4}}, A::errorButton, {}},
        {"empty error is no error", false, "", {{FolderRole::inbox, 4}}, A::count, QStringLiteral("4")},
        {"only the first inbox counts", false, std::nullopt, {{FolderRole::custom, 9}, {FolderRole::inbox, 2}, {FolderRole::inbox, 7}}, A::count, QStringLiteral("2")},
        {"no inbox: nothing", false, std::nullopt, {{FolderRole::custom, 9}}, A::none, {}},
        {"read inbox: nothing", false, std::nullopt, {{FolderRole::inbox, 0}}, A::none, {}},
    };
    for (const AccessoryCase& c : cases) {
        MailAccount owner = makeAccount(1);
        owner.lastError = c.lastError;
        std::vector<MailFolder> folders;
        int n = 0;
        for (const auto& [role, unread] : c.folders) {
            // The running number gives the folders of a case different names (F0, F1, F2), so two
            // inboxes do not share one.
            MailFolder folder = makeFolder(owner, "F" + std::to_string(n++), role);
            folder.unreadCount = unread;
            folders.push_back(folder);
        }
        CustomAccountSidebarItem item({});
        item.setInputs({.account = owner, .disambiguatedName = QStringLiteral("A"), .folders = folders, .isSyncing = c.syncing});
        EXPECT_EQ(item.accessory(), c.shown) << c.name;
        // The count text itself is empty while the spinner or the error button shows, even with 4
        // unread; it is not merely covered.
        EXPECT_EQ(item.header()->countText(), c.count) << c.name;
        // The item is never shown in this test, so isVisible() would be false throughout.
        // isVisibleTo() tells whether the part would appear once the item does.
        EXPECT_EQ(item.header()->spinner()->isVisibleTo(&item), c.shown == A::spinner) << c.name;
        EXPECT_EQ(item.errorButton()->isVisibleTo(&item), c.shown == A::errorButton) << c.name;
    }
}

// The same item gets both selections, so the mark must move from the folder row to the header, not
// just be set on a fresh item.
TEST(AccountItemAccessory, OnlyTheAccountSelectionSelectsTheHeader) {
    const MailAccount owner = makeAccount(1);
    const MailFolder inboxFolder = makeFolder(owner, "INBOX", FolderRole::inbox);
    CustomAccountSidebarItem item({});
    item.setInputs({.account = owner, .folders = {inboxFolder}, .selection = SidebarSelection::folder(inboxFolder.id), .isExpanded = true});
    EXPECT_FALSE(item.isHeaderSelected());
    // Stops the test here if the row is missing, as the next line indexes into the list.
    ASSERT_EQ(item.folderRows().size(), 1u);
    EXPECT_TRUE(item.folderRows()[0]->isSelected());
    item.setInputs({.account = owner, .folders = {inboxFolder}, .selection = SidebarSelection::account(owner.id), .isExpanded = true});
    EXPECT_TRUE(item.isHeaderSelected());
    EXPECT_FALSE(item.folderRows()[0]->isSelected());
}

TEST(AccountItemPopover, TitleFollowsTheLanguagePreference) {
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(AccountErrorPopover::title(QStringLiteral("Work")), QStringLiteral("\"Work\" Sync Error"));
    L10n::shared().setPreference(AppLanguage::ja);
    EXPECT_EQ(AccountErrorPopover::title(QStringLiteral("Work")), QStringLiteral("「Work」同期エラー"));
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(AccountErrorPopover::title(QStringLiteral("Work")), QStringLiteral("「Work」同步异常"));
}

// The error in the inputs stays the same through the first two rounds, so the error button is
// still there to open the popover again after each close.
TEST(AccountItemPopover, ButtonsCloseItThenHandOver) {
    MailAccount owner = makeAccount(1);
    // Thirty times 33 characters make an error of 990, far too long for one line at the popover's
    // greatest width.
    for (int n = 0; n < 30; ++n) owner.lastError = owner.lastError.value_or("") + "connection refused by the server ";
    int edits = 0;
    int syncs = 0;
    CustomAccountSidebarItem::Callbacks calls;
    calls.onEdit = [&] { ++edits; };
    calls.onSync = [&] { ++syncs; };
    // The callbacks hold references to `edits` and `syncs`, which are declared earlier and so
    // outlive the item.
    CustomAccountSidebarItem item(std::move(calls));
    item.setInputs({.account = owner, .disambiguatedName = QStringLiteral("Work")});
    item.resize(240, 60);
    item.show();
    // The clicks below are real mouse events, so the window must be on the display first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));

    QTest::mouseClick(item.errorButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return item.showingErrorPopover(); }));
    // Found by its object name, so the label in the popover must keep the name "error".
    auto* text = item.errorPopover()->findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text().toStdString(), *owner.lastError); // whole, wrapped, never cut
    // The width limit and the height of more than three lines together show that the text wraps
    // instead of widening the popover.
    EXPECT_LE(text->width(), AccountErrorPopover::kMaxTextWidth);
    EXPECT_GT(text->height(), text->fontMetrics().height() * 3);
    QTest::mouseClick(item.errorPopover()->retryButton(), Qt::LeftButton);
    // Closing may take a turn of the event loop, hence the wait. The counter is read after it and
    // must be exactly 1: one click, one call.
    EXPECT_TRUE(waitUntil([&] { return !item.showingErrorPopover(); }));
    EXPECT_EQ(syncs, 1);

    QTest::mouseClick(item.errorButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return item.showingErrorPopover(); }));
    QTest::mouseClick(item.errorPopover()->editButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !item.showingErrorPopover(); }));
    EXPECT_EQ(edits, 1);

    // A sync that starts takes the error button, and the popover with it.
    QTest::mouseClick(item.errorButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return item.showingErrorPopover(); }));
    // The error is still set in these inputs; only `isSyncing` is new. The spinner wins over the
    // error button, and a popover left open would have lost the button it belongs to.
    item.setInputs({.account = owner, .disambiguatedName = QStringLiteral("Work"), .isSyncing = true});
    EXPECT_TRUE(waitUntil([&] { return !item.showingErrorPopover(); }));
}

} // namespace
} // namespace tessary::testing
