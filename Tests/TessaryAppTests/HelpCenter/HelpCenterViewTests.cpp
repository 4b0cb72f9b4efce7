// The help centre page as a person meets it: the search box, the welcome card's controls, the
// version card over the update service, and screenshots in light and dark.
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScreenshotChecks.h"
#include "TestSupport.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/HelpCenterView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Drives the help page through real widgets and checks both what it shows and what it changes in
// the model. SetUp builds a fresh model over a recording desktop; open() puts a page on that
// model, and a test may then attach an update service and type or click. Language, palette and
// stored settings are shared by the whole process, so they are set before the model is built and
// again after page, service and model are gone.
class HelpCenterPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the model is created, so settings left by an earlier test cannot shape
        // it.
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::en);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        model = std::make_unique<MailViewModel>(desktop.services());
    }
    void TearDown() override {
        // The page goes first because it works on the model and perhaps on the update service; the
        // settings are cleared last, when none of the three can write to them any more.
        page.reset();
        updates.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        QApplication::setPalette(ColorSchemeController::lightPalette());
        QSettings().clear();
    }

    // Builds a new page and drops the one before, so a reference returned earlier is no longer
    // valid. The fixed size is the one the screenshot test expects.
    HelpCenterView& open() {
        page = std::make_unique<HelpCenterView>(model->preferences(), model->navigation(), model->presentation(),
                                                model->desktop());
        page->resize(1180, 900);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }
    // Empties the box and then sends real key presses, so the page filters as it does while
    // someone types. An empty text only clears the box; Chinese text is set directly in the tests
    // instead.
    void type(const QString& text) {
        page->searchField()->clear();
        QTest::keyClicks(page->searchField(), text);
    }
    // A service with a feed no server answers: its checks fail.
    AppUpdateService& serviceWithAFeed() {
        AppUpdateService::Environment environment;
        environment.settings = {.feedURL = "https://127.0.0.1:9/appcast.json", .publicKey = ""};
        environment.runningExecutable = QStringLiteral("/usr/bin/Tessary");
        environment.stagingFolder = QString::fromStdString((staging / "staging").string());
        // Alerts and links do nothing here, so a failed check can neither stop the test with a
        // dialog nor open a browser.
        environment.presentAlert = [](const QString&, const QString&, bool) {};
        environment.openURL = [](const QUrl&) { return false; };
        // Replaces the service made before, so a page still attached to that one must be closed
        // first.
        updates = std::make_unique<AppUpdateService>(std::move(environment));
        return *updates;
    }

    // Declared first and so destroyed last: the folder outlives the service that was given a path
    // inside it.
    TemporaryDirectory staging;
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<AppUpdateService> updates;
    std::unique_ptr<HelpCenterView> page;
};

TEST_F(HelpCenterPage, TypingFiltersTopicsAndShortcutsAndBlanksKeepEverythingButShowTheClearButton) {
    HelpCenterView& view = open();
    EXPECT_EQ(view.shownTopicTitles().size(), 5);
    EXPECT_EQ(view.shownShortcutKeys().size(), 16);
    EXPECT_TRUE(view.clearButton()->isHidden());

    // The filter ignores the blanks, so all rows stay, but the box is not empty, and the clear
    // button goes by what is in the box.
    type(QStringLiteral("   "));
    EXPECT_EQ(view.shownTopicTitles().size(), 5);
    EXPECT_EQ(view.shownShortcutKeys().size(), 16);
    EXPECT_TRUE(view.clearButton()->isVisible());

    type(QStringLiteral("ctrl+k"));
    // No topic mentions this chord, so the whole guide disappears while the shortcut list keeps
    // its single row.
    EXPECT_TRUE(view.featureGuide()->isHidden());
    EXPECT_EQ(view.shownShortcutKeys(), QStringList{QStringLiteral("Ctrl+K")});

    type(QStringLiteral("nothing matches this"));
    EXPECT_TRUE(view.featureGuide()->isHidden());
    EXPECT_TRUE(view.shortcutReference()->isHidden());

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_TRUE(view.clearButton()->isHidden());
    EXPECT_TRUE(view.featureGuide()->isVisible());
    EXPECT_EQ(view.shownShortcutKeys().size(), 16);
}

