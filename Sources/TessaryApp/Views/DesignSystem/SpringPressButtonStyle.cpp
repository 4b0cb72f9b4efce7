/*
 * Turns press and release into a damped spring that scales a button's picture. `SpringMotion` runs
 * a plain animation as a clock and computes its value from the elapsed time;
 * `SpringPressButtonStyle` retargets it on the button's signals and redraws on each
 * `valueChanged`.
 */
#include "Views/DesignSystem/SpringPressButtonStyle.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tessary {
namespace {

constexpr double kPressResponse = 0.22;
constexpr double kPressDamping = 0.65;

// Displacement of a unit step of a damped spring, 0 at t = 0 and settling at 1.
double springStep(double t, double response, double damping) {
    const double omega = 2 * std::numbers::pi / response;
    // The critically damped form, also used above 1, where the square root below would have no
    // real result.
    if (damping >= 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * t) * (std::cos(omegaD * t) + decay / omegaD * std::sin(omegaD * t));
}

// Until the remaining swing is a thousandth of the step.
int settleMilliseconds(double response, double damping) {
    // For the press spring: omega is about 28.56, the decay about 18.56 per second, and ln(1000) /
    // 18.56 gives 373 ms. The floor of 0.05 keeps the duration finite at zero damping.
    const double omega = 2 * std::numbers::pi / response;
    return int(std::ceil(1000.0 * std::log(1000.0) / (std::max(damping, 0.05) * omega)));
}

} // namespace

SpringMotion::SpringMotion(double response, double damping, double initial, QObject* parent)
    : QObject(parent), m_response(response), m_damping(damping), m_value(initial), m_to(initial),
      m_clock(new QVariantAnimation(this)) {
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(settleMilliseconds(response, damping));
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        // The clock runs linearly from 0 to 1, so this is the elapsed time in seconds.
        const double t = progress.toDouble() * m_clock->duration() / 1000.0;
        m_value = m_from + (m_to - m_from) * springStep(t, m_response, m_damping);
        emit valueChanged(m_value);
    });
    // Lands exactly on the target, removing the small swing left when the clock ends.
    connect(m_clock, &QVariantAnimation::finished, this, [this] {
        m_value = m_to;
        emit valueChanged(m_value);
    });
}

// A new target starts from the present value, but with no carried-over speed. Repeating the target
// of a running motion doesn't restart it.
void SpringMotion::animateTo(double target) {
    if (target == m_to && m_clock->state() == QAbstractAnimation::Running) return;
    m_clock->stop();
    m_from = m_value;
    m_to = target;
    if (m_from == m_to) return;
    m_clock->start();
}

void SpringMotion::setValue(double value) {
    m_clock->stop();
    m_value = m_to = value;
    emit valueChanged(m_value);
}

SpringPressButtonStyle::SpringPressButtonStyle(qreal scale, QAbstractButton* button)
    : QGraphicsEffect(button), m_scale(scale), m_motion(new SpringMotion(kPressResponse, kPressDamping, 1.0, this)) {
    connect(m_motion, &SpringMotion::valueChanged, this, [this] { update(); });
    connect(button, &QAbstractButton::pressed, this, [this] { m_motion->animateTo(m_scale); });
    connect(button, &QAbstractButton::released, this, [this] { m_motion->animateTo(1.0); });
    button->setGraphicsEffect(this);
}

void SpringPressButtonStyle::draw(QPainter* painter) {
    const qreal scale = currentScale();
    // At rest the source is drawn directly, without the detour through a pixmap.
    if (std::abs(scale - 1.0) < 1e-4) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds(offset, pixmap.deviceIndependentSize());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the centre, so the button shrinks evenly towards its middle.
    painter->translate(bounds.center());
    painter->scale(scale, scale);
    painter->translate(-bounds.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace tessary
