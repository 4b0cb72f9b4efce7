/*
 * Paints a disc and a symbol from one stored colour, with the disc's alpha scaled down so that it
 * stays behind the symbol. The setters only store values and request a repaint, so several calls
 * in a row can share one paint.
 */
#include "Views/DesignSystem/SymbolBadge.h"

#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

SymbolBadge::SymbolBadge(int side, qreal symbolSize, double fillOpacity, QWidget* parent)
    : QWidget(parent), m_symbolSize(symbolSize), m_fillOpacity(fillOpacity) {
    setFixedSize(side, side);
}

void SymbolBadge::set(std::string symbol, QColor color) {
    m_symbol = std::move(symbol);
    m_color = color;
    update();
}

void SymbolBadge::setColor(QColor color) {
    m_color = color;
    update();
}

void SymbolBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_color, m_fillOpacity));
    painter.drawEllipse(QRectF(rect()));
    // The symbol is drawn with a pen of its own, so the NoPen that spares the disc an outline does
    // not hide it.
    SystemSymbol::draw(painter, QRectF(rect()), m_symbol, m_symbolSize, m_color);
}

} // namespace tessary
