// The main window presents the sheet while the view model asks for it, brings itself forward
// first (out of the tray when it was hidden there), and clears the request once the sheet is gone;
// and the sheet's screenshots, light and dark, adding and editing, under
// build/screenshots/accountsheet.
#include "AccountSheetFixture.h"

#include "MailModelBuilders.h"
#include "ScreenshotChecks.h"
#include "Shell/AppDelegate.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/AccountSheet/AccountSheetParts.h"
#include "Views/MainWindow/MainWindow.h"

#include <QDir>
#include <QWindow>

namespace tessary::testing {
namespace {

class AccountSheetPresentation : public AccountSheetTest {
protected:
    void TearDown() override {
        // A test may have set a callback that refers to its own local delegate, which is gone by
        // now. It is cleared first so that nothing during teardown can call it.
        desktop.onActivation = nullptr;
        window.reset();
        AccountSheetTest::TearDown();
    }
    MainWindow& showWindow(AppAppearance appearance = AppAppearance::light) {
        model->preferences().setAppearance(appearance);
        startOver({makeAccount(1)});
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Waits for the sheet to exist and be visible. It returns the window's pointer even after a
    // timeout, so callers assert it before use.
    AddAccountSheet* presented() {
        EXPECT_TRUE(waitUntil([&] { return window->accountSheet() && window->accountSheet()->isVisible(); }));
        return window->accountSheet();
    }
    void saveScreenshot(AddAccountSheet& shown, const QString& name, bool dark) {
        QTest::qWait(300); // the cards' fades
        // Paints the sheet itself into an image and does not read the screen, so windows lying
        // over it make no difference.
        const QImage image = shown.grab().toImage();
        expectDrawn(image, name, AddAccountSheet::kSize);
        // The picture must match the theme asked for: a mean lightness of 0.8 with `dark` true
        // compares false with true and fails.
        EXPECT_EQ(meanLightness(image) < 0.5, dark) << name.toStdString();
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/accountsheet");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(AccountSheetPresentation, AddingShowsTheSheetOnTheWindowAndClosingClearsTheRequest) {
    MainWindow& w = showWindow();
    // Showing the window may already have counted activations, so the test compares with this
    // number and expects exactly one more.
    const int activationsBefore = desktop.activations;
    model->presentation().showAddAccount();
    AddAccountSheet* shown = presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parentWidget(), &w);
    // Window-modal blocks input to the main window while the sheet is open, without blocking
    // unrelated windows.
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(desktop.activations, activationsBefore + 1);
    EXPECT_EQ(shown->findChild<SheetText*>(QStringLiteral("accountSheetTitle"))->text(), QStringLiteral("添加邮箱账号"));
    // Here the sheet ends itself, and the view model's request must end with it; the last check
    // reads that flag.
    shown->findChild<QPushButton*>(QStringLiteral("accountSheetCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return !w.accountSheet(); }));
    EXPECT_FALSE(model->presentation().showingAddAccount());
}

TEST_F(AccountSheetPresentation, AskedForWhileTheWindowIsHiddenInTheTrayTheWindowComesBackWithTheSheet) {
    MainWindow& w = showWindow();
    // The program's wiring: an activation brings the main window back through the delegate.
    AppDelegate delegate;
    // Reports a tray whatever the desktop running the test has, so that closing the window hides
    // it there.
    delegate.isSystemTrayAvailable = [] { return true; };
    desktop.onActivation = [&delegate] { delegate.showMainWindow(); };
    delegate.attachMainWindowDelegate(false);
    // The delegate must have found this very window, or the activation would bring back something
    // else.
    ASSERT_EQ(delegate.mainWindow(), &w);
    // close() returns false because the window refuses the close event; it is hidden and stays
    // alive.
    EXPECT_FALSE(w.close());
    ASSERT_FALSE(w.isVisible());

    model->presentation().showAddAccount();
    AddAccountSheet* shown = presented();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(delegate.isMainWindowVisible());
    EXPECT_EQ(shown->parentWidget(), &w);
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(shown->windowHandle());
    // The parent widget alone does not show how the window system sees the sheet. The transient
    // parent ties it to the main window there, and the native handle checked before must exist for
    // that.
    EXPECT_EQ(shown->windowHandle()->transientParent(), w.windowHandle());
    shown->findChild<QPushButton*>(QStringLiteral("accountSheetCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return !w.accountSheet(); }));
}

TEST_F(AccountSheetPresentation, EditingShowsTheAccountAndTheRequestEndingClosesTheSheet) {
    MainWindow& w = showWindow();
    MailAccount edited = makeAccount(7);
    // The two aliases are expected in a single field, joined by a comma and a space.
    edited.senderAliases = {"a@x.com", "b@x.com"};
    model->presentation().editAccount(edited);
    AddAccountSheet* shown = presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->findChild<SheetText*>(QStringLiteral("accountSheetTitle"))->text(), QStringLiteral("编辑邮箱"));
    EXPECT_EQ(shown->form().emailAddress(), QString::fromStdString(edited.emailAddress));
    EXPECT_EQ(shown->findChild<QLineEdit*>(QStringLiteral("accountSheetAliases"))->text(), QStringLiteral("a@x.com, b@x.com"));
    // The opposite direction to the cancel button: the view model withdraws the request and the
    // window has to close the sheet.
    model->presentation().dismissAccountSheet();
    ASSERT_TRUE(waitUntil([&] { return !w.accountSheet(); }));
}

TEST_F(AccountSheetPresentation, ScreenshotsAddingAndEditingLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        showWindow(dark ? AppAppearance::dark : AppAppearance::light);
        model->presentation().showAddAccount();
        AddAccountSheet* adding = presented();
        ASSERT_TRUE(adding);
        adding->form().setEmailAddress(QStringLiteral("li.lei@163.com"));
        adding->form().setShowAuthGuide(true);
        saveScreenshot(*adding, dark ? QStringLiteral("add-dark") : QStringLiteral("add-light"), dark);
        model->presentation().dismissAccountSheet();
        ASSERT_TRUE(waitUntil([&] { return !window->accountSheet(); }));

        MailAccount edited = makeAccount(8);
        edited.providerId = "custom";
        model->presentation().editAccount(edited);
        AddAccountSheet* editing = presented();
        ASSERT_TRUE(editing);
        ConnectionTestResult result;
        result.imapSuccess = true;
        result.imapDetail = "IMAP 连接与收件箱验证成功（发现 5 个文件夹）";
        // Only the IMAP side is marked as successful, so the picture shows a mixed result with a
        // passed and a failed half.
        result.smtpDetail = "SMTP 认证失败";
        editing->form().setTestResult(result);
        saveScreenshot(*editing, dark ? QStringLiteral("edit-dark") : QStringLiteral("edit-light"), dark);
        model->presentation().dismissAccountSheet();
        ASSERT_TRUE(waitUntil([&] { return !window->accountSheet(); }));
        // The window goes before the next round starts the model over with the other appearance.
        window.reset();
    }
}

} // namespace
} // namespace tessary::testing
