// The screenshot tour over a real main window: the six pictures in a folder it creates, the
// display preferences as they were afterwards, the demo mailboxes for an empty workspace, and the
// refusal under the privacy lock.
#include "CommandsTestSupport.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MainWindow/ScreenshotCapture.h"
#include "Views/Workspace/MCPSetupView.h"
#include "Views/Workspace/WorkspaceToolRouterView.h"
#include "ScreenshotChecks.h"
#include "TestSupport.h"

#include <QLabel>

#include <QImage>
#include <QTemporaryDir>

#include <optional>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Runs the screenshot tour on a real main window and checks what it leaves behind: the picture
// files, the preferences, the page shown, the accounts and the lock. The tour is a coroutine;
// capture() starts it with these short timings and spins the event loop until it has stored a
// status. A status of 0 means the pictures were written, another number a refusal, and an empty
// optional that the tour did not end within 60 seconds.
constexpr ScreenshotCaptureTiming quick{std::chrono::milliseconds(50), std::chrono::milliseconds(150)};

std::optional<int> capture(const QString& folder, MailViewModel& model, QWidget& window) {
    std::optional<int> status;
    // The lambda takes everything as parameters because a coroutine keeps copies of its parameters
    // in its frame, but not the lambda's captures: the closure is gone at the end of this
    // statement, while the tour is still suspended. A QCoro task starts at once and runs on when
    // the returned Task is dropped.
    [](QString folder, MailViewModel& model, QWidget& window, std::optional<int>& status) -> QCoro::Task<> {
        status = co_await runScreenshotCapture(folder,
                                               screenshotCaptureAreasOf(model),
                                               window, quick);
    }(folder, model, window, status);
    // EXPECT, not ASSERT, because GoogleTest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(waitUntil([&] { return status.has_value(); }, 60s));
    return status;
}

class ScreenshotCapture : public CommandsTest {};

TEST_F(ScreenshotCapture, WritesTheSixPicturesAndPutsThePreferencesBack) {
    // These five values are set before the tour and read back after it.
    model->preferences().setAppearance(AppAppearance::dark);
    model->preferences().setVisualVibe(VisualVibe::cyberMono);
    model->preferences().setListDensity(ListDensity::compact);
    model->preferences().setListPreviewLines(3);
    model->preferences().setShowListAvatars(true);
    const std::int64_t unread = model->accountsArea().totalUnread();

    QTemporaryDir root;
    // Neither "nested" nor "shots" exists yet, so the tour has to create both levels.
    const QString folder = root.filePath(QStringLiteral("nested/shots"));
    // An empty optional does not equal 0, so a tour that never ended stops the test here as well.
    ASSERT_EQ(capture(folder, *model, *window), 0);

    for (const char* file : screenshotCaptureFiles) {
        const QImage picture(folder + QLatin1Char('/') + QString::fromLatin1(file));
        EXPECT_FALSE(picture.isNull()) << file;
        // Pictures are measured in device pixels: at a ratio of 2 the 1320 wide window gives 2640.
        EXPECT_EQ(picture.width(), 1320 * window->devicePixelRatio()) << file;
    }
    // The window keeps the size of the tour; only the preferences go back.
    EXPECT_EQ(window->size(), QSize(1320, 820));
    EXPECT_EQ(model->preferences().appearance(), AppAppearance::dark);
    EXPECT_EQ(model->preferences().visualVibe(), VisualVibe::cyberMono);
    EXPECT_EQ(model->preferences().listDensity(), ListDensity::compact);
    EXPECT_EQ(model->preferences().listPreviewLines(), 3);
    EXPECT_TRUE(model->preferences().showListAvatars());
    // The stored values, too.
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.listPreviewLines")).toInt(), 3);
    // The tour ends on the MCP page and marked nothing read.
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::mcp));
    EXPECT_EQ(model->accountsArea().totalUnread(), unread);
}

TEST_F(ScreenshotCapture, TheSixthPictureShowsTheMCPPageWithTheFixedServerPath) {
    // The program starts the tour when this is set; the page reads it too.
    ScopedEnvironment snapshot("TESSARY_SNAPSHOT_DIR", std::string());
    QTemporaryDir root;
    ASSERT_EQ(capture(root.path(), *model, *window), 0);
    // The tour ends on the MCP page, so the page is still there to be asked.
    auto* page = qobject_cast<MCPSetupView*>(window->paneArea()->toolPage()->pageView());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->snippetLabel()->text().contains(QStringLiteral("\"command\": \"/opt/Tessary/bin/tessary-mcp\"")));
    // The picture holds the page's header title where the page draws it.
    const QImage picture(root.filePath(QStringLiteral("shot-mcp.png")));
    const qreal ratio = window->devicePixelRatio();
    QLabel* title = page->header()->titleLabel();
    // Widget positions are logical and picture positions are device pixels: at a ratio of 2 a
    // title at (300, 20) is looked for at (600, 40).
    const QRect region(title->mapTo(window.get(), QPoint(0, 0)) * ratio, title->size() * ratio);
    // An empty patch of background would have a single colour; drawn text adds the shades of its
    // edges.
    EXPECT_GE(colourCount(picture, region), 4);
}

TEST_F(ScreenshotCapture, AnEmptyWorkspaceGetsTheDemoMailboxesFirst) {
    // The window goes before its model, and the model before its data directory is deleted; the
    // new model then starts on nothing.
    window.reset();
    model.reset();
    std::filesystem::remove_all(StorageLocationManager::activeDataDirectory());
    model = std::make_unique<MailViewModel>(desktop.services());
    ASSERT_TRUE(finish(model->bootstrap()));
    ASSERT_TRUE(model->accountsArea().accounts().empty());
    window = std::make_unique<MainWindow>(*model);
    ASSERT_TRUE(activate(*window));

    QTemporaryDir root;
    ASSERT_EQ(capture(root.path(), *model, *window), 0);
    // Needed beside the next check, since all_of is true for an empty range.
    EXPECT_FALSE(model->accountsArea().accounts().empty());
    EXPECT_TRUE(std::all_of(model->accountsArea().accounts().begin(), model->accountsArea().accounts().end(),
                            [](const MailAccount& account) { return account.isDemo; }));
    for (const char* file : screenshotCaptureFiles) EXPECT_TRUE(QFile::exists(root.filePath(QString::fromLatin1(file)))) << file;
}

TEST_F(ScreenshotCapture, RefusesWhileThePrivacyLockIsOn) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("shots"));
    const struct {
        const char* name;
        bool enabled;
        bool locked;
    } cases[] = {{"switched on", true, false}, {"locked now", false, true}};
    for (const auto& c : cases) {
        // Set in both cases, so the second one also takes back what the first switched on: it is
        // locked with the setting off.
        model->preferences().setIsAppLockEnabled(c.enabled);
        // The window starts unlocked; the case that wants the lock locks it now.
        if (c.locked) model->lock().lockNow();
        const std::optional<int> status = capture(folder, *model, *window);
        // Stops here on an empty status, which the next line would dereference.
        ASSERT_TRUE(status.has_value()) << c.name;
        EXPECT_NE(*status, 0) << c.name;
        // The refusal has to come before the folder is made. Both cases share the folder, so one
        // left by the first would also fail the second.
        EXPECT_FALSE(QDir(folder).exists()) << c.name;
        EXPECT_EQ(model->lock().isLocked(), c.locked) << c.name;
        EXPECT_EQ(model->preferences().isAppLockEnabled(), c.enabled) << c.name;
    }
}

} // namespace
} // namespace tessary::testing
