/*
 * Paints a square icon button whose colours are worked out from the palette, the active flag and
 * the hover progress on each paint. Enter and leave events only set `m_hover`; `symbolColor()` and
 * `backgroundColor()` read its progress.
 */
#include "Views/DesignSystem/SubtleIconButton.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kSymbolRatio = 0.47;
constexpr qreal kCornerRadius = 6;
constexpr int kHoverMs = 120;

} // namespace

// Wraps the fixed colour in a function that ignores the palette and delegates, so the painting
// code knows only one kind of tint.
SubtleIconButton::SubtleIconButton(QString systemName, QColor tint, std::optional<QColor> activeTint, bool isActive,
                                   qreal size, QString helpText, QWidget* parent)
    : SubtleIconButton(std::move(systemName), Tint([tint](const QPalette&) { return tint; }), activeTint, isActive,
                       size, std::move(helpText), parent) {}

SubtleIconButton::SubtleIconButton(QString systemName, Tint tint, std::optional<QColor> activeTint, bool isActive,
                                   qreal size, QString helpText, QWidget* parent)
    : QAbstractButton(parent), m_systemName(systemName.toStdString()), m_tint(std::move(tint)), m_activeTint(activeTint),
      m_isActive(isActive), m_size(size), m_hover(new AnimatedFlag(this, kHoverMs)) {
    setToolTip(helpText);
    // An icon has no text to read out, so without a help text the symbol's name stands in.
    setAccessibleName(helpText.isEmpty() ? systemName : helpText);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void SubtleIconButton::setActive(bool active) {
    m_isActive = active;
    update();
}

bool SubtleIconButton::isHovered() const { return m_hover->value(); }

// While active, hover doesn't affect the symbol, only the background. Otherwise the tint blends
// towards the primary colour.
QColor SubtleIconButton::symbolColor() const {
    if (m_isActive) return m_activeTint.value_or(accentColor(palette()));
    return mix(m_tint(palette()), primaryColor(palette()), m_hover->progress());
}

QColor SubtleIconButton::backgroundColor() const {
    return withOpacity(VelinTheme::hoverFill.resolve(palette()), m_hover->progress());
}

QSize SubtleIconButton::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void SubtleIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintRoundedRect(painter, square, kCornerRadius, backgroundColor());
    SystemSymbol::draw(painter, square, m_systemName, m_size * kSymbolRatio, symbolColor());
}

void SubtleIconButton::enterEvent(QEnterEvent* event) {
    m_hover->set(true);
    QAbstractButton::enterEvent(event);
}

void SubtleIconButton::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace tessary
