// The update banner, the tray's update item and icon, and the update rows of File, on real widgets
// under a window manager, while the service walks a release from the rig through available,
// downloading, ready and applying, or to failed; and none of them in a build without a feed.
#include "CapturingDesktop.h"
#include "Desktop/LaunchAtLoginService.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Shell/AppDelegate.h"
#include "Shell/ApplicationStartup.h"
#include "Shell/MenuBarExtra.h"
#include "UpdatePackages.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/MainMenuBar.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MainWindow/UpdateBanner.h"
#include "Views/Workspace/HelpCenterView.h"
#include "Views/Workspace/WorkspaceToolRouterView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// What the banner shows at one moment, read from its widgets.
struct BannerShot {
    // A default-constructed shot reads as a hidden banner with empty texts, which is what
    // `applying` holds until the quit request has been seen and what `first` returns when nothing
    // matches.
    bool shown = false;
    UpdateBanner::State state = UpdateBanner::State::available;
    QString title;
    QString action;
    bool actionEnabled = false;
    bool progressShown = false;
    QString symbol;
};

// The values fill BannerShot by position, so their order has to follow the order of its fields.
// isHidden() reports the widget's own hidden flag, so the result does not depend on whether the
// window around it is on screen.
BannerShot shoot(const UpdateBanner& banner) {
    return {!banner.isHidden(),        banner.state(),
            banner.titleLabel()->text(), banner.actionButton()->text(),
            banner.actionButton()->isEnabled(), !banner.progressBar()->isHidden(),
            banner.iconSymbol()};
}

// The banner once it has redrawn for the latest change (it redraws once per event-loop turn).
BannerShot shootSettled(const UpdateBanner& banner) {
    // Runs the event loop long enough for a queued redraw to happen; calling shoot() straight
    // after a change could still read the previous state.
    testing::spinFor(std::chrono::milliseconds(30));
    return shoot(banner);
}

class UpdateSurfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare exact English texts, so the language must not come from the machine's
        // settings.
        L10n::shared().setPreference(AppLanguage::en);
        // The installed script and the published package write to the same launch log, so a line
        // there tells which version was started. No test starts the 4.2.0 copy itself.
        testing::writeInstallFolder(install, "4.2.0", launchLog);
    }
    void TearDown() override {
        // The relaunched script writes its own process id and then execs sleep, which keeps that
        // id, so the kill reaches the sleeping process itself. This has to happen here, while the
        // work folder that holds the log still exists.
        for (const testing::Launch& launch : testing::launches(launchLog)) ::kill(launch.pid, SIGKILL);
        L10n::shared().setPreference(AppLanguage::system);
    }

    // The service, the main window and the tray, wired as the program wires them.
    struct Surfaces {
        // Members are built in the order they are declared, whatever the initialiser list says:
        // delegate and launchAtLogin come before the tray, which is handed both.
        Surfaces(AppUpdateService::Environment environment, testing::RecordingDesktop& desktop)
            : model(desktop.services()), service(std::move(environment)), window(model),
              tray(model.accountsArea(), model.windows(), model.sync(), model.presentation(), delegate, launchAtLogin) {
            window.attachUpdateService(service);
            tray.attachUpdateService(service);
            window.resize(1260, 780);
            window.show();
            // The tests send mouse clicks to widgets of this window, so it has to be on screen
            // before the constructor returns.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        // The cast result is dereferenced unchecked, so this relies on the window's menu bar being
        // a MainMenuBar.
        MainMenuBar& bar() { return *qobject_cast<MainMenuBar*>(window.menuBar()); }
        QAction& fileRestart() { return *bar().action(MenuCommand::restartToUpdate); }
        QAction& fileCheck() { return *bar().action(MenuCommand::checkForUpdates); }

        // Destruction runs in reverse order, so the tray and the window go before the service and
        // the model they were attached to. Keep the model and the service above them.
        MailViewModel model;
        AppUpdateService service;
        AppDelegate delegate;
        LaunchAtLoginService launchAtLogin{QStringLiteral("/usr/bin/Tessary")};
        MainWindow window;
        MenuBarExtra tray;
    };

    AppUpdateService::Environment inPlace(const std::string& feedURL) {
        AppUpdateService::Environment environment = testing::testEnvironment(feedURL, &alerts);
        environment.runningExecutable = QString::fromStdString((install / "bin" / "Tessary").string());
        environment.processId = application.pid();
        return environment;
    }

    testing::UpdateRig rig;
    testing::TemporaryDirectory work;
    // Both paths are computed from work.path(), so `work` must stay declared above them.
    fs::path launchLog = work.path() / "launches.log";
    fs::path install = work.path() / "apps" / "Tessary";
    // Started with the fixture, it sleeps for 60 seconds. quit() counts only when it ends a
    // process that is still running, so if the sleep ran out first, quits() would stay 0.
    testing::StandInApplication application;
    // The environment keeps a pointer to this list, so it must outlive the service; Surfaces is a
    // local of each test and is gone before the fixture's members.
    std::vector<testing::RecordedAlert> alerts;
    testing::RecordingDesktop desktop;
};

