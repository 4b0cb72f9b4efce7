// The empty part of the top bar acts as a title bar: pressing and dragging moves the window, and
// a double click does what a double click on the desktop's title bar does here (maximise or
// restore). A second press soon after the first and close to it counts as a double click even
// when the event does not say so, so a slow drag start is never taken for a zoom.
#pragma once

#include <QPointF>
#include <QWidget>

namespace tessary {

class WindowDragSurface : public QWidget {
    Q_OBJECT

public:
    enum class PressOutcome { drag, doubleClick };
    static constexpr double kDoubleClickDistance = 6;

    explicit WindowDragSurface(QWidget* parent = nullptr);

    // The click memory: `timestamp` in seconds, `point` in window coordinates.
    PressOutcome classifyPress(double timestamp, QPointF point, int clickCount, double doubleClickInterval);

    // Maximises a normal window and restores a maximised one; a full-screen window stays as it is.
    static void performTitlebarDoubleClick(QWidget* window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double m_lastClickTimestamp = 0;
    QPointF m_lastClickPoint;
};

} // namespace tessary
