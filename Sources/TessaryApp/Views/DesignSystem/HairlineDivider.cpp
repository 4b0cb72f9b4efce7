#include "Views/DesignSystem/HairlineDivider.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

HairlineDivider::HairlineDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VelinTheme::hairline.resolve(palette()));
}

} // namespace tessary
