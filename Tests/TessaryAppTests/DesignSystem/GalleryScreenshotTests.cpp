// A gallery of the design system's controls and surfaces in light and dark, written as PNG
// under build/screenshots/design/ for a look by eye.
#include "Localization/L10n.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/AnimatedStarButton.h"
#include "Views/DesignSystem/CleanAccordionCard.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/InboxZeroCelebrationView.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/ReaderActionPill.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/SettingsGroupContainer.h"
#include "Views/DesignSystem/SmartHighlightPill.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/SurfaceCardModifier.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"

#include "Models/MailAccount.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "ScreenshotChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

// The build folder is a string literal from the build, joined to the subfolder at compile time.
// mkpath creates missing parents and also succeeds when the folder exists, so it can run for every
// picture.
QString screenshotPath(const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/design");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Shows the widget, saves its picture and returns it for the test to check.
QImage save(QWidget& widget, const QString& name) {
    widget.show();
    testing::spinFor(std::chrono::milliseconds(450)); // let entrance and hover transitions finish
    // grab() renders at the widget's device pixel ratio, so the image may have more pixels than
    // the widget's logical size. Checks on it must scale their rectangles or ask for the
    // device-independent size.
    const QPixmap shot = widget.grab();
    // A failed write fails the test but does not end it; the picture is still returned and
    // checked.
    EXPECT_TRUE(shot.save(screenshotPath(name)));
    return shot.toImage();
}

// A plain canvas in the window colour, so the gallery shows the controls on the surface they
// sit on in the application.
class Canvas : public QWidget {
protected:
    // The colour is resolved from the widget's palette at each paint, so the canvas follows
    // whichever application palette the test has set.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), VelinTheme::windowCanvas.resolve(palette()));
    }
};

// Takes widgets without a parent; the layout makes them children of the holder. The holder is
// itself returned without a parent, so the caller has to put it into a layout or own it.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the controls stay together on the left instead of
    // spreading out.
    layout->addStretch(1);
    return holder;
}

QWidget* settingsRow(const QString& text) {
    auto* label = new QLabel(text);
    label->setContentsMargins(14, 10, 14, 10);
    return label;
}

