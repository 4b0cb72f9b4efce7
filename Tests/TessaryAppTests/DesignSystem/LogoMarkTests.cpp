// The logo mark: the shipped image, else the application's icon, else the gradient square, and the
// frame each is drawn in.
#include "Views/DesignSystem/TessaryLogoMark.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace tessary {
namespace {

constexpr int kCanvas = 100;

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QImage drawn(qreal size, const QImage& bundled, const QIcon& appIcon) {
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    TessaryLogoMark::paint(painter, QRectF(0, 0, kCanvas, kCanvas), size, bundled, appIcon);
    painter.end();
    return canvas;
}

// The pixels more than half covered.
QRect coveredArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 127) area |= QRect(x, y, 1, 1);
    return area;
}

TEST(TessaryLogoMark, AnImageIsDrawnFifteenPercentLargerThanTheSizeAskedFor) {
    const QRectF bounds(0, 0, kCanvas, kCanvas);
    EXPECT_EQ(TessaryLogoMark::imageFrame(bounds, 64), QRectF(13.2, 13.2, 73.6, 73.6));
    EXPECT_EQ(TessaryLogoMark::squareFrame(bounds, 64), QRectF(18, 18, 64, 64));
    EXPECT_EQ(TessaryLogoMark(64).size(), QSize(74, 74));
}

struct SourceCase {
    const char* name;
    QImage bundled;
    QIcon appIcon;
    QRect covered;
    QColor centre;
};

TEST(TessaryLogoMark, DrawsTheShippedImageElseTheApplicationIconElseTheGradientSquare) {
    const QColor red(255, 0, 0), green(0, 255, 0);
    const SourceCase cases[] = {
        {"shipped image, before the application icon", solid({10, 10}, red), QIcon(QPixmap::fromImage(solid({10, 10}, green))),
         QRect(13, 13, 74, 74), red},
        {"shipped image keeps its aspect ratio", solid({20, 10}, red), QIcon(), QRect(13, 32, 74, 36), red},
        {"application icon without a shipped image", QImage(), QIcon(QPixmap::fromImage(solid({10, 10}, green))),
         QRect(13, 13, 74, 74), green},
    };
    for (const SourceCase& c : cases) {
        const QImage image = drawn(64, c.bundled, c.appIcon);
        const QRect covered = coveredArea(image);
        EXPECT_LE((covered.topLeft() - c.covered.topLeft()).manhattanLength(), 1) << c.name;
        EXPECT_LE((covered.bottomRight() - c.covered.bottomRight()).manhattanLength(), 1) << c.name;
        EXPECT_EQ(QColor(image.pixel(50, 50)).rgb(), c.centre.rgb()) << c.name;
    }
}

TEST(TessaryLogoMark, WithoutAnyImageDrawsAGradientSquareOfTheSizeWithRoundedCorners) {
    const QImage image = drawn(64, QImage(), QIcon());
    EXPECT_EQ(coveredArea(image), QRect(18, 18, 64, 64));
    // Rounded corners (radius 14.72): the very corner is empty, a little further in along the diagonal
    // and the middle of an edge are filled.
    EXPECT_EQ(qAlpha(image.pixel(19, 19)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 18)), 255);
    EXPECT_GT(qAlpha(image.pixel(22, 22)), 0);
    // From blue at the top-leading corner to cyan at the bottom-trailing one.
    const QColor start = image.pixelColor(28, 28), end = image.pixelColor(71, 71);
    EXPECT_NEAR(start.redF(), 0.14 + (0.22 - 0.14) * 0.16, 0.03);
    EXPECT_NEAR(start.greenF(), 0.48 + (0.72 - 0.48) * 0.16, 0.03);
    EXPECT_NEAR(end.greenF(), 0.48 + (0.72 - 0.48) * 0.84, 0.03);
    EXPECT_NEAR(end.blueF(), 0.98 + (0.96 - 0.98) * 0.84, 0.03);
}

TEST(TessaryLogoMark, TheShippedImageIsReadOnceAndSharedByEveryMark) {
    const QImage& first = TessaryLogoMark::bundledIcon();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(&TessaryLogoMark::bundledIcon(), &first);
    EXPECT_EQ(TessaryLogoMark::bundledIcon().cacheKey(), first.cacheKey());

    // A mark shows it, not the gradient square: the shipped art is wider than the square would be.
    TessaryLogoMark mark(64);
    const QImage shown = mark.grab().toImage();
    const QRect covered = coveredArea(shown), square(18 - 13, 18 - 13, 64, 64);
    EXPECT_GT(covered.width(), square.width()) << "the gradient square was drawn";
    EXPECT_FALSE(TessaryLogoMark::applicationIcon().isNull());
}

// An icon theme in `root`: hicolor's index with one size, and the program's icon in it when `withIcon`.
void writeIconTheme(const QString& root, bool withIcon) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/hicolor/48x48/apps")));
    QFile index(root + QStringLiteral("/hicolor/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    if (withIcon) {
        ASSERT_TRUE(solid(QSize(48, 48), Qt::red)
                        .save(root + QStringLiteral("/hicolor/48x48/apps/com.tessary.Tessary.png"), "PNG"));
    }
}

// The window's, tray's and notifications' icon is the icon theme's, as the install puts it down,
// and the bundled logo where the theme has none; an install's own icon folder is searched first.
TEST(LogoMark, applicationIconComesFromTheIconThemeElseTheBundledLogo) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    testing::TemporaryDirectory work;
    const QString root = QString::fromStdString(work.path().string());
    QIcon::setThemeName(QStringLiteral("hicolor"));

    writeIconTheme(root + QStringLiteral("/themed"), true);
    QIcon::setThemeSearchPaths({root + QStringLiteral("/themed")});
    const QIcon themed = TessaryLogoMark::applicationIcon();
    EXPECT_EQ(themed.name(), QStringLiteral("com.tessary.Tessary"));
    EXPECT_EQ(themed.pixmap(48, 48).toImage().pixelColor(24, 24), QColor(Qt::red));

    writeIconTheme(root + QStringLiteral("/bare"), false);
    QIcon::setThemeSearchPaths({root + QStringLiteral("/bare")});
    const QIcon bundled = TessaryLogoMark::applicationIcon();
    EXPECT_TRUE(bundled.name().isEmpty());
    // The shipped 512-pixel logo.
    EXPECT_TRUE(bundled.availableSizes().contains(TessaryLogoMark::bundledIcon().size()));

    // An unpacked release: <install>/bin/Tessary finds <install>/share/icons before the desktop's.
    writeIconTheme(root + QStringLiteral("/install/share/icons"), true);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/install/bin")));
    TessaryLogoMark::addInstalledIconFolder(root + QStringLiteral("/install/bin"));
    EXPECT_EQ(QIcon::themeSearchPaths().value(0), root + QStringLiteral("/install/share/icons"));
    EXPECT_EQ(TessaryLogoMark::applicationIcon().name(), QStringLiteral("com.tessary.Tessary"));
    TessaryLogoMark::addInstalledIconFolder(root + QStringLiteral("/install/bin"));
    EXPECT_EQ(QIcon::themeSearchPaths().count(root + QStringLiteral("/install/share/icons")), 1);

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

} // namespace
} // namespace tessary
