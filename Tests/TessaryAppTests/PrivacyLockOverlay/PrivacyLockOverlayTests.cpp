// The lock card over a real window: shown while locked, the button and Return unlock through the
// lock's intent, a real failure shows its text while a cancel shows none, and the texts follow the
// language at once.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/MainWindow/PrivacyLockOverlay.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::waitUntil;

// Places the lock overlay on a real window and drives it by mouse and keyboard, with a recording
// desktop in place of the system's authentication. `lockNow` makes the overlay appear; a click or
// Return asks the desktop's lock, whose scripted answer either ends the lock or leaves it in force
// with or without an error text. Those answers arrive through the event loop, so the tests wait
// for the visible result instead of checking right after the input.
class LockOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::en);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { L10n::shared().setPreference(AppLanguage::system); }

    void screenshot(const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/privacy-lock");
        QDir().mkpath(folder);
        window.grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // The lock and the preferences it switches, made through their constructors.
    testing::TestAreaContext context;
    testing::ListAreas areas{context};
    LockArea lock{context, areas.preferences};
    testing::RecordingDesktop& desktop = context.recording();
    QWidget window;
    // Declared last because it needs the lock, the desktop and the window. Members are destroyed
    // in reverse order, so the overlay goes first and the window is not left to delete a child it
    // does not own on the heap.
    PrivacyLockOverlay overlay{lock, context.desktop(), &window};
};

TEST_F(LockOverlay, ShownWhileLockedAndUnlockedByTheButton) {
    EXPECT_FALSE(overlay.isVisible());
    lock.lockNow();
    ASSERT_TRUE(overlay.isVisible());
    // The overlay is a child of the window, so equal rectangles mean that it covers the whole
    // content area.
    EXPECT_EQ(overlay.geometry(), window.rect());
    EXPECT_EQ(overlay.hintLabel()->text(), QStringLiteral("Unlock with System Password or password to view your emails"));
    EXPECT_EQ(overlay.unlockButton()->text(), QStringLiteral("Unlock with System Password"));
    screenshot(QStringLiteral("locked-light"));

    QTest::mouseClick(overlay.unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !lock.isLocked(); }));
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(LockOverlay, FailuresShowTheirTextCancelsNoneAndReturnAsksAgain) {
    // Answers are used in order: the click gets a failure with a text, the first Return a refusal
    // without one, which is how a cancel looks.
    desktop.lock->answers = {{false, QStringLiteral("Authentication failure")}, {false, std::nullopt}};
    lock.lockNow();
    QTest::mouseClick(overlay.unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay.errorLabel()->isVisible(); }));
    EXPECT_EQ(overlay.errorLabel()->text(), QStringLiteral("Authentication failure"));
    EXPECT_TRUE(lock.isLocked());
    // The palette changes while the error is showing, so the picture has the failure text in dark
    // colours; the short spin leaves time for the repaint.
    QApplication::setPalette(ColorSchemeController::darkPalette());
    testing::spinFor(std::chrono::milliseconds(50));
    screenshot(QStringLiteral("failed-dark"));
    QApplication::setPalette(QPalette());

    QTest::keyClick(&overlay, Qt::Key_Return); // the cancelled prompt
    // A second recorded reason shows that the prompt was asked again, so the vanished error text
    // below belongs to this attempt and not to the first.
    ASSERT_TRUE(waitUntil([&] { return desktop.lock->reasons.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !overlay.errorLabel()->isVisible(); }));
    EXPECT_TRUE(lock.isLocked());

    QTest::keyClick(&overlay, Qt::Key_Return); // no more scripted answers: success
    ASSERT_TRUE(waitUntil([&] { return !lock.isLocked(); }));
}

TEST_F(LockOverlay, TextsFollowTheLanguageAtOnce) {
    lock.lockNow();
    // The overlay is already up and is not locked again: its labels have to change in place,
    // before control returns from the language switch, as nothing here waits.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(overlay.titleLabel()->text(), QStringLiteral("Tessary 已隐私锁定"));
    EXPECT_EQ(overlay.unlockButton()->text(), QStringLiteral("使用 系统密码 解锁"));
    L10n::shared().setPreference(AppLanguage::ja);
    // The method's name is translated on its own and then set into the sentence, so the
    // expectation is built from the same two pieces.
    EXPECT_EQ(overlay.unlockButton()->text(), L10n::shared().t(QStringLiteral("系统密码")) + QStringLiteral(" でロック解除"));
}

} // namespace
} // namespace tessary