// Builds the whole sheet from the current application palette. Several colours are computed here
// and passed in as plain values, so the palette must be set before the call; changing it
// afterwards would leave those colours behind. The caller owns the canvas, and the canvas owns the
// widgets placed in its layouts.
std::unique_ptr<QWidget> gallery() {
    auto canvas = std::make_unique<Canvas>();
    // The width is fixed and the height left to the layout, so the picture grows with its content
    // while the test can still check for 640.
    canvas->setFixedWidth(640);
    auto* column = new QVBoxLayout(canvas.get());
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(14);

    column->addWidget(new WorkspacePageHeader(QStringLiteral("Rules"), QStringLiteral("Sort and label mail as it arrives"),
                                              QStringLiteral("wand.and.stars"), accentTint(VisualVibe::aurora, colorScheme(QApplication::palette())),
                                              VisualVibe::aurora, new ReaderActionPill(QStringLiteral("New Rule"), QStringLiteral("plus"), true)));
    // The page header sits in the outer column and spans the full width; everything else goes into
    // this inner one with 28 pixels at each side. It joins the column before it is filled, so its
    // widgets become children of the canvas as they are added.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(28, 0, 28, 0);
    body->setSpacing(14);
    column->addLayout(body);

    const QColor blue = swiftUIColor(AccountColor::blue);
    const QColor green = swiftUIColor(AccountColor::green);
    // The marks vary in length and script, and the avatars go from a full sender through one
    // without a name to an empty one.
    body->addWidget(row({new ProviderMonogram(QStringLiteral("QQ"), blue, 34), new ProviderMonogram(QStringLiteral("163"), green, 34),
                         new ProviderBadgeIcon(QStringLiteral("飞书"), swiftUIColor(AccountColor::indigo), 34),
                         new ProviderBadgeIcon(QStringLiteral("G"), swiftUIColor(AccountColor::red), 34),
                         new SenderAvatarView(EmailAddress{.name = "Anna", .address = "anna@example.com"}, blue, 32, false, true),
                         new SenderAvatarView(EmailAddress{.name = std::nullopt, .address = "li@example.cn"}, blue, 32, false, false),
                         new SenderAvatarView(EmailAddress{}, blue, 32, false, false)}));

    auto* starred = new AnimatedStarButton(true, 26);
    // The icon buttons cover the resting look with and without a label, active with the accent and
    // active with a red tint; then come both star states and both kinds of pill.
    body->addWidget(row({new SubtleIconButton(QStringLiteral("trash"), secondaryLabel(QApplication::palette()), std::nullopt, false, 26, QStringLiteral("Delete")),
                         new SubtleIconButton(QStringLiteral("archivebox"), secondaryLabel(QApplication::palette()), std::nullopt, false, 26, QString()),
                         new SubtleIconButton(QStringLiteral("bookmark.fill"), secondaryLabel(QApplication::palette()), std::nullopt, true, 26, QString()),
                         new SubtleIconButton(QStringLiteral("bell.fill"), secondaryLabel(QApplication::palette()), QColor(Qt::red), true, 26, QString()),
                         new AnimatedStarButton(false, 26), starred,
                         new ReaderActionPill(QStringLiteral("Reply"), QStringLiteral("arrowshape.turn.up.left"), false),
                         new ReaderActionPill(QStringLiteral("Forward"), QStringLiteral("arrowshape.turn.up.right"), false),
                         new ReaderActionPill(QStringLiteral("Send"), QStringLiteral("paperplane.fill"), true)}));

    // Nothing is clicked in this picture, so the callbacks can be empty. Some pills get the search
    // callback and others nullptr, which puts both forms side by side.
    const auto copy = [](const QString&, const QString&) {};
    const auto search = [](const QString&) {};
    body->addWidget(row({new SmartHighlightPill(SmartHighlight(SmartHighlightKind::verificationCode, "482913", "482913"), false, nullptr, copy),
                         new SmartHighlightPill(SmartHighlight(SmartHighlightKind::trackingNumber, "SF1234567890", "SF1234567890"), false, search, copy),
                         new SmartHighlightPill(SmartHighlight(SmartHighlightKind::amount, "¥1,280.00", "1280.00"), true, nullptr, copy)}));
    body->addWidget(row({new SmartHighlightPill(SmartHighlight(SmartHighlightKind::ticketNumber, "#TK-20931", "TK-20931"), false, search, copy),
                         new SmartHighlightPill(SmartHighlight(SmartHighlightKind::receiptNumber, "订单 88231", "88231"), true, nullptr, copy)}));

    // One field holds text and the next is empty, so the picture shows both a typed value and a
    // placeholder.
    auto* address = new ModernInputField(QStringLiteral("envelope"), QStringLiteral("Email address"), false);
    address->setText(QStringLiteral("anna@example.com"));
    body->addWidget(address);
    body->addWidget(new ModernInputField(QStringLiteral("key"), QStringLiteral("Password"), true));

    auto* cardText = new QLabel(QStringLiteral("A card surface holds grouped content. 卡片承载分组内容。カードの表面。"));
    body->addWidget(new SurfaceCardModifier(cardText, 12, 14));

    auto* group = new SettingsGroupContainer;
    group->addRow(settingsRow(QStringLiteral("Data folder: ~/.local/share/Tessary")));
    group->addRow(settingsRow(QStringLiteral("Backups: none yet")));
    body->addWidget(group);

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(new ModernInputField(QStringLiteral("server.rack"), QStringLiteral("imap.example.com"), false));
    // One card starts open with a form inside, the other closed and without a subtitle, so both
    // header heights and both states are in view.
    body->addWidget(new CleanAccordionCard(QStringLiteral("Server settings"), QStringLiteral("IMAP, SMTP and security"),
                                           QStringLiteral("slider.horizontal.3"), blue, true, form));
    body->addWidget(new CleanAccordionCard(QStringLiteral("Advanced"), std::nullopt, QStringLiteral("lock.shield.fill"),
                                           swiftUIColor(AccountColor::orange), false, new QLabel));
    return canvas;
}

// Fixes the interface language to English, so built-in texts in the pictures do not vary with the
// machine. The tests set the palette themselves; TearDown resets both, because they are shared by
// the whole process.
class GalleryScreenshots : public ::testing::Test {
protected:
    void SetUp() override { L10n::shared().setPreference(AppLanguage::en); }
    void TearDown() override {
        QApplication::setPalette(QPalette());
        L10n::shared().setPreference(AppLanguage::system);
    }
};

TEST_F(GalleryScreenshots, controlsInLightAndDark) {
    for (const auto& [name, palette, dark] :
         {std::tuple{QStringLiteral("gallery-light"), ColorSchemeController::lightPalette(), false},
          std::tuple{QStringLiteral("gallery-dark"), ColorSchemeController::darkPalette(), true}}) {
        // Has to come before gallery(), which reads the application palette while it builds the
        // controls.
        QApplication::setPalette(palette);
        auto widget = gallery();
        const QImage shot = save(*widget, name);
        testing::expectDrawn(shot, name);
        // The device-independent size divides out the pixel ratio: on a screen with ratio 2 the
        // image is 1280 pixels wide and this still gives 640.
        EXPECT_EQ(shot.deviceIndependentSize().width(), 640) << "the gallery's fixed width";
        testing::expectScheme(shot, dark, name);
    }
}

