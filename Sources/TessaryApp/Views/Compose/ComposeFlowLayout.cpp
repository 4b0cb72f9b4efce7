/*
 * Places items from left to right at their size hints and starts a new row when the next one does
 * not fit. The layout system asks heightForWidth for a height and then calls setGeometry; both run
 * arrange, so the measured and the applied rows agree.
 */
#include "Views/Compose/ComposeFlowLayout.h"

#include <QWidget>

namespace tessary {

ComposeFlowLayout::ComposeFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {}

// The layout owns its items and must delete them itself; takeAt gives null once the list is empty,
// which ends the loop.
ComposeFlowLayout::~ComposeFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ComposeFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* ComposeFlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* ComposeFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ComposeFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize ComposeFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ComposeFlowLayout::sizeHint() const { return minimumSize(); }

void ComposeFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ComposeFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, hence the + 1. With width 200, spacing 8 and items 90
        // wide, the second ends at 188 and stays, while the third would end at 286 and wraps. The
        // first item of a row never wraps, however wide.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_horizontalSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace tessary