// The expected icon, drawn with the palette's current text colour. Images compare by content, so a
// test can hold this against the tray's label directly.
QImage trayIconFor(bool updateReady) {
    return MenuBarExtra::renderLabel(0, 64, QApplication::palette().color(QPalette::WindowText), updateReady);
}

TEST_F(UpdateSurfacesTest, AReleaseMovesThroughAvailableDownloadingReadyAndApplying) {
    const testing::PublishedRelease published =
        testing::publishRelease(rig, work.path(), launchLog, {.notes = std::string("Faster sync")});
    Surfaces ui(inPlace(published.feedURL), desktop);
    UpdateBanner& banner = *ui.window.updateBanner();
    EXPECT_FALSE(shootSettled(banner).shown) << "no release known yet";
    EXPECT_TRUE(ui.tray.checkForUpdatesAction()->isVisible());
    EXPECT_EQ(ui.tray.checkForUpdatesAction()->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(ui.tray.restartToUpdateAction()->isVisible());
    EXPECT_TRUE(ui.fileCheck().isVisible());
    EXPECT_FALSE(ui.fileRestart().isVisible());
    EXPECT_EQ(ui.tray.currentLabel(), trayIconFor(false));

    // The available and downloading states can pass between two polls, so every redraw is
    // recorded, and the connection is made before the check is triggered.
    std::vector<BannerShot> shots;
    // What the banner shows each time it redraws.
    QObject::connect(&banner, &UpdateBanner::refreshed, &banner, [&] { shots.push_back(shoot(banner)); });
    ui.tray.checkForUpdatesAction()->trigger();
    // Triggering the check is enough to reach the ready state: the download follows without a
    // click on the banner's button.
    ASSERT_TRUE(waitUntil([&] { return ui.service.isReadyToRestart(); }, std::chrono::seconds(30)));

    // Returns the earliest visible shot in the given state. If there is none, the expectation
    // fails with the state's number and a blank shot comes back, so the end iterator is not
    // dereferenced and the later expectations still run.
    auto first = [&](UpdateBanner::State state) {
        const auto found = std::find_if(shots.begin(), shots.end(),
                                        [&](const BannerShot& shot) { return shot.shown && shot.state == state; });
        EXPECT_NE(found, shots.end()) << int(state);
        return found == shots.end() ? BannerShot{} : *found;
    };
    const BannerShot available = first(UpdateBanner::State::available);
    EXPECT_EQ(available.title, QStringLiteral("New version available: Tessary v99.1.0"));
    EXPECT_EQ(available.action, QStringLiteral("Update & Restart"));
    EXPECT_TRUE(available.actionEnabled);
    EXPECT_EQ(available.symbol, QStringLiteral("arrow.down.circle.fill"));
    const BannerShot downloading = first(UpdateBanner::State::downloading);
    // What follows the dot changes as the download proceeds, so only the fixed start of the title
    // is compared, and only the percent sign of the button's text.
    EXPECT_TRUE(downloading.title.startsWith(QStringLiteral("Downloading Tessary v99.1.0 · "))) << downloading.title.toStdString();
    EXPECT_TRUE(downloading.action.endsWith(u'%'));
    EXPECT_FALSE(downloading.actionEnabled);
    EXPECT_TRUE(downloading.progressShown);
    // Ready lasts until the user acts, so it can be read from the live banner instead of the
    // recorded shots.
    const BannerShot ready = shootSettled(banner);
    EXPECT_EQ(ready.state, UpdateBanner::State::ready);
    EXPECT_EQ(ready.title, QStringLiteral("Tessary v99.1.0 ready — restart to update"));
    EXPECT_EQ(ready.action, QStringLiteral("Restart to Update"));
    EXPECT_TRUE(ready.actionEnabled);
    EXPECT_FALSE(ready.progressShown);
    EXPECT_EQ(ready.symbol, QStringLiteral("sparkles"));

    // The tray and File offer the restart in place of the check; the tray's icon says so too.
    ASSERT_TRUE(waitUntil([&] { return ui.fileRestart().isVisible(); }));
    for (QAction* restart : {ui.tray.restartToUpdateAction(), &ui.fileRestart()})
        EXPECT_EQ(restart->text(), QStringLiteral("Restart to Update (v99.1.0)"));
    EXPECT_FALSE(ui.tray.checkForUpdatesAction()->isVisible());
    EXPECT_FALSE(ui.fileCheck().isVisible());
    EXPECT_EQ(ui.tray.currentLabel(), trayIconFor(true));
    // Without this, the comparison above would also pass if the drawing ignored updateReady and
    // both images were the same.
    EXPECT_NE(ui.tray.currentLabel(), trayIconFor(false)) << "the staged icon is not the mail icon";
    // With the same first argument, 5, a staged update yields the arrow symbol and no update
    // yields none, so the symbol depends on the second argument here.
    EXPECT_EQ(MenuBarExtra::labelSymbol(5, true), "arrow.down.circle.fill");
    EXPECT_EQ(MenuBarExtra::labelSymbol(5, false), std::nullopt);
    // The check's own status line came as a plain banner of the window.
    ASSERT_TRUE(ui.model.presentation().bannerNotice());
    EXPECT_EQ(ui.model.presentation().bannerNotice()->message,
              QStringLiteral("Downloading Tessary v99.1.0 in background…"));
    EXPECT_FALSE(ui.model.presentation().bannerNotice()->isError);

    BannerShot applying;
    ui.service.onRequestQuit = [&] {
        QTimer::singleShot(0, &banner, [&] {
            applying = shoot(banner);
            application.quit();
        });
    };
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return application.quits() == 1; }));
    EXPECT_EQ(applying.action, QStringLiteral("Restarting…"));
    EXPECT_FALSE(applying.actionEnabled);
    // One line in the log means one relaunch. Had the old folder been started again, the line
    // would begin with 4.2.0 instead of 99.1.0.
    ASSERT_TRUE(waitUntil([&] { return testing::launches(launchLog).size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(testing::launches(launchLog).front().version, "99.1.0");
}

// The help centre's version card over the same service: its check finds the release, its button
// counts the download and asks to restart, and restarts.
TEST_F(UpdateSurfacesTest, TheHelpCentresVersionCardFollowsAReleaseToTheRestart) {
    const testing::PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog, {});
    Surfaces ui(inPlace(published.feedURL), desktop);
    // The page has to be opened first, since the view below is taken from the tool page on show.
    ui.model.navigation().openTool(WorkspaceToolPage::help);
    auto* help = qobject_cast<HelpCenterView*>(ui.window.paneArea()->toolPage()->pageView());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->updateButton()->isHidden()) << "no release known yet";
    struct CardShot {
        QString label;
        bool enabled;
        bool progressShown;
    };
    std::vector<CardShot> shots;
    // Directly connected slots run in the order they were connected, so this one, added after the
    // page was built, runs after those the page connected to this signal while being built.
    // Passing `help` as context ends the connection with the view.
    QObject::connect(&ui.service, &AppUpdateService::stateChanged, help, [&] {
        if (help->updateButton()->isVisibleTo(help))
            shots.push_back({help->updateButton()->text(), help->updateButton()->isEnabled(), help->progressPart()->isVisibleTo(help)});
    });
    QTest::mouseClick(help->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui.service.isReadyToRestart(); }, std::chrono::seconds(30)));
    // Asks only whether such a shot occurred at some point, not when or how often.
    auto seen = [&](auto match) { return std::any_of(shots.begin(), shots.end(), match); };
    // In a Qt button's text a single & marks a shortcut key, so the card doubles it to show one.
    EXPECT_TRUE(seen([](const CardShot& shot) { return shot.label == QStringLiteral("Update && Restart") && shot.enabled; }));
    EXPECT_TRUE(seen([](const CardShot& shot) {
        return shot.label.startsWith(QStringLiteral("Downloading ")) && shot.label.endsWith(u'%') && !shot.enabled && shot.progressShown;
    }));
    EXPECT_EQ(help->updateButton()->text(), QStringLiteral("Restart to Update"));
    EXPECT_TRUE(help->updateButton()->isEnabled());
    EXPECT_TRUE(help->progressPart()->isHidden());

    QString applying;
    ui.service.onRequestQuit = [&] {
        QTimer::singleShot(0, help, [&] {
            applying = help->updateButton()->text();
            application.quit();
        });
    };
    QTest::mouseClick(help->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return application.quits() == 1; }));
    EXPECT_EQ(applying, QStringLiteral("Restarting…"));
    ASSERT_TRUE(waitUntil([&] { return testing::launches(launchLog).size() == 1; }, std::chrono::seconds(30)));
}

