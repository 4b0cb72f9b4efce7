// The main window over the demo workspace, kept as screenshots under build/screenshots/mainwindow
// for a look by eye: two themes in light and dark, the welcome state, the notices and the menu.
#include "MainWindowTestSupport.h"

#include "Demo/DemoDataSeeder.h"
#include "MailViewModelProbe.h"
#include "Storage/MailStore.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/MainWindow/BottomNotices.h"

#include <filesystem>

namespace tessary::testing {
namespace {

bool restsInPlace(QWidget* capsule) {
    return static_cast<NoticeCapsule*>(capsule)->capsuleGeometry().bottom() + 1 == capsule->parentWidget()->height() - BottomNoticeSlot::kBottomDistance;
}

class MainWindowScreenshots : public MainWindowTest {
protected:
    // The demo workspace's accounts, read from a store the demo seeder filled.
    MainWindow& openDemo(VisualVibe vibe, AppAppearance appearance) {
        const std::filesystem::path folder = std::filesystem::path(QDir::tempPath().toStdString()) /
            ("mainwindow-demo-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<MailAccount> accounts;
        {
            MailStore store(folder / "mail.sqlite");
            DemoDataSeeder::seedDemoAccounts(store);
            accounts = store.fetchAccounts();
        }
        std::filesystem::remove_all(folder);
        EXPECT_FALSE(accounts.empty());
        // The demo's accounts without the start-up's reload, which would also fill the list pane:
        // the pictures show the list empty, as they always have.
        MailViewModelProbe::setHasBootstrapped(*model, true);
        MailViewModelProbe::setAccounts(*model, accounts);
        model->preferences().setVisualVibe(vibe);
        model->preferences().setAppearance(appearance);
        MainWindow& w = show();
        EXPECT_EQ(w.contentState(), MainWindow::ContentState::panes);
        return w;
    }
};

TEST_F(MainWindowScreenshots, DemoWorkspaceSwissLight) {
    MainWindow& w = openDemo(VisualVibe::swiss, AppAppearance::light);
    model->presentation().showBanner(QStringLiteral("已移到归档"), false, true);
    EXPECT_TRUE(waitUntil([&] { return restsInPlace(w.noticeSlot()->banner()); }));
    saveScreenshot(w, QStringLiteral("demo-swiss-light"));
    saveScreenshot(*w.noticeSlot()->banner(), QStringLiteral("banner-undo"));
}

TEST_F(MainWindowScreenshots, DemoWorkspaceOceanDark) {
    MainWindow& w = openDemo(VisualVibe::oceanMidnight, AppAppearance::dark);
    model->presentation().showBanner(QStringLiteral("同步失败"), true, false);
    EXPECT_TRUE(waitUntil([&] { return restsInPlace(w.noticeSlot()->banner()); }));
    saveScreenshot(w, QStringLiteral("demo-ocean-dark"));
}

TEST_F(MainWindowScreenshots, ToastAndPreferencesMenu) {
    MainWindow& w = openDemo(VisualVibe::aurora, AppAppearance::light);
    MailViewModelProbe::setPendingSend(
        *model,
        PendingScheduledSend{fixedUuid(3), QStringLiteral("anna@example.org"), QStringLiteral("Demo"), 7});
    EXPECT_TRUE(waitUntil([&] { return restsInPlace(w.noticeSlot()->toast()); }));
    saveScreenshot(w, QStringLiteral("demo-aurora-toast"));
    saveScreenshot(*w.noticeSlot()->toast(), QStringLiteral("toast"));

    PreferencesMenuButton* button = w.topBar()->preferencesButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button->menu() && button->menu()->isVisible(); }));
    saveScreenshot(*button->menu(), QStringLiteral("preferences-menu"));
}

TEST_F(MainWindowTest, WelcomeStateScreenshot) {
    startUp();
    MainWindow& w = show();
    EXPECT_EQ(w.contentState(), MainWindow::ContentState::welcome);
    saveScreenshot(w, QStringLiteral("welcome"));
}

} // namespace
} // namespace tessary::testing
