/*
 * Builds and paints the shared shapes, animates on/off states and fits short texts. The painting
 * functions save and restore the painter, so callers keep their pen, brush, font and render hints.
 * Borders are stroked along a shape inset by half the pen's width, which keeps them within the
 * given rect. AnimatedFlag only keeps a progress value and requests repaints; the widget reads
 * progress() when it paints.
 */
#include "Views/DesignSystem/DesignPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace tessary {
namespace {

// How far the corner curve reaches along each side, and where its control points sit, as
// multiples of the radius; a circular arc would be 1 and 0.448.
constexpr qreal kCornerReach = 1.18;
constexpr qreal kCornerControl = 0.36;

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // A radius of zero or less, or a rect without width or height, ends as a plain rectangle.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // The curve reaches further than the radius, so it is capped as well. In a 100 by 40 rect a
    // radius of 11 reaches 12.98, but a radius of 20 would reach 23.6 and cross the opposite
    // corner's curve, so it stops at 20.
    const qreal reach = std::min(r * kCornerReach, std::min(rect.width(), rect.height()) / 2.0);
    const qreal control = r * kCornerControl;
    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(rt - reach, t);
    // Both control points lie on the sides that meet here, so the curve leaves and joins them in
    // their own direction. The path runs clockwise from the top left.
    path.cubicTo(rt - control, t, rt, t + control, rt, t + reach);
    path.lineTo(rt, b - reach);
    path.cubicTo(rt, b - control, rt - control, b, rt - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + control, b, l, b - control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + control, l + control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

void paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                      qreal borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) painter.fillPath(continuousRoundedRect(rect, radius), fill);
    if (border.alpha() > 0 && borderWidth > 0) {
        // Inside the edge: the pen runs along a shape inset by half its width.
        const qreal inset = borderWidth / 2.0;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset to keep both outlines parallel: a border of 1 on a
        // radius of 11 uses 10.5. A negative result is clamped to 0 in continuousRoundedRect().
        painter.drawPath(continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset));
    }
    painter.restore();
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border, qreal borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the shorter side gives full round ends: 12 for an 80 by 24 rect. With a border of 1 the
    // inner shape is 79 by 23 with a radius of 11.5, again half its height.
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    if (fill.alpha() > 0) painter.fillPath(shape, fill);
    if (border.alpha() > 0 && borderWidth > 0) {
        const qreal inset = borderWidth / 2.0;
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, r - inset, r - inset);
    }
    painter.restore();
}

// A child of the widget, so the pointer it repaints through stays valid.
AnimatedFlag::AnimatedFlag(QWidget* widget, int durationMs, QEasingCurve::Type curve)
    : QObject(widget), m_widget(widget), m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        m_widget->update();
    });
}

// Starts from the progress reached so far: clearing the flag at 0.4 runs from 0.4 to 0 over the
// full duration. Setting the same value again does not restart the transition.
void AnimatedFlag::set(bool value) {
    if (value == m_value) return;
    m_value = value;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(value ? 1.0 : 0.0);
    m_animation->start();
}

} // namespace tessary

namespace tessary {

QString leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended before `count` was reached, so all of it is returned. Since `end` is
        // always a boundary, a letter with a combining accent is never split.
        if (next < 0) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// `font` is a copy, so the caller's stays as it was. It must be sized in points, as systemFont()
// does it, because pointSizeF() gives -1 for a font sized in pixels.
void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font, qreal minimumScale,
                    const QColor& color) {
    const qreal size = font.pointSizeF();
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > rect.width() && width > 0)
        font.setPointSizeF(size * std::max(minimumScale, rect.width() / width));
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

} // namespace tessary
