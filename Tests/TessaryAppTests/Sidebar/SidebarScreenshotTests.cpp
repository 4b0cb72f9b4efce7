// The sidebar over the demo workspace in several themes, light and dark, kept as screenshots under
// build/screenshots/sidebar for a look by eye: expanded folders, a syncing account, a sync error
// with its popover, saved searches and the footer.
#include "MailViewModelProbe.h"
#include "SidebarFixture.h"

#include "ScreenshotChecks.h"
#include "ViewAreas.h"
#include "ViewModels/PreferencesArea.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"

namespace tessary::testing {
namespace {

// Draws the sidebar over the demo workspace, saves pictures of it and checks them by size, by
// light or dark and by how far neighbours differ. openDemo prepares the state: store, model,
// preferences, then the shown widget and its expanded, syncing and selected rows. That order
// matters, because the widget is built over the model's areas and the click needs an exposed
// window. Both tests go through openDemo and share the fixture's model and sidebar, which the loop
// over looks drops before the next round.
class SidebarScreenshots : public SidebarFixture {
protected:
    void openDemo(VisualVibe vibe, ColorScheme scheme) {
        MailViewModel& m = started();
        ASSERT_TRUE(finish([&] { return m.accountsArea().loadDemoWorkspace(); }));
        // The third demo account's last sync failed.
        ASSERT_GE(m.accountsArea().accounts().size(), 3u);
        // A copy: the error reaches the model through the store, by the upsert and then the reload
        // below.
        MailAccount failing = m.accountsArea().accounts()[2];
        failing.lastError = "IMAP 登录失败：用户名或授权码错误";
        seed->upsertAccount(failing);
        seed->upsertSavedSearch({.id = fixedUuid(70), .name = "发票", .query = "invoice", .icon = "magnifyingglass.circle.fill"});
        ASSERT_TRUE(reload());
        m.preferences().setVisualVibe(vibe);
        m.preferences().setAutoSyncInterval(AutoSyncInterval::threeMinutes);
        sidebar = std::make_unique<SidebarView>(sidebarAreas(m));
        QPalette colors = scheme == ColorScheme::dark ? ColorSchemeController::darkPalette()
                                                      : ColorSchemeController::lightPalette();
        // The accent replaces the stock highlight before the widget is shown, so the first paint
        // already has the look's colour.
        colors.setColor(QPalette::Highlight, accentTint(vibe, scheme));
        sidebar->setPalette(colors);
        // The tests expect 260 by 1000 pictures; change the size here and there together.
        sidebar->resize(260, 1000);
        sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
        settle();
        // The first demo account open on its folders, a syncing one and one with a sync error.
        const std::vector<MailAccount>& accounts = m.accountsArea().accounts();
        // Checked again because the reload has replaced the list since the first check, and
        // indexes 0 and 1 are read below.
        ASSERT_GE(accounts.size(), 3u);
        click(sidebar->accountItem(accounts[0].id)->chevron());
        // Set through the probe, so the picture needs no real sync caught midway.
        MailViewModelProbe::setSyncingAccountIds(m, {accounts[1].id});
        // Copied as a string, so the id stays valid if the folder map changes while the selection
        // loads.
        const std::string folderId = m.accountsArea().foldersByAccount().at(accounts[0].id).front().id;
        ASSERT_TRUE(finish([&] { return m.navigation().show(SidebarSelection::folder(folderId)); }));
        settle();
        spinFor(std::chrono::milliseconds(250)); // the folder list's fade-in
    }
};

TEST_F(SidebarScreenshots, ThemesLightAndDark) {
    const struct {
        VisualVibe vibe;
        ColorScheme scheme;
        const char* name;
    } looks[] = {{VisualVibe::swiss, ColorScheme::light, "swiss-light"},
                 {VisualVibe::aurora, ColorScheme::dark, "aurora-dark"},
                 {VisualVibe::aurora, ColorScheme::light, "aurora-light"},
                 {VisualVibe::warmPaper, ColorScheme::light, "warmpaper-light"},
                 {VisualVibe::oceanMidnight, ColorScheme::dark, "ocean-dark"}};
    // A null image marks the first look, which has nothing to be compared with: five looks give
    // four comparisons.
    QImage previous;
    for (const auto& look : looks) {
        openDemo(look.vibe, look.scheme);
        const QString name = QString::fromLatin1(look.name);
        const QImage shot = saveSidebarScreenshot(*sidebar, name);
        expectDrawn(shot, name, QSize(260, 1000));
        expectScheme(shot, look.scheme == ColorScheme::dark, name);
        if (!previous.isNull()) {
            // Catches a theme that is not applied: aurora-light and warmpaper-light are both
            // light, so only the vibe can push their share above 0.05.
            EXPECT_GT(differingShare(previous, shot), 0.05) << name.toStdString() << " looks as the one before";
        }
        previous = shot;
        // The sidebar goes first, since it was built over the model's areas.
        sidebar.reset();
        model.reset();
    }
}

TEST_F(SidebarScreenshots, ErrorPopoverAndMenusInEnglish) {
    // Set before openDemo builds the sidebar, so its texts are English from the start.
    L10n::shared().setPreference(AppLanguage::en);
    openDemo(VisualVibe::swiss, ColorScheme::light);
    const QImage english = saveSidebarScreenshot(*sidebar, QStringLiteral("swiss-light-en"));
    expectDrawn(english, QStringLiteral("swiss-light-en"), QSize(260, 1000));
    expectScheme(english, false, QStringLiteral("swiss-light-en"));
    // Index 2 is the account that openDemo gave a lastError.
    CustomAccountSidebarItem* failing = sidebar->accountItems().at(2);
    ASSERT_EQ(failing->accessory(), CustomAccountSidebarItem::Accessory::errorButton);
    click(failing->errorButton());
    // The popover may open after the click returns, so it is fetched and drawn only once it is
    // showing.
    ASSERT_TRUE(waitUntil([&] { return failing->showingErrorPopover(); }));
    QWidget* popover = failing->errorPopover();
    expectDrawn(saveSidebarScreenshot(*popover, QStringLiteral("error-popover-en")), QStringLiteral("error-popover-en"));
    popover->close();

    QMenu* menu = sidebar->openSyncMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    expectDrawn(saveSidebarScreenshot(*menu, QStringLiteral("sync-menu-en")), QStringLiteral("sync-menu-en"));
    menu->close();
}

} // namespace
} // namespace tessary::testing
