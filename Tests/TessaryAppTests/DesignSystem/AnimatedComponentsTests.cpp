// The star button's burst and the highlight pill's copy and search, driven by real clicks.
#include "Localization/L10n.h"
#include "Views/DesignSystem/AnimatedStarButton.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/SmartHighlightPill.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Clicks small animated widgets and polls their state until the expected moment comes, rather than
// sleeping for fixed times. The fixture puts the light palette and English in force before each
// test, because the expected colours and texts depend on both, and hands the defaults back
// afterwards. In the star tests a connected handler plays the host that owns the starred state; in
// the pill tests closures take the copy and search requests. What must hold at once is checked
// straight after the click, and what is animated is waited for.
class AnimatedComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setPalette(ColorSchemeController::lightPalette());
        L10n::shared().setPreference(AppLanguage::en);
    }
    void TearDown() override {
        QApplication::setPalette(QPalette());
        L10n::shared().setPreference(AppLanguage::system);
    }
    // A burst lasts 380 ms of wall time from the click. The first paint loads the symbol font,
    // which a slow (sanitizer) build takes longer for than that: it is done before the click, so
    // the waits below watch the burst and not the font being loaded.
    static void showPainted(QWidget& widget) {
        widget.show();
        // grab() renders the widget on the spot, without waiting for a paint event from the window
        // system.
        widget.grab();
        QCoreApplication::processEvents();
    }
};

