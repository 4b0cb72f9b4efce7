/*
 * Draws a label's plain text on one line, cut with an ellipsis at the current width; the colour is
 * worked out at each paint and so follows the palette.
 */
#include "Views/DesignSystem/ElidedLabel.h"

#include <QPainter>

namespace tessary {

ElidedLabel::ElidedLabel(const QString& text, ColorFn color, QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color)) {
    setTextFormat(Qt::PlainText);
}

// A minimum width of zero lets a layout make the label narrower than its text.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color ? m_color(palette()) : palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace tessary