// The same controls under the pointer, copied and focused.
TEST_F(GalleryScreenshots, interactionStates) {
    for (const auto& [name, palette] : {std::pair{QStringLiteral("states-light"), ColorSchemeController::lightPalette()},
                                        std::pair{QStringLiteral("states-dark"), ColorSchemeController::darkPalette()}}) {
        QApplication::setPalette(palette);
        // A new canvas for each palette. It lives on the stack and deletes its controls at the end
        // of the pass, so no hover, focus or copied state reaches the next one.
        Canvas canvas;
        auto* column = new QVBoxLayout(&canvas);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        auto* icon = new SubtleIconButton(QStringLiteral("trash"), secondaryLabel(palette), std::nullopt, false, 26, QString());
        auto* pill = new ReaderActionPill(QStringLiteral("Reply"), QStringLiteral("arrowshape.turn.up.left"), false);
        auto* star = new AnimatedStarButton(false, 26);
        // The click is answered here, as a host would do it, by setting the star. The star is also
        // the connection's context, so the connection ends with it.
        QObject::connect(star, &AnimatedStarButton::action, star, [star] { star->setStarred(true); });
        const auto copy = [](const QString&, const QString&) {};
        auto* highlight = new SmartHighlightPill(SmartHighlight(SmartHighlightKind::trackingNumber, "SF1234567890", "SF1234567890"),
                                                 false, [](const QString&) {}, copy);
        auto* hovered = new SmartHighlightPill(SmartHighlight(SmartHighlightKind::verificationCode, "482913", "482913"), false,
                                               nullptr, copy);
        column->addWidget(row({icon, pill, star, highlight, hovered}));
        auto* field = new ModernInputField(QStringLiteral("envelope"), QStringLiteral("Email address"), false);
        column->addWidget(field);
        column->addWidget(new ModernInputField(QStringLiteral("key"), QStringLiteral("Password"), true));
        canvas.resize(640, 170);
        canvas.show();
        // The line edit can take the focus and draw its focused look only in an active window.
        QApplication::setActiveWindow(&canvas);
        // The enter events go straight to the widgets, which lets three of them be hovered in one
        // picture, something a single real pointer could not do.
        for (QWidget* w : std::initializer_list<QWidget*>{icon, pill, hovered}) {
            QEnterEvent enter(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(w, &enter);
        }
        QTest::mouseClick(highlight->copyButton(), Qt::LeftButton);
        QTest::mouseClick(star, Qt::LeftButton);
        // Set after the clicks, so that neither of them can take the focus away from the field
        // again before the picture.
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("anna@"));
        testing::spinFor(std::chrono::milliseconds(150)); // mid-burst, still copied
        const QImage shot = canvas.grab().toImage();
        ASSERT_TRUE(shot.save(screenshotPath(name)));
        testing::expectDrawn(shot, name, QSize(640, 170));
        // The typed address shows in its field, the hovered pill looks otherwise than at rest.
        const qreal scale = shot.devicePixelRatio();
        // Turns a widget's place on the canvas into image pixels. At ratio 2 a widget at (20, 60)
        // measuring 600 by 40 becomes the rectangle at (40, 120) measuring 1200 by 80.
        const auto region = [&](QWidget* w) { return QRect(w->mapTo(&canvas, QPoint(0, 0)) * scale, w->size() * scale); };
        // Prepares the second picture: the text is removed and the pointer leaves the one pill.
        // The field keeps its focus, so its region is compared focused against focused and the
        // typed text is what changes.
        field->lineEdit()->clear();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered, &leave);
        // Longer than the pause before the first picture, since the hover has to fade out
        // completely for this one to show the pill at rest.
        testing::spinFor(std::chrono::milliseconds(450));
        const QImage rest = canvas.grab().toImage();
        // Each comparison is limited to one widget's region, so changes elsewhere, such as the end
        // of the star's burst, do not count. More than one percent of that region has to differ.
        EXPECT_GT(testing::differingShare(shot, rest, region(field)), 0.01) << name.toStdString() << ": the typed text";
        EXPECT_GT(testing::differingShare(shot, rest, region(hovered)), 0.01) << name.toStdString() << ": the hover";
    }
}

