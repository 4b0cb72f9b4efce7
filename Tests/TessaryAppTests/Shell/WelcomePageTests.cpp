// The welcome page: its texts follow the language preference live (its own menu included), the
// two buttons reach the areas they work on, and its looks in light and dark are kept as
// screenshots. The page is made over its two areas alone; loading the demo reads the accounts back
// through the core's reload, so that case makes the page over the view model.
#include "Views/Sidebar/WelcomePage.h"

#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestAreaContext.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::RecordingDesktop;
using testing::waitUntil;

// Finds an item by the language stored in its data, not by its title, which changes with the
// language in force. Returns null when no item carries the language.
QAction* languageItem(QMenu* menu, AppLanguage language) {
    for (QAction* item : menu->actions())
        if (AppLanguage(item->data().toInt()) == language) return item;
    return nullptr;
}

// The accounts and presentation areas made through their constructors over a test context.
struct AreasAlone {
    // The desktop is not used; the parameter lets the fixture construct both kinds of owner in the
    // same way.
    explicit AreasAlone(RecordingDesktop&) {}
    AccountsArea& accounts() { return list.accounts; }
    PresentationArea& presentation() { return presented; }

    // Declared before the list because the list is built over it; members are constructed in this
    // order.
    testing::TestAreaContext context;
    testing::ListAreas list{context};
    PresentationArea presented;
};

// The whole view model, for the core's reload.
struct WholeViewModel {
    explicit WholeViewModel(RecordingDesktop& desktop) : model(desktop.services()) {}
    AccountsArea& accounts() { return model.accountsArea(); }
    PresentationArea& presentation() { return model.presentation(); }

    MailViewModel model;
};

// One fixture for two owners: any type that is constructible from the desktop and offers
// accounts() and presentation() will do.
template <typename Owner> class WelcomePageOver : public ::testing::Test {
protected:
    void SetUp() override {
        // The preference lives in a shared object and an earlier test may have left another
        // language there, so each test sets it again before it looks at a text.
        L10n::shared().setPreference(AppLanguage::system); // the suite's system speaks English (system-language)
        page.resize(1260, 780);
        page.show();
        // Clicks and label sizes need a window that is really on display. A failure here is fatal
        // in SetUp, so the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // Goes the way a person does, with a click on the button and another on the item, so the
    // menu's own wiring is tested and not just the preference. It returns nothing because the
    // ASSERT macros need a void function.
    void chooseFromOwnMenu(AppLanguage language) {
        QTest::mouseClick(page.languageButton(), Qt::LeftButton);
        QMenu* menu = page.languageMenu();
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        // The click lands in the middle of the item's rectangle, in the menu's own coordinates,
        // which is why the menu has to be open first.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(languageItem(menu, language)).center());
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    }

    // Looks the label up by object name and reads it afresh on each call, so a call after a switch
    // sees the new text.
    QString subtitle() const { return page.findChild<QLabel*>(QStringLiteral("subtitle"))->text(); }

    // The order matters: the owner is built from the desktop and the page from the owner's areas.
    // Destruction runs in reverse, so the page goes before the areas it was given.
    RecordingDesktop desktop;
    Owner owner{desktop};
    WelcomePage page{owner.accounts(), owner.presentation()};
};

using WelcomePageTest = WelcomePageOver<AreasAlone>;
using WelcomePageOverTheViewModel = WelcomePageOver<WholeViewModel>;

TEST_F(WelcomePageTest, FollowsTheSystemThenSwitchesLiveFromItsOwnMenu) {
    EXPECT_EQ(page.languageButton()->text(), QStringLiteral("EN"));
    EXPECT_EQ(page.languageButton()->toolTip(), QStringLiteral("Switch Language"));
    EXPECT_EQ(page.shownPills(), WelcomePage::providerPills(ResolvedLanguage::english));
    EXPECT_EQ(page.shownPills().size(), 10);
    EXPECT_EQ(subtitle(), QStringLiteral("Lightweight, native, high-compatibility unified email client for Linux"));
    EXPECT_EQ(page.demoButton()->text(), QStringLiteral("Try 4-Account Interactive Demo"));
    // The checkmark sits on the system item, titled in the language in force.
    QAction* system = languageItem(page.languageMenu(), AppLanguage::system);
    EXPECT_EQ(system->text(), QStringLiteral("Follow System"));
    EXPECT_FALSE(system->icon().isNull());

    chooseFromOwnMenu(AppLanguage::ja);
    // The choice must reach the shared preference, not only this page.
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::ja);
    EXPECT_EQ(page.languageButton()->text(), QStringLiteral("日本語"));
    EXPECT_EQ(page.languageButton()->toolTip(), QStringLiteral("言語を切り替え"));
    EXPECT_EQ(page.shownPills().back(), QStringLiteral("カスタム IMAP"));
    EXPECT_EQ(page.addAccountButton()->text(), QStringLiteral("最初のメールアカウントを追加"));
    EXPECT_EQ(subtitle(), QStringLiteral("軽量・ネイティブ・高互換性の Linux 統合メールクライアント"));
    // This is the pointer taken before the switch, so the page has to update its menu items in
    // place; recreating them would leave it dangling.
    EXPECT_TRUE(system->icon().isNull());
    EXPECT_FALSE(languageItem(page.languageMenu(), AppLanguage::ja)->icon().isNull());
    EXPECT_EQ(system->text(), QStringLiteral("システムに従う"));
}

