// The keyboard focus on the real screen (Xvfb with a window manager), in light and dark: each Tab
// press moves a visible ring to the next control, so whole-display screenshots taken after
// successive presses differ in a ring around the control the focus reached.
#include "StoredWorkspace.h"

#include "Localization/L10n.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/AccountsArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/Reader/ReaderActionBar.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// The whole display as the X server holds it, kept under the build folder for a look by eye.
QImage screenshotOfTheDisplay(const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/focus-ring");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// A key pressed on the X server, as a person's keyboard sends it to the active window.
void pressKey(const char* key) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)}), 0);
}

// The focused control's place on the display.
QRect onScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

class FocusRingOnScreen : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::en);
        started();
        ASSERT_TRUE(finish([&] { return model->accountsArea().loadDemoWorkspace(); }));
        ASSERT_TRUE(waitUntil([&] { return !model->list().visibleMessages().empty(); }));
    }
    void TearDown() override {
        window.reset();
        QApplication::setPalette(ColorSchemeController::lightPalette());
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    void open(bool dark) {
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const std::string first = model->list().visibleMessages().front()->id;
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(first, false); }));
        ASSERT_TRUE(waitUntil([&] { return window->findChild<ReaderActionBar*>() != nullptr; }));
        // Past the reader's own transitions.
        spinFor(2000ms);
    }

    std::unique_ptr<MainWindow> window;
};

// Tab from the top bar on, through the sidebar, the list and the reader to its Reply button (which
// must not look like Reply All).
TEST_F(FocusRingOnScreen, EachTabPressMovesAVisibleRingInLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        open(dark);
        QWidget* reply = window->findChild<ReaderActionBar*>()->button("arrowshape.turn.up.left");
        ASSERT_NE(reply, nullptr);
        const QString look = QLatin1String(dark ? "dark" : "light");
        QImage before = screenshotOfTheDisplay(look + QStringLiteral("-0"));
        constexpr int mostPresses = 40;
        int press = 0;
        for (QWidget* focused = nullptr; focused != reply && press < mostPresses;) {
            ++press;
            SCOPED_TRACE(press);
            pressKey("Tab");
            spinFor(400ms);
            focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            const std::string name = std::string(focused->metaObject()->className()) + " " + focused->objectName().toStdString();
            // The ring goes to the control the Tab press reached.
            EXPECT_EQ(FocusRing::install().target(), focused) << name;
            const QRect control = onScreen(focused);
            const QImage after = screenshotOfTheDisplay(look + QStringLiteral("-") + QString::number(press));
            ASSERT_EQ(after.size(), before.size());
            // Changed pixels in the ring's band around the new control (controls elsewhere may
            // change with the focus too: the search field shows its hints).
            const int reach = FocusRing::ringWidth + 2;
            const QRect band = control.adjusted(-reach, -reach, reach, reach);
            const QRect inside = control.adjusted(1, 1, -1, -1);
            int inBand = 0;
            for (int y = std::max(band.top(), 0); y <= std::min(band.bottom(), after.height() - 1); ++y)
                for (int x = std::max(band.left(), 0); x <= std::min(band.right(), after.width() - 1); ++x)
                    if (after.pixel(x, y) != before.pixel(x, y) && !inside.contains(QPoint(x, y))) ++inBand;
            // A ring around the whole control: at least its four sides, one pixel deep, where the
            // control lies on the display.
            const QRect shown = control.intersected(after.rect());
            EXPECT_GE(inBand, 2 * (shown.width() + shown.height())) << "no ring around " << name;
            before = after;
        }
        EXPECT_EQ(QApplication::focusWidget(), reply) << "Tab never reached Reply";
        window.reset();
        spinFor(300ms);
    }
}

} // namespace
} // namespace tessary::testing
