/*
 * Draws a two-state switch on top of QAbstractButton, which keeps the checked state, handles
 * clicks and keys, and repaints on a change. Painting only reads that state, so the knob jumps
 * between its ends without a transition.
 */
#include "Views/DesignSystem/ToggleSwitch.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {
namespace {

constexpr QSize kSwitchSize{26, 15};

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(kSwitchSize);
    setFocusPolicy(Qt::TabFocus);
}

QSize ToggleSwitch::sizeHint() const { return kSwitchSize; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRectF track(rect());
    paintCapsule(painter, track, isChecked() ? accentColor(p) : primaryColor(p, 0.14));
    // With a height of 15 the knob is 12 wide, leaving 1.5 on each side. Its left edge is at 1.5
    // while off and at 26 - 1.5 - 12 = 12.5 while on.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

} // namespace tessary
