/*
 * Switches an overlay between presented and dismissed, and paints its backdrop and shadow.
 * present() flips the state, moves the focus and starts a fade; when the animation ends,
 * fadeFinished() reads the state again to decide whether to hide. The opacity effect lives only
 * from the start of a fade to its end, and a fade reversed midway goes on with the same one.
 * Geometry flows down: the parent's resize reaches the event filter, which resizes the overlay,
 * and resizeEvent() has the subclass place its card.
 */
#include "Views/DesignSystem/FadingOverlay.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace tessary {
namespace {

// Drawn as stacked translucent rings: no blur is available behind widgets.
void paintSoftShadow(QPainter& painter, const QRectF& card, qreal cornerRadius, double opacity, qreal radius,
                     qreal offset) {
    constexpr int rings = 16;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only around the card: its material is translucent and would show the rings through.
    QPainterPath outside;
    outside.addRect(QRectF(painter.viewport()));
    painter.setClipPath(outside.subtracted(continuousRoundedRect(card, cornerRadius)));
    const QRectF shifted = card.translated(0, offset);
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = radius * ring / rings;
        // Outer rings are fainter, and the rings overlap towards the card. The 16 factors (1 -
        // ring/17) add up to 8, and 8 * 2/16 is 1, so next to the card the alphas sum to about
        // `opacity`, before each is cut to a whole number.
        const double alpha = opacity * (1.0 - double(ring) / (rings + 1)) * 2.0 / rings;
        painter.setBrush(QColor(0, 0, 0, int(alpha * 255)));
        painter.drawPath(continuousRoundedRect(shifted.adjusted(-spread, -spread, spread, spread), cornerRadius + spread));
    }
    painter.restore();
}

} // namespace

// `parent` must not be null: it is watched for resizes and gives the first geometry. The animation
// gets its target only in fade(), since no effect exists yet.
FadingOverlay::FadingOverlay(Appearance appearance, QWidget* parent) : QWidget(parent), m_appearance(appearance) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_animation = new QPropertyAnimation(this);
    m_animation->setPropertyName("opacity");
    m_animation->setDuration(kFadeMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_animation, &QPropertyAnimation::finished, this, &FadingOverlay::fadeFinished);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void FadingOverlay::present(bool shown) {
    if (shown == m_presented) return;
    m_presented = shown;
    if (shown) {
        QWidget* focused = QApplication::focusWidget();
        // Only a widget of this window outside the overlay is remembered, so closing never pulls
        // the focus to another window.
        m_previousFocus = focused && focused->window() == window() && !isAncestorOf(focused) ? focused : nullptr;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setGeometry(parentWidget()->rect());
        placeCard();
        show();
        initialFocus()->setFocus(Qt::OtherFocusReason);
    } else {
        // Nothing under the fading overlay takes input any longer.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // If the focus has already moved elsewhere, it stays there.
        const bool hadFocus = QApplication::focusWidget() && (QApplication::focusWidget() == this ||
                                                              isAncestorOf(QApplication::focusWidget()));
        if (hadFocus) {
            if (m_previousFocus && m_previousFocus->isVisible())
                m_previousFocus->setFocus(Qt::OtherFocusReason);
            else
                clearFocus();
        }
    }
    fade(shown);
}

void FadingOverlay::refocus() {
    if (m_presented) initialFocus()->setFocus(Qt::OtherFocusReason);
}

void FadingOverlay::fade(bool in) {
    // A settled overlay has no effect, so a new one starts at the end the fade leaves from. During
    // a fade the effect is kept: closing at 0.4 on the way in fades from 0.4 to 0, without a jump.
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        m_opacity->setOpacity(in ? 0.0 : 1.0);
        setGraphicsEffect(m_opacity);
    }
    // The target of a running animation cannot be changed. Stopping midway does not emit
    // finished(), so the effect survives for the reversed fade.
    m_animation->stop();
    m_animation->setTargetObject(m_opacity);
    m_animation->setStartValue(m_opacity->opacity());
    m_animation->setEndValue(in ? 1.0 : 0.0);
    m_animation->start();
}

void FadingOverlay::fadeFinished() {
    // Hiding comes first: without the effect, a faded-out overlay would draw at full strength
    // again.
    if (!m_presented) hide();
    // The effect draws through an off-screen copy; a settled overlay draws directly.
    setGraphicsEffect(nullptr);
    // setGraphicsEffect(nullptr) has deleted the effect, so the pointer must not outlive it.
    m_opacity = nullptr;
}

void FadingOverlay::setCardGeometry(const QRect& geometry) {
    QWidget* surface = card();
    const QRect previous = surface->geometry();
    if (previous == geometry) return;
    surface->setGeometry(geometry);
    // How far the shadow can extend past the card: a radius of 30 and an offset of 10 give 41
    // pixels, used on all four sides.
    const int reach = int(std::ceil(m_appearance.shadowRadius + m_appearance.shadowOffset)) + 1;
    update(previous.united(geometry).adjusted(-reach, -reach, reach, reach));
}

bool FadingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FadingOverlay::resizeEvent(QResizeEvent*) { placeCard(); }

void FadingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(m_appearance.backdropOpacity * 255)));
    // The card's geometry is used as it is, in the overlay's own coordinates, so the card has to
    // be a direct child.
    if (QWidget* surface = card())
        paintSoftShadow(painter, QRectF(surface->geometry()), m_appearance.cardRadius, m_appearance.shadowOpacity,
                        m_appearance.shadowRadius, m_appearance.shadowOffset);
}

void FadingOverlay::mousePressEvent(QMouseEvent* event) {
    QWidget* surface = card();
    // A press the card ignores also arrives here, hence the position test.
    m_pressOnBackdrop = event->button() == Qt::LeftButton &&
                        !(surface && surface->geometry().contains(event->position().toPoint()));
    event->accept();
}

void FadingOverlay::mouseReleaseEvent(QMouseEvent* event) {
    QWidget* surface = card();
    const bool onBackdrop = !(surface && surface->geometry().contains(event->position().toPoint()));
    // Both ends must lie on the backdrop, so a drag out of the card does not count as a click.
    const bool click = m_pressOnBackdrop && onBackdrop && event->button() == Qt::LeftButton;
    m_pressOnBackdrop = false;
    event->accept();
    if (click && m_presented) backdropClicked();
}

void paintOverlayCard(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette) {
    paintRoundedRect(painter, rect, radius, materialFill(Material::regular, palette),
                     VelinTheme::strongHairline.resolve(palette), 1.0);
}

// Colours are resolved from the widget's palette at each paint, so none are stored that could go
// stale.
void OverlayCardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOverlayCard(painter, QRectF(rect()), m_radius, palette());
}

} // namespace tessary
