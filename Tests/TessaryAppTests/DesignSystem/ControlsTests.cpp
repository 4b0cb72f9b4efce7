// The shared controls driven by real mouse and key events: hover looks, the clear button of
// input fields, the accordion's header, and what the marks and avatars show.
#include "Views/DesignSystem/CleanAccordionCard.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/ReaderActionPill.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "QtTestSupport.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Hover arrives as the enter and leave events the window system would send.
void hover(QWidget* widget, bool inside) {
    // sendEvent delivers at once and does not take ownership, so both events can live on the
    // stack, and the widget has handled the hover when this returns. Its colours may still be on
    // their way; a test that reads them calls settle() next.
    if (inside) {
        // QEnterEvent wants the position in local, window and global coordinates. The centre is
        // the local one, and the global point serves for the other two.
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent enter(centre, widget->mapToGlobal(centre), widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Waits out a hover or focus transition.
// Lets every finite animation of the widgets run to its end (on a loaded machine that takes
// longer than the animation's own duration).
void settle() {
    // Looks through every widget of the application, so an animation left running by an unrelated
    // widget also holds the wait. A loop count of -1 means an animation repeats for ever; counting
    // those would keep the wait from ending before its limit. Only animations that are QObject
    // descendants of a widget are found.
    const auto running = [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            for (QAbstractAnimation* animation : widget->findChildren<QAbstractAnimation*>()) {
                if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1) return true;
            }
        }
        return false;
    };
    // A transition may start only once the event loop runs. Without this short spin the first
    // check could find nothing running and return before the change has begun.
    testing::spinFor(std::chrono::milliseconds(20));
    // The outcome is not checked here. If the ten seconds run out, the test goes on and its own
    // expectations report the state they find.
    testing::waitUntil([&] { return !running(); }, std::chrono::seconds(10));
}

// Pins the application to the light palette, so the expected colours do not depend on the
// desktop's theme. The palette is global to the process, which is why TearDown puts the default
// one back for the tests that follow.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setPalette(ColorSchemeController::lightPalette()); }
    void TearDown() override { QApplication::setPalette(QPalette()); }
    // Expected colours are resolved against this same application palette, so they are computed
    // from what the controls inherit rather than written out as numbers.
    QPalette palette() const { return QApplication::palette(); }
};

// The limit counts characters as a reader sees them, not UTF-16 units. "163" is cut to "16", while
// e, U+0301 and x are three units but two characters, so the whole string must come back; a cut
// after two units would lose the x.
TEST_F(ControlsTest, monogramsShowAtMostTwoCharacters) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Q"), QStringLiteral("Q")},
        {QStringLiteral("QQ"), QStringLiteral("QQ")},
        {QStringLiteral("163"), QStringLiteral("16")},
        {QStringLiteral("飞书邮箱"), QStringLiteral("飞书")},
        {QStringLiteral("e\u0301x"), QStringLiteral("e\u0301x")}, // a combining accent stays with its letter
        {QString(), QString()},
    };
    for (const auto& [text, shown] : cases) {
        // Both marks run through the same table, so they have to shorten alike. An empty text
        // stays empty, with no substitute character.
        EXPECT_EQ(ProviderMonogram(text, Qt::blue, 28).displayedText(), shown) << text.toStdString();
        EXPECT_EQ(ProviderBadgeIcon(text, Qt::blue, 28).displayedText(), shown) << text.toStdString();
    }
}

TEST_F(ControlsTest, avatarsShowTheAddressInitial) {
    const std::pair<EmailAddress, QString> cases[] = {
        {EmailAddress{.name = "anna", .address = "a@example.com"}, QStringLiteral("A")},
        {EmailAddress{.name = std::nullopt, .address = "zoe@example.com"}, QStringLiteral("Z")},
        {EmailAddress{.name = std::nullopt, .address = ""}, QStringLiteral("?")},
    };
    for (const auto& [address, initial] : cases)
        EXPECT_EQ(SenderAvatarView(address, Qt::red, 30, false, true).initials(), initial);
}

