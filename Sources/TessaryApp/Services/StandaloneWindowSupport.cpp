#include "Services/StandaloneWindowSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tessary::standalone {

QWidget* currentMainWindow() {
    QWidget* active = QApplication::activeWindow();
    while (active && (active->windowType() == Qt::Dialog || active->windowType() == Qt::Popup ||
                      active->windowType() == Qt::Tool || active->windowType() == Qt::Sheet) &&
           active->parentWidget())
        active = active->parentWidget()->window();
    return active;
}

std::optional<Uuid> windowId(const QWidget* window) {
    if (!window || window->objectName().isEmpty()) return std::nullopt;
    return Uuid::parse(window->objectName().toStdString());
}

std::optional<Uuid> activeWindowId() { return windowId(QApplication::activeWindow()); }

QRect visibleArea(const QWidget* near, const QRect& fallback) {
    QScreen* screen = near ? near->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : fallback;
}

void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void orderFrontWithoutActivating(QWidget* window) {
    // Mapped with a zero user time, which tells the window manager not to give it the focus. The
    // attribute reaches the native window only when that is created; one made already (every
    // window shown before) takes it from this property of its handle.
    const bool had = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    QWindow* handle = window->windowHandle();
    if (handle) handle->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->raise();
    if (handle) handle->setProperty("_q_showWithoutActivating", had);
    window->setAttribute(Qt::WA_ShowWithoutActivating, had);
}

bool isOnScreen(const QWidget* window) { return window->isVisible() && !window->isMinimized(); }

} // namespace tessary::standalone
