#include "Views/DesignSystem/TessaryLogoMark.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>

namespace tessary {

TessaryLogoMark::TessaryLogoMark(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QPixmap TessaryLogoMark::image(int side, qreal devicePixelRatio) {
    static QHash<QPair<int, qreal>, QPixmap> cache;
    const auto key = qMakePair(side, devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.cend()) return *found;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF tile(side * 0.04, side * 0.04, side * 0.92, side * 0.92);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, QColor(0x5B, 0x8D, 0xFF));
    gradient.setColorAt(1, QColor(0x7A, 0x4D, 0xE8));
    painter.fillPath(continuousRoundedRect(tile, side * 0.23), gradient);
    SystemSymbol::draw(painter, tile, "envelope.fill", side * 0.48, Qt::white);
    painter.end();
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon TessaryLogoMark::applicationIcon() {
    QIcon icon;
    for (int side : {16, 22, 32, 48, 64, 128, 256}) icon.addPixmap(image(side));
    return icon;
}

void TessaryLogoMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, image(m_size, devicePixelRatioF()));
}

} // namespace tessary
