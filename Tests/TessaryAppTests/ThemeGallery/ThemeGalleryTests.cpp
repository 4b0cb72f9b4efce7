// The theme gallery over the real view model: a card click switches the theme and says so, the
// preview pills change only the cards, the text-size stepper walks along tenths, and the page's
// screenshots light and dark.
#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/XdgAutostartEntry.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "ScreenshotChecks.h"
#include "TestAreaContext.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/SegmentedPicker.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Workspace/ThemeGalleryView.h"
#include "Views/Workspace/ThemePreviewCard.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using testing::waitUntil;

// Builds the page over real preferences and a real banner area, so tests click widgets and then
// read the preferences, the stored settings or the banner text. Settings, language and palette are
// shared by the whole process, so SetUp puts the first two in a known state and TearDown resets
// all three. A test sets what the page should start from, then calls open().
class ThemeGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        // The banner and heading texts are compared in English, so the language can't be left to
        // the machine or to an earlier test.
        L10n::shared().setPreference(AppLanguage::en);
        context = std::make_unique<testing::TestAreaContext>();
        areas = std::make_unique<testing::ListAreas>(*context);
    }
    // Takes things down in reverse order of use: the gallery works on the preferences and the
    // banner, and the areas were built from the context. The settings are cleared last, so nothing
    // stored during the test or by the steps above remains.
    void TearDown() override {
        gallery.reset();
        areas.reset();
        context.reset();
        qApp->setPalette(ColorSchemeController::lightPalette());
        L10n::shared().setPreference(AppLanguage::zhHans);
        QSettings().clear();
    }
    // Each call replaces the gallery, which ends any reference or card pointer from the call
    // before. Waiting for the window to be exposed lets the mouse events that follow reach a shown
    // widget.
    ThemeGalleryView& open() {
        gallery = std::make_unique<ThemeGalleryView>(areas->preferences, presentation);
        gallery->resize(1100, 860);
        gallery->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gallery.get()));
        return *gallery;
    }
    // Null when no card has the theme, and the tests use the result directly, so ask only for
    // themes the gallery shows.
    ThemePreviewCard* card(VisualVibe vibe) const {
        for (ThemePreviewCard* candidate : gallery->cards())
            if (candidate->vibe() == vibe) return candidate;
        return nullptr;
    }
    // Empty when there is no banner, so a missing one fails the text comparison and is not
    // dereferenced.
    QString bannerText() const {
        return presentation.bannerNotice() ? presentation.bannerNotice()->message : QString();
    }

    // The preferences and the banner the page uses, made through their constructors (made after
    // the settings are cleared, which the preferences read).
    std::unique_ptr<testing::TestAreaContext> context;
    // Declared after the context it is built from, and before the gallery that uses it, since
    // members are destroyed in reverse order.
    std::unique_ptr<testing::ListAreas> areas;
    PresentationArea presentation;
    std::unique_ptr<ThemeGalleryView> gallery;
};

