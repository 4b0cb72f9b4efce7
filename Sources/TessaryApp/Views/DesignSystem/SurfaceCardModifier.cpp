/*
 * Lays one content widget inside equal margins and paints a card behind it. The layout makes the
 * margins, and the fill and hairline are resolved from the palette at each paint, so no colour is
 * stored that could go stale.
 */
#include "Views/DesignSystem/SurfaceCardModifier.h"

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tessary {

SurfaceCardModifier::SurfaceCardModifier(QWidget* content, qreal cornerRadius, qreal padding, QWidget* parent)
    : QWidget(parent), m_content(content), m_cornerRadius(cornerRadius) {
    auto* layout = new QVBoxLayout(this);
    const int margin = qRound(padding);
    layout->setContentsMargins(margin, margin, margin, margin);
    // Adding the content reparents it to this card, which from then on deletes it.
    layout->addWidget(content);
}

void SurfaceCardModifier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedRect(painter, rect(), m_cornerRadius, VelinTheme::elevatedSurface.resolve(palette()),
                     VelinTheme::hairline.resolve(palette()), 1);
}

} // namespace tessary