TEST_F(GalleryScreenshots, inboxZeroOverTheListFill) {
    for (const auto& [name, palette, scheme] :
         {std::tuple{QStringLiteral("inbox-zero-light"), ColorSchemeController::lightPalette(), ColorScheme::light},
          std::tuple{QStringLiteral("inbox-zero-dark"), ColorSchemeController::darkPalette(), ColorScheme::dark}}) {
        QApplication::setPalette(palette);
        QWidget host;
        host.setAutoFillBackground(true);
        // A copy of the host's palette with only the window colour replaced; the host paints that
        // role as its background, and the other roles keep the scheme's colours.
        QPalette fill = host.palette();
        fill.setColor(QPalette::Window, listFill(VisualVibe::aurora, scheme));
        host.setPalette(fill);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(new InboxZeroCelebrationView(accentTint(VisualVibe::aurora, scheme)));
        host.resize(380, 420);
        const QImage shot = save(host, name);
        testing::expectDrawn(shot, name, QSize(380, 420));
        // Something is drawn over the plain fill in the middle of the page.
        const QSize size = shot.size();
        // The middle half in each direction: for an image of 380 by 420 pixels, the rectangle at
        // (95, 105) measuring 190 by 210. It is taken from the image's own size, so it fits any
        // pixel ratio. A bare fill would show a single colour, well below the eight asked for.
        EXPECT_GE(testing::colourCount(shot, QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2)), 8)
            << name.toStdString();
    }
}

TEST_F(GalleryScreenshots, backdropsOfEveryTheme) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(scheme == ColorScheme::dark ? ColorSchemeController::darkPalette()
                                                             : ColorSchemeController::lightPalette());
        Canvas sheet;
        auto* grid = new QGridLayout(&sheet);
        grid->setSpacing(8);
        int index = 0;
        // Goes through the enumeration itself, so a theme added to it joins the sheet and the
        // comparison below without a change here.
        for (VisualVibe vibe : allCases<VisualVibe>()) {
            auto* backdrop = new AmbientAuraBackdrop(vibe, accentTint(vibe, scheme));
            // The same size for each, so that the cut-out pictures can be compared pixel by pixel
            // later.
            backdrop->setFixedSize(300, 190);
            auto* overlay = new QVBoxLayout(backdrop);
            overlay->setContentsMargins(0, 0, 0, 0);
            // The texts are passed with their lengths because data() alone does not promise a
            // terminating zero.
            overlay->addWidget(new WorkspacePageHeader(QString::fromUtf8(rawValue(vibe).data(), qsizetype(rawValue(vibe).size())),
                                                       QString::fromUtf8(subtitle(vibe).data(), qsizetype(subtitle(vibe).size())),
                                                       QString::fromLatin1(symbol(vibe).data(), qsizetype(symbol(vibe).size())),
                                                       accentTint(vibe, scheme), vibe));
            // Keeps the header at the top and leaves the rest of the backdrop uncovered.
            overlay->addStretch(1);
            // Two columns, filled row by row: index 3 goes to row 1, column 1.
            grid->addWidget(backdrop, index / 2, index % 2);
            ++index;
        }
        const QString name = scheme == ColorScheme::dark ? QStringLiteral("backdrops-dark") : QStringLiteral("backdrops-light");
        const QImage shot = save(sheet, name);
        testing::expectDrawn(shot, name);
        // Every theme paints a backdrop of its own.
        const qreal scale = shot.devicePixelRatio();
        std::vector<QImage> backdrops;
        // Cuts each backdrop out of the one saved picture, with its position and size scaled to
        // image pixels, instead of rendering it again.
        for (auto* backdrop : sheet.findChildren<AmbientAuraBackdrop*>())
            backdrops.push_back(shot.copy(QRect(backdrop->mapTo(&sheet, QPoint(0, 0)) * scale, backdrop->size() * scale)));
        // Checked before the pairs, because the loop below would pass without comparing anything
        // if no backdrops were found.
        ASSERT_EQ(backdrops.size(), allCases<VisualVibe>().size());
        // Starting b at a + 1 compares each pair once and no backdrop with itself; three backdrops
        // give the pairs 0-1, 0-2 and 1-2. Each pair must differ in more than five percent.
        for (std::size_t a = 0; a < backdrops.size(); ++a)
            for (std::size_t b = a + 1; b < backdrops.size(); ++b)
                EXPECT_GT(testing::differingShare(backdrops[a], backdrops[b]), 0.05)
                    << name.toStdString() << ": backdrops " << a << " and " << b << " look alike";
    }
}

} // namespace
} // namespace tessary
