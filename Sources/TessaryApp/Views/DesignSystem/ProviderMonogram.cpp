/*
 * Paints a square mark with up to two characters in it, either tinted and outlined or as a solid
 * gradient with a shadow. Both classes scale corner radius and text from m_size; the badge reuses
 * the base's size and text but replaces its paintEvent completely. The widget is fixed to whole
 * pixels at construction, and painting centres the exact square inside it.
 */
#include "Views/DesignSystem/ProviderMonogram.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kCornerRatio = 0.28;
constexpr qreal kTextRatio = 0.38;
constexpr qreal kMinimumTextScale = 0.65;

// A mark of size 32 gets a text size of 32 * 0.38 = 12.16.
QFont markFont(qreal size) { return systemFont(size * kTextRatio, QFont::Bold, FontDesign::rounded); }

} // namespace

ProviderMonogram::ProviderMonogram(QString shortText, QColor color, qreal size, QWidget* parent)
    : QWidget(parent), m_shortText(std::move(shortText)), m_color(color), m_size(size) {
    // Inside a constructor this virtual call runs ProviderMonogram's own sizeHint, which needs
    // m_size to be set already.
    setFixedSize(sizeHint());
}

QString ProviderMonogram::displayedText() const { return leadingCharacters(m_shortText, 2); }

QSize ProviderMonogram::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void ProviderMonogram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A size of 22.5 makes the widget 23 wide, so the square starts at 0.25.
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintRoundedRect(painter, square, m_size * kCornerRatio, withOpacity(m_color, 0.14), withOpacity(m_color, 0.32), 1);
    drawFittedText(painter, square, displayedText(), markFont(m_size), kMinimumTextScale, m_color);
}

ProviderBadgeIcon::ProviderBadgeIcon(QString shortText, QColor color, qreal size, QWidget* parent)
    : ProviderMonogram(std::move(shortText), color, size, parent) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withOpacity(m_color, 0.2));
    shadow->setBlurRadius(6); // a blur of radius 3 either way
    shadow->setOffset(0, 1);
    // The widget takes ownership of the effect.
    setGraphicsEffect(shadow);
}

void ProviderBadgeIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, withOpacity(m_color, 0.95));
    gradient.setColorAt(1, withOpacity(m_color, 0.76));
    painter.fillPath(continuousRoundedRect(square, m_size * kCornerRatio), gradient);
    drawFittedText(painter, square, displayedText(), markFont(m_size), kMinimumTextScale, Qt::white);
}

} // namespace tessary
