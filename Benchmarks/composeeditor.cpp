// The rich compose body under load: a 50 KB body holding three inline pictures of about 200 KB
// each. Measured: a key press until its glyph is painted, and the export an auto-save tick makes
// of the whole body on the GUI thread (plain text, mail HTML, the pictures as parts). Best, median
// and 99th percentile are printed.
#include "BenchReport.h"
#include "EventLoopTasks.h"

#include "Views/Compose/RichTextComposeEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tessary;

constexpr int bodyBytes = 50 * 1024;
constexpr int pictureCount = 3;
constexpr int pictureSide = 260; // noise of this size encodes to about 200 KB of PNG
constexpr int keyPresses = 300;
constexpr int exports = 60;

using bench::reportPercentiles;
using bench::settle;

QImage noise(quint32 seed) {
    QImage image(pictureSide, pictureSide, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);

    QString body;
    bool loud = false;
    QString paragraph;
    RichTextEditorController controller;
    QString mirror;
    RichTextComposeEditor editor(
        controller, [&] { return mirror; }, [&](const QString& text) { mirror = text; }, QString());
    editor.resize(800, 700);
    editor.show();
    settle();

    // Paragraphs of words, every other one bold, with the pictures spread through the body.
    int written = 0;
    int picture = 0;
    while (written < bodyBytes) {
        paragraph = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                   "incididunt ut labore et dolore magna aliqua. ");
        QTextCursor cursor(editor.document());
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        if (loud) controller.toggleBold();
        QTextCharFormat format = editor.currentCharFormat();
        cursor.insertText(paragraph + QChar::LineFeed, format);
        if (loud) controller.toggleBold();
        loud = !loud;
        written += int(paragraph.size()) + 1;
        if (picture < pictureCount && written > (picture + 1) * bodyBytes / (pictureCount + 1)) {
            editor.setTextCursor(cursor);
            controller.insertInlineImage(noise(quint32(picture + 1)), QStringLiteral("picture-%1.png").arg(picture));
            ++picture;
        }
    }
    const RichTextExport first = controller.exportPayload();
    std::size_t pictureBytes = 0;
    for (const OutgoingAttachment& attachment : first.inlineAttachments) pictureBytes += attachment.data.size();
    std::printf("body: %lld characters of text, %zu pictures, %zu KB of pictures, %lld KB of HTML\n",
                static_cast<long long>(first.plainText.size()), first.inlineAttachments.size(), pictureBytes / 1024,
                static_cast<long long>(first.htmlBody.toUtf8().size() / 1024));

    // Typing in the middle of the body: the key press, the document's change, the mirror and the
    // repaint of the editor's viewport.
    {
        QTextCursor middle(editor.document());
        middle.setPosition(editor.document()->characterCount() / 2);
        editor.setTextCursor(middle);
        editor.setFocus();
        settle();
        std::vector<double> times;
        for (int i = 0; i < keyPresses; ++i) {
            const QString letter(QChar(u'a' + i % 26));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, letter);
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(&editor, &press);
            QCoreApplication::sendEvent(&editor, &release);
            editor.viewport()->repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            settle();
        }
        reportPercentiles("rich body: key press to glyph painted", times);
    }

    // The auto-save tick's export on the GUI thread (the pictures were encoded when inserted).
    {
        std::vector<double> times;
        for (int i = 0; i < exports; ++i) {
            QElapsedTimer timer;
            timer.start();
            const RichTextExport payload = controller.exportPayload();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (payload.inlineAttachments.size() != std::size_t(pictureCount)) {
                std::printf("the export lost a picture\n");
                return 1;
            }
        }
        reportPercentiles("rich body: export for an auto-save tick", times);
    }
    return 0;
}