// Three states are told apart: inactive, active with the accent, and active with a tint of its
// own. Only the inactive button changes its symbol colour under the pointer; the fill under the
// pointer is the same for both hovered buttons.
TEST_F(ControlsTest, subtleIconButtonHoverAndActiveLooks) {
    const QColor tint(120, 120, 120);
    SubtleIconButton plain(QStringLiteral("trash"), tint, std::nullopt, false, 26, QStringLiteral("Delete"));
    plain.show();
    EXPECT_EQ(plain.symbolColor(), tint);
    // The fill at rest is checked by its alpha alone, since a fully transparent colour looks the
    // same whatever its red, green and blue are.
    EXPECT_EQ(plain.backgroundColor().alpha(), 0);
    hover(&plain, true);
    settle();
    EXPECT_TRUE(plain.isHovered());
    // rgb() leaves the alpha out, so this compares just the red, green and blue of the two
    // colours.
    EXPECT_EQ(plain.symbolColor().rgb(), primaryColor(palette()).rgb());
    EXPECT_EQ(plain.backgroundColor(), VelinTheme::hoverFill.resolve(palette()));
    hover(&plain, false);
    settle();
    EXPECT_EQ(plain.symbolColor(), tint);

    // Active without its own tint: the accent, kept under the pointer, which adds the fill.
    SubtleIconButton active(QStringLiteral("star.fill"), tint, std::nullopt, true, 26, QString());
    active.show();
    EXPECT_EQ(active.symbolColor(), accentColor(palette()));
    hover(&active, true);
    settle();
    EXPECT_EQ(active.symbolColor(), accentColor(palette()));
    EXPECT_EQ(active.backgroundColor(), VelinTheme::hoverFill.resolve(palette()));

    // A tint given by the caller wins over the accent. No hover or transition is involved, so the
    // colour can be read without showing the button.
    SubtleIconButton tinted(QStringLiteral("pin"), tint, QColor(Qt::red), true, 26, QString());
    EXPECT_EQ(tinted.symbolColor(), QColor(Qt::red));
}

