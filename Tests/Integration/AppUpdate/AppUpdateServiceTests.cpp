// The update service against the update rig: what a check finds and says, the signed download
// staged under the cache and reused, the refusals that stage nothing, the install in place by the
// real apply script (swap, rollback, relaunch seen by its process id), the manual path and the
// keyless build's browser path through the test's own desktop defaults, and the automatic checks.
#include "ViewModels/AppUpdateService.h"

#include "CapturingDesktop.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestSupport.h"
#include "UpdatePackages.h"
#include "UpdateRig.h"
#include "ViewModels/AppUpdateTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::PublishedRelease;
using testing::RecordedAlert;
using testing::ReleaseOptions;
using testing::TemporaryDirectory;
using testing::UpdateRig;
using testing::waitUntil;

fs::path stagingFolder() {
    return fs::path(qEnvironmentVariable("XDG_CACHE_HOME").toStdString()) / "Tessary" / "UpdateStaging";
}

class AppUpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::shared().setPreference(AppLanguage::en); }
    void TearDown() override { L10n::shared().setPreference(AppLanguage::system); }

    // Checks by hand and waits until the download it started has ended.
    static void checkAndSettle(AppUpdateService& service) {
        service.checkForUpdates(true);
        ASSERT_TRUE(waitUntil([&] { return !service.isChecking(); }));
        ASSERT_TRUE(waitUntil([&] { return !service.isDownloading(); }));
        testing::spinFor(std::chrono::milliseconds(50));
        ASSERT_TRUE(waitUntil([&] { return !service.isDownloading(); }));
    }

    UpdateRig rig;
    TemporaryDirectory work;
    fs::path launchLog = work.path() / "launches.log";
    std::vector<RecordedAlert> alerts;
};

TEST_F(AppUpdateServiceTest, ANewerSignedReleaseIsStagedOnceAndReused) {
    const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);
    AppUpdateService service(testing::testEnvironment(published.feedURL, &alerts));
    QStringList statusLines;
    QObject::connect(&service, &AppUpdateService::stateChanged, &service, [&] {
        if (service.statusMessage() && (statusLines.isEmpty() || statusLines.back() != *service.statusMessage()))
            statusLines.push_back(*service.statusMessage());
    });
    checkAndSettle(service);
    ASSERT_TRUE(service.isReadyToRestart()) << service.statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Tessary v99.1.0 is ready — restart to update"));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Verifying package integrity (SHA-256)…")));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Verifying and extracting the new Tessary package…")))
        << statusLines.join(u'|').toStdString();
    EXPECT_EQ(service.updateStage(), QStringLiteral("ready"));
    EXPECT_TRUE(alerts.empty());
    const fs::path staged = stagingFolder() / "Tessary-99.1.0";
    EXPECT_EQ(service.stagedAppPath(), QString::fromStdString(staged.string()));
    EXPECT_EQ(files::readFile(staged / "share" / "tessary" / "version.txt"), "99.1.0\n");
    EXPECT_TRUE(fs::exists(stagingFolder() / "Tessary-99.1.0.tar.gz"));
    EXPECT_EQ(rig.hits(published.packagePath), 1);

    // Found again, and handed over again: the staged copy answers both.
    checkAndSettle(service);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Tessary v99.1.0 is ready — restart to update"));
    bool reused = false;
    auto stage = [&]() -> QCoro::Task<> { reused = co_await service.downloadAndStageUpdate(published.release); };
    stage();
    ASSERT_TRUE(waitUntil([&] { return reused; }));
    EXPECT_EQ(rig.hits(published.packagePath), 1);

    // A staged copy deleted behind the service's back is fetched again.
    fs::remove_all(staged);
    checkAndSettle(service);
    EXPECT_TRUE(service.isReadyToRestart());
    EXPECT_EQ(rig.hits(published.packagePath), 2);
    EXPECT_TRUE(fs::exists(staged / "bin" / "Tessary"));
}

