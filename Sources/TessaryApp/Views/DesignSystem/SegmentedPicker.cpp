/*
 * Shows a row of equally wide text segments with the selected one raised. segmentRect divides the
 * width and serves both painting and hit testing, so the two stay in step. A left-button release
 * selects the segment under it and emits activated, while setSelectedIndex called from code only
 * repaints.
 */
#include "Views/DesignSystem/SegmentedPicker.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

constexpr qreal kSegmentTextSize = 11;
constexpr int kSegmentHeight = 22;
constexpr qreal kSegmentRadius = 6;

} // namespace

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent) {
    setFont(systemFont(kSegmentTextSize, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kSegmentHeight);
}

void SegmentedPicker::setSegments(const QStringList& titles) {
    if (titles == m_titles) return;
    // The selected index is kept; if it lies past the end of the new list, no segment is drawn as
    // selected.
    m_titles = titles;
    updateGeometry();
    update();
}

void SegmentedPicker::setSelectedIndex(int index) {
    if (index == m_selected) return;
    m_selected = index;
    update();
}

QRect SegmentedPicker::segmentRect(int index) const {
    if (m_titles.isEmpty()) return {};
    const qreal step = qreal(width()) / m_titles.size();
    // Rounds outward to whole pixels, so neighbours can share a column: with three titles on 100
    // pixels the first covers 0 to 33 and the second 33 to 66, and a click on 33 goes to the
    // first.
    return QRectF(step * index, 0, step, height()).toAlignedRect().intersected(rect());
}

QSize SegmentedPicker::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& title : m_titles) widest = std::max(widest, metrics.horizontalAdvance(title));
    // The widest title sets the width of each segment: three titles, the widest 40, give (40 + 16)
    // * 3 = 168. The floor of 1 keeps an empty picker at 16 instead of 0.
    return {int(std::ceil((widest + 16) * std::max<qsizetype>(1, m_titles.size()))), kSegmentHeight};
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    paintRoundedRect(painter, QRectF(rect()), kSegmentRadius, VelinTheme::subtleFill.resolve(p),
                     VelinTheme::hairline.resolve(p), 1.0);
    painter.setFont(font());
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF segment = QRectF(segmentRect(i)).adjusted(1.5, 1.5, -1.5, -1.5);
        const bool selected = i == m_selected;
        if (selected) {
            const QColor raised = colorScheme(p) == ColorScheme::dark ? primaryColor(p, 0.2)
                                                                      : VelinTheme::elevatedSurface.resolve(p);
            paintRoundedRect(painter, segment, kSegmentRadius - 1.5, raised, VelinTheme::strongHairline.resolve(p), 1.0);
        } else if (i > 0 && i - 1 != m_selected) {
            // Dividers touching the selected segment are left out: with index 1 of four selected,
            // only the one before index 3 is drawn.
            painter.fillRect(QRectF(segment.left() - 1.5, segment.top() + 4, 1, segment.height() - 8),
                             VelinTheme::hairline.resolve(p));
        }
        painter.setPen(selected ? primaryColor(p) : secondaryLabel(p));
        painter.drawText(segment, Qt::AlignCenter, m_titles[i]);
    }
}

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            setSelectedIndex(i);
            // Emitted after the selection is stored, and also when the segment was already
            // selected.
            emit activated(i);
            return;
        }
    }
}

} // namespace tessary