TEST_F(UpdateSurfacesTest, AFailedUpdateShowsItsTextWithRetryAndClosingHidesItUntilTheNextFind) {
    // The feed carries the digest of the package with one extra character. The release is signed
    // with the trusted key after that digest is filled in, so the digest is what fails, not the
    // signer.
    const testing::PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog, {.wrongDigest = true});
    Surfaces ui(inPlace(published.feedURL), desktop);
    UpdateBanner& banner = *ui.window.updateBanner();
    ui.fileCheck().trigger();
    // Waits for the error and for the end of the download, so that the banner is read in its final
    // state.
    ASSERT_TRUE(waitUntil([&] { return ui.service.lastUpdateError().has_value() && !ui.service.isDownloading(); }));
    const BannerShot failed = shootSettled(banner);
    EXPECT_TRUE(failed.shown);
    EXPECT_EQ(failed.state, UpdateBanner::State::failed);
    EXPECT_EQ(failed.title, QStringLiteral("SHA-256 verification failed — update aborted"));
    EXPECT_EQ(failed.action, QStringLiteral("Retry Update"));
    EXPECT_TRUE(failed.actionEnabled);
    EXPECT_EQ(failed.symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_TRUE(ui.tray.checkForUpdatesAction()->isVisible());
    EXPECT_FALSE(ui.tray.restartToUpdateAction()->isVisible());
    EXPECT_EQ(ui.tray.currentLabel(), trayIconFor(false));

    QTest::mouseClick(banner.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(shootSettled(banner).shown);
    // Closing the banner does not silence the release for good: a new check that finds it again
    // brings the banner back.
    ui.fileCheck().trigger();
    ASSERT_TRUE(waitUntil([&] { return shoot(banner).shown; }));
    // Lets the second attempt finish, so that no check or download is still running when the
    // surfaces are taken down.
    ASSERT_TRUE(waitUntil([&] { return !ui.service.isChecking() && !ui.service.isDownloading(); }));
    EXPECT_EQ(application.quits(), 0);
}

// A build without a key downloads nothing: the banner's and the card's action name the download
// the browser is handed, not a restart, in each language.
TEST_F(UpdateSurfacesTest, ABuildWithoutAKeyOffersTheDownloadNotARestart) {
    // testEnvironment opens links through QDesktopServices, so the capturing handler has to be in
    // place before the button is clicked.
    testing::CapturingDesktop browser({QStringLiteral("x-scheme-handler/https")});
    const testing::PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);
    Surfaces ui(testing::testEnvironment(published.feedURL, &alerts, false), desktop);
    UpdateBanner& banner = *ui.window.updateBanner();
    ui.model.navigation().openTool(WorkspaceToolPage::help);
    auto* help = qobject_cast<HelpCenterView*>(ui.window.paneArea()->toolPage()->pageView());
    ASSERT_NE(help, nullptr);
    ui.fileCheck().trigger();
    ASSERT_TRUE(waitUntil([&] { return ui.service.availableUpdate().has_value() && !ui.service.isChecking(); }));
    struct Case {
        AppLanguage language;
        const char* action;
    };
    // The widgets are not rebuilt between languages, so this also checks that a language change
    // reaches a banner and a card already showing an offer.
    for (const Case& c : {
             Case{AppLanguage::en, "Download & Install"},
             Case{AppLanguage::zhHans, "下载并安装"},
             Case{AppLanguage::ja, "ダウンロードしてインストール"},
         }) {
        L10n::shared().setPreference(c.language);
        const BannerShot offered = shootSettled(banner);
        EXPECT_TRUE(offered.shown);
        EXPECT_EQ(offered.state, UpdateBanner::State::available);
        EXPECT_EQ(offered.action, QString::fromUtf8(c.action));
        EXPECT_TRUE(offered.actionEnabled);
        // The card's label doubles the ampersand: "Download & Install" becomes "Download &&
        // Install", while the Chinese and Japanese texts have none and stay as they are.
        EXPECT_EQ(help->updateButton()->text(), QString::fromUtf8(c.action).replace(u'&', QStringLiteral("&&")));
        EXPECT_TRUE(help->updateButton()->isVisibleTo(help));
    }
    // The status message below is compared in English, so the last language of the loop must not
    // remain set.
    L10n::shared().setPreference(AppLanguage::en);
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(browser.waitForHandOvers(1));
    EXPECT_EQ(browser.handedOver().front(), QString::fromStdString(published.release.downloadUrl));
    EXPECT_EQ(ui.service.statusMessage(), QStringLiteral("Opened the download link in the browser"));
    // The link went to the browser and the service did not fetch the package itself.
    EXPECT_EQ(rig.hits(published.packagePath), 0);
    EXPECT_EQ(application.quits(), 0);
}