TEST_F(ThemeGalleryTest, TheFontStepperWalksAlongTenthsAndStopsAtTheLimits) {
    ThemeGalleryView& view = open();
    // The steps land on whole tenths between 0.85 and 1.35. Up from 1.3 stops at 1.35; down from
    // there goes to 1.3, not 1.25, and a stored 1.05 goes to 1.0, not 0.95. A value repeated at
    // the end of a walk is a press at the limit that changes nothing.
    const struct {
        const char* name;
        double start;
        int direction;
        std::vector<double> walk;
    } cases[] = {
        {"up from 1.0", 1.0, +1, {1.1, 1.2, 1.3, 1.35, 1.35}},
        {"down from the top reaches 1.0", 1.35, -1, {1.3, 1.2, 1.1, 1.0, 0.9, 0.85, 0.85}},
        {"up from the bottom reaches 1.0", 0.85, +1, {0.9, 1.0}},
        {"down from a stored half step", 1.05, -1, {1.0, 0.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set while the page is open, so the buttons must step from the current preference and not
        // from a value read when the page was built.
        areas->preferences.setReaderFontScale(c.start);
        ShapeButton* button = c.direction > 0 ? view.fontPlusButton() : view.fontMinusButton();
        for (double expected : c.walk) {
            QTest::mouseClick(button, Qt::LeftButton);
            // Allows a difference in the last few binary places only, so rounding errors that pile
            // up over a walk would show.
            EXPECT_DOUBLE_EQ(areas->preferences.readerFontScale(), expected);
        }
    }
    const struct {
        double scale;
        const char* shown;
    } labels[] = {{1.0, "100%"}, {1.35, "135%"}, {0.85, "85%"}, {1.125, "113%"}};
    // The label follows the preference without a click and rounds to whole percents: 1.125 is
    // 112.5%, shown as 113%.
    for (const auto& l : labels) {
        areas->preferences.setReaderFontScale(l.scale);
        EXPECT_EQ(view.fontScaleLabel()->text(), QString::fromUtf8(l.shown));
    }
}

TEST_F(ThemeGalleryTest, ACardClickSwitchesTheThemeAndAnnouncesItEvenForTheActiveOne) {
    areas->preferences.setVisualVibe(VisualVibe::aurora);
    ThemeGalleryView& view = open();
    ASSERT_EQ(view.cards().size(), 8u);
    EXPECT_TRUE(card(VisualVibe::aurora)->isSelected());

    QTest::mouseClick(card(VisualVibe::cyberMono), Qt::LeftButton);
    EXPECT_EQ(areas->preferences.visualVibe(), VisualVibe::cyberMono);
    // Reads the settings afresh, to show that the choice is stored and not just held by the
    // preferences object.
    EXPECT_EQ(QSettings().value(QStringLiteral("tessary.visualVibe")).toString().toStdString(), rawValue(VisualVibe::cyberMono));
    EXPECT_EQ(bannerText(), QStringLiteral("Theme switched to Cyber Mono"));
    EXPECT_FALSE(presentation.bannerNotice()->isError);
    // Checks the whole row of cards, so the Aurora card selected at the start must have lost its
    // mark.
    for (ThemePreviewCard* each : view.cards()) EXPECT_EQ(each->isSelected(), each->vibe() == VisualVibe::cyberMono);

    // Without this the old banner would still carry the expected text, and the second click on the
    // active theme would prove nothing.
    presentation.dismissBanner();
    QTest::mouseClick(card(VisualVibe::cyberMono), Qt::LeftButton);
    EXPECT_EQ(bannerText(), QStringLiteral("Theme switched to Cyber Mono"));

    // Switched with the page open: the next banner, the sample tag and the heading must all be in
    // Japanese without building the page again.
    L10n::shared().setPreference(AppLanguage::ja);
    QTest::mouseClick(card(VisualVibe::swiss), Qt::LeftButton);
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("テーマを「")));
    EXPECT_EQ(ThemePreviewCard::sampleTag(), QStringLiteral("重要"));
    EXPECT_EQ(view.themeHeading()->text(), QStringLiteral("厳選テーマ（8 種）"));
}

TEST_F(ThemeGalleryTest, PreviewPillsChangeOnlyTheCardsAndEndWithThePage) {
    // The palette decides the scheme the window is drawn in, while the appearance preference is
    // what a pill might wrongly overwrite, so both start out dark.
    qApp->setPalette(ColorSchemeController::darkPalette());
    areas->preferences.setAppearance(AppAppearance::dark);
    ThemeGalleryView& view = open();
    const auto cardsIn = [&](ColorScheme scheme) {
        for (ThemePreviewCard* each : view.cards())
            if (each->previewScheme() != scheme) return false;
        return true;
    };
    // Adds up the bools, so 1 means that choosing a pill has released the one before it.
    const auto selectedPills = [&] {
        int selected = 0;
        for (int i = 0; i < 3; ++i) selected += view.previewPill(i)->isSelected();
        return selected;
    };
    // No override means the cards follow the window, which is dark here. That differs from the
    // Dark pill, although the cards look the same under both.
    EXPECT_EQ(view.previewDarkModeOverride(), std::nullopt);
    EXPECT_TRUE(cardsIn(ColorScheme::dark));
    EXPECT_TRUE(view.previewPill(0)->isSelected());

    QTest::mouseClick(view.previewPill(1), Qt::LeftButton); // Light
    EXPECT_EQ(view.previewDarkModeOverride(), std::optional<bool>(false));
    EXPECT_TRUE(cardsIn(ColorScheme::light));
    EXPECT_EQ(selectedPills(), 1);
    EXPECT_TRUE(view.previewPill(1)->isSelected());
    // The window and its accent stay dark.
    EXPECT_EQ(areas->preferences.appearance(), AppAppearance::dark);
    EXPECT_EQ(colorScheme(view.palette()), ColorScheme::dark);
    const ThemePreviewCard* aurora = card(areas->preferences.visualVibe());
    // The selected card's border uses the tint for the scheme the card previews, light, even
    // though the window around it is dark.
    EXPECT_EQ(aurora->borderColor(), accentTint(aurora->vibe(), ColorScheme::light));

    QTest::mouseClick(view.previewPill(2), Qt::LeftButton); // Dark
    EXPECT_TRUE(cardsIn(ColorScheme::dark));
    QTest::mouseClick(view.previewPill(0), Qt::LeftButton); // Current
    EXPECT_EQ(view.previewDarkModeOverride(), std::nullopt);

    // Leaves Light chosen when the page is destroyed, so a remembered override would show up in
    // the new page. The earlier view reference is dead after the reset.
    QTest::mouseClick(view.previewPill(1), Qt::LeftButton);
    gallery.reset();
    ThemeGalleryView& again = open();
    EXPECT_EQ(again.previewDarkModeOverride(), std::nullopt);
    EXPECT_TRUE(again.cards().front()->previewScheme() == ColorScheme::dark);
}

