/*
 * Draws a separator that is fixed at one pixel thick and free to grow along its length, filled
 * with the theme's hairline colour.
 */
#include "Views/DesignSystem/HairlineDivider.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

HairlineDivider::HairlineDivider(QWidget* parent, Qt::Orientation orientation) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void HairlineDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is resolved from the current palette at paint time, so no copy can go stale.
    painter.fillRect(rect(), VelinTheme::hairline.resolve(palette()));
}

} // namespace tessary
