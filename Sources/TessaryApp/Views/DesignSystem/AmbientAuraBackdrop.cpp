/*
 * Paints a paper colour and, over it, translucent gradients that start at the widget's corners.
 * auraLayer is the fixed table from vibe, aura colour and colour scheme to gradients. The setters
 * and palette changes only mark the widget as pending; reconcile then computes the new layer once
 * and either animates to it or switches at once. m_from and m_target are the ends of an animation,
 * and m_shown is what gets painted. paintEvent reconciles first, so a frame does not show outdated
 * inputs.
 */
#include "Views/DesignSystem/AmbientAuraBackdrop.h"

#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace tessary {
namespace {

using Kind = AuraGradient::Kind;
using Corner = AuraGradient::Corner;

// Opacities come in pairs: dark first, light second.
QColor tone(double r, double g, double b, ColorScheme scheme, double dark, double light) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(scheme == ColorScheme::dark ? dark : light));
}
QColor tone(const QColor& color, ColorScheme scheme, double dark, double light) {
    return withOpacity(color, scheme == ColorScheme::dark ? dark : light);
}
// Fully transparent; Qt's default gradient interpolation is premultiplied, so a fade towards it
// does not darken on the way.
const QColor kClear = QColor(0, 0, 0, 0);

AuraGradient linear(Corner from, Corner to, QVector<QColor> stops) {
    return {Kind::linear, from, to, 0, 0, std::move(stops)};
}
// The centre fills both corner fields, of which painting reads only the first. Radii are in the
// widget's coordinates and do not grow with it.
AuraGradient radial(Corner centre, qreal start, qreal end, QVector<QColor> stops) {
    return {Kind::radial, centre, centre, start, end, std::move(stops)};
}

QPointF cornerOf(const QRectF& rect, Corner corner) {
    switch (corner) {
    case Corner::topLeading:
        return rect.topLeft();
    case Corner::topTrailing:
        return rect.topRight();
    case Corner::bottomLeading:
        return rect.bottomLeft();
    case Corner::bottomTrailing:
        return rect.bottomRight();
    }
    return rect.topLeft();
}

AuraLayer mixLayers(const AuraLayer& from, const AuraLayer& to, double progress) {
    // Only colours blend; corners and radii are the target's from the first step.
    AuraLayer out = to;
    // Layers with different gradient counts have no pairs to blend, so the target is shown as it
    // is.
    if (from.gradients.size() != to.gradients.size()) return out;
    for (qsizetype g = 0; g < out.gradients.size(); ++g) {
        auto& stops = out.gradients[g].stops;
        const auto& old = from.gradients[g].stops;
        if (old.size() != stops.size()) continue;
        for (qsizetype s = 0; s < stops.size(); ++s) stops[s] = mix(old[s], stops[s], progress);
    }
    return out;
}

} // namespace

// The number after each gradient list is the length of the aura animation in milliseconds; 0 makes
// reconcile switch at once.
AuraLayer auraLayer(VisualVibe vibe, const QColor& aura, ColorScheme s) {
    switch (vibe) {
    case VisualVibe::swiss:
        return {};
    case VisualVibe::aurora:
        return {{radial(Corner::topTrailing, 10, 560,
                        {tone(0.45, 0.32, 0.96, s, 0.34, 0.20), tone(aura, s, 0.16, 0.10), kClear}),
                 radial(Corner::bottomLeading, 10, 480, {tone(0.18, 0.72, 0.95, s, 0.22, 0.13), kClear})},
                450};
    case VisualVibe::warmPaper:
        return {{linear(Corner::topLeading, Corner::bottomTrailing,
                        {tone(0.85, 0.62, 0.32, s, 0.14, 0.13), kClear, tone(0.76, 0.50, 0.26, s, 0.08, 0.06)})},
                0};
    case VisualVibe::cyberMono:
        return {{linear(Corner::topLeading, Corner::bottomTrailing,
                        {tone(0.05, 0.82, 0.76, s, 0.24, 0.14), kClear, tone(0.08, 0.55, 0.92, s, 0.18, 0.09)})},
                400};
    case VisualVibe::inkBamboo:
        return {{radial(Corner::topTrailing, 15, 520, {tone(0.18, 0.62, 0.48, s, 0.20, 0.12), kClear})}, 0};
    case VisualVibe::sakuraCream:
        return {{radial(Corner::topTrailing, 12, 540,
                        {tone(0.94, 0.56, 0.68, s, 0.20, 0.15), tone(0.98, 0.76, 0.82, s, 0.08, 0.07), kClear})},
                0};
    case VisualVibe::amberSunset:
        return {{linear(Corner::topTrailing, Corner::bottomLeading,
                        {tone(0.98, 0.54, 0.24, s, 0.22, 0.14), kClear, tone(0.96, 0.74, 0.30, s, 0.12, 0.09)})},
                0};
    case VisualVibe::oceanMidnight:
        return {{radial(Corner::topLeading, 12, 560, {tone(0.16, 0.48, 0.88, s, 0.26, 0.15), kClear})}, 0};
    }
    return {};
}

