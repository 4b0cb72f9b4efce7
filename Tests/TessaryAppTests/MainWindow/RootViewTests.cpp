// The root view driven with real clicks and drags: its content states, the pane row at the
// window's width, the dividers and what they store, and the top bar's controls.
#include "MainWindowTestSupport.h"

#include "MailViewModelProbe.h"
#include "Storage/MailStore.h"
#include "ViewModels/Navigation.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MainWindow/PanePlaceholders.h"
#include "Views/MainWindow/PaneResizeDivider.h"
#include "Views/MainWindow/WindowDragSurface.h"
#include "ViewModels/AppUpdateService.h"
#include "Views/Workspace/HelpCenterView.h"
#include "Views/Workspace/WorkspaceToolRouterView.h"

#include <QPointer>
#include <QPushButton>

namespace tessary::testing {
namespace {

using ContentState = MainWindow::ContentState;

// The window is shown before startUp() runs, because the starting state can be seen just in that
// gap. The test then walks the content from starting to welcome, to the panes and back to welcome.
TEST_F(MainWindowTest, ContentFollowsStartUpAndAccounts) {
    MainWindow& w = show();
    EXPECT_EQ(w.contentState(), ContentState::starting);
    startUp();
    EXPECT_EQ(w.contentState(), ContentState::welcome);
    EXPECT_TRUE(w.welcomePage()->isVisible());
    // With no account the bar is an empty strip.
    EXPECT_FALSE(w.topBar()->sidebarToggle()->isVisible());
    EXPECT_FALSE(w.topBar()->controlRow()->isVisible());

    // An account written to the data folder and read in by the full reload; only the start-up and
    // saving an account start the push watch, so nothing reaches its server.
    MailStore(StorageLocationManager::activeDatabaseURL()).upsertAccount(makeAccount(1));
    ASSERT_TRUE(finish([&] { return model->reloadAll(false); }));
    EXPECT_EQ(w.contentState(), ContentState::panes);
    EXPECT_TRUE(w.paneArea()->isVisible());
    EXPECT_TRUE(w.topBar()->sidebarToggle()->isVisible());
    EXPECT_TRUE(w.topBar()->controlRow()->isVisible());
    // No control sits in the bar's leading clearance.
    EXPECT_GE(w.topBar()->sidebarToggle()->x(), TopChromeBar::kLeadingClearance);

    // Deleting the sole account has to bring the welcome page back, so the content follows the
    // account list in both directions and does not stay on the panes once it has reached them.
    ASSERT_TRUE(finish([&] { return model->accountsArea().deleteAccount(makeAccount(1)); }));
    EXPECT_EQ(w.contentState(), ContentState::welcome);
}

TEST_F(MainWindowTest, PanesAreDrawnAtTheClampedWidthsOfTheRow) {
    // The widths are stored before open() because a new window takes its starting widths from the
    // settings. Together with two dividers and the reader's 320 they ask for 360 + 580 + 2 + 320 =
    // 1262 pixels, more than the 1020 given.
    QSettings().setValue(kSidebarWidthKey, 360.0);
    QSettings().setValue(kListWidthKey, 580.0);
    MainWindow& w = open(1020);
    PaneArea* area = w.paneArea();
    // An assertion that ends the test, since the pixel counts below hold for a row of exactly this
    // width.
    ASSERT_EQ(area->width(), 1020);
    EXPECT_EQ(area->sidebar()->width(), 360);
    // The list is the pane that gives way: 1020 - 360 for the sidebar - 320 for the reader - 2 for
    // the dividers leaves 338.
    EXPECT_EQ(area->list()->width(), 338);
    EXPECT_EQ(area->reader()->width(), 320);
    EXPECT_EQ(w.listWidth(), 580); // the wish is kept

    // At 1400 the stored wish fits again: 1400 - 360 - 580 - 2 leaves the reader 458, well above
    // its 320. Had the clamped 338 replaced the wish, the list could not grow back to 580 here.
    w.resize(1400, 780);
    EXPECT_TRUE(waitUntil([&] { return area->width() == 1400; }));
    EXPECT_EQ(area->list()->width(), 580);

    // Focus mode leaves the reader alone; leaving it brings both panes back at their widths.
    model->navigation().setZenFocus(true);
    EXPECT_FALSE(area->sidebar()->isVisible());
    EXPECT_FALSE(area->list()->isVisible());
    EXPECT_FALSE(area->sidebarDivider()->isVisible());
    // The full 1400 shows that hidden panes and dividers take no pixel from the row.
    EXPECT_EQ(area->reader()->width(), 1400);
    model->navigation().setZenFocus(false);
    EXPECT_EQ(area->sidebar()->width(), 360);
    EXPECT_EQ(area->list()->width(), 580);

    // A tool page replaces list and reader and keeps the sidebar with its divider.
    model->navigation().openTool(WorkspaceToolPage::help);
    EXPECT_TRUE(area->toolPage()->isVisible());
    EXPECT_FALSE(area->list()->isVisible());
    EXPECT_FALSE(area->reader()->isVisible());
    EXPECT_FALSE(area->listDivider()->isVisible());
    EXPECT_TRUE(area->sidebarDivider()->isVisible());
    // The one pixel is the sidebar's divider, giving 1039. The list's divider is hidden and takes
    // no room.
    EXPECT_EQ(area->toolPage()->width(), 1400 - 360 - 1);
}

TEST_F(MainWindowTest, EachToolShowsItsOwnPageMadeAfreshWhenPicked) {
    // Pages are matched by the class name Qt's meta object reports, namespace included. A renamed
    // view therefore fails here at run time and not in the compiler, and the string has to be
    // changed with it.
    const std::pair<WorkspaceToolPage, const char*> pages[] = {
        {WorkspaceToolPage::attachments, "tessary::AttachmentCenterView"},
        {WorkspaceToolPage::rules, "tessary::MailRulesManagerView"},
        {WorkspaceToolPage::contacts, "tessary::ContactsManagerView"},
        {WorkspaceToolPage::scheduledSends, "tessary::ScheduledSendsView"},
        {WorkspaceToolPage::templates, "tessary::TemplateManagerView"},
        {WorkspaceToolPage::themes, "tessary::ThemeGalleryView"},
        {WorkspaceToolPage::storage, "tessary::StorageAndICloudView"},
        {WorkspaceToolPage::mcp, "tessary::MCPSetupView"},
        {WorkspaceToolPage::help, "tessary::HelpCenterView"},
    };
    MainWindow& w = open(1260);
    WorkspaceToolRouterView* router = w.paneArea()->toolPage();
    for (const auto& [page, className] : pages) {
        SCOPED_TRACE(className);
        model->navigation().openTool(page);
        // These two checks end the test on failure, because the lines after them dereference the
        // page.
        ASSERT_EQ(router->page(), page);
        ASSERT_NE(router->pageView(), nullptr);
        EXPECT_STREQ(router->pageView()->metaObject()->className(), className);
        EXPECT_TRUE(router->pageView()->isVisible());
        EXPECT_EQ(router->pageView()->size(), router->size());
    }

    // Another tool, then back: the page it left is gone and the new one starts over.
    QPointer<QWidget> left = router->pageView();
    // The QPointer turns null once the widget is destroyed, so the check proves the old help page
    // was freed and not merely hidden. Help was the table's last entry, hence the detour through
    // rules. Nothing waits in between: the old page must be gone by the time these calls return.
    model->navigation().openTool(WorkspaceToolPage::rules);
    model->navigation().openTool(WorkspaceToolPage::help);
    EXPECT_TRUE(left.isNull());
    EXPECT_STREQ(router->pageView()->metaObject()->className(), "tessary::HelpCenterView");
}

TEST_F(MainWindowTest, TheHelpPageReadsTheWindowsUpdateServiceEachTimeItIsMade) {
    AppUpdateService::Environment environment;
    environment.settings = {.feedURL = "https://127.0.0.1:9/appcast.json", .publicKey = ""};
    environment.runningExecutable = QStringLiteral("/usr/bin/Tessary");
    AppUpdateService updates(std::move(environment));
    MainWindow& w = open(1260);
    // The service is attached once, before a help page is opened. The second round of the loop is
    // the real test: its page is a new widget, so the window must still know the service and hand
    // it on.
    w.attachUpdateService(updates);
    WorkspaceToolRouterView* router = w.paneArea()->toolPage();
    for (WorkspaceToolPage other : {WorkspaceToolPage::rules, WorkspaceToolPage::themes}) {
        model->navigation().openTool(WorkspaceToolPage::help);
        auto* help = qobject_cast<HelpCenterView*>(router->pageView());
        ASSERT_NE(help, nullptr);
        // With a feed the card offers a check.
        EXPECT_TRUE(help->checkButton()->isVisible());
        // Leaving for another tool discards the help page, which forces the next round to build a
        // new one.
        model->navigation().openTool(other);
    }
}

TEST_F(MainWindowTest, DividersResizeStoreAndReset) {
    MainWindow& w = open(1260);
    PaneArea* area = w.paneArea();
    // With no widths stored the panes start at their defaults, 220 and 340; the sums below build
    // on these.
    EXPECT_EQ(area->sidebar()->width(), 220);
    EXPECT_EQ(area->list()->width(), 340);

    // 220 + 40 = 260 has to show up in three places: the window's own value, the pane as drawn and
    // the stored setting.
    drag(area->sidebarDivider(), 40);
    EXPECT_EQ(w.sidebarWidth(), 260);
    EXPECT_EQ(area->sidebar()->width(), 260);
    EXPECT_EQ(QSettings().value(kSidebarWidthKey).toDouble(), 260);
    EXPECT_FALSE(area->sidebarDivider()->isDragging());

    // Beyond its bound the drag stops there, and the clamped width is what is stored.
    drag(area->sidebarDivider(), -200);
    // 260 - 200 would be 60, so the lower bound of 180 takes over.
    EXPECT_EQ(w.sidebarWidth(), 180);
    EXPECT_EQ(QSettings().value(kSidebarWidthKey).toDouble(), 180);
    // 340 + 400 = 740 reaches past the list's upper bound. The expected value is read from the
    // row's layout after the drag instead of being written here as a number.
    drag(area->listDivider(), 400);
    EXPECT_EQ(w.listWidth(), area->layout().listMaximum);
    EXPECT_EQ(QSettings().value(kListWidthKey).toDouble(), area->layout().listMaximum);

    // A double click resets to the default and stores it at once.
    QTest::mouseDClick(area->listDivider(), Qt::LeftButton);
    EXPECT_EQ(w.listWidth(), 340);
    EXPECT_EQ(QSettings().value(kListWidthKey).toDouble(), 340);

    // A window opened later starts from the stored widths.
    window.reset();
    // w and area belong to the window just destroyed and must not be used from here on. The 180
    // below differs from the default 220, so it has to come from the settings.
    MainWindow& reopened = show(1260);
    EXPECT_EQ(reopened.sidebarWidth(), 180);
    EXPECT_EQ(reopened.listWidth(), 340);
    EXPECT_EQ(reopened.paneArea()->sidebar()->width(), 180);
}

TEST_F(MainWindowTest, SidebarToggleAndFocusMode) {
    MainWindow& w = open();
    CompactTopIconButton* toggle = w.topBar()->sidebarToggle();
    // The tool tip names what the next click will do, so it changes together with the sidebar's
    // state.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("收起侧边栏"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(w.showSidebar());
    EXPECT_FALSE(w.paneArea()->sidebar()->isVisible());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("展开侧边栏"));
    EXPECT_EQ(w.sidebarWidth(), 220); // hiding never changes the widths
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(w.showSidebar());