TEST_F(AnimatedComponentsTest, starringBurstsAndUnstarringDoesNot) {
    AnimatedStarButton star(false, 24);
    showPainted(star);
    int actions = 0;
    QObject::connect(&star, &AnimatedStarButton::action, [&] {
        ++actions;
        // The button leaves the flip to its host: if it also flipped itself, the two would cancel
        // out and one click would end at false again.
        star.setStarred(!star.isStarred()); // the host flips its truth at once
    });
    // The Chinese text is the lookup key. Both sides go through the same lookup, so this checks
    // which text is chosen, not how it is translated.
    EXPECT_EQ(star.toolTip(), L10n::shared().t(QStringLiteral("添加星标 (⌘⇧L)")));

    QTest::mouseClick(&star, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(star.isStarred());
    EXPECT_TRUE(star.isBurstShowing());
    EXPECT_EQ(star.tint(), systemOrange(ColorScheme::light));
    EXPECT_EQ(star.toolTip(), L10n::shared().t(QStringLiteral("取消星标 (⌘⇧L)")));
    EXPECT_TRUE(testing::waitUntil([&] { return star.symbolScale() > 1.1; })); // grows while the sparkles fly
    EXPECT_TRUE(testing::waitUntil([&] { return !star.isBurstShowing(); }));
    // Both values are compared exactly, so the end of the burst must put them back to rest and not
    // leave them near it.
    EXPECT_EQ(star.burstPhase(), 0.0);
    EXPECT_EQ(star.symbolScale(), 1.0);

    QTest::mouseClick(&star, Qt::LeftButton);
    EXPECT_EQ(actions, 2);
    EXPECT_FALSE(star.isStarred());
    // The first click showed its burst without any wait, so a burst wrongly started by unstarring
    // would be visible here too.
    EXPECT_FALSE(star.isBurstShowing());
}

TEST_F(AnimatedComponentsTest, secondStarringRestartsTheBurstFromZero) {
    AnimatedStarButton star(false, 24);
    showPainted(star);
    QObject::connect(&star, &AnimatedStarButton::action, [&] { star.setStarred(!star.isStarred()); });
    QTest::mouseClick(&star, Qt::LeftButton);
    // Waiting until the phase is past 0.2 gives the later check its meaning: a burst that simply
    // ran on from 0.25 could not be below 0.2 after the third click.
    EXPECT_TRUE(testing::waitUntil([&] { return star.burstPhase() > 0.2; }));
    QTest::mouseClick(&star, Qt::LeftButton); // unstar: the burst runs on
    EXPECT_TRUE(star.isBurstShowing());
    QTest::mouseClick(&star, Qt::LeftButton); // star again: from phase 0
    EXPECT_TRUE(star.isBurstShowing());
    EXPECT_LT(star.burstPhase(), 0.2);
    EXPECT_TRUE(testing::waitUntil([&] { return !star.isBurstShowing(); }));
}

TEST_F(AnimatedComponentsTest, pressedButtonsShrinkAndSpringBack) {
    QPushButton button(QStringLiteral("Archive"));
    auto* style = SpringPressButtonStyle::apply(&button, 0.9);
    button.show();
    // Press and release are sent apart, so the button stays down long enough to shrink. The bound
    // of 0.95 lies halfway between rest at 1.0 and the requested 0.9.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(testing::waitUntil([&] { return style->currentScale() < 0.95; }));
    QTest::mouseRelease(&button, Qt::LeftButton);
    // The spring has to settle on exactly 1.0; a tiny remainder would keep this wait from
    // succeeding.
    EXPECT_TRUE(testing::waitUntil([&] { return style->currentScale() == 1.0; }));
}

SmartHighlight highlight(SmartHighlightKind kind) {
    return SmartHighlight(kind, "SF1234567890", "SF1234567890");
}

TEST_F(AnimatedComponentsTest, searchPartOnlyOnFullPillsForNumbers) {
    const auto search = [](const QString&) {};
    const auto copy = [](const QString&, const QString&) {};
    // The first three rows meet every condition and differ only in kind. Each later row takes one
    // condition away: the closure, the full size, then a kind that offers search.
    const std::tuple<SmartHighlightKind, bool, bool, bool> cases[] = {
        // kind, compact, with search closure, shows search
        {SmartHighlightKind::trackingNumber, false, true, true},
        {SmartHighlightKind::ticketNumber, false, true, true},
        {SmartHighlightKind::receiptNumber, false, true, true},
        {SmartHighlightKind::trackingNumber, false, false, false},
        {SmartHighlightKind::trackingNumber, true, true, false},
        {SmartHighlightKind::verificationCode, false, true, false},
        {SmartHighlightKind::amount, false, true, false},
    };
    for (const auto& [kind, compact, withSearch, shows] : cases) {
        // The handler type is spelled out because a lambda and nullptr have no common type for the
        // conditional.
        SmartHighlightPill pill(highlight(kind), compact, withSearch ? SmartHighlightPill::SearchHandler(search) : nullptr,
                                copy);
        EXPECT_EQ(pill.showsSearch(), shows) << rawValue(kind) << compact << withSearch;
        // Where search is not shown, searchButton() is null, so callers have to check before using
        // it.
        EXPECT_EQ(pill.searchButton() != nullptr, shows);
        EXPECT_EQ(pill.showsCopyGlyph(), !compact);
    }
}

TEST_F(AnimatedComponentsTest, copyClickShowsTheCopiedLookThenReturns) {
    std::vector<std::pair<QString, QString>> copies;
    std::vector<QString> searches;
    // The shown text has spaces and the value has none, so the checks below can tell which of the
    // two each tooltip, copy and search uses.
    SmartHighlightPill pill(SmartHighlight(SmartHighlightKind::trackingNumber, "SF 1234 5678", "SF12345678"), false,
                            [&](const QString& value) { searches.push_back(value); },
                            [&](const QString& value, const QString& label) { copies.emplace_back(value, label); });
    pill.show();
    EXPECT_EQ(pill.copyButton()->toolTip(), QStringLiteral("Click to copy \"SF12345678\""));
    EXPECT_EQ(pill.searchButton()->toolTip(),
              QStringLiteral("Search all correspondence mentioning \"SF12345678\""));
    EXPECT_STREQ(pill.copySymbol(), "shippingbox.fill");
    EXPECT_EQ(pill.copyText(), QStringLiteral("SF 1234 5678"));

    QTest::mouseClick(pill.copyButton(), Qt::LeftButton);
    ASSERT_EQ(copies.size(), 1u);
    // The copy handler gets the bare value first and the shown text second.
    EXPECT_EQ(copies[0], std::make_pair(QStringLiteral("SF12345678"), QStringLiteral("SF 1234 5678")));
    EXPECT_TRUE(pill.didCopy());
    EXPECT_STREQ(pill.copySymbol(), "checkmark");
    EXPECT_EQ(pill.copyText(), QStringLiteral("Copied SF12345678"));
    EXPECT_FALSE(pill.showsCopyGlyph());
    // The fill is waited for, unlike the symbol and the text, which must already have changed when
    // the click returns.
    EXPECT_TRUE(testing::waitUntil([&] { return pill.capsuleFill() == systemGreen(ColorScheme::light); }));

    // No further click is needed: the copied look ends by itself, and the first text and symbol
    // come back.
    EXPECT_TRUE(testing::waitUntil([&] { return !pill.didCopy(); }));
    EXPECT_EQ(pill.copyText(), QStringLiteral("SF 1234 5678"));
    EXPECT_STREQ(pill.copySymbol(), "shippingbox.fill");

    QTest::mouseClick(pill.searchButton(), Qt::LeftButton);
    EXPECT_EQ(searches, std::vector<QString>{QStringLiteral("SF12345678")});
    // Still one copy, so searching does not copy as well.
    EXPECT_EQ(copies.size(), 1u);
}

TEST_F(AnimatedComponentsTest, pillTextsFollowTheLanguage) {
    const auto copy = [](const QString&, const QString&) {};
    const std::tuple<AppLanguage, QString, QString> cases[] = {
        {AppLanguage::zhHans, QStringLiteral("点击一键复制「A1」"), QStringLiteral("查往来")},
        {AppLanguage::en, QStringLiteral("Click to copy \"A1\""), QStringLiteral("Find Thread")},
        {AppLanguage::ja, QStringLiteral("クリックして「A1」をコピー"), QStringLiteral("履歴検索")},
    };
    for (const auto& [language, tooltip, search] : cases) {
        // The language is set before the pill is built, so this covers the texts a new pill picks,
        // not a change under a living one.
        L10n::shared().setPreference(language);
        SmartHighlightPill pill(SmartHighlight(SmartHighlightKind::ticketNumber, "A1", "A1"), false,
                                [](const QString&) {}, copy);
        EXPECT_EQ(pill.copyButton()->toolTip(), tooltip);
        // A ticket number on a full pill with a search handler has a search button, so the pointer
        // is not null here.
        EXPECT_EQ(pill.searchButton()->text(), search);
    }
}

TEST_F(AnimatedComponentsTest, longLabelsStayOnOneLine) {
    // A label without spaces, far wider than the 120 pixels allowed below.
    const std::string label(200, 'X');
    SmartHighlightPill pill(SmartHighlight(SmartHighlightKind::verificationCode, label, label), true, nullptr,
                            [](const QString&, const QString&) {});
    // The height is taken before the width is limited. If the label wrapped when squeezed, the
    // shown pill would be taller than this.
    const int oneLine = pill.sizeHint().height();
    pill.setMaximumWidth(120);
    pill.show();
    EXPECT_LE(pill.width(), 120);
    EXPECT_EQ(pill.height(), oneLine);
}

} // namespace
} // namespace tessary