TEST_F(ThemeGalleryTest, PickersWriteTheirOwnersPreferences) {
    ThemeGalleryView& view = open();
    // Clicks the middle of a segment, so the test depends on the order of segments: here the third
    // is Dark, and below the second ones are Compact and Simplified Chinese.
    QTest::mouseClick(view.appearancePicker(), Qt::LeftButton, {}, view.appearancePicker()->segmentRect(2).center());
    EXPECT_EQ(areas->preferences.appearance(), AppAppearance::dark);
    QTest::mouseClick(view.densityPicker(), Qt::LeftButton, {}, view.densityPicker()->segmentRect(1).center());
    EXPECT_EQ(areas->preferences.listDensity(), ListDensity::compact);
    QTest::mouseClick(view.languagePicker(), Qt::LeftButton, {}, view.languagePicker()->segmentRect(1).center());
    EXPECT_EQ(L10n::shared().preference(), AppLanguage::zhHans);
    // The heading changes on the page that is already open, straight after the click on the
    // language.
    EXPECT_EQ(view.themeHeading()->text(), QStringLiteral("精选主题风格（8 套）"));
}

TEST_F(ThemeGalleryTest, HoverScalesACardAndTintsOnlyAnUnselectedBorder) {
    areas->preferences.setVisualVibe(VisualVibe::swiss);
    ThemeGalleryView& view = open();
    ThemePreviewCard* selected = card(VisualVibe::swiss);
    ThemePreviewCard* other = card(VisualVibe::sakuraCream);
    // Compares channel by channel with a margin of 0.01, a little over two steps of an 8-bit
    // channel (1/255 is about 0.004), so rounding in a blended colour doesn't fail the test.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 &&
               std::abs(a.blueF() - b.blueF()) < 0.01 && std::abs(a.alphaF() - b.alphaF()) < 0.01;
    };
    const QColor otherAccent = accentTint(VisualVibe::sakuraCream, other->previewScheme());
    EXPECT_TRUE(near(other->borderColor(), VelinTheme::hairline.resolve(other->palette())));

    QTest::mouseMove(other, other->rect().center());
    // The hover scale may take a while to arrive, so the test waits for 1.008 before it looks at
    // the border. The hovered border is the accent at 45% opacity, still one pixel wide.
    ASSERT_TRUE(waitUntil([&] { return other->isHovered() && std::abs(other->scale() - 1.008) < 1e-9; }));
    EXPECT_TRUE(near(other->borderColor(), withOpacity(otherAccent, 0.45)));
    EXPECT_EQ(other->borderWidth(), 1);
    EXPECT_EQ(other->shadowRadius(), 4);

    QTest::mouseMove(selected, selected->rect().center());
    ASSERT_TRUE(waitUntil([&] { return selected->isHovered() && std::abs(selected->scale() - 1.008) < 1e-9; }));
    // Moving onto the selected card must also end the hover on the other one, bringing its scale
    // back to exactly 1 and its border back to the hairline.
    ASSERT_TRUE(waitUntil([&] { return !other->isHovered() && other->scale() == 1.0; }));
    EXPECT_TRUE(near(other->borderColor(), VelinTheme::hairline.resolve(other->palette())));
    // The selected card keeps its accent border and shadow while hovered.
    EXPECT_EQ(selected->borderColor(), accentTint(VisualVibe::swiss, selected->previewScheme()));
    EXPECT_EQ(selected->borderWidth(), 2);
    EXPECT_EQ(selected->shadowRadius(), 12);
    (void)view;
}

