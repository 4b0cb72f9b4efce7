// Standalone compose windows: one per context, the cascade, the close guard, the lock, the
// colour scheme a window opens with, and unsent messages handed back while locked.
#include "StandaloneWindowsTestSupport.h"

#include "LockIntents.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/Windows.h"
#include "Views/Compose/ComposeSheet.h"
#include "Views/DesignSystem/ColorSchemeController.h"

#include <QLabel>

namespace tessary::testing {
namespace {

class ComposeWindows : public StandaloneWindowsTest {
protected:
    // Every call draws a new id, and windows are kept per id, so a test that wants the same window
    // again must reuse the returned context. A quoted block makes the window open at 880 by 720
    // instead of 800 by 640.
    static ComposeContext context(const QString& title, bool quoted = false) {
        ComposeContext made;
        made.id = Uuid::random();
        made.title = title;
        if (quoted) made.quotedBlockHTML = QStringLiteral("<blockquote>earlier</blockquote>");
        return made;
    }
    // Returns the context's id, which is also the manager's key for the window. A missing window
    // is recorded as a failure and the exposure wait is skipped, so no null pointer reaches it;
    // the test itself goes on.
    Uuid openWindow(const ComposeContext& made) {
        model->desktop().openComposeWindow(made);
        QWidget* window = composers().window(made.id);
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return made.id;
    }
    // Dereferences the window without a check, so `id` must belong to an open one.
    ComposeSheet* content(const Uuid& id) {
        return composers().window(id)->findChild<ComposeSheet*>();
    }
};

TEST_F(ComposeWindows, TheSameContextFrontsItsWindowAndTheSizeFollowsTheQuote) {
    seedInbox(1);
    showMainWindow();
    const ComposeContext fresh = context(QStringLiteral("新建邮件"));
    const Uuid id = openWindow(fresh);
    QWidget* window = composers().window(id);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("新建邮件"));
    EXPECT_EQ(window->size(), QSize(800, 640));
    EXPECT_EQ(window->minimumSize(), QSize(660, 520));
    EXPECT_EQ(window->objectName(), QString::fromStdString(id.string()));
    EXPECT_EQ(content(id)->context(), fresh);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_TRUE(composers().isKeyWindowStandalone());
    EXPECT_FALSE(readers().isKeyWindowStandalone());

    // The main window takes the focus first; otherwise finding the compose window active after the
    // second request would prove nothing.
    activate(mainWindow.get());
    EXPECT_FALSE(composers().isKeyWindowStandalone());
    openWindow(fresh);
    EXPECT_EQ(composers().windowIds().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));

    const Uuid reply = openWindow(context(QStringLiteral("Re: Hello"), true));
    EXPECT_EQ(composers().window(reply)->size(), QSize(880, 720));
    // A quote enlarges the opening size but not the minimum: asking for 400 by 300 is held at 660
    // by 520, as for a plain window.
    composers().window(reply)->resize(400, 300);
    EXPECT_EQ(composers().window(reply)->size(), QSize(660, 520));
}

// A link opens its window titled "新建邮件", the table's key: the title bar reads in the
// interface language, as the header does; a subject stays as it is.
TEST_F(ComposeWindows, TheTitleBarReadsInTheInterfaceLanguage) {
    seedInbox(1);
    showMainWindow();
    struct Case {
        AppLanguage language;
        QString title;
        QString shown;
    };
    for (const Case& c : {Case{AppLanguage::en, QStringLiteral("新建邮件"), QStringLiteral("New Message")},
                          Case{AppLanguage::ja, QStringLiteral("新建邮件"), QStringLiteral("新規メール")},
                          Case{AppLanguage::zhHans, QStringLiteral("新建邮件"), QStringLiteral("新建邮件")},
                          Case{AppLanguage::en, QStringLiteral("Re: Hello"), QStringLiteral("Re: Hello")}}) {
        // Set before the window opens, because the title is compared as it reads on opening.
        // Earlier windows stay open through the loop; the fresh ids keep them apart.
        L10n::shared().setPreference(c.language);
        const Uuid id = openWindow(context(c.title));
        EXPECT_EQ(composers().window(id)->windowTitle(), c.shown);
        EXPECT_EQ(content(id)->findChild<QLabel*>(QStringLiteral("composeTitle"))->text(), c.shown);
    }
}

