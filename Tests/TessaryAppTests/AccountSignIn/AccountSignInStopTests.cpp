// A browser sign-in still waiting for its redirect when the sheet goes away: the loopback listener
// closes at once instead of waiting out its time limit, and its result is dropped. Stopped before
// its authorisation URL reached the desktop, it opens no browser.
#include "AccountSignInFixture.h"

#include "ViewModels/ViewModelTasks.h"

#include <chrono>
#include <functional>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(AccountSignInTest, ClosingTheSheetMidSignInFreesTheLoopbackPort) {
    const struct {
        const char* name;
        std::function<void(AccountSignInTest&)> close;
    } cases[] = {
        {"cancelled", [](AccountSignInTest& test) {
             test.sheet->findChild<QPushButton*>(QStringLiteral("accountSheetCancel"))->click();
         }},
        {"closed by the window manager", [](AccountSignInTest& test) { test.sheet->close(); }},
        // The main window deletes the sheet once it has closed.
        {"deleted", [](AccountSignInTest& test) { test.sheet.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openSheet();
        // Nothing listens there: the sign-in never gets past waiting for the browser.
        useCustomProvider("https://127.0.0.1:9/authorize", "https://127.0.0.1:9/token", QStringLiteral("client-1"));
        openedURLs.clear();
        section->signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return redirectPort() != 0; }));
        const std::uint16_t port = redirectPort();
        ASSERT_TRUE(portAcceptsConnections(port));
        EXPECT_TRUE(form->isAuthorizingOAuth());

        QPointer<AccountSheetForm> kept(form);
        c.close(*this);
        if (sheet) {
            EXPECT_FALSE(sheet->isVisible());
        }
        EXPECT_TRUE(waitUntil([&] { return !portAcceptsConnections(port); }, 10s)) << "port " << port << " still open";
        // The stopped sign-in reports nothing into the form it was started from.
        QTest::qWait(300);
        if (kept) {
            EXPECT_FALSE(kept->oauthError().has_value()) << kept->oauthError()->toStdString();
            EXPECT_FALSE(kept->oauthTokenBundle().has_value());
        }
    }
}

TEST_F(AccountSignInTest, ASignInStoppedBeforeItsURLReachesTheDesktopOpensNoBrowser) {
    const struct {
        const char* name;
        std::function<void(AccountSignInTest&)> close;
    } cases[] = {
        {"cancelled", [](AccountSignInTest& test) {
             test.sheet->findChild<QPushButton*>(QStringLiteral("accountSheetCancel"))->click();
         }},
        {"deleted", [](AccountSignInTest& test) { test.sheet.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openSheet();
        useCustomProvider("https://127.0.0.1:9/authorize", "https://127.0.0.1:9/token", QStringLiteral("client-1"));
        openedURLs.clear();
        // The sheet goes in the same turn as the click: the worker builds the URL and hands it to
        // the GUI thread, which takes it only once the sign-in has been stopped.
        section->signInButton()->click();
        c.close(*this);
        // The stopped sign-in ends on the worker; what it handed over is then waiting in the queue.
        ASSERT_TRUE(viewModelWorkerPool().waitForDone(10000));
        QTest::qWait(200);
        EXPECT_TRUE(openedURLs.empty()) << openedURLs.front().toString().toStdString();
    }
}

} // namespace
} // namespace tessary::testing
