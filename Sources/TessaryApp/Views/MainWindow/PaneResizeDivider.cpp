/*
 * Turns mouse drags on a thin strip into widths for the pane beside it, read and written through
 * two callbacks. A press records the position, the first move past the threshold fixes the
 * starting width, and the release ends the drag and saves.
 */
#include "Views/MainWindow/PaneResizeDivider.h"

#include "Views/MainWindow/PaneLayout.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSettings>

#include <cmath>

namespace tessary {

// The maximum starts equal to the minimum, so until setMaxWidth is called each drag or reset
// yields the minimum width.
PaneResizeDivider::PaneResizeDivider(std::function<double()> width, std::function<void(double)> setWidth,
                                     double minWidth, double defaultWidth, QString defaultsKey, QWidget* parent)
    : QWidget(parent),
      m_width(std::move(width)),
      m_setWidth(std::move(setWidth)),
      m_minWidth(minWidth),
      m_maxWidth(minWidth),
      m_defaultWidth(defaultWidth),
      m_defaultsKey(std::move(defaultsKey)) {
    setCursor(Qt::SplitHCursor);
    setFixedWidth(kHitWidth);
    setMouseTracking(true);
}

double PaneResizeDivider::clamped(double width) const { return clampWidth(width, m_minWidth, m_maxWidth); }

void PaneResizeDivider::store(double width) const { QSettings().setValue(m_defaultsKey, width); }

void PaneResizeDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool active = m_isHovering || m_isDragging;
    const qreal lineWidth = active ? 2 : 1;
    const QColor color = active ? withOpacity(accentColor(palette()), 0.65) : VelinTheme::hairline.resolve(palette());
    painter.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()), color);
}

void PaneResizeDivider::enterEvent(QEnterEvent*) {
    m_isHovering = true;
    update();
}

void PaneResizeDivider::leaveEvent(QEvent*) {
    m_isHovering = false;
    update();
}

void PaneResizeDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->globalPosition();
}

void PaneResizeDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton))
        return;
    // Measured in global coordinates because the divider itself moves as the width changes.
    const QPointF translation = event->globalPosition() - *m_pressPosition;
    // The threshold only guards the start; once dragging, the pane can be brought back to its
    // exact starting width.
    if (!m_isDragging && std::hypot(translation.x(), translation.y()) < kDragThreshold)
        return;
    if (!m_dragStartWidth) {
        // Clamped because the wanted width may exceed what is drawn: with 360 wanted and a maximum
        // of 300, the drag starts from 300 and responds at once.
        m_dragStartWidth = clamped(m_width());
        m_isDragging = true;
        update();
    }
    const double next = draggedWidth(*m_dragStartWidth, translation.x(), m_minWidth, m_maxWidth);
    if (next != m_width())
        m_setWidth(next);
}

void PaneResizeDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared even when no drag began, so a plain click saves nothing.
    m_pressPosition.reset();
    if (!m_isDragging)
        return;
    m_dragStartWidth.reset();
    m_isDragging = false;
    update();
    store(m_width());
}

// Qt delivers the second press here instead of to mousePressEvent, so no press position is set and
// the release after it saves nothing more.
void PaneResizeDivider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const double reset = clamped(m_defaultWidth);
    m_setWidth(reset);
    store(reset);
}

} // namespace tessary
