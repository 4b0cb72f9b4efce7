// The reader panels' fixture: the reader pane over a started view model (from the reader pane's
// own tests), image and file attachments, the two colour schemes and screenshots of the panels.
#pragma once

#include "../ReaderPane/ReaderPaneTestSupport.h"

#include "Views/DesignSystem/ColorSchemeController.h"

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QRandomGenerator>

#include <optional>
#include <string>

namespace tessary::testing {

inline QByteArray pngBytes(QSize size, QColor color = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG that compresses badly, so that it is big in bytes.
inline QByteArray noisyPngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG signature followed by bytes that are no image: the reader takes it for an image until it
// decodes it.
inline QByteArray brokenPngBytes(int size = 64) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size, 'x'));
    return bytes;
}

inline MailAttachment attachment(std::string id, std::string name, std::string type, std::optional<QByteArray> data) {
    MailAttachment a{.id = std::move(id), .filename = std::move(name), .mimeType = std::move(type)};
    if (data) {
        a.data = Bytes(data->begin(), data->end());
        a.size = data->size();
    }
    return a;
}

inline void hover(QWidget* widget, bool inside) {
    const QPointF centre = QRectF(widget->rect()).center();
    if (inside) {
        QEnterEvent enter(centre, widget->mapToGlobal(centre), widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

inline void savePanelScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/panels");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class PanelsTest : public ReaderPaneTest {
protected:
    void SetUp() override {
        ReaderPaneTest::SetUp();
        m_palette = QApplication::palette();
    }
    void TearDown() override {
        QApplication::setPalette(m_palette);
        ReaderPaneTest::TearDown();
    }
    static void useDark(bool dark) {
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
    }

private:
    QPalette m_palette;
};

} // namespace tessary::testing