// Each ends in the failure reset with its text; nothing is left staged, and a digest that is not
// the signed one leaves no downloaded file behind.
TEST_F(AppUpdateServiceTest, ReleasesThatDoNotVerifyStageNothing) {
    struct Case {
        const char* name;
        ReleaseOptions options;
        const char* text;
    };
    for (const Case& c : {
             Case{"another signer", {.otherSigner = true}, "Update signature verification failed — update aborted"},
             Case{"digest not the package's", {.wrongDigest = true}, "SHA-256 verification failed — update aborted"},
             Case{"version that is a path", {.version = "99.1.0/../../x"}, "Invalid update URL (HTTPS required) — update aborted"},
             Case{"package without the program", {.completePackage = false}, "Failed to verify or extract the update package"},
             // The install folder is the tarball's one top-level folder, nothing else.
             Case{"package without its folder", {.layout = testing::PackageLayout::contentsAtTop},
                  "Failed to verify or extract the update package"},
             Case{"package with a second folder", {.layout = testing::PackageLayout::twoFolders},
                  "Failed to verify or extract the update package"},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(stagingFolder());
        const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog, c.options);
        AppUpdateService service(testing::testEnvironment(published.feedURL, &alerts));
        checkAndSettle(service);
        EXPECT_FALSE(service.isReadyToRestart());
        EXPECT_EQ(service.lastUpdateError(), QString::fromUtf8(c.text));
        EXPECT_EQ(service.statusMessage(), QString::fromUtf8(c.text));
        EXPECT_EQ(service.updateStage(), QString());
        EXPECT_EQ(service.downloadProgress(), 0.0);
        EXPECT_FALSE(service.stagedAppPath());
        std::error_code ignored;
        EXPECT_TRUE(!fs::exists(stagingFolder(), ignored) || fs::is_empty(stagingFolder(), ignored));
    }
}

TEST_F(AppUpdateServiceTest, AManualCheckSaysWhatItFoundInAnAlert) {
    const AppcastRelease running{
        .version = std::string(TessaryVersion::current),
        .build = update::numberOrZero(TessaryVersion::build),
        .downloadUrl = "https://example.invalid/Tessary.tar.gz",
    };
    const std::string sameFeed = rig.fileURL(rig.publish("appcast-same.json", testing::feedDocument(running)));
    const std::string brokenFeed = rig.fileURL(rig.publish("appcast-broken.json", "{\"version\": 4}"));
    const std::string missingFeed = rig.fileURL("missing-" + Uuid::random().string() + "/appcast.json");
    struct Case {
        std::string feed;
        QString status;
        QString alertTitle;
        bool warning;
    };
    for (const Case& c : {
             Case{sameFeed, QStringLiteral("Tessary is up to date (v4.2.0 Build 48)"), QStringLiteral("You're Up to Date"), false},
             Case{missingFeed, QStringLiteral("Update check failed: server temporarily unavailable"),
                  QStringLiteral("Update Check Failed"), true},
             Case{brokenFeed, QString(), QStringLiteral("Update Check Failed"), true},
         }) {
        SCOPED_TRACE(c.feed);
        alerts.clear();
        AppUpdateService service(testing::testEnvironment(c.feed, &alerts));
        checkAndSettle(service);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, c.alertTitle);
        EXPECT_EQ(alerts[0].isWarning, c.warning);
        if (c.status.isEmpty())
            EXPECT_TRUE(service.statusMessage()->startsWith(QStringLiteral("Update check failed: ")));
        else
            EXPECT_EQ(service.statusMessage(), c.status);
        EXPECT_EQ(alerts[0].message, c.warning ? *service.statusMessage()
                                               : QStringLiteral("Tessary v4.2.0 (Build 48) is currently the newest version available."));
        EXPECT_FALSE(service.availableUpdate());

        // The same feed checked automatically says nothing at all.
        alerts.clear();
        const auto before = service.statusMessage();
        service.checkForUpdates(false);
        ASSERT_TRUE(waitUntil([&] { return !service.isChecking(); }));
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(service.statusMessage(), before);
    }
}

