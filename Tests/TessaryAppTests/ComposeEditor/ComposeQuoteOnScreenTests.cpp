// The quoted original as the display shows it: drawn in its pane while it goes out with the
// message, gone from the screen when its switch is off.
#include "ComposeEditorTestSupport.h"
#include "ScreenshotChecks.h"

#include "Views/Compose/ComposeEditorCanvas.h"
#include "Views/DesignSystem/MailWebView.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>

namespace tessary::testing {
namespace {

// Under Xvfb the engine's GPU compositing leaves its surface blank on the display; the software
// scene graph draws it into the window as a person would see it. Set before the first web view.
[[maybe_unused]] const bool softwareScene = [] { return qputenv("QT_QUICK_BACKEND", "software"); }();

QImage screenshotOfTheDisplay(const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/compose-editor");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    return QImage(path);
}

using ComposeQuoteOnScreenTest = ComposeEditorTest;

TEST_F(ComposeQuoteOnScreenTest, TheQuotedOriginalIsDrawnUntilItsSwitchIsTurnedOff) {
    ComposeContext context;
    context.id = Uuid::random();
    context.quotedBlockHTML = QStringLiteral(
        "<div style=\"font-size:40px;font-weight:bold;color:#000\">QUOTED QUOTED QUOTED<br>EARLIER EARLIER</div>");
    window->resize(760, 640);
    auto* canvas = show(new ComposeEditorCanvas(state, model->preferences(), context));
    MailWebView* preview = canvas->quotePreview();
    bool loaded = false;
    QObject::connect(preview, &MailWebView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    spinFor(std::chrono::milliseconds(800)); // the engine's first frame reaches the display

    const QRect area(preview->mapToGlobal(QPoint(0, 0)), preview->size());
    const QImage shown = screenshotOfTheDisplay(QStringLiteral("quote-included"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_GE(colourCount(shown, area), 4);
    EXPECT_LT(meanLightness(shown, area), 0.97); // dark letters on the paper

    QTest::mouseClick(canvas->includeSwitch(), Qt::LeftButton);
    spinFor(std::chrono::milliseconds(500));
    const QImage hidden = screenshotOfTheDisplay(QStringLiteral("quote-left-out"));
    EXPECT_GT(differingShare(shown, hidden, area), 0.02);
    EXPECT_GT(meanLightness(hidden, area), meanLightness(shown, area));
}

} // namespace
} // namespace tessary::testing