TEST_F(HelpCenterPage, AChangeOfLanguageKeepsTheQueryAndSearchesTheNewTexts) {
    HelpCenterView& view = open();
    type(QStringLiteral("Zen"));
    EXPECT_EQ(view.shownShortcutKeys(), QStringList{QStringLiteral("Ctrl+\\")});
    // Changed while the page is open: the query stays in the box and is applied again to the
    // Chinese rows, where it finds nothing.
    L10n::shared().setPreference(AppLanguage::zhHans);
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("Zen"));
    EXPECT_TRUE(view.shortcutReference()->isHidden()) << "the Chinese titles do not say Zen";
    view.searchField()->setText(QStringLiteral("沉浸")); // typed through an input method
    // The same row as before, now found by its Chinese title; the keys do not change with the
    // language.
    EXPECT_EQ(view.shownShortcutKeys(), QStringList{QStringLiteral("Ctrl+\\")});
    EXPECT_EQ(view.header()->titleLabel()->text(), QStringLiteral("Tessary 使用帮助与指南"));
    EXPECT_EQ(view.header()->subtitleLabel()->text(), QStringLiteral("版本 v4.2.0 (Build 48) · 原生 Linux 多账号高效邮件客户端"));
}

TEST_F(HelpCenterPage, TheWelcomeCardSetsTheLanguageOpensThemesAndTheAddAccountSheet) {
    // SetUp chose English; following the system is what makes the button read Auto and marks the
    // first entry.
    L10n::shared().setPreference(AppLanguage::system);
    HelpCenterView& view = open();
    EXPECT_EQ(view.languageButton()->text(), QStringLiteral("Auto"));
    QMenu* menu = view.languageMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Follow System / 跟随系统 / システム"));
    // The icon marks the current choice. It sits on entry 0 at first and is on entry 3 once
    // Japanese is picked.
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    EXPECT_TRUE(menu->actions()[3]->icon().isNull());
    // Triggers the entry directly, without popping up the menu.
    menu->actions()[3]->trigger();
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::ja);
    EXPECT_EQ(view.languageButton()->text(), QStringLiteral("日本語"));
    EXPECT_FALSE(menu->actions()[3]->icon().isNull());
    EXPECT_EQ(view.addAccountButton()->text(), QStringLiteral("アカウント追加"));

    QTest::mouseClick(view.addAccountButton(), Qt::LeftButton);
    // The button's effect is read from the model, so no sheet needs to be on screen.
    EXPECT_TRUE(model->presentation().showingAddAccount());
    QTest::mouseClick(view.themeButton(), Qt::LeftButton);
    EXPECT_EQ(model->navigation().selection(), SidebarSelection::tool(WorkspaceToolPage::themes));
}

