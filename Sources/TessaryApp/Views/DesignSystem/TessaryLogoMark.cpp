/*
 * Finds the program's logo and draws it, both for this widget and as the icon of the application.
 * At each paint the widget hands the cached bundled image and the current window icon to paint(),
 * which takes the first that is not null and otherwise draws the gradient square.
 * applicationIcon() has another order, with the icon theme first. Its lookup uses the search paths
 * that addInstalledIconFolder() extends, so that call has to come earlier to have an effect.
 */
#include "Views/DesignSystem/TessaryLogoMark.h"

#include "Views/DesignSystem/DesignPainting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

namespace tessary {

namespace {

constexpr qreal kImageScale = 1.15;
constexpr qreal kSquareCornerRatio = 0.23;
const QColor kGradientStart = QColor::fromRgbF(0.14f, 0.48f, 0.98f);
const QColor kGradientEnd = QColor::fromRgbF(0.22f, 0.72f, 0.96f);

QRectF centredSquare(const QRectF& bounds, qreal side) {
    return {bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side};
}

void paintGradientSquare(QPainter& painter, const QRectF& square, qreal size) {
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, kGradientStart);
    gradient.setColorAt(1, kGradientEnd);
    painter.fillPath(continuousRoundedRect(square, size * kSquareCornerRatio), gradient);
}

// Fitted into `frame` with its aspect ratio kept, centred.
QRectF fitted(const QSizeF& image, const QRectF& frame) {
    if (image.isEmpty()) return frame;
    // A 200 × 100 image in a frame 115 wide and high becomes 115 × 57.5, and is then moved to the
    // middle.
    QRectF placed(QPointF(), image.scaled(frame.size(), Qt::KeepAspectRatio));
    placed.moveCenter(frame.center());
    return placed;
}

} // namespace

TessaryLogoMark::TessaryLogoMark(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    // Rounded up so that the enlarged image is not cut at the edge: a size of 22 gives 25.3 and a
    // widget of 26.
    const int side = qCeil(size * kImageScale);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage& TessaryLogoMark::bundledIcon() {
    // A function-local static: read once, safely against a concurrent first use.
    static const QImage icon(QStringLiteral(":/AppIconPreview.png"));
    return icon;
}

QIcon TessaryLogoMark::applicationIcon() {
    const QString name = QString::fromLatin1(applicationIconName);
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    if (!bundledIcon().isNull()) return QIcon(QPixmap::fromImage(bundledIcon()));
    QIcon icon;
    // Drawn once for each size, so that the corners are rendered for that size instead of being
    // scaled from one picture.
    for (int side : {16, 32, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGradientSquare(painter, QRectF(0, 0, side, side), side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TessaryLogoMark::addInstalledIconFolder(const QString& programFolder) {
    // Cleaning removes the step upwards, so "/opt/app/bin" gives "/opt/app/share/icons". The same
    // folder then has the same spelling each time, and the test below stops a second call from
    // adding it twice.
    const QString folder = QDir::cleanPath(programFolder + QStringLiteral("/../share/icons"));
    QStringList paths = QIcon::themeSearchPaths();
    if (paths.contains(folder) || !QFileInfo(folder).isDir()) return;
    paths.prepend(folder);
    QIcon::setThemeSearchPaths(paths);
}

QRectF TessaryLogoMark::imageFrame(const QRectF& bounds, qreal size) {
    return centredSquare(bounds, size * kImageScale);
}

QRectF TessaryLogoMark::squareFrame(const QRectF& bounds, qreal size) {
    return centredSquare(bounds, size);
}

void TessaryLogoMark::paint(QPainter& painter, const QRectF& bounds, qreal size, const QImage& bundled,
                            const QIcon& appIcon) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF frame = imageFrame(bounds, size);
    if (!bundled.isNull()) {
        painter.drawImage(fitted(bundled.size(), frame), bundled);
    } else if (!appIcon.isNull()) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Asked for in device pixels to stay sharp. An icon may return a smaller pixmap than
        // requested, so the placing below goes by the pixmap's own size.
        const QPixmap pixmap = appIcon.pixmap(frame.size().toSize() * ratio);
        painter.drawPixmap(fitted(pixmap.size(), frame), pixmap, QRectF(pixmap.rect()));
    } else {
        paintGradientSquare(painter, squareFrame(bounds, size), size);
    }
    painter.restore();
}

void TessaryLogoMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The application's icon is asked for anew at each drawing; the bundled image is not.
    paint(painter, QRectF(rect()), m_size, bundledIcon(), QApplication::windowIcon());
}

} // namespace tessary
