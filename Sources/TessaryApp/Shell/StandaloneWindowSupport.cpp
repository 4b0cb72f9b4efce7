/*
 * Finds, shows and hides top-level windows for the window managers. The free functions work on a
 * single window or on the application's active one, and WindowSet builds on them to keep a
 * manager's windows by id. Its second record, the ids hidden by the lock, is filled when locking
 * and used up when unlocking. The set holds guarded pointers, so an entry can outlive its window
 * and is checked for null before use.
 */
#include "Shell/StandaloneWindowSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace tessary::standalone {

QWidget* currentMainWindow() {
    QWidget* active = QApplication::activeWindow();
    // Climbs through nested dialogs, one owner at a time. window() is needed because the parent
    // may be a widget inside the owner. A dialog without a parent is returned itself.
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
    // show() alone would leave a minimised window minimised.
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
    // Both settings go back to their earlier value, or a later bringToFront() would also show the
    // window without the focus.
    if (handle) handle->setProperty("_q_showWithoutActivating", had);
    window->setAttribute(Qt::WA_ShowWithoutActivating, had);
}

bool isOnScreen(const QWidget* window) { return window->isVisible() && !window->isMinimized(); }

QPointer<QWidget> WindowSet::take(const Uuid& id) {
    m_hiddenForLock.erase(id);
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) return nullptr;
    QPointer<QWidget> window = found->second;
    m_windows.erase(found);
    return window;
}

QWidget* WindowSet::window(const Uuid& id) const {
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.data();
}

std::vector<Uuid> WindowSet::ids() const {
    std::vector<Uuid> ids;
    for (const auto& [id, window] : m_windows) ids.push_back(id);
    return ids;
}

bool WindowSet::holdsActiveWindow() const {
    const auto id = activeWindowId();
    return id && m_windows.contains(*id);
}

void WindowSet::deleteAll() {
    // The map is emptied before the first deletion, so anything a window's destruction sets off
    // finds no entries here and cannot disturb the loop.
    for (auto& [id, window] : std::exchange(m_windows, {})) delete window.data();
    m_hiddenForLock.clear();
}

void WindowSet::setPrivacyLocked(bool locked) {
    if (locked) {
        for (auto& [id, window] : m_windows) {
            // Windows that are minimised or already hidden are not recorded, so the unlock leaves
            // them as they are. Locking twice keeps the first marks, since the second pass skips
            // the hidden windows and clears nothing.
            if (!window || !isOnScreen(window)) continue;
            m_hiddenForLock.insert(id);
            window->hide();
        }
        return;
    }
    // Takes the marks out before showing, so each lock is undone once. An id whose window has gone
    // since is skipped.
    const auto hidden = std::exchange(m_hiddenForLock, {});
    for (const Uuid& id : hidden) {
        if (QWidget* shown = window(id)) orderFrontWithoutActivating(shown);
    }
}

} // namespace tessary::standalone
