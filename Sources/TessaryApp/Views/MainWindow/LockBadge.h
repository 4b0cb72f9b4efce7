// The lock symbol on its tinted disc: the lock screen's mark, and the unlock prompt's.
#pragma once

#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>
#include <QWidget>

namespace tessary {

class LockBadge final : public QWidget {
public:
    LockBadge(QWidget* parent, int side, qreal symbolSize) : QWidget(parent), m_symbolSize(symbolSize) {
        setFixedSize(side, side);
    }

protected:
    // The fixed square size makes the ellipse a circle that fills the widget. The disc is the
    // accent at 14 percent opacity and the symbol the same accent at full strength. The accent is
    // read from the palette on each paint, so a new tint shows with the next repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.14));
        painter.drawEllipse(rect());
        SystemSymbol::draw(painter, QRectF(rect()), "lock.shield.fill", m_symbolSize, accent);
    }

private:
    qreal m_symbolSize;
};

} // namespace tessary
