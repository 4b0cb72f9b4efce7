// The palette and the shortcut guide over the demo workspace, in light and dark, kept under
// build/screenshots/commandpalette for a look by eye.
#include "CommandPaletteTestSupport.h"

#include "Demo/DemoDataSeeder.h"
#include "MailViewModelProbe.h"
#include "Storage/MailStore.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/DesignSystem/ShortcutGuideOverlay.h"
#include "Views/MainWindow/MainWindow.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

namespace tessary::testing {
namespace {

// Opens the main window over seeded demo data and writes pictures of the palette and the shortcut
// guide in several themes. For each case openDemo() builds a fresh window, the overlay is opened
// through the model, settled() waits for it, save() writes the picture, and the window is dropped
// before the next case. The checks cover only that the overlay appears, that queries list messages
// and that the files are written.
class PaletteScreenshots : public CommandPaletteTest {
protected:
    void TearDown() override {
        // As the window is built over *model, it has to go before the base fixture cleans up.
        window.reset();
        CommandPaletteTest::TearDown();
    }

    MainWindow& openDemo(VisualVibe vibe, AppAppearance appearance) {
        // The process id in the name keeps test processes running side by side out of each other's
        // folder.
        const std::filesystem::path folder = std::filesystem::path(QDir::tempPath().toStdString()) /
                                             ("palette-demo-" + std::to_string(QCoreApplication::applicationPid()));
        // Clears what an earlier run with the same process id may have left, so the seeding starts
        // from an empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<MailAccount> accounts;
        std::vector<MailMessage> messages;
        {
            // The store lives only in this block: its destructor runs before the folder is removed
            // below, and the rows have been copied into the two vectors by then.
            MailStore store(folder / "mail.sqlite");
            DemoDataSeeder::seedDemoAccounts(store);
            accounts = store.fetchAccounts();
            messages = store.fetchMessages(MailStore::MessageQuery{.folderRole = FolderRole::inbox});
        }
        std::filesystem::remove_all(folder);
        // The demo's accounts and inbox rows in memory, without the start-up's reload, which would
        // also fill the list pane: the pictures show the list empty, as they always have.
        MailViewModelProbe::setHasBootstrapped(*model, true);
        MailViewModelProbe::setAccounts(*model, accounts);
        MailViewModelProbe::setMessages(*model, messages);
        // Theme and appearance are set before the window is built, so it starts out in them.
        model->preferences().setVisualVibe(vibe);
        model->preferences().setAppearance(appearance);
        window = std::make_unique<MainWindow>(*model);
        window->resize(1260, 780);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    static void save(QWidget& widget, const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/commandpalette");
        // Creates missing parent folders too, and succeeds when the folder is already there. A
        // picture of the same name is overwritten.
        QDir().mkpath(folder);
        // grab() renders the widget with its children, so a picture of the window includes the
        // overlay on top of it.
        EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Waits for the fade-in to end, so the grab shows the overlay at full strength.
    static bool settled(QWidget* overlay) {
        return waitUntil([&] { return overlay->isVisible() && !overlay->graphicsEffect(); });
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(PaletteScreenshots, PaletteLightAndDark) {
    const struct {
        VisualVibe vibe;
        AppAppearance appearance;
        const char* name;
    } cases[] = {{VisualVibe::swiss, AppAppearance::light, "palette-swiss-light"},
                 {VisualVibe::oceanMidnight, AppAppearance::dark, "palette-ocean-dark"}};
    for (const auto& c : cases) {
        MainWindow& w = openDemo(c.vibe, c.appearance);
        model->presentation().showCommandPalette(true);
        CommandPaletteOverlay* palette = w.commandPalette();
        ASSERT_TRUE(settled(palette));
        // Two steps down put the highlight on the third entry, so the picture shows it away from
        // its starting place. The keys go straight to the field, wherever the focus is.
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        spinFor(std::chrono::milliseconds(200));
        save(w, QString::fromUtf8(c.name));
        // Two characters are the least that bring messages into the results, which the check below
        // relies on.
        QTest::keyClicks(palette->searchField(), QStringLiteral("in"));
        spinFor(std::chrono::milliseconds(200));
        EXPECT_FALSE(messageIds(palette->items()).empty());
        save(w, QString::fromUtf8(c.name) + QStringLiteral("-query"));
        // A query taken from a loaded subject lists that message among the rows.
        palette->searchField()->clear();
        const QString subject = QString::fromStdString(model->list().messages().front()->subject);
        // Takes the first four UTF-16 units of the subject. The field was cleared first, as they
        // would otherwise be added to "in".
        palette->searchField()->insert(subject.left(4)); // keyClicks types ASCII only
        EXPECT_FALSE(messageIds(palette->items()).empty());
        spinFor(std::chrono::milliseconds(200));
        save(w, QString::fromUtf8(c.name) + QStringLiteral("-messages"));
        // Typed after the subject's four characters, which are still in the field; the combined
        // text is what matches nothing.
        QTest::keyClicks(palette->searchField(), QStringLiteral("zzqx"));
        save(w, QString::fromUtf8(c.name) + QStringLiteral("-nomatch"));
        model->presentation().showCommandPalette(false);
        // Assigning a new window in openDemo() would build it while the old one still existed, so
        // the old one is destroyed here, before the next theme is set.
        window.reset();
    }
}

TEST_F(PaletteScreenshots, ShortcutGuideLightAndDark) {
    const struct {
        VisualVibe vibe;
        AppAppearance appearance;
        AppLanguage language;
        const char* name;
    } cases[] = {{VisualVibe::aurora, AppAppearance::light, AppLanguage::en, "guide-aurora-light-en"},
                 {VisualVibe::cyberMono, AppAppearance::dark, AppLanguage::zhHans, "guide-cyber-dark-zh"},
                 {VisualVibe::warmPaper, AppAppearance::light, AppLanguage::ja, "guide-paper-light-ja"}};
    for (const auto& c : cases) {
        // Chosen before the window is built, so the guide is created in this language.
        L10n::shared().setPreference(c.language);
        MainWindow& w = openDemo(c.vibe, c.appearance);
        model->presentation().showShortcutGuide(true);
        ASSERT_TRUE(settled(w.shortcutGuide()));
        save(w, QString::fromUtf8(c.name));
        window.reset();
    }
}

} // namespace
} // namespace tessary::testing