TEST_F(ThemeGalleryTest, TheLaunchSwitchShowsWhatIsInForceAndTheTrayBoxFollowsIt) {
    const QString autostart = XdgAutostartEntry::autostartDirectory();
    // Either a folder or a plain file may be at this path, the latter if a run stopped before its
    // last line, so both kinds are removed.
    QDir(autostart).removeRecursively();
    QFile::remove(autostart);
    // Lives only as long as this test body, while the gallery is a member of the fixture and would
    // outlive it; hence the gallery.reset() near the end.
    LaunchAtLoginService service(QStringLiteral("/opt/tessary/bin/Tessary"));
    // With the stored value off, the tray box is unchecked both while disabled and once enabled,
    // so a box that ticked itself along with the switch would be noticed.
    service.setLaunchMinimized(false);
    // Built by hand, since open() has no way to pass the service in.
    gallery = std::make_unique<ThemeGalleryView>(areas->preferences, presentation, service);
    gallery->resize(1100, 860);
    gallery->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gallery.get()));
    ThemeGalleryView& view = *gallery;

    EXPECT_FALSE(view.launchAtLoginSwitch()->isChecked());
    EXPECT_FALSE(view.menuBarCheckbox()->isEnabled());
    EXPECT_FALSE(view.menuBarCheckbox()->isChecked());

    QTest::mouseClick(view.launchAtLoginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_TRUE(view.launchAtLoginSwitch()->isChecked());
    EXPECT_EQ(bannerText(), QStringLiteral("Launch at Login enabled"));
    // Enabled now, its stored value unchanged.
    EXPECT_TRUE(view.menuBarCheckbox()->isEnabled());
    EXPECT_FALSE(view.menuBarCheckbox()->isChecked());

    QTest::mouseClick(view.launchAtLoginSwitch(), Qt::LeftButton);
    EXPECT_FALSE(service.isEnabled());
    EXPECT_EQ(bannerText(), QStringLiteral("Launch at Login disabled"));

    // A file where the autostart folder belongs: the entry cannot be written.
    QDir().rmdir(autostart);
    QFile blocker(autostart);
    // Stops the test if the file can't be made, for instance because the folder is still there:
    // rmdir removes only an empty one. Without the file in the way the next click could succeed.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::mouseClick(view.launchAtLoginSwitch(), Qt::LeftButton);
    EXPECT_FALSE(service.isEnabled());
    // After the failed write the switch must go back to what is in force, though the click itself
    // asked for on.
    EXPECT_FALSE(view.launchAtLoginSwitch()->isChecked());
    // Only the start is compared, since the reason after the colon is not fixed by this test.
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Failed to update Launch at Login: ")));
    EXPECT_TRUE(presentation.bannerNotice()->isError);
    gallery.reset();
    // Takes the file away again, so that later tests can create the folder at this path.
    QFile::remove(autostart);
}

TEST_F(ThemeGalleryTest, ScreenshotsLightAndDark) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/themes");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        VisualVibe vibe;
    } shots[] = {{"themes-light", false, VisualVibe::warmPaper}, {"themes-dark", true, VisualVibe::oceanMidnight}};
    for (const auto& shot : shots) {
        // Palette and theme come before open(), which builds a fresh gallery for each shot, so
        // nothing of the light page carries over into the dark one.
        qApp->setPalette(shot.dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        areas->preferences.setVisualVibe(shot.vibe);
        open();
        testing::spinFor(std::chrono::milliseconds(600)); // the backdrop's glow settles
        const QImage image = gallery->grab().toImage();
        const QString name = QString::fromUtf8(shot.name);
        // The gallery's size is passed along for the check on the picture, which is run before the
        // file is saved.
        testing::expectDrawn(image, name, gallery->size());
        testing::expectScheme(image, shot.dark, name);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace tessary