TEST_F(ComposeWindows, SuccessiveWindowsCascadeFromTheActiveWindow) {
    seedInbox(1);
    MainWindow& main = showMainWindow({150, 60});
    std::vector<int> offsets;
    QWidget* placedOn = &main;
    for (int n = 0; n < 6; ++n) {
        // The anchor and the offset are both read before opening, since opening moves the offset
        // on to its next value.
        const QPoint anchor = placedOn->frameGeometry().center();
        offsets.push_back(composers().cascadeOffset());
        const Uuid id = openWindow(context(QStringLiteral("Draft %1").arg(n)));
        QWidget* window = composers().window(id);
        // 400 and 320 are half of the 800 by 640 opening size, so the window is centred on the
        // anchor and then shifted. With an anchor at (600, 400) and an offset of 28 it lands at
        // (228, 108).
        EXPECT_EQ(window->pos(), QPoint(anchor.x() - 400 + offsets.back(), anchor.y() - 320 + offsets.back())) << n;
        // The next window is placed on whichever is active, so the loop must not go on before this
        // one has the focus.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        placedOn = window;
    }
    // The offset grows by 28 per window and returns to 0 after 112, so the sixth window is centred
    // on the fifth without a shift.
    EXPECT_EQ(offsets, (std::vector<int>{0, 28, 56, 84, 112, 0}));
}

TEST_F(ComposeWindows, WithoutAnActiveWindowTheWindowIsCentredAndTheOffsetStays) {
    seedInbox(1);
    // No main window is shown in this test; an active window would lead to the cascade instead of
    // the centring.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const Uuid id = openWindow(context(QStringLiteral("新建邮件")));
    QWidget* window = composers().window(id);
    // Centred by its size; the window manager's frame is added around that.
    EXPECT_EQ(window->pos(), window->screen()->availableGeometry().center() - QPoint(400, 320));
    // With an active window the first opening would have moved this on to 28.
    EXPECT_EQ(composers().cascadeOffset(), 0);
}

TEST_F(ComposeWindows, TheComposeViewsGuardDecidesACloseByTheUser) {
    seedInbox(1);
    showMainWindow();
    const Uuid id = openWindow(context(QStringLiteral("新建邮件")));
    // A QPointer turns null when its widget is destroyed, which lets the test watch for the
    // deletion without touching a dead window.
    QPointer<QWidget> window = composers().window(id);

    // Without a guard the window closes at once.
    const Uuid plain = openWindow(context(QStringLiteral("Plain")));
    QPointer<QWidget> plainWindow = composers().window(plain);
    EXPECT_TRUE(plainWindow->close());
    EXPECT_FALSE(composers().window(plain));
    // The manager has already forgotten the window above, while the widget may be destroyed later
    // from the event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return plainWindow.isNull(); }));

    int asked = 0;
    bool allow = false;
    content(id)->registerCloseGuard([&] {
        ++asked;
        return allow;
    });
    // A guard that answers false vetoes the close: close() reports false, and the window stays
    // visible and registered under its id.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(composers().window(id), window.data());

    // A newer guard replaces the first.
    int askedAgain = 0;
    content(id)->registerCloseGuard([&] {
        ++askedAgain;
        return true;
    });
    EXPECT_TRUE(window->close());
    // Still 1 from the refused close, so the replaced guard was not consulted again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAgain, 1);
    EXPECT_FALSE(composers().window(id));
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));

    // The compose view closing itself asks no guard.
    const Uuid closing = openWindow(context(QStringLiteral("Closing")));
    QPointer<QWidget> closingWindow = composers().window(closing);
    // Would fail the test if asked, and its false would also keep the window open.
    content(closing)->registerCloseGuard([&] {
        ADD_FAILURE() << "the guard was asked";
        return false;
    });
    content(closing)->closeWindow();
    EXPECT_FALSE(composers().window(closing));
    EXPECT_TRUE(waitUntil([&] { return closingWindow.isNull(); }));
    // An id without a window only drops its guard.
    composers().close(Uuid::random());
}

