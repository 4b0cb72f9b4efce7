/*
 * Turns mouse presses on an empty widget into window moves and title bar double clicks. Both mouse
 * handlers pass through classifyPress(), which remembers the time and place of the last single
 * press. A drag outcome starts the system move, and a double click toggles between maximised and
 * normal.
 */
#include "Views/MainWindow/WindowDragSurface.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

#include <cmath>

namespace tessary {

WindowDragSurface::WindowDragSurface(QWidget* parent) : QWidget(parent) {}

// A press at 10.0 s is stored and reported as drag. Another at 10.3 s, 3 across and 4 down from
// it, is 5 away; with an interval of 0.4 s it counts as a double click. The stored time is then
// cleared, so a third press does not pair with the second.
WindowDragSurface::PressOutcome WindowDragSurface::classifyPress(double timestamp, QPointF point, int clickCount,
                                                                 double doubleClickInterval) {
    const QPointF delta = point - m_lastClickPoint;
    const double distance = std::hypot(delta.x(), delta.y());
    if (clickCount == 2) {
        m_lastClickTimestamp = 0;
        return PressOutcome::doubleClick;
    }
    const double elapsed = timestamp - m_lastClickTimestamp;
    if (elapsed > 0 && elapsed <= doubleClickInterval && distance <= kDoubleClickDistance) {
        m_lastClickTimestamp = 0;
        return PressOutcome::doubleClick;
    }
    m_lastClickTimestamp = timestamp;
    m_lastClickPoint = point;
    return PressOutcome::drag;
}

void WindowDragSurface::performTitlebarDoubleClick(QWidget* window) {
    if (!window || window->isFullScreen())
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void WindowDragSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Qt reports the second press of a double click as a double-click event, so a press here
    // is a first click as far as the event is concerned.
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    const QPointF point = mapTo(window(), event->position());
    if (classifyPress(double(event->timestamp()) / 1000.0, point, 1, interval) == PressOutcome::doubleClick) {
        performTitlebarDoubleClick(window());
        return;
    }
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
}

void WindowDragSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    // The outcome is already known; the call is made to clear the remembered press.
    classifyPress(double(event->timestamp()) / 1000.0, mapTo(window(), event->position()), 2, interval);
    performTitlebarDoubleClick(window());
}

} // namespace tessary
