/*
 * Places and paints a frameless popup window, and reports through dismissed() each time it is
 * hidden, whether by an outside click or by code.
 */
#include "Views/DesignSystem/AnchoredPopover.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessary {

AnchoredPopover::AnchoredPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {}

void AnchoredPopover::showBelow(QWidget* anchor) {
    m_anchor = anchor;
    adjustSize();
    // A popup is a window of its own even with a parent, so it is placed in global coordinates.
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    raise();
    activateWindow();
}

void AnchoredPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), p.color(QPalette::Window));
    painter.setPen(VelinTheme::strongHairline.resolve(p));
    // The half-pixel inset keeps the one-pixel line inside the widget: a width of 200 is outlined
    // from 0.5 to 199.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AnchoredPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit dismissed();
}

void AnchoredPopover::mousePressEvent(QMouseEvent* event) {
    // The press that closes the panel on its opening control only closes it.
    if (!rect().contains(event->position().toPoint()) && m_anchor) {
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        // Set afresh on each outside press, so a press elsewhere clears what an earlier press on
        // the anchor left.
        setAttribute(Qt::WA_NoMouseReplay, anchor.contains(event->globalPosition().toPoint()));
    }
    QFrame::mousePressEvent(event);
}

} // namespace tessary
