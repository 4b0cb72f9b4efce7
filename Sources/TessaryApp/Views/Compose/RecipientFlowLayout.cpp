/*
 * Flows items left to right and wraps them into rows. The arrange routine serves both measuring
 * and placing, so the height reported for a width matches the rows laid out at that width. The
 * size hint measures at an assumed width of 480, since no real width is known at that point.
 */
#include "Views/Compose/RecipientFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace tessary {
namespace {

constexpr int kMinimumHeight = 22;
constexpr int kUnproposedWidth = 480;

} // namespace

RecipientFlowLayout::RecipientFlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, not the widgets in them, which stay with their parent. takeAt gives
// null on an empty list, and that ends the loop.
RecipientFlowLayout::~RecipientFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void RecipientFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* RecipientFlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int RecipientFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize RecipientFlowLayout::sizeHint() const {
    return {kUnproposedWidth, arrange(QRect(0, 0, kUnproposedWidth, 0), false)};
}

QSize RecipientFlowLayout::minimumSize() const {
    int width = 0;
    for (QLayoutItem* item : m_items) width = std::max(width, item->minimumSize().width());
    return {width, kMinimumHeight};
}

void RecipientFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int RecipientFlowLayout::arrange(const QRect& rect, bool place) const {
    int x = rect.left();
    int y = rect.top();
    int rowHeight = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items.at(i);
        if (item->isEmpty()) continue;
        const QSize ideal = item->sizeHint();
        // QRect::right() is left + width - 1, hence the + 1. An item at the left edge stays there
        // however wide it is. In 300 pixels with spacing 5, two items of 140 end at 285, and a
        // third would start at 290 and wraps.
        if (x > rect.left() && x + ideal.width() > rect.right() + 1) {
            x = rect.left();
            y += m_verticalSpacing + rowHeight;
            rowHeight = 0;
        }
        const bool last = i == m_items.size() - 1;
        const int width = last ? std::max(ideal.width(), rect.right() + 1 - x) : std::min(ideal.width(), rect.width());
        if (place) item->setGeometry(QRect(x, y, width, ideal.height()));
        rowHeight = std::max(rowHeight, std::max(ideal.height(), 0));
        x += width + m_horizontalSpacing;
    }
    return std::max(kMinimumHeight, y + rowHeight - rect.top());
}

} // namespace tessary