TEST_F(ComposeWindows, TheLockHidesTheVisibleWindowsAndBringsBackExactlyThose) {
    seedInbox(1);
    showMainWindow();
    const Uuid shown = openWindow(context(QStringLiteral("Shown")));
    const Uuid minimised = openWindow(context(QStringLiteral("Minimised")));
    composers().window(minimised)->showMinimized();
    EXPECT_TRUE(waitUntil([&] { return composers().window(minimised)->isMinimized(); }));
    // The main window holds the focus before the lock, so the last check can tell whether the
    // unlock gave it to a compose window.
    activate(mainWindow.get());

    model->lock().lockNow();
    EXPECT_FALSE(composers().window(shown)->isVisible());
    EXPECT_TRUE(composers().window(minimised)->isMinimized());
    // A compose window asked for while locked is refused.
    model->windows().openCompose();
    const ComposeContext refused = context(QStringLiteral("Refused"));
    model->desktop().openComposeWindow(refused);
    // Neither of the two requests, one through the windows area and one through the desktop
    // services, added to the two windows already open.
    EXPECT_EQ(composers().windowIds().size(), 2u);

    unlocked(*model);
    EXPECT_TRUE(composers().window(shown)->isVisible());
    EXPECT_TRUE(composers().window(minimised)->isMinimized());
    // Leaves time for a late activation to arrive; bringing the windows back must not take the
    // focus from the main window.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(QApplication::activeWindow(), mainWindow.get());
}

TEST_F(ComposeWindows, AnUnsentMessageHandedBackWhileLockedWaitsHiddenForTheUnlock) {
    seedInbox(1);
    showMainWindow();
    // Locked before the message is handed back: unlike a newly requested window, which is refused,
    // this one is created and kept hidden so the unsent text is not lost.
    model->lock().lockNow();
    const OutgoingMessage unsent{.fromAccountId = account.id, .to = {address("Ann", "ann@x.test")}, .subject = "Unsent"};
    model->windows().reopenComposeFromDraft(unsent, "drafts::7", QStringLiteral("发送失败 · 重新编辑"));
    // The id is made on the way, not by the test, so it is read from the manager; the assertion
    // keeps the index below in range.
    ASSERT_EQ(composers().windowIds().size(), 1u);
    const Uuid id = composers().windowIds()[0];
    QWidget* window = composers().window(id);
    EXPECT_FALSE(window->isVisible());
    // The window was not visible when the lock began, yet it counts as hidden by it, which is what
    // the unlock below relies on to show it.
    EXPECT_TRUE(composers().isHiddenForLock(id));
    EXPECT_EQ(content(id)->context().initialSubject, QStringLiteral("Unsent"));
    EXPECT_EQ(content(id)->context().existingDraftId, "drafts::7");

    unlocked(*model);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));

    // Unlocked, it opens as any compose window does.
    model->windows().reopenComposeFromDraft(unsent, std::nullopt, QStringLiteral("已取消发送 · 编辑"));
    // The same message without a draft id gets a second window instead of fronting the first.
    EXPECT_EQ(composers().windowIds().size(), 2u);
}

TEST_F(ComposeWindows, AWindowKeepsTheSchemeItOpenedWith) {
    seedInbox(1);
    model->preferences().setAppearance(AppAppearance::light);
    showMainWindow();
    const Uuid light = openWindow(context(QStringLiteral("Light")));
    const QColor lightWindow = ColorSchemeController::lightPalette().color(QPalette::Window);
    const QColor darkWindow = ColorSchemeController::darkPalette().color(QPalette::Window);
    // If both palettes shared this colour, the comparisons below could not tell the schemes apart.
    ASSERT_NE(lightWindow, darkWindow);
    EXPECT_EQ(composers().window(light)->palette().color(QPalette::Window), lightWindow);
    saveWindowScreenshot(*composers().window(light), QStringLiteral("compose-light"));

    model->preferences().setAppearance(AppAppearance::dark);
    // Waits until the change has reached the main window; checking the light window earlier could
    // pass merely because nothing had switched yet.
    EXPECT_TRUE(waitUntil([&] { return mainWindow->palette().color(QPalette::Window) == darkWindow; }));
    EXPECT_EQ(composers().window(light)->palette().color(QPalette::Window), lightWindow);
    // Opened after the switch, so it takes the dark palette while the light window beside it keeps
    // its own.
    const Uuid dark = openWindow(context(QStringLiteral("Dark")));
    EXPECT_EQ(composers().window(dark)->palette().color(QPalette::Window), darkWindow);
    saveWindowScreenshot(*composers().window(dark), QStringLiteral("compose-dark"));
}

} // namespace
} // namespace tessary::testing