TEST_F(UpdateSurfacesTest, ABuildWithoutAFeedShowsNoUpdateRowOrBanner) {
    Surfaces ui(testing::testEnvironment("", &alerts), desktop);
    // Automatic checks are asked for on purpose: with an empty feed URL this must start none.
    ui.service.startAutomaticChecks();
    ui.bar().refresh();
    EXPECT_FALSE(shootSettled(*ui.window.updateBanner()).shown);
    for (QAction* row : {ui.tray.checkForUpdatesAction(), ui.tray.restartToUpdateAction(), &ui.fileCheck(), &ui.fileRestart()})
        EXPECT_FALSE(row->isVisible()) << row->text().toStdString();
    // Runs the event loop for a moment before counting, so that a check queued for a later turn
    // would be noticed too.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ui.service.checksStarted(), 0);
}

// Start-up hands the service the shell's own quit: the application really ends (the event loop
// returns) and its quit steps run, which keep a send still in its undo window as a draft.
TEST(UpdateQuit, TheUpdatesQuitRequestIsTheShellsQuitWithItsSteps) {
    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    AppDelegate delegate;
    QMainWindow window;
    delegate.applicationDidFinishLaunching(true);
    AppUpdateService::Environment environment = testing::testEnvironment("https://127.0.0.1:9/appcast.json", nullptr);
    // Puts the first automatic check far beyond the ten-second limit below, so the test does not
    // depend on the loopback feed address answering.
    environment.firstCheckDelay = std::chrono::hours(1);
    AppUpdateService service(environment);
    runStartupTask(delegate, model, window, &service);
    ASSERT_TRUE(
        waitUntil([&] { return model.accountsArea().hasBootstrapped() && bool(service.onRequestQuit); }));
    int quitSteps = 0;
    // `steps` holds a copy of the handler that start-up installed, taken before it is replaced.
    // Calling delegate.onWillTerminate from inside instead would call this wrapper again without
    // end.
    delegate.onWillTerminate = [&, steps = delegate.onWillTerminate] {
        ++quitSteps;
        steps();
    };
    // The request is queued to run inside exec(), because Qt ignores a quit made before the event
    // loop has started.
    QTimer::singleShot(0, &service, [&] { service.onRequestQuit(); });
    // A request that does not quit ends the loop with another status instead of hanging.
    QTimer::singleShot(std::chrono::seconds(10), qApp, [] { QCoreApplication::exit(1); });
    // A normal quit returns 0, the fallback timer 1.
    EXPECT_EQ(QApplication::exec(), 0);
    // A bare application quit would also return 0, so the status alone is not enough: the
    // delegate's flag and the step count show that the shell's own quit ran, with its steps run
    // once.
    EXPECT_TRUE(delegate.forceQuit);
    EXPECT_EQ(quitSteps, 1);
}

} // namespace
} // namespace tessary