// A throwaway install folder, the running program inside it, and the package of a newer version
// staged for it. The stand-in application quits when the service asks.
class InstallInPlaceTest : public AppUpdateServiceTest {
protected:
    void SetUp() override {
        AppUpdateServiceTest::SetUp();
        testing::writeInstallFolder(install, "4.2.0", launchLog);
    }
    ~InstallInPlaceTest() override {
        for (const testing::Launch& launch : testing::launches(launchLog)) ::kill(launch.pid, SIGKILL);
    }

    AppUpdateService::Environment environment(const PublishedRelease& published) {
        AppUpdateService::Environment environment = testing::testEnvironment(published.feedURL, &alerts);
        environment.runningExecutable = QString::fromStdString((install / "bin" / "Tessary").string());
        environment.processId = application->pid();
        return environment;
    }

    fs::path apps = work.path() / "apps";
    fs::path install = apps / "Tessary";
    std::unique_ptr<testing::StandInApplication> application = std::make_unique<testing::StandInApplication>();
};

// The script swaps in the new folder and starts it; with the move into place made to fail, it puts
// the old folder back and starts that one instead. Either way nothing of the swap is left beside it.
TEST_F(InstallInPlaceTest, TheApplyScriptSwapsOrRollsBackAndRelaunches) {
    struct Case {
        const char* name;
        bool failSwap;
        const char* relaunched;
    };
    for (const Case& c : {Case{"swap", false, "99.1.0"}, Case{"failed swap", true, "4.2.0"}}) {
        SCOPED_TRACE(c.name);
        const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);
        AppUpdateService service(environment(published));
        service.onRequestQuit = [&] { application->quit(); };
        checkAndSettle(service);
        ASSERT_TRUE(service.isReadyToRestart());
        const QString staged = *service.stagedAppPath();

        const QByteArray path = qgetenv("PATH");
        const fs::path tools = work.path() / "tools";
        if (c.failSwap) {
            // The new copy cannot be moved into place; every other move is the real one.
            fs::create_directories(tools);
            files::writeNewFile(tools, "mv",
                                "#!/bin/sh\ncase \"$2\" in *.tessary-new) exit 1 ;; esac\nexec /bin/mv \"$@\"\n", 0755);
            qputenv("PATH", QByteArray::fromStdString(tools.string()) + ':' + path);
        }
        service.downloadAndInstallUpdate();
        qputenv("PATH", path);
        EXPECT_TRUE(service.isApplyingUpdate());
        EXPECT_EQ(service.statusMessage(), QStringLiteral("Applying update & restarting Tessary…"));
        EXPECT_EQ(application->quits(), 1);

        ASSERT_TRUE(waitUntil([&] { return testing::launches(launchLog).size() == 1; }, std::chrono::seconds(30)));
        const testing::Launch launch = testing::launches(launchLog).front();
        EXPECT_EQ(launch.version, c.relaunched);
        EXPECT_EQ(::kill(launch.pid, 0), 0) << "the relaunched program runs";
        EXPECT_EQ(files::readFile(install / "share" / "tessary" / "version.txt"), std::string(c.relaunched) + "\n");
        EXPECT_FALSE(fs::exists(apps / "Tessary.tessary-new"));
        EXPECT_FALSE(fs::exists(apps / "Tessary.tessary-backup"));
        // A swap uses up the staged copy; a failed one leaves it for another try.
        EXPECT_EQ(QFileInfo::exists(staged), c.failSwap);
        EXPECT_EQ(fs::exists(stagingFolder() / "Tessary-99.1.0.tar.gz"), c.failSwap);

        ::kill(launch.pid, SIGKILL);
        fs::remove(launchLog);
        fs::remove_all(install);
        testing::writeInstallFolder(install, "4.2.0", launchLog);
        fs::remove_all(stagingFolder());
        fs::remove_all(tools);
        application = std::make_unique<testing::StandInApplication>();
    }
}

