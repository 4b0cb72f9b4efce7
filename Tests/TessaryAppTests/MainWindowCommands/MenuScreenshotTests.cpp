// The menu bar and its menus as screenshots under build/screenshots/commands, for a look by eye:
// the window with its menu bar in light and dark, and each menu open in Chinese and English.
#include "CommandsTestSupport.h"

#include <QDir>
#include <QMenu>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

void save(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/commands");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class MenuScreenshots : public CommandsTest {
protected:
    void saveMenus(const QString& suffix) {
        const std::pair<QMenu*, const char*> menus[] = {
            {menu().fileMenu(), "file"}, {menu().mailMenu(), "mail"}, {menu().goMenu(), "go"},
            {menu().viewMenu(), "view"}, {menu().helpMenu(), "help"},
        };
        for (const auto& [shown, name] : menus) {
            menu().setActiveAction(shown->menuAction());
            ASSERT_TRUE(waitUntil([&] { return shown->isVisible(); }));
            spinFor(100ms);
            save(*shown, QStringLiteral("menu-%1-%2").arg(QString::fromLatin1(name), suffix));
            shown->hide();
            ASSERT_TRUE(waitUntil([&] { return !shown->isVisible(); }));
        }
    }
};

TEST_F(MenuScreenshots, MenuBarAndMenus) {
    showMessage(0);
    model->setAppearance(AppAppearance::light);
    spinFor(200ms);
    save(*window, QStringLiteral("window-light"));
    saveMenus(QStringLiteral("zh"));

    L10n::shared().setPreference(AppLanguage::en);
    model->setAppearance(AppAppearance::dark);
    spinFor(200ms);
    save(*window, QStringLiteral("window-dark"));
    saveMenus(QStringLiteral("en"));
}

} // namespace
} // namespace tessary::testing
