// The menu bar and its menus as screenshots under build/screenshots/commands, for a look by eye:
// the window with its menu bar in light and dark, and each menu open in Chinese and English.
#include "CommandsTestSupport.h"

#include "ScreenshotChecks.h"
#include "ViewModels/PreferencesArea.h"

#include <QDir>
#include <QMenu>

#include <map>
#include <string>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Saves the widget's picture and returns it for the test to check.
QImage save(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/commands");
    QDir().mkpath(folder);
    const QPixmap shot = widget.grab();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    return shot.toImage();
}

class MenuScreenshots : public CommandsTest {
protected:
    // Each menu open, drawn; returns the pictures by menu.
    std::map<std::string, QImage> saveMenus(const QString& suffix) {
        std::map<std::string, QImage> pictures;
        const std::pair<QMenu*, const char*> menus[] = {
            {menu().fileMenu(), "file"}, {menu().mailMenu(), "mail"}, {menu().goMenu(), "go"},
            {menu().viewMenu(), "view"}, {menu().helpMenu(), "help"},
        };
        for (const auto& [shown, name] : menus) {
            menu().setActiveAction(shown->menuAction());
            EXPECT_TRUE(waitUntil([&] { return shown->isVisible(); }));
            spinFor(100ms);
            const QString file = QStringLiteral("menu-%1-%2").arg(QString::fromLatin1(name), suffix);
            pictures[name] = save(*shown, file);
            expectDrawn(pictures[name], file);
            shown->hide();
            EXPECT_TRUE(waitUntil([&] { return !shown->isVisible(); }));
        }
        return pictures;
    }
};

TEST_F(MenuScreenshots, MenuBarAndMenus) {
    showMessage(0);
    model->preferences().setAppearance(AppAppearance::light);
    spinFor(200ms);
    const QImage light = save(*window, QStringLiteral("window-light"));
    expectDrawn(light, QStringLiteral("window-light"));
    expectScheme(light, false, QStringLiteral("window-light"));
    const auto chinese = saveMenus(QStringLiteral("zh"));

    L10n::shared().setPreference(AppLanguage::en);
    model->preferences().setAppearance(AppAppearance::dark);
    spinFor(200ms);
    const QImage dark = save(*window, QStringLiteral("window-dark"));
    expectDrawn(dark, QStringLiteral("window-dark"));
    expectScheme(dark, true, QStringLiteral("window-dark"));
    const auto english = saveMenus(QStringLiteral("en"));
    for (const auto& [name, picture] : chinese)
        EXPECT_GT(differingShare(picture, english.at(name)), 0.01) << "the " << name << " menu in English looks as in Chinese";
}

} // namespace
} // namespace tessary::testing
