// The page header, the ambient backdrop and the inbox-zero view: theme-driven looks, the aura
// animation rule and the endless float of the badge.
#include "Localization/L10n.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// The application palette reaches widgets through posted events.
void applyPalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    // Running the event loop for a moment delivers those events. Without it, a check right after
    // the call could still see the colours of the old palette.
    testing::spinFor(std::chrono::milliseconds(30));
}

class PageSurfacesTest : public ::testing::Test {
protected:
    // The palette belongs to the whole application, so each test starts from the light one.
    // Expectations written for ColorScheme::light then hold whatever the desktop uses.
    void SetUp() override { QApplication::setPalette(ColorSchemeController::lightPalette()); }
    void TearDown() override {
        QApplication::setPalette(QPalette());
        // The language preference is shared too. The inbox-zero test leaves it on Chinese, which
        // would otherwise carry over into later tests.
        L10n::shared().setPreference(AppLanguage::system);
    }
};

TEST_F(PageSurfacesTest, headerTitleDesignAndBackgroundFollowTheTheme) {
    WorkspacePageHeader header(QStringLiteral("Rules"), QStringLiteral("Sort mail as it arrives"),
                               QStringLiteral("wand.and.stars"), Qt::blue, VisualVibe::swiss);
    // QFontInfo reports the font that was really matched, not the one asked for, so these families
    // must be installed where the test runs.
    const std::pair<VisualVibe, QString> cases[] = {
        {VisualVibe::cyberMono, QStringLiteral("DejaVu Sans Mono")},
        {VisualVibe::warmPaper, QStringLiteral("DejaVu Serif")},
        {VisualVibe::inkBamboo, QStringLiteral("DejaVu Serif")},
        {VisualVibe::aurora, QStringLiteral("Quicksand")},
    };
    for (const auto& [vibe, family] : cases) {
        // One header goes through all the themes, so this also checks that a theme can be changed
        // after construction.
        header.setVibe(vibe);
        EXPECT_EQ(QFontInfo(header.titleLabel()->font()).family(), family) << rawValue(vibe);
        EXPECT_EQ(header.backgroundColor(), withOpacity(chromeFill(vibe, ColorScheme::light), 0.65));
    }
    // The header still has the last theme of the table, aurora. Only the palette changes here, and
    // the background must follow without another setVibe. Reordering the table would change the
    // theme expected below.
    applyPalette(ColorSchemeController::darkPalette());
    EXPECT_EQ(header.backgroundColor(), withOpacity(chromeFill(VisualVibe::aurora, ColorScheme::dark), 0.65));
}

TEST_F(PageSurfacesTest, headerCutsTheSubtitleButNotTheTitleAndKeepsTextLeft) {
    // Four times 62 characters is far more than fits in the 520 pixels the header gets below.
    const QString longSubtitle = QStringLiteral("A subtitle much longer than the room that the header gives it ").repeated(4);
    WorkspacePageHeader header(QStringLiteral("Attachment Center"), longSubtitle, QStringLiteral("paperclip"),
                               Qt::blue, VisualVibe::swiss);
    header.resize(520, header.sizeHint().height());
    header.show();
    QApplication::processEvents();
    EXPECT_LE(header.subtitleLabel()->geometry().right(), header.width());
    // Wrapped text would need at least two line heights, so staying below that shows the subtitle
    // was kept to a single line.
    EXPECT_LT(header.subtitleLabel()->height(), 2 * header.subtitleLabel()->fontMetrics().height());
    // A title at least as wide as its full text has not been cut.
    EXPECT_GE(header.titleLabel()->width(), header.titleLabel()->fontMetrics().horizontalAdvance(QStringLiteral("Attachment Center")));

    // With no trailing content the text column still starts right after the tile.
    EXPECT_EQ(header.trailing(), nullptr);
    // QRect::right() is the last pixel inside the rectangle, hence the 1; the 14 is the gap. A
    // tile at x 20 that is 40 wide has its right at 59, and the title starts at 74.
    EXPECT_EQ(header.titleLabel()->x(), header.iconTile()->geometry().right() + 1 + 14);
    auto* button = new QPushButton(QStringLiteral("New"));
    header.setTrailing(button);
    // The new layout is applied through events, so the button's position means nothing until they
    // have run.
    QApplication::processEvents();
    EXPECT_GT(button->x(), header.subtitleLabel()->x());
}

TEST_F(PageSurfacesTest, backdropLayersPerTheme) {
    const QColor aura(200, 40, 90);
    EXPECT_TRUE(auraLayer(VisualVibe::swiss, aura, ColorScheme::dark).gradients.isEmpty());
    for (VisualVibe vibe : allCases<VisualVibe>()) {
        const AuraLayer dark = auraLayer(vibe, aura, ColorScheme::dark);
        const AuraLayer light = auraLayer(vibe, aura, ColorScheme::light);
        // The loop below uses one index for both lists, so differing sizes must end the test
        // first. A theme without gradients, such as swiss, passes through with the loop doing
        // nothing.
        ASSERT_EQ(dark.gradients.size(), light.gradients.size());
        // These two themes are the only ones with an animation time above zero; the backdrop tests
        // below rely on aurora being one of them.
        const bool animates = vibe == VisualVibe::aurora || vibe == VisualVibe::cyberMono;
        EXPECT_EQ(dark.animationMs > 0, animates) << rawValue(vibe);
        for (qsizetype g = 0; g < dark.gradients.size(); ++g)
            EXPECT_GE(dark.gradients[g].stops.front().alphaF(), light.gradients[g].stops.front().alphaF()) << rawValue(vibe);
    }
    const AuraLayer aurora = auraLayer(VisualVibe::aurora, aura, ColorScheme::light);
    ASSERT_EQ(aurora.gradients.size(), 2);
    EXPECT_EQ(aurora.gradients[0].stops[1], withOpacity(aura, 0.10));
    EXPECT_EQ(aurora.gradients[0].endRadius, 560);
    EXPECT_EQ(aurora.gradients[1].from, AuraGradient::Corner::bottomLeading);
}

