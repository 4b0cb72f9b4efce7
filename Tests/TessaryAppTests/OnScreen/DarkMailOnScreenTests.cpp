// The reader on the real screen (Xvfb with a window manager): the web engine draws the mail on a
// surface of its own, so only a screenshot of the whole display shows what a person sees.
#include "../ReaderPane/ReaderPaneTestSupport.h"
#include "ViewModels/PreferencesArea.h"

#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/MailWebView.h"
#include "Views/Reader/ReaderBodyArea.h"

#include <QApplication>
#include <QImage>
#include <QProcess>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Under Xvfb the engine's GPU compositing leaves its surface blank on the display; the software
// scene graph draws it into the window as a person would see it. Set before the first web view of
// the process (each test runs in a process of its own).
[[maybe_unused]] const bool softwareScene = [] { return qputenv("QT_QUICK_BACKEND", "software"); }();

// The whole display as the X server holds it, kept under the build folder for a look by eye.
QImage screenshotOfTheDisplay(const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/reader-screen");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    return QImage(path);
}

double luminance(QRgb pixel) {
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

TEST_F(ReaderPaneTest, DarkNewsletterIsShownOnLightPaperInTheDarkAppearance) {
    MailMessage newsletter = message(1, "This week in the garden");
    newsletter.htmlBody = R"(<div style="color:#333333; font-family: Arial, sans-serif; font-size: 22px">
<h2 style="color:#222222">This week in the garden</h2>
<p>Tomatoes want a sunny wall and water at their roots, never on the leaves.</p>
<p>Sow the second row of beans now; they will crop until the first frost.</p>
<p>Readers asked about slugs: a ring of coarse grit keeps them off young lettuce.</p></div>)";
    const QPalette original = QApplication::palette();
    ReaderPaneView& pane = open({newsletter}, {1100, 820});
    model->preferences().setVisualVibe(VisualVibe::oceanMidnight);
    QApplication::setPalette(ColorSchemeController::darkPalette());
    select(pane, newsletter.id);
    ASSERT_EQ(pane.body()->form(), ReaderBodyArea::Form::html);
    MailWebView* web = pane.body()->webView();
    ASSERT_TRUE(waitUntil([&] { return web->pageLoads() > 0; }, 20000ms));
    spinFor(1500ms);
    EXPECT_EQ(web->colorScheme(), ColorScheme::dark);
    EXPECT_FALSE(web->usesDarkAppearance());

    // The engine paints its surface some frames after the load: the display is read until the
    // body's region shows paper, or for at most 15 seconds.
    struct Counts {
        double paper = 0, ink = 0;
    } counts;
    const auto readTheDisplay = [&] {
        const QImage screen = screenshotOfTheDisplay(QStringLiteral("dark-newsletter"));
        const QRect region = QRect(web->mapToGlobal(QPoint(0, 0)), web->size()).intersected(screen.rect());
        if (screen.isNull() || region.width() < 100 || region.height() < 100) return false;
        int paper = 0, ink = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const double l = luminance(screen.pixel(x, y));
                if (l > 0.9) ++paper;
                else if (l < 0.35) ++ink;
            }
        const double area = double(region.width()) * region.height();
        counts = {paper / area, ink / area};
        return counts.paper > 0.6;
    };
    waitUntil(readTheDisplay, 15000ms);
    // Light paper under most of the body, and dark letters on it.
    EXPECT_GT(counts.paper, 0.6) << "ink " << counts.ink;
    EXPECT_GT(counts.ink, 0.003) << "paper " << counts.paper;
    QApplication::setPalette(original);
}

} // namespace
} // namespace tessary::testing
