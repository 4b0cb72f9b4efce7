// A browser sign-in still waiting for its redirect when the sheet goes away: the loopback listener
// closes at once instead of waiting out its time limit, and its result is dropped.
#include "AccountSignInFixture.h"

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
        {"closed", [](AccountSignInTest& test) { test.dialog->reject(); }},
        {"deleted", [](AccountSignInTest& test) { test.dialog.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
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
        EXPECT_TRUE(waitUntil([&] { return !portAcceptsConnections(port); }, 10s)) << "port " << port << " still open";
        // The stopped sign-in reports nothing into the form it was started from.
        QTest::qWait(300);
        if (kept) {
            EXPECT_FALSE(kept->oauthError().has_value()) << kept->oauthError()->toStdString();
            EXPECT_FALSE(kept->oauthTokenBundle().has_value());
        }
    }
}

} // namespace
} // namespace tessary::testing