TEST_F(PageSurfacesTest, backdropAnimatesOnlyWhenTheAuraColourChanges) {
    AmbientAuraBackdrop backdrop(VisualVibe::aurora, accentTint(VisualVibe::aurora, ColorScheme::light));
    backdrop.resize(300, 200);
    backdrop.show();
    QApplication::processEvents();

    // A scheme switch alone jumps.
    applyPalette(ColorSchemeController::darkPalette());
    EXPECT_FALSE(backdrop.isAnimating());
    // Only the opacity is compared, so any aura colour will do for the expected layer, here black.
    // Equality right after the switch shows that the dark values are already in place.
    EXPECT_EQ(backdrop.displayedLayer().gradients[0].stops[0].alphaF(),
              auraLayer(VisualVibe::aurora, Qt::black, ColorScheme::dark).gradients[0].stops[0].alphaF());

    // The host passing the new scheme's accent in the same update animates the swap.
    QApplication::setPalette(ColorSchemeController::lightPalette());
    // The backdrop was built with the plain light accent, so passing that again would be no
    // change. The darker shade makes it one.
    backdrop.setAuraColor(accentTint(VisualVibe::aurora, ColorScheme::light).darker(120));
    QApplication::processEvents();
    EXPECT_TRUE(backdrop.isAnimating());
    EXPECT_TRUE(testing::waitUntil([&] { return !backdrop.isAnimating(); }));
    EXPECT_EQ(backdrop.displayedLayer().gradients[0].stops[0].alphaF(),
              auraLayer(VisualVibe::aurora, Qt::black, ColorScheme::light).gradients[0].stops[0].alphaF());

    // Themes without an animation jump even when the aura changes.
    backdrop.setVibe(VisualVibe::inkBamboo);
    // This settles the theme switch first, so that the check below concerns the new aura colour
    // alone.
    QApplication::processEvents();
    backdrop.setAuraColor(Qt::red);
    QApplication::processEvents();
    EXPECT_FALSE(backdrop.isAnimating());
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the watched widget still paints as usual.
        return false;
    }
};

TEST_F(PageSurfacesTest, backdropGivenItsVibeAndColourAgainRepaintsNothingAndAnimatesOn) {
    const QColor aura = accentTint(VisualVibe::aurora, ColorScheme::light);
    AmbientAuraBackdrop backdrop(VisualVibe::aurora, aura);
    backdrop.resize(300, 200);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    // The first paints after showing must be over before the counter is attached, or they would be
    // counted as caused by the calls below.
    testing::spinFor(std::chrono::milliseconds(100));
    PaintCounter counter;
    backdrop.installEventFilter(&counter);

    backdrop.setVibe(VisualVibe::aurora);
    backdrop.setAuraColor(aura);
    // A repaint would arrive later through the event loop, so a count of zero means something only
    // after waiting for it.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.paints, 0);

    // On its way to a new colour, the same colour again lets the animation go on.
    backdrop.setAuraColor(aura.darker(130));
    QApplication::processEvents();
    ASSERT_TRUE(backdrop.isAnimating());
    backdrop.setVibe(VisualVibe::aurora);
    backdrop.setAuraColor(aura.darker(130));
    QApplication::processEvents();
    EXPECT_TRUE(backdrop.isAnimating());
    EXPECT_TRUE(testing::waitUntil([&] { return !backdrop.isAnimating(); }));
    // A jump could do with a single paint; more than one shows that frames were drawn in between.
    EXPECT_GT(counter.paints, 1);
}

TEST_F(PageSurfacesTest, inboxZeroFloatsWhileShownAndShowsAll) {
    // The texts expected below are English, so the language is fixed before the view is built.
    L10n::shared().setPreference(AppLanguage::en);
    InboxZeroCelebrationView view(Qt::blue);
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Inbox Zero · All Caught Up"));
    // The Chinese text is the lookup key; the shared table turns it into the button's label in the
    // current language.
    EXPECT_EQ(view.showAllButton()->text(), L10n::shared().t(QStringLiteral("查看全部邮件")));
    EXPECT_FALSE(view.isFloating());
    view.show();
    // No events are processed after show(), so the float must start within that call, and likewise
    // stop within hide() at the end.
    EXPECT_TRUE(view.isFloating());
    // The offset moves from rest into negative values. Passing -0.5 shows real movement, and the
    // next check bounds the travel at -5.
    EXPECT_TRUE(testing::waitUntil([&] { return view.floatOffset() < -0.5; }));
    EXPECT_GE(view.floatOffset(), -5.0);

    QSignalSpy showAll(&view, &InboxZeroCelebrationView::showAll);
    QTest::mouseClick(view.showAllButton(), Qt::LeftButton);
    EXPECT_EQ(showAll.count(), 1);

    L10n::shared().setPreference(AppLanguage::zhHans);
    // The title is read straight after the switch, so a view already on screen must take over the
    // new language at once.
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Inbox Zero · 全部未读已清空"));
    view.hide();
    EXPECT_FALSE(view.isFloating());
}

} // namespace
} // namespace tessary
