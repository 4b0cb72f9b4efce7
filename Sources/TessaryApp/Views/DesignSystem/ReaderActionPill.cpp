/*
 * Paints a button as a rounded pill holding a symbol and a title, or the symbol alone in compact
 * mode. Enter and leave events set an animated flag, and its progress blends the resting and
 * hovered colours when the pill is painted. The prominent look returns fixed choices before the
 * blend. The size hints use the same fonts and spacing as paintEvent, so the two have to be
 * changed together.
 */
#include "Views/DesignSystem/ReaderActionPill.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kSymbolSize = 11.5;
constexpr qreal kTitleSize = 12;
constexpr qreal kSpacing = 5;
constexpr qreal kPaddingX = 10;
constexpr qreal kPaddingY = 5;
constexpr qreal kCornerRadius = 7;
constexpr int kHoverMs = 120;

QFont titleFont() { return systemFont(kTitleSize, QFont::Medium); }
// The symbol font's line height serves as the width of the symbol's column, both when measuring
// and when painting.
qreal symbolWidth() { return QFontMetricsF(SystemSymbol::font(kSymbolSize)).height(); }

} // namespace

ReaderActionPill::ReaderActionPill(QString title, QString systemName, bool isProminent, QWidget* parent)
    : QAbstractButton(parent), m_systemName(systemName.toStdString()), m_isProminent(isProminent),
      m_hover(new AnimatedFlag(this, kHoverMs)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ReaderActionPill::isHovered() const { return m_hover->value(); }

QColor ReaderActionPill::contentColor() const {
    if (m_isProminent) return Qt::white;
    return mix(primaryColor(palette(), 0.82), primaryColor(palette()), m_hover->progress());
}

QColor ReaderActionPill::fillColor() const {
    if (m_isProminent) return accentColor(palette());
    return mix(VelinTheme::subtleFill.resolve(palette()), VelinTheme::hoverFill.resolve(palette()),
               m_hover->progress());
}

QColor ReaderActionPill::borderColor() const {
    return m_isProminent ? QColor(Qt::transparent) : VelinTheme::hairline.resolve(palette());
}

void ReaderActionPill::setCompact(bool compact) {
    if (compact == m_isCompact) return;
    m_isCompact = compact;
    setToolTip(compact ? text() : QString());
    // The size policy is Fixed, so the new width takes effect only once the layout asks sizeHint
    // again.
    updateGeometry();
    update();
}

QSize ReaderActionPill::sizeHint() const {
    if (!m_isCompact) return titledSizeHint();
    const qreal side = symbolWidth();
    // The height still comes from the titled size, so switching modes changes only the width.
    return QSize(int(std::ceil(side + 2 * kPaddingX)), titledSizeHint().height());
}

// Does not depend on m_isCompact, so a bar can test whether the titles would fit while the pill is
// compact.
QSize ReaderActionPill::titledSizeHint() const {
    const QFontMetricsF metrics(titleFont());
    // With a symbol of 14 and a title 50 wide and 15 high, the content is 14 + 5 + 50 = 69 by 15
    // and the pill 89 by 25; the compact one is 34 by 25.
    const qreal contentWidth = symbolWidth() + kSpacing + metrics.horizontalAdvance(text());
    const qreal contentHeight = std::max(metrics.height(), symbolWidth());
    return QSize(int(std::ceil(contentWidth + 2 * kPaddingX)), int(std::ceil(contentHeight + 2 * kPaddingY)));
}

void ReaderActionPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintRoundedRect(painter, rect(), kCornerRadius, fillColor(), borderColor(), 1);
    const QColor content = contentColor();
    const qreal iconSide = symbolWidth();
    if (m_isCompact) {
        SystemSymbol::draw(painter, QRectF(rect()), m_systemName, kSymbolSize, content);
        return;
    }
    const QFontMetricsF metrics(titleFont());
    const qreal rowWidth = iconSide + kSpacing + metrics.horizontalAdvance(text());
    // Centres symbol and title as one row: a 69-wide row in an 89-wide pill starts at 10, which is
    // kPaddingX.
    qreal x = (width() - rowWidth) / 2;
    SystemSymbol::draw(painter, QRectF(x, 0, iconSide, height()), m_systemName, kSymbolSize, content);
    x += iconSide + kSpacing;
    painter.setFont(titleFont());
    painter.setPen(content);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

void ReaderActionPill::enterEvent(QEnterEvent* event) {
    m_hover->set(true); // tracked always; the prominent look ignores it
    QAbstractButton::enterEvent(event);
}

void ReaderActionPill::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace tessary
