/*
 * Stacks rows in a vertical layout without gaps or margins and paints one translucent rounded
 * panel with a hairline border behind them.
 */
#include "Views/DesignSystem/SettingsGroupContainer.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tessary {

constexpr qreal kCornerRadius = 12;

SettingsGroupContainer::SettingsGroupContainer(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Rows appear in the order they are added. The layout makes each row a child of this container,
// which then deletes it.
void SettingsGroupContainer::addRow(QWidget* row) { m_layout->addWidget(row); }

void SettingsGroupContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedRect(painter, rect(), kCornerRadius, withOpacity(VelinTheme::elevatedSurface.resolve(palette()), 0.85),
                     VelinTheme::hairline.resolve(palette()), 1);
}

} // namespace tessary
