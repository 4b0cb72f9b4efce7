/*
 * Draws four kinds of button by hand on top of QAbstractButton, which supplies clicks, text and
 * the pressed state. Each class pairs a sizeHint with a paintEvent that relies on the same font,
 * padding or side, so a change to one must be matched in the other. Setters for symbol and active
 * state only repaint, while a new padding makes the layout ask for the size again. None of the
 * buttons takes keyboard focus, so a click leaves it where it was.
 */
#include "Views/DesignSystem/PaletteButtons.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kSquareRadius = 6.5;
constexpr qreal kSquareSymbolSize = 12;
constexpr qreal kSquarePressScale = 0.92;
constexpr qreal kChipTextSize = 10.5;
constexpr QMarginsF kChipPadding{8, 3, 8, 3};

} // namespace

QColor systemTeal(const QPalette& palette) {
    return colorScheme(palette) == ColorScheme::dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
}

QColor systemRed(const QPalette& palette) {
    return colorScheme(palette) == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

// ---- GlyphButton

GlyphButton::GlyphButton(std::string systemName, qreal textSize, PaletteColor color, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)), m_textSize(textSize), m_color(std::move(color)) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::setSymbol(std::string systemName) {
    if (systemName == m_systemName) return;
    m_systemName = std::move(systemName);
    update();
}

void GlyphButton::setPadding(QMarginsF padding) {
    m_padding = padding;
    updateGeometry();
}

QSize GlyphButton::sizeHint() const {
    // The symbol's box is a square 1.3 times the text size, rounded up: 12 gives ceil(15.6) = 16,
    // and a padding of 4 on each side makes the hint 24 by 24.
    const qreal side = std::ceil(m_textSize * 1.3);
    return QSizeF(side + m_padding.left() + m_padding.right(), side + m_padding.top() + m_padding.bottom()).toSize();
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color(palette());
    // Derived from the colour's own alpha, so an already translucent colour dims in proportion:
    // 0.8 asks for 0.4.
    if (!isEnabled()) color = withOpacity(color, color.alphaF() * 0.5);
    SystemSymbol::draw(painter, QRectF(rect()).marginsRemoved(m_padding), m_systemName, m_textSize, color);
}

// ---- PlainTextButton

PlainTextButton::PlainTextButton(QFont font, PaletteColor color, QWidget* parent)
    : QAbstractButton(parent), m_font(std::move(font)), m_color(std::move(color)) {
    setFocusPolicy(Qt::NoFocus);
}

QSize PlainTextButton::sizeHint() const {
    // Uses m_font, not the widget's font(), so calling setFont on this button changes neither its
    // size nor its drawing.
    const QFontMetricsF metrics(m_font);
    // Leaves two spare pixels beyond the rounded-up advance: 41.3 gives 42 + 2 = 44.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + 2, std::ceil(metrics.height())).toSize();
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(m_font);
    QColor color = m_color(palette());
    if (isDown()) color = withOpacity(color, color.alphaF() * 0.6);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- SquareModeButton

SquareModeButton::SquareModeButton(std::string systemName, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)) {
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    // The press feedback comes from here, as paintEvent does not look at isDown(); at 0.92 the
    // side of 26 shrinks to about 24.
    SpringPressButtonStyle::apply(this, kSquarePressScale);
}

void SquareModeButton::setSymbol(std::string systemName) {
    if (systemName == m_systemName) return;
    m_systemName = std::move(systemName);
    update();
}

// Separate from QAbstractButton's checked state, and a click does not change it: the owner has to
// call this when the mode changes.
void SquareModeButton::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    update();
}

void SquareModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    const QPalette& p = palette();
    paintRoundedRect(painter, square, kSquareRadius, m_active ? accentColor(p) : VelinTheme::subtleFill.resolve(p));
    SystemSymbol::draw(painter, square, m_systemName, kSquareSymbolSize, m_active ? QColor(Qt::white) : secondaryLabel(p));
}

// ---- CapsuleChipButton

CapsuleChipButton::CapsuleChipButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(systemFont(kChipTextSize, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
}

QSize CapsuleChipButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // An advance of 40.2 and a height of 12.6 give 41 + 16 = 57 by 13 + 6 = 19.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + kChipPadding.left() + kChipPadding.right(),
                  std::ceil(metrics.height()) + kChipPadding.top() + kChipPadding.bottom())
        .toSize();
}

void CapsuleChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    paintCapsule(painter, QRectF(rect()), VelinTheme::subtleFill.resolve(p), VelinTheme::hairline.resolve(p), 1.0);
    // The painter starts out with the widget's font, set in the constructor, so the text is drawn
    // as sizeHint measured it.
    painter.setPen(secondaryLabel(p));
    painter.drawText(QRectF(rect()).marginsRemoved(kChipPadding), Qt::AlignCenter, text());
}

} // namespace tessary