    // In focus mode the toggle leaves focus mode and keeps the sidebar shown.
    model->navigation().setZenFocus(true);
    // One click does one thing: had it also toggled the sidebar, showSidebar() would be false
    // afterwards.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(model->navigation().isZenFocusMode());
    EXPECT_TRUE(w.showSidebar());
    EXPECT_TRUE(w.paneArea()->sidebar()->isVisible());
}

TEST_F(MainWindowTest, BarControlsReachTheViewModel) {
    MainWindow& w = open();
    TopChromeBar* bar = w.topBar();
    QTest::mouseClick(bar->composeButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.openedComposers.size(), 1u);
    QTest::mouseClick(bar->paletteButton(), Qt::LeftButton);
    EXPECT_TRUE(model->presentation().showingCommandPalette());
    QTest::mouseClick(bar->addAccountButton(), Qt::LeftButton);
    EXPECT_TRUE(model->presentation().showingAddAccount());

    EXPECT_EQ(bar->paletteButton()->accessibleName(), QStringLiteral("快捷命令"));
    // The language changes while the window is open, and the same buttons must take the new texts
    // without being rebuilt.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_EQ(bar->paletteButton()->accessibleName(), QStringLiteral("Command Palette"));
    EXPECT_EQ(bar->composeButton()->toolTip(), QStringLiteral("New Message (Ctrl+N)"));

    // The sync symbol turns into the spinner while any account syncs.
    EXPECT_FALSE(bar->syncButton()->isSyncing());
    // The probe writes the syncing ids straight into the model, so no sync has to run. The checks
    // follow without a wait, which means the button must update within the call.
    MailViewModelProbe::setSyncingAccountIds(*model, {makeAccount(1).id});
    EXPECT_TRUE(bar->syncButton()->isSyncing());
    MailViewModelProbe::setSyncingAccountIds(*model, {});
    EXPECT_FALSE(bar->syncButton()->isSyncing());
}

TEST_F(MainWindowTest, HoverShowsThePlates) {
    MainWindow& w = open();
    CompactTopIconButton* compose = w.topBar()->composeButton();
    EXPECT_FALSE(compose->isHovered());
    // Enter and leave are sent to the button as events, so the result does not hang on where the
    // display's real pointer happens to be.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), compose->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(compose, &enter);
    EXPECT_TRUE(compose->isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(compose, &leave);
    EXPECT_FALSE(compose->isHovered());

    TopSyncButton* sync = w.topBar()->syncButton();
    QTest::mousePress(sync, Qt::LeftButton);
    EXPECT_TRUE(sync->showsPlate()); // pressed
    QTest::mouseRelease(sync, Qt::LeftButton);
}

TEST(WindowDragSurface, TellsDoubleClicksFromDragStarts) {
    struct Press {
        double time;
        QPointF point;
        int clickCount;
        WindowDragSurface::PressOutcome expected;
    };
    using O = WindowDragSurface::PressOutcome;
    // Time and interval are passed in as plain numbers, so the cases need no real waiting and do
    // not depend on the desktop's own double-click setting.
    const double interval = 0.5;
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    // An offset of (4, 4) still counts as close and one of (7, 0) does not; 0.3 s lies inside the
    // interval and 0.6 s outside. A click count of 2 from the event wins even 30 pixels away. In
    // the last case the third press comes 0.2 s after a double click and still drags, so a double
    // click must not serve as the first half of another.
    const Case cases[] = {
        {"the event's own double click", {{1.0, {10, 10}, 1, O::drag}, {1.1, {10, 10}, 2, O::doubleClick}}},
        {"a quick second press close by", {{1.0, {10, 10}, 1, O::drag}, {1.3, {14, 14}, 1, O::doubleClick}}},
        {"too far away", {{1.0, {10, 10}, 1, O::drag}, {1.3, {17, 10}, 1, O::drag}}},
        {"too late", {{1.0, {10, 10}, 1, O::drag}, {1.6, {10, 10}, 1, O::drag}}},
        {"far away but counted twice by the event", {{1.0, {10, 10}, 1, O::drag}, {1.3, {40, 10}, 2, O::doubleClick}}},
        {"a third quick click starts a drag",
         {{1.0, {10, 10}, 1, O::drag}, {1.2, {10, 10}, 1, O::doubleClick}, {1.4, {10, 10}, 1, O::drag}}},
    };
    for (const Case& c : cases) {
        // The surface remembers the press before, so each case gets its own; a shared one would
        // pair a case's first press with the previous case's last.
        WindowDragSurface surface;
        for (const Press& press : c.presses)
            EXPECT_EQ(surface.classifyPress(press.time, press.point, press.clickCount, interval), press.expected)
                << c.name << " at " << press.time;
    }
}

TEST_F(MainWindowTest, TopBarDoubleClickMaximisesAndRestores) {
    MainWindow& w = open();
    WindowDragSurface* surface = w.topBar()->dragSurface();
    QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(500, 10));
    // The window manager carries out the change in its own time, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return w.isMaximized(); }));
    QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_TRUE(waitUntil([&] { return !w.isMaximized(); }));
    w.showFullScreen();
    EXPECT_TRUE(waitUntil([&] { return w.isFullScreen(); }));
    // In full screen the double click must change nothing: the window neither leaves full screen
    // nor becomes maximised.
    QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_FALSE(w.isMaximized());
}

} // namespace
} // namespace tessary::testing
