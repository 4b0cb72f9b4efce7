// The whole X display as the server shows it (the root window's pixels, which hold the web
// engine's surface as well; a widget grab does not), kept as a PNG under the build folder, and
// the pixel counts the tests read from it.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace tessary::testing {

inline QImage grabDisplay() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // Window 0 is the root window: the display's own pixels, every window on it included.
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves the picture as <build>/artifacts/<name>.png and returns the path.
inline QString keepArtifact(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/artifacts");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

// The marker colour of the test mails' bodies: pure magenta, which no theme of the window uses.
// A pixel counts when green falls short of red and blue by `margin`, red and blue staying equal:
// magenta seen through a grey or white surface keeps them equal, the window's purple accent not.
inline bool isMarker(QRgb pixel, int margin = 24) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r - g > margin && b - g > margin && std::abs(r - b) < 20;
}

inline int markerPixels(const QImage& image, const QRect& area, int margin = 24) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isMarker(image.pixel(x, y), margin)) ++count;
    return count;
}

// Pixels of `area` whose colour differs by more than `tolerance` in a channel between two shots.
inline int differingPixels(const QImage& one, const QImage& other, const QRect& area, int tolerance = 6) {
    int count = 0;
    const QRect inside = area.intersected(one.rect()).intersected(other.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                ++count;
        }
    return count;
}

} // namespace tessary::testing