TEST_F(ControlsTest, subtleIconButtonLabelsAndClicks) {
    SubtleIconButton unnamed(QStringLiteral("trash"), Qt::gray, std::nullopt, false, 26, QString());
    // Without a label the symbol's name becomes the accessible name, so a screen reader still has
    // something to say, but no tooltip appears. With a label both carry it.
    EXPECT_EQ(unnamed.accessibleName(), QStringLiteral("trash"));
    EXPECT_TRUE(unnamed.toolTip().isEmpty());
    SubtleIconButton named(QStringLiteral("trash"), Qt::gray, std::nullopt, false, 26, QStringLiteral("Delete"));
    EXPECT_EQ(named.accessibleName(), QStringLiteral("Delete"));
    EXPECT_EQ(named.toolTip(), QStringLiteral("Delete"));

    named.show();
    QSignalSpy clicked(&named, &QAbstractButton::clicked);
    QTest::mouseClick(&named, Qt::LeftButton);
    // Space is how a push button is pressed from the keyboard; it must give the same clicked
    // signal as the mouse. The count of 2 below is one mouse click plus one key press.
    named.setFocus();
    QTest::keyClick(&named, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(ControlsTest, readerActionPillLooks) {
    ReaderActionPill pill(QStringLiteral("Reply"), QStringLiteral("arrowshape.turn.up.left"), false);
    pill.show();
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Reply"));
    EXPECT_EQ(pill.fillColor(), VelinTheme::subtleFill.resolve(palette()));
    // Compared with a tolerance because QColor does not keep an alpha fraction exactly, so 0.82
    // may come back slightly off.
    EXPECT_NEAR(pill.contentColor().alphaF(), 0.82, 0.01);
    EXPECT_EQ(pill.borderColor(), VelinTheme::hairline.resolve(palette()));
    hover(&pill, true);
    settle();
    EXPECT_EQ(pill.fillColor(), VelinTheme::hoverFill.resolve(palette()));
    EXPECT_EQ(pill.contentColor(), primaryColor(palette()));

    ReaderActionPill prominent(QStringLiteral("Send"), QStringLiteral("paperplane.fill"), true);
    prominent.show();
    // Taken before the hover, so the comparison after settle() proves that the pointer leaves a
    // prominent pill's fill alone, unlike the ordinary pill above, which changes to the hover
    // fill.
    const QColor fill = prominent.fillColor();
    hover(&prominent, true);
    settle();
    EXPECT_EQ(prominent.fillColor(), fill);
    EXPECT_EQ(prominent.fillColor(), accentColor(palette()));
    EXPECT_EQ(prominent.contentColor(), QColor(Qt::white));
    EXPECT_EQ(prominent.borderColor().alpha(), 0);

    QSignalSpy clicked(&prominent, &QAbstractButton::clicked);
    QTest::mouseClick(&prominent, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ControlsTest, inputFieldClearButtonFollowsTheText) {
    // Both echo modes go through the same steps, since masking the text must not change when the
    // clear button shows or what is reported. The flag is added to some messages to tell which
    // pass failed.
    for (bool secure : {false, true}) {
        ModernInputField field(QStringLiteral("lock"), QStringLiteral("Password"), secure);
        field.show();
        EXPECT_EQ(field.lineEdit()->echoMode(), secure ? QLineEdit::Password : QLineEdit::Normal);
        // isVisible() is also false while a parent is hidden, so the field has to be shown first
        // for this check and the ones below to mean anything.
        EXPECT_FALSE(field.clearButton()->isVisible());
        QSignalSpy changed(&field, &ModernInputField::textChanged);
        QTest::keyClick(field.lineEdit(), Qt::Key_A);
        EXPECT_TRUE(field.clearButton()->isVisible()) << secure;
        QTest::keyClicks(field.lineEdit(), QStringLiteral("bc"));
        EXPECT_EQ(field.text(), QStringLiteral("abc"));
        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        EXPECT_EQ(field.text(), QString());
        EXPECT_FALSE(field.clearButton()->isVisible());
        QTest::keyClick(field.lineEdit(), Qt::Key_X);
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        // Emptying the field by Backspace has to hide the button just as a click on it does:
        // visibility depends on the text, not on how it was removed.
        EXPECT_FALSE(field.clearButton()->isVisible()) << secure;
        // One signal for each change: a, b and c make three, the clear button four, x five and
        // Backspace six. Clearing must therefore report once, not once per removed character.
        EXPECT_EQ(changed.count(), 6);
        EXPECT_EQ(changed.last().at(0).toString(), QString());
    }
}

TEST_F(ControlsTest, inputFieldBorderTakesTheAccentWithFocus) {
    QWidget window;
    auto* field = new ModernInputField(QStringLiteral("envelope"), QStringLiteral("Address"), false, &window);
    auto* other = new QLineEdit(&window);
    // Both children start at the window's origin; this one is moved down so that it does not lie
    // on top of the field.
    other->move(0, 60);
    window.show();
    // Keyboard focus goes to a widget only in the active window. Giving it to the other line edit
    // first makes sure the field starts out unfocused.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    settle();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->borderColor(), VelinTheme::strongHairline.resolve(palette()));
    EXPECT_EQ(field->borderWidth(), 1.0);
    // The focus lands on the inner line edit, and the field around it has to pick that up for its
    // border and icon.
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->borderColor(), withOpacity(accentColor(palette()), 0.65));
    EXPECT_EQ(field->borderWidth(), 1.5);
    EXPECT_EQ(field->iconColor(), accentColor(palette()));
    // Tab takes the focus out of the field, and the border must return to its resting width of 1
    // rather than stay at 1.5.
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    settle();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->borderWidth(), 1.0);
}

TEST_F(ControlsTest, accordionHeaderTogglesBodyTogether) {
    auto* content = new QLabel(QStringLiteral("Server settings"));
    CleanAccordionCard card(QStringLiteral("Advanced"), std::nullopt, QStringLiteral("slider.horizontal.3"),
                            Qt::blue, false, content);
    card.resize(320, 200);
    card.show();
    QSignalSpy expanded(&card, &CleanAccordionCard::expandedChanged);
    EXPECT_FALSE(card.body()->isVisible());
    // The baseline for the size hint: it must grow when the card opens and come back to exactly
    // this value after closing, so no leftover spacing may remain.
    const int collapsedHeight = card.sizeHint().height();

    QTest::mouseClick(card.header(), Qt::LeftButton);
    // An assertion rather than an expectation, because last() on the next line must not be called
    // on an empty list.
    ASSERT_EQ(expanded.count(), 1);
    EXPECT_TRUE(expanded.last().at(0).toBool());
    EXPECT_TRUE(card.body()->isVisible());
    EXPECT_TRUE(content->isVisible());
    // The chevron turns gradually, so its angle is polled until it stands at 90 degrees, whereas
    // the body is expected to be visible right after the click.
    EXPECT_TRUE(testing::waitUntil([&] { return card.chevronAngle() == 90.0; }));
    EXPECT_GT(card.sizeHint().height(), collapsedHeight);

    // Collapsing removes the divider and the content together once the fade is done.
    QTest::mouseClick(card.header(), Qt::LeftButton);
    // The state flips with the click, but the body stays until its fade ends; that is why
    // visibility is waited for and isExpanded() is not.
    EXPECT_FALSE(card.isExpanded());
    EXPECT_TRUE(testing::waitUntil([&] { return !card.body()->isVisible(); }));
    EXPECT_EQ(card.chevronAngle(), 0.0);
    EXPECT_EQ(card.sizeHint().height(), collapsedHeight);
    EXPECT_EQ(expanded.count(), 2);

    // The host's state drives it as well.
    card.setExpanded(true);
    EXPECT_TRUE(card.body()->isVisible());
}

TEST_F(ControlsTest, accordionWithoutSubtitleHasOnlyTheTitleLine) {
    CleanAccordionCard bare(QStringLiteral("Title"), std::nullopt, QStringLiteral("gear"), Qt::blue, false,
                            new QLabel);
    CleanAccordionCard full(QStringLiteral("Title"), QStringLiteral("Subtitle"), QStringLiteral("gear"), Qt::blue,
                            false, new QLabel);
    // Only the headers are compared, since the two cards differ in the subtitle alone. A strict
    // less-than fails if an absent subtitle still reserves an empty line.
    EXPECT_LT(bare.header()->sizeHint().height(), full.header()->sizeHint().height());
}

} // namespace
} // namespace tessary
