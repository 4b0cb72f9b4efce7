// What the reader and compose window managers share: their windows by id with the privacy lock's
// hiding, finding the window a new one is placed on, the window id carried as the window's object
// name, and bringing a window forward with or without making it the active window.
#pragma once

#include "Platform/Uuid.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary::standalone {

// The application's current main window: the active top-level window (for a dialog or popup,
// the window it belongs to); none while no window of the application is active.
QWidget* currentMainWindow();

// The window id a standalone window carries as its object name.
std::optional<Uuid> windowId(const QWidget* window);
std::optional<Uuid> activeWindowId();

// The available area of the screen `near` is on (the primary screen without it), or `fallback`
// when there is no screen.
QRect visibleArea(const QWidget* near, const QRect& fallback);

// Shows, raises and activates.
void bringToFront(QWidget* window);
// Shows and raises, leaving the active window as it is.
void orderFrontWithoutActivating(QWidget* window);
// Shown and not minimised.
bool isOnScreen(const QWidget* window);

// One manager's windows by id, and those the privacy lock hid.
class WindowSet {
public:
    void add(const Uuid& id, QWidget* window) { m_windows[id] = window; }
    // Forgets the window, also as hidden by the lock; returns it (null when unknown or gone).
    QPointer<QWidget> take(const Uuid& id);
    QWidget* window(const Uuid& id) const;
    std::vector<Uuid> ids() const;
    bool empty() const { return m_windows.empty(); }
    // Whether the application's active window is one of these.
    bool holdsActiveWindow() const;
    // Deletes every window still there.
    void deleteAll();

    // Locked: hides exactly the windows on screen. Unlocked: shows exactly those again (and the
    // ones marked below), raised but without taking the focus.
    void setPrivacyLocked(bool locked);
    // A window made while locked, to be shown at the unlock.
    void markHiddenUntilUnlock(const Uuid& id) { m_hiddenForLock.insert(id); }
    bool isHiddenForLock(const Uuid& id) const { return m_hiddenForLock.contains(id); }

private:
    std::unordered_map<Uuid, QPointer<QWidget>> m_windows;
    std::unordered_set<Uuid> m_hiddenForLock;
};

} // namespace tessary::standalone
