// The delegate keeps the program alive with its window hidden: closing hides unless quitting,
// the window comes back intact, and URLs that arrive before start-up wait in order.
#include "Shell/AppDelegate.h"

#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Shell/ApplicationStartup.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::waitUntil;

QList<QUrl> mailto(std::initializer_list<const char*> addresses) {
    QList<QUrl> urls;
    for (const char* address : addresses) urls.append(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(address)));
    return urls;
}

TEST(AppDelegateURLs, WaitInOrderUntilStartUpTakesThem) {
    AppDelegate delegate;
    delegate.openURLs(mailto({"a@example.org", "b@example.org"}));
    delegate.openURLs(mailto({"c@example.org"}));
    QList<QUrl> delivered;
    delegate.flushPendingURLs(); // nobody to take them yet: the queue stays
    EXPECT_EQ(delegate.pendingURLs().size(), 3);

    delegate.onOpenURLs = [&](const QList<QUrl>& urls) { delivered += urls; };
    delegate.flushPendingURLs();
    EXPECT_EQ(delivered, mailto({"a@example.org", "b@example.org", "c@example.org"}));
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());

    // Once wired, URLs go straight through, never to the queue.
    delegate.openURLs(mailto({"d@example.org"}));
    EXPECT_EQ(delivered.size(), 4);
    EXPECT_EQ(delivered.back(), mailto({"d@example.org"}).front());
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());
}

class AppDelegateWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("Tessary"));
        field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.resize(1260, 780);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A desktop with a tray, whose icon brings a hidden window back.
        delegate.isSystemTrayAvailable = [] { return true; };
        delegate.applicationDidFinishLaunching(false);
        ASSERT_TRUE(waitUntil([&] { return delegate.mainWindow() == &window; }));
    }

    QMainWindow window;
    QLineEdit* field = nullptr;
    AppDelegate delegate;
};

// A cold start by a link: what arrived before start-up reaches the view model, in order, once it
// has booted; a link opened afterwards goes straight through.
TEST(StartUpTask, HandsEarlyLinksToTheViewModelAfterBootInOrder) {
    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    AppDelegate delegate;
    delegate.openURLs(mailto({"first@example.org", "second@example.org"}));

    QWidget window;
    runStartupTask(delegate, model, window);
    ASSERT_TRUE(waitUntil(
        [&] { return model.accountsArea().hasBootstrapped() && desktop.openedComposers.size() == 2; }));
    EXPECT_EQ(desktop.openedComposers[0].initialTo, QStringLiteral("first@example.org"));
    EXPECT_EQ(desktop.openedComposers[1].initialTo, QStringLiteral("second@example.org"));
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());

    delegate.openURLs(mailto({"later@example.org"}));
    ASSERT_EQ(desktop.openedComposers.size(), 3u);
    EXPECT_EQ(desktop.openedComposers[2].initialTo, QStringLiteral("later@example.org"));
    // Quitting with nothing waiting returns at once.
    delegate.applicationWillTerminate();
}

TEST_F(AppDelegateWindow, CloseHidesAndTheSameWindowComesBack) {
    QTest::keyClicks(field, QStringLiteral("draft text"));
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(delegate.isMainWindowVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    window.setWindowState(Qt::WindowMinimized);
    delegate.showMainWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(delegate.isMainWindowVisible());
    EXPECT_EQ(field->text(), QStringLiteral("draft text"));
}

TEST_F(AppDelegateWindow, QuittingReallyClosesAndRunsTheQuitStepOnce) {
    int quitSteps = 0;
    delegate.onWillTerminate = [&] { ++quitSteps; };
    delegate.applicationWillTerminate();
    EXPECT_TRUE(delegate.forceQuit);
    EXPECT_TRUE(window.close());
    delegate.applicationWillTerminate();
    EXPECT_EQ(quitSteps, 1);
}

TEST_F(AppDelegateWindow, OtherWindowsCloseNormally) {
    QWidget palette;
    palette.installEventFilter(&delegate);
    palette.show();
    EXPECT_TRUE(palette.close());
}

TEST(AppDelegateLaunch, HiddenStartAdoptsAndHidesTheWindow) {
    QMainWindow window;
    window.show();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(true);
    ASSERT_TRUE(waitUntil([&] { return delegate.mainWindow() == &window; }));
    EXPECT_FALSE(window.isVisible());
    // Still ours: a close does not destroy anything, showing brings it back.
    delegate.showMainWindow();
    EXPECT_TRUE(window.isVisible());
}

TEST(AppDelegateLaunch, NoMainWindowMeansNothingHappens) {
    AppDelegate delegate;
    delegate.attachMainWindowDelegate(true);
    delegate.showMainWindow();
    EXPECT_EQ(delegate.mainWindow(), nullptr);
    EXPECT_FALSE(delegate.isMainWindowVisible());
}

} // namespace
} // namespace tessary
