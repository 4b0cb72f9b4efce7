// The vertical divider after the sidebar and after the message list: a hairline that widens and
// takes the accent colour under the pointer and while dragged, resizes the pane to its left by
// dragging, resets it to its default width on a double click, and stores the width under its
// settings key when a drag ends or a double click resets it.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessary {

class PaneResizeDivider : public QWidget {
    Q_OBJECT

public:
    // The hit area is this wide; the owner centres it on the one point of the row it takes, so it
    // reaches two points into each neighbour.
    static constexpr int kHitWidth = 5;
    static constexpr int kDragThreshold = 3;

    // `width` reads and `setWidth` writes the pane width the divider is bound to.
    PaneResizeDivider(std::function<double()> width, std::function<void(double)> setWidth, double minWidth,
                      double defaultWidth, QString defaultsKey, QWidget* parent = nullptr);

    void setMaxWidth(double maxWidth) { m_maxWidth = maxWidth; }
    double minWidth() const { return m_minWidth; }
    double maxWidth() const { return m_maxWidth; }
    double defaultWidth() const { return m_defaultWidth; }
    const QString& defaultsKey() const { return m_defaultsKey; }

    bool isHovering() const { return m_isHovering; }
    bool isDragging() const { return m_isDragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double clamped(double width) const;
    void store(double width) const;

    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    double m_minWidth;
    double m_maxWidth;
    double m_defaultWidth;
    QString m_defaultsKey;
    bool m_isHovering = false;
    bool m_isDragging = false;
    std::optional<double> m_dragStartWidth;
    std::optional<QPointF> m_pressPosition; // global, while the button is down
};

} // namespace tessary
