/*
 * Draws a star toggle whose look combines a hover fade, a burst of sparkles and a spring on the
 * symbol's scale. A click on an unstarred button starts the burst and then emits action(); the
 * host answers with setStarred(), which takes the spring's target from the burst flag. The order
 * matters: the star only grows if the burst is already showing when the new state arrives. A timer
 * ends the burst and brings the scale back to 1. The animations merely store values and ask for a
 * repaint, and paintEvent() reads them.
 */
#include "Views/DesignSystem/AnimatedStarButton.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tessary {
namespace {

constexpr qreal kSymbolRatio = 0.48;
constexpr qreal kCornerRadius = 6;
constexpr qreal kPressScale = 0.88;
constexpr qreal kBurstScale = 1.24;
constexpr double kStarResponse = 0.24;
constexpr double kStarDamping = 0.5;
constexpr int kHoverMs = 120;
constexpr int kBurstMs = 360;
// Slightly longer than the burst itself, so the phase can reach 1, where the sparkles are fully
// transparent, before endBurst() takes them away.
constexpr int kBurstEndMs = 380;
constexpr int kSparkleCount = 6;
constexpr qreal kSparkleDiameter = 3.5;
constexpr qreal kSparkleStart = 6;
constexpr qreal kSparkleTravel = 11;
constexpr qreal kSparkleShrink = 0.4;

} // namespace

AnimatedStarButton::AnimatedStarButton(bool isStarred, qreal size, QWidget* parent)
    : QAbstractButton(parent), m_isStarred(isStarred), m_size(size), m_hover(new AnimatedFlag(this, kHoverMs)),
      m_burst(new QVariantAnimation(this)), m_scale(new SpringMotion(kStarResponse, kStarDamping, 1.0, this)) {
    setFixedSize(sizeHint());
    // Reachable with the Tab key, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_burst->setDuration(kBurstMs);
    m_burst->setEasingCurve(QEasingCurve::OutCubic);
    m_burst->setStartValue(0.0);
    m_burst->setEndValue(1.0);
    connect(m_burst, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_burstPhase = value.toReal();
        update();
    });
    connect(m_scale, &SpringMotion::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, &AnimatedStarButton::onClicked);
    SpringPressButtonStyle::apply(this, kPressScale);
    updateTooltip();
}

void AnimatedStarButton::setStarred(bool starred) {
    // A host passing the same state again must not disturb a spring or burst under way.
    if (starred == m_isStarred) return;
    m_isStarred = starred;
    // A change of the starred state springs; the symbol grows while a burst is showing.
    m_scale->animateTo(m_isStarred && m_showBurst ? kBurstScale : 1.0);
    updateTooltip();
    update();
}

bool AnimatedStarButton::isHovered() const { return m_hover->value(); }

qreal AnimatedStarButton::symbolScale() const { return qreal(m_scale->value()); }

QColor AnimatedStarButton::tint() const {
    const QPalette& pal = palette();
    if (m_isStarred) return systemOrange(colorScheme(pal));
    return mix(secondaryLabel(pal), primaryColor(pal), m_hover->progress());
}

// Rounded up so that a fractional size still fits: 22.5 gives a 23 pixel widget, in which
// paintEvent() centres the 22.5 square.
QSize AnimatedStarButton::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void AnimatedStarButton::onClicked() {
    // Only starring bursts; the state at the click decides, before the host flips it.
    if (!m_isStarred) triggerBurst();
    emit action();
}

void AnimatedStarButton::triggerBurst() {
    // Stopped and reset first, so that a click during a running burst starts it over from phase 0.
    m_burst->stop();
    m_burstPhase = 0;
    m_showBurst = true;
    m_burst->start();
    // Each starring click ends the burst it saw start, even when a later click restarted it.
    QTimer::singleShot(kBurstEndMs, this, &AnimatedStarButton::endBurst);
    update();
}

void AnimatedStarButton::endBurst() {
    m_burst->stop();
    m_showBurst = false;
    m_burstPhase = 0;
    // setStarred() aimed the spring at the enlarged scale; without this the star would stay
    // enlarged until its state changed again.
    m_scale->setValue(1.0);
    update();
}

void AnimatedStarButton::updateTooltip() {
    setToolTip(m_isStarred ? L10n::shared().t(QStringLiteral("取消星标 (⌘⇧L)"))
                           : L10n::shared().t(QStringLiteral("添加星标 (⌘⇧L)")));
}

void AnimatedStarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintRoundedRect(painter, square, kCornerRadius, withOpacity(VelinTheme::hoverFill.resolve(palette()),
                                                                 m_hover->progress()));
    const QPointF centre = square.center();
    if (m_showBurst) {
        const QColor orange = systemOrange(colorScheme(palette()));
        const qreal phase = m_burstPhase;
        // Travel and shrinking multiply: the sparkles' distance from the centre goes from 6 at
        // phase 0 through 11.5 * 0.8 = 9.2 at 0.5 to 17 * 0.6 = 10.2 at 1, while their diameter
        // falls from 3.5 to 2.1.
        const qreal distance = kSparkleStart + kSparkleTravel * phase;
        const qreal shrink = 1 - kSparkleShrink * phase;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(orange, 1 - phase));
        for (int i = 0; i < kSparkleCount; ++i) {
            // Steps of 60 degrees, which close the circle with exactly six sparkles; another
            // kSparkleCount needs another step.
            const double angle = i * std::numbers::pi / 3;
            const QPointF dot = centre + QPointF(std::cos(angle), std::sin(angle)) * (distance * shrink);
            const qreal diameter = kSparkleDiameter * shrink;
            painter.drawEllipse(dot, diameter / 2, diameter / 2);
        }
    }
    painter.save();
    const qreal scale = symbolScale();
    // Moving the origin to the centre and back makes the star grow around its middle; scaling
    // alone would push it away from the top-left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    SystemSymbol::draw(painter, square, m_isStarred ? "star.fill" : "star", m_size * kSymbolRatio, tint());
    painter.restore();
}

void AnimatedStarButton::enterEvent(QEnterEvent* event) {
    m_hover->set(true);
    QAbstractButton::enterEvent(event);
}

void AnimatedStarButton::leaveEvent(QEvent* event) {
    m_hover->set(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace tessary