AmbientAuraBackdrop::AmbientAuraBackdrop(VisualVibe vibe, QColor auraColor, QWidget* parent)
    : QWidget(parent), m_vibe(vibe), m_auraColor(auraColor), m_reconciledAura(auraColor),
      m_animation(new QVariantAnimation(this)) {
    m_target = m_shown = auraLayer(vibe, auraColor, colorScheme(palette()));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        m_shown = mixLayers(m_from, m_target, progress.toDouble());
        update();
    });
}

// A host that passes the same values again on each refresh changes nothing: the whole page behind
// is not repainted, and an animation on its way goes on.
void AmbientAuraBackdrop::setVibe(VisualVibe vibe) {
    if (vibe == m_vibe)
        return;
    m_vibe = vibe;
    scheduleReconcile();
}

void AmbientAuraBackdrop::setAuraColor(const QColor& color) {
    if (color == m_auraColor)
        return;
    m_auraColor = color;
    scheduleReconcile();
}

bool AmbientAuraBackdrop::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void AmbientAuraBackdrop::scheduleReconcile() {
    // Several setters called in one go cost one reconcile: the first queues it and the rest find
    // m_pending set.
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &AmbientAuraBackdrop::reconcile, Qt::QueuedConnection);
    update();
}

void AmbientAuraBackdrop::reconcile() {
    // A paint may have done the work before the queued call arrives, which then finds nothing
    // pending.
    if (!m_pending) return;
    m_pending = false;
    // Compared with the aura of the last reconcile, as the setter has already overwritten
    // m_auraColor; a change to another colour and back in between counts as none.
    const bool auraChanged = m_auraColor != m_reconciledAura;
    m_reconciledAura = m_auraColor;
    const AuraLayer next = auraLayer(m_vibe, m_auraColor, colorScheme(palette()));
    // Only a new aura colour animates. A change of vibe or scheme alone takes the other branch and
    // shows at once, even where the duration is above 0.
    if (auraChanged && next.animationMs > 0 && next.gradients.size() == m_shown.gradients.size()) {
        m_animation->stop();
        // Starting from what is on screen lets a colour change in mid-animation go on without a
        // jump.
        m_from = m_shown;
        m_target = next;
        m_animation->setDuration(next.animationMs);
        m_animation->start();
    } else {
        m_animation->stop();
        m_target = m_shown = next;
    }
    update();
}

void AmbientAuraBackdrop::changeEvent(QEvent* event) {
    // The colour scheme is read from the palette, so a palette change can call for other
    // opacities.
    if (event->type() == QEvent::PaletteChange) scheduleReconcile();
    QWidget::changeEvent(event);
}

void AmbientAuraBackdrop::paintEvent(QPaintEvent*) {
    reconcile();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    painter.fillRect(area, paperFill(m_vibe, colorScheme(palette())));
    for (const AuraGradient& layer : m_shown.gradients) {
        const qsizetype count = layer.stops.size();
        if (count == 0) continue;
        if (layer.kind == Kind::linear) {
            QLinearGradient gradient(cornerOf(area, layer.from), cornerOf(area, layer.to));
            // Stops are spread evenly: three land at 0, 0.5 and 1. A single stop goes to 0, which
            // avoids a division by zero.
            for (qsizetype i = 0; i < count; ++i)
                gradient.setColorAt(count == 1 ? 0 : double(i) / double(count - 1), layer.stops[i]);
            painter.fillRect(area, gradient);
        } else {
            // Stops run from the start radius to the end radius; inside the start radius the
            // first colour holds, beyond the end the last.
            QRadialGradient gradient(cornerOf(area, layer.from), layer.endRadius);
            // As a fraction of the end radius: 10 of 560 gives about 0.018, so three stops land at
            // 0.018, 0.509 and 1.
            const double start = layer.startRadius / layer.endRadius;
            gradient.setColorAt(0, layer.stops.front());
            for (qsizetype i = 0; i < count; ++i) {
                const double t = count == 1 ? 0 : double(i) / double(count - 1);
                gradient.setColorAt(start + (1 - start) * t, layer.stops[i]);
            }
            painter.fillRect(area, gradient);
        }
    }
}

} // namespace tessary