// Sets the preference past the page's menu and checks at once, with no event loop in between, so
// the page must update within the call.
TEST_F(WelcomePageTest, AChangeFromElsewhereRedrawsThePage) {
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(page.languageButton()->text(), QStringLiteral("中文"));
    // The provider list itself depends on the language, not only the wording of its entries.
    EXPECT_EQ(page.shownPills().front(), QStringLiteral("QQ"));
    EXPECT_EQ(page.addAccountButton()->text(), QStringLiteral("添加我的第一个邮箱"));
    // The name is never translated.
    bool titleFound = false;
    // Collects over the labels with |=, so one match anywhere is enough and a later label cannot
    // undo it.
    for (QLabel* label : page.findChildren<QLabel*>()) titleFound |= label->text() == QStringLiteral("Tessary");
    EXPECT_TRUE(titleFound);
}

TEST_F(WelcomePageTest, AddButtonOpensTheAccountSheet) {
    QTest::mouseClick(page.addAccountButton(), Qt::LeftButton);
    // The page only raises a flag in the presentation area; no sheet is built in this test.
    EXPECT_TRUE(owner.presentation().showingAddAccount());
}

TEST_F(WelcomePageOverTheViewModel, DemoButtonLoadsTheFourDemoAccounts) {
    MailViewModel& model = owner.model;
    model.bootstrap();
    // Bootstrapping finishes later, through the event loop. Only then does an empty account list
    // mean that there are none, and that the four below come from the demo.
    ASSERT_TRUE(waitUntil([&] { return model.accountsArea().hasBootstrapped(); }));
    ASSERT_TRUE(model.accountsArea().accounts().empty());
    QTest::mouseClick(page.demoButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return model.accountsArea().accounts().size() == 4; }));
    // Checked after the load, so a button disabled meanwhile has to be enabled again.
    EXPECT_TRUE(page.demoButton()->isEnabled());
}

TEST_F(WelcomePageTest, NarrowWindowWrapsCardsAndKeepsThePills) {
    page.resize(1020, 660);
    // Lets the layout settle at the new size before heights are read.
    QApplication::processEvents();
    for (QLabel* label : page.findChildren<QLabel*>())
        if (label->wordWrap()) {
            // A wrapped label must be as tall as its text needs at its present width, or lines are
            // cut off. One pixel is allowed: a text needing 48 passes at 47 and fails at 46.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1) << label->text().toStdString();
        }
    EXPECT_EQ(page.shownPills().size(), 10);
}

TEST_F(WelcomePageTest, ScreenshotsInLightAndDark) {
    // The pictures go to the build folder and are not compared with anything; the test fails only
    // if one cannot be saved.
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/shell");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, palette] : {std::pair{QStringLiteral("welcome-light"), ColorSchemeController::lightPalette()},
                                        std::pair{QStringLiteral("welcome-dark"), ColorSchemeController::darkPalette()}}) {
        // The palette belongs to the whole application; the event pass that follows lets the page
        // take it up before it is grabbed.
        QApplication::setPalette(palette);
        QApplication::processEvents();
        ASSERT_TRUE(page.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // The dark palette is still in force from the last turn of the loop, so this picture is the
    // dark page in Chinese.
    L10n::shared().setPreference(AppLanguage::zhHans);
    QApplication::processEvents();
    ASSERT_TRUE(page.grab().save(folder + QStringLiteral("/welcome-dark-chinese.png")));
    // Drops the dark palette again, since later tests share the same application object.
    QApplication::setPalette(QPalette());
}

} // namespace
} // namespace tessary