TEST_F(AppUpdateServiceTest, TheProgressLineByStage) {
    struct Case {
        const char* stage;
        double progress;
        std::int64_t downloaded;
        std::int64_t total;
        const char* line;
    };
    for (const Case& c : {
             Case{"downloading", 0.4, 41943040, 104857600, "40% (40.0 / 100.0 MB)"},
             Case{"downloading", 0.5, 5000, -1, "50%"},
             Case{"downloading", 0.005, 0, 0, "1%"},
             Case{"verifying", 0.94, 0, 0, "Verifying SHA-256… 94%"},
             Case{"extracting", 0.97, 0, 0, "Preparing update package… 97%"},
             Case{"extracting", 1.7, 0, 0, "Preparing update package… 100%"},
             Case{"ready", 1, 0, 0, ""},
             Case{"", 0, 0, 0, ""},
         })
        EXPECT_EQ(AppUpdateService::formattedProgressDetail(QString::fromUtf8(c.stage), c.progress, c.downloaded, c.total),
                  QString::fromUtf8(c.line))
            << c.stage << " " << c.progress;

    // The unpacking stage in each language: its status line names the package, its detail counts.
    struct Lines {
        AppLanguage language;
        const char* status;
        const char* detail;
    };
    for (const Lines& c : {
             Lines{AppLanguage::en, "Verifying and extracting the new Tessary package…", "Preparing update package… 97%"},
             Lines{AppLanguage::zhHans, "正在验证并解压新版 Tessary 安装包…", "正在解压准备更新包… 97%"},
             Lines{AppLanguage::ja, "新しい Tessary パッケージを検証・展開中…", "更新パッケージを展開中… 97%"},
         }) {
        L10n::shared().setPreference(c.language);
        EXPECT_EQ(updatetexts::extracting(), QString::fromUtf8(c.status));
        EXPECT_EQ(AppUpdateService::formattedProgressDetail(QStringLiteral("extracting"), 0.97, 0, 0), QString::fromUtf8(c.detail));
    }
}

// The script waits 15 s for the application to end; one that keeps running is left as it was: no
// swap, no second instance, the staged copy kept. Later installs in this process do nothing.
TEST_F(InstallInPlaceTest, AnApplicationThatDoesNotQuitIsLeftAlone) {
    const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);
    AppUpdateService service(environment(published));
    int quitRequests = 0;
    service.onRequestQuit = [&] { ++quitRequests; };
    checkAndSettle(service);
    ASSERT_TRUE(service.isReadyToRestart());
    // Named after the process it waits for, so tests running beside this one have others.
    const std::string name = "tessary-apply-update-" + std::to_string(application->pid()) + ".sh";
    auto scripts = [&] {
        std::vector<fs::path> found;
        std::error_code error; // folders of other tests come and go meanwhile
        for (fs::directory_iterator entry(files::privateTemporaryDirectory(), error), end; !error && entry != end;
             entry.increment(error))
            if (fs::exists(entry->path() / name, error)) found.push_back(entry->path() / name);
        return found;
    };
    ASSERT_TRUE(scripts().empty());
    service.downloadAndInstallUpdate();
    service.downloadAndInstallUpdate();
    EXPECT_EQ(quitRequests, 1);
    ASSERT_EQ(scripts().size(), 1u);
    // The script deletes itself once it gives up.
    ASSERT_TRUE(waitUntil([&] { return scripts().empty(); }, std::chrono::seconds(40)));
    testing::spinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(testing::launches(launchLog).empty());
    EXPECT_EQ(files::readFile(install / "share" / "tessary" / "version.txt"), "4.2.0\n");
    EXPECT_TRUE(QFileInfo::exists(*service.stagedAppPath()));
    EXPECT_TRUE(service.isApplyingUpdate());
}

TEST(InstallFolder, InPlaceOnlyForAMarkedFolderOfItsOwn) {
    TemporaryDirectory work;
    const fs::path marked = work.path() / "marked";
    const fs::path unmarked = work.path() / "unmarked";
    fs::create_directories(marked / "bin");
    fs::create_directories(unmarked / "bin");
    files::writeNewFile(marked, AppUpdateService::installMarker, "");
    struct Case {
        fs::path executable;
        bool inPlace;
    };
    for (const Case& c : {
             Case{marked / "bin" / "Tessary", true},
             Case{unmarked / "bin" / "Tessary", false},
             Case{marked / "Tessary", false},
             Case{marked / "bin" / "tessary-mcp", false},
             Case{"/usr/bin/Tessary", false},
             Case{"/usr/local/bin/Tessary", false},
         }) {
        const auto folder = AppUpdateService::inPlaceInstallFolder(QString::fromStdString(c.executable.string()));
        EXPECT_EQ(folder.has_value(), c.inPlace) << c.executable;
        if (c.inPlace) {
            EXPECT_EQ(*folder, QString::fromStdString(marked.string()));
        }
    }
}

