// What the reader and compose window managers share: finding the window a new one is placed on,
// the window id carried as the window's object name, and bringing a window forward with or
// without making it the active window.
#pragma once

#include "Platform/Uuid.h"

#include <QRect>

#include <optional>

class QWidget;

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

} // namespace tessary::standalone
