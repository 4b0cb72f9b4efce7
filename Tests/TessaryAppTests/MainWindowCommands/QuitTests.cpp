// Quitting from the main window: File holds the tray's quit item with Ctrl+Q, and on a desktop
// without a tray closing the main window quits (a hidden window could never come back), both
// through the delegate's quit steps; with a tray a close still only hides the window.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Shell/AppDelegate.h"
#include "ViewModels/MailViewModel.h"
#include "Views/MainWindow/MainMenuBar.h"
#include "Views/MainWindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Runs the application's real event loop against a shown main window and checks whether a key
// press or a close ends it. SetUp binds the desktop service quitApplication to the delegate's
// quit(), builds the window on a model made from those services, and lets the delegate find that
// window. The quit and close tests choose the answer of isSystemTrayAvailable first, then act,
// then read the traces: the loop's exit code, forceQuit, the quitSteps count and the window's
// visibility.
class Quitting : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        // Has to follow the clear(), which would wipe it, and come before the model, so the value
        // is stored when the model is constructed.
        QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
        L10n::shared().setPreference(AppLanguage::en);
        DesktopServices services = desktop.services();
        services.quitApplication = [this] { delegate.quit(); };
        model = std::make_unique<MailViewModel>(std::move(services));
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        delegate.onWillTerminate = [this] { ++quitSteps; };
        delegate.applicationDidFinishLaunching(false);
        // The window is never handed to the delegate here; the test waits until the delegate has
        // found it by itself.
        ASSERT_TRUE(waitUntil([&] { return delegate.mainWindow() == window.get(); }));
        window->activateWindow();
        // Qt matches a window's shortcuts only while that window is active, so Ctrl+Q depends on
        // this wait.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
    }
    void TearDown() override {
        // The window was built on *model and has to go first.
        window.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    QAction* quitItem() const { return qobject_cast<MainMenuBar*>(window->menuBar())->action(MenuCommand::quit); }

    // Runs the application's event loop with `act` as its first work; the loop's exit code, or
    // -1 when nothing quit within the time.
    static int runUntilQuit(const std::function<void()>& act) {
        // A zero timer fires only once exec() is running. Called directly, `act` could quit before
        // the loop starts, and Qt ignores such a quit.
        QTimer::singleShot(0, qApp, act);
        QTimer guard;
        guard.setSingleShot(true);
        // An ordinary quit gives 0, so -1 can only mean that the 15 seconds ran out.
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(15s);
        return QApplication::exec();
    }

    RecordingDesktop desktop;
    AppDelegate delegate;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<MainWindow> window;
    // Counted rather than flagged, so steps that ran twice would fail the checks for 1.
    int quitSteps = 0;
};

TEST_F(Quitting, FileHoldsTheTraysQuitItemInTheLanguageInForce) {
    QMenu* file = qobject_cast<MainMenuBar*>(window->menuBar())->fileMenu();
    ASSERT_NE(quitItem(), nullptr);
    EXPECT_TRUE(file->actions().contains(quitItem()));
    EXPECT_EQ(file->actions().back(), quitItem());
    EXPECT_EQ(quitItem()->text(), QStringLiteral("Quit Tessary"));
    EXPECT_EQ(quitItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    L10n::shared().setPreference(AppLanguage::ja);
    qobject_cast<MainMenuBar*>(window->menuBar())->refresh();
    EXPECT_EQ(quitItem()->text(), QStringLiteral("Tessary を終了"));
    L10n::shared().setPreference(AppLanguage::zhHans);
    qobject_cast<MainMenuBar*>(window->menuBar())->refresh();
    EXPECT_EQ(quitItem()->text(), QStringLiteral("退出 Tessary"));
}

TEST_F(Quitting, CtrlQInTheMainWindowQuitsThroughTheQuitSteps) {
    // With a tray a close would only hide the window, so an exit code of 0 has to come from the
    // key.
    delegate.isSystemTrayAvailable = [] { return true; };
    const int code = runUntilQuit([this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(code, 0) << "Ctrl+Q did not quit";
    EXPECT_TRUE(delegate.forceQuit);
    EXPECT_EQ(quitSteps, 1);
    EXPECT_FALSE(window->isVisible()); // really closed, not kept alive
}

TEST_F(Quitting, WithoutATrayClosingTheMainWindowQuitsThroughTheQuitSteps) {
    delegate.isSystemTrayAvailable = [] { return false; };
    const int code = runUntilQuit([this] { window->close(); });
    EXPECT_EQ(code, 0) << "the close left a process without a window";
    EXPECT_TRUE(delegate.forceQuit);
    EXPECT_EQ(quitSteps, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Quitting, WithATrayClosingTheMainWindowOnlyHidesIt) {
    delegate.isSystemTrayAvailable = [] { return true; };
    // QWidget::close() returns false when the close event is refused, although the window is
    // hidden all the same.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    // Gives a quit that comes late the time to show before the two checks below.
    spinFor(200ms);
    EXPECT_FALSE(delegate.forceQuit);
    EXPECT_EQ(quitSteps, 0);
    delegate.showMainWindow();
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace tessary::testing