// Its status line says that nothing is checked, not that checks run.
TEST_F(HelpCenterPage, WithoutAFeedTheVersionCardShowsOnlyItsStatusLine) {
    AppUpdateService::Environment environment;
    environment.settings = {};
    AppUpdateService feedless(std::move(environment));
    struct Case {
        AppLanguage language;
        const char* title;
        const char* status;
    };
    for (const Case& c : {
             Case{AppLanguage::en, "Version & Auto-Updates · Tessary v4.2.0 (Build 48)",
                  "This build has no update feed and does not check for updates"},
             Case{AppLanguage::zhHans, "软件版本与自动更新 · Tessary v4.2.0 (Build 48)", "此版本未配置更新源，不会检查更新"},
             Case{AppLanguage::ja, "バージョンと自動更新 · Tessary v4.2.0 (Build 48)",
                  "このビルドには更新フィードがないため、更新を確認しません"},
         }) {
        L10n::shared().setPreference(c.language);
        // No service at all and a service without a feed must look the same, in each of three
        // languages, which makes six pages. The cast gives both list entries one type, without
        // which the loop would not compile.
        for (AppUpdateService* service : {static_cast<AppUpdateService*>(nullptr), &feedless}) {
            SCOPED_TRACE(c.status);
            HelpCenterView& view = open();
            // Attached after the page is already shown, so the card has to update itself in place.
            view.attachUpdateService(service);
            EXPECT_EQ(view.versionTitle()->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(view.versionStatus()->text(), QString::fromUtf8(c.status));
            EXPECT_TRUE(view.checkButton()->isHidden());
            EXPECT_TRUE(view.updateButton()->isHidden());
            EXPECT_TRUE(view.progressPart()->isHidden());
        }
    }
}

TEST_F(HelpCenterPage, TheCheckButtonRunsAManualCheckAndTheStatusLineFollowsTheService) {
    AppUpdateService& service = serviceWithAFeed();
    HelpCenterView& view = open();
    view.attachUpdateService(&service);
    ASSERT_TRUE(view.checkButton()->isVisible());
    EXPECT_EQ(view.checkButton()->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(view.versionStatus()->text(), QStringLiteral("Automatic update checks enabled (on launch and every 6 hours)"))
        << "a build with a feed says that it checks until the service has said something";
    EXPECT_TRUE(view.updateButton()->isHidden()) << "no newer release known";
    // The check starts within the click, so the counter, the flag and the button's text can be
    // read at once; the failure arrives later through the event loop.
    QTest::mouseClick(view.checkButton(), Qt::LeftButton);
    EXPECT_EQ(service.checksStarted(), 1);
    EXPECT_TRUE(service.isChecking());
    EXPECT_EQ(view.checkButton()->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(view.checkButton()->isEnabled());
    // Thirty seconds is only the upper limit; the wait ends as soon as the check has failed.
    ASSERT_TRUE(waitUntil([&] { return !service.isChecking(); }, 30s));
    EXPECT_TRUE(view.checkButton()->isEnabled());
    // The message is optional and is dereferenced on the next line, so the test stops here if
    // there is none.
    ASSERT_TRUE(service.statusMessage());
    EXPECT_EQ(view.versionStatus()->text(), *service.statusMessage());
}

TEST_F(HelpCenterPage, ScreenshotsInLightAndDark) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/help");
    QDir().mkpath(folder);
    struct Shot {
        const char* name;
        bool dark;
        VisualVibe vibe;
        AppLanguage language;
        const char* query;
    };
    // Between them the three shots cover both schemes, three vibes, three languages and one
    // filtered page.
    const Shot shots[] = {
        {"help-light", false, VisualVibe::warmPaper, AppLanguage::en, ""},
        {"help-dark", true, VisualVibe::aurora, AppLanguage::zhHans, ""},
        {"help-search-dark", true, VisualVibe::cyberMono, AppLanguage::ja, "ctrl"},
    };
    for (const Shot& shot : shots) {
        // Palette, vibe and language are in place before the page is built, so it is drawn with
        // them from the start.
        QApplication::setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        model->preferences().setVisualVibe(shot.vibe);
        L10n::shared().setPreference(shot.language);
        HelpCenterView& view = open();
        // With a feed attached the version card shows its check button, which it hides without
        // one.
        view.attachUpdateService(&serviceWithAFeed());
        type(QString::fromUtf8(shot.query));
        // Lets pending layout and painting finish before the picture is taken.
        spinFor(300ms);
        const QImage picture = view.grab().toImage();
        const QString name = QString::fromLatin1(shot.name);
        // Must agree with the size that open() gives the page.
        expectDrawn(picture, name, QSize(1180, 900));
        expectScheme(picture, shot.dark, name);
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Closes the page before the next round replaces the update service it is attached to.
        page.reset();
    }
}

} // namespace
} // namespace tessary::testing