// Not in place: the verified folder goes to the desktop's file manager. A build without a key
// never downloads; its install opens the release's link in the browser.
TEST_F(AppUpdateServiceTest, WithoutAnInstallFolderOrAKeyThePersonIsHandedTheUpdate) {
    testing::CapturingDesktop desktop({QStringLiteral("inode/directory"), QStringLiteral("x-scheme-handler/https")});
    const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);

    AppUpdateService manual(testing::testEnvironment(published.feedURL, &alerts));
    bool quitRequested = false;
    manual.onRequestQuit = [&] { quitRequested = true; };
    checkAndSettle(manual);
    ASSERT_TRUE(manual.isReadyToRestart());
    manual.downloadAndInstallUpdate();
    ASSERT_TRUE(desktop.waitForHandOvers(1));
    EXPECT_EQ(desktop.handedOver().front(), *manual.stagedAppPath());
    EXPECT_EQ(manual.statusMessage(), QStringLiteral("Opening verified package (install folder is read-only)"));
    EXPECT_FALSE(manual.isApplyingUpdate());
    EXPECT_FALSE(quitRequested);

    fs::remove_all(stagingFolder());
    AppUpdateService keyless(testing::testEnvironment(published.feedURL, &alerts, false));
    checkAndSettle(keyless);
    ASSERT_TRUE(keyless.availableUpdate());
    EXPECT_EQ(keyless.statusMessage(), QStringLiteral("New version available: Tessary v99.1.0"));
    keyless.downloadAndInstallUpdate();
    ASSERT_TRUE(desktop.waitForHandOvers(2));
    EXPECT_EQ(desktop.handedOver().back(), QString::fromStdString(published.release.downloadUrl));
    EXPECT_EQ(keyless.statusMessage(), QStringLiteral("Opened the download link in the browser"));
    EXPECT_EQ(rig.hits(published.packagePath), 1) << "only the build with a key downloaded";
    EXPECT_FALSE(fs::exists(stagingFolder()));
}

TEST_F(AppUpdateServiceTest, AutomaticChecksStartOnceAndCheckAgainAtWake) {
    const PublishedRelease published = testing::publishRelease(rig, work.path(), launchLog);
    auto wake = std::make_shared<testing::ManualWake>();
    AppUpdateService::Environment environment = testing::testEnvironment(published.feedURL, &alerts);
    environment.wake = wake;
    environment.firstCheckDelay = std::chrono::milliseconds(10);
    environment.checkPeriod = std::chrono::hours(6);
    AppUpdateService service(environment);
    service.startAutomaticChecks();
    service.startAutomaticChecks();
    ASSERT_TRUE(waitUntil([&] { return service.isReadyToRestart(); }));
    testing::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(service.checksStarted(), 1);
    EXPECT_EQ(wake->registrations, 1);
    wake->wake();
    ASSERT_TRUE(waitUntil([&] { return service.checksStarted() == 2 && !service.isChecking(); }));
    EXPECT_TRUE(alerts.empty()) << "automatic checks show no alert";

    // A build without a feed checks nothing, ever.
    AppUpdateService::Environment feedless = testing::testEnvironment("", &alerts);
    feedless.firstCheckDelay = std::chrono::milliseconds(1);
    AppUpdateService none(feedless);
    EXPECT_FALSE(none.isEnabled());
    none.startAutomaticChecks();
    none.checkForUpdates(true);
    testing::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(none.checksStarted(), 0);
    EXPECT_FALSE(none.statusMessage());
}

} // namespace
} // namespace tessary
