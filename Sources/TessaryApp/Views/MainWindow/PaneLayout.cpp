/*
 * Computes pane widths from plain numbers, for the layout pass, for a divider drag and for reading
 * back a saved width. The sidebar is settled first and the list gets what remains.
 */
#include "Views/MainWindow/PaneLayout.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace tessary {

// A width out of range is replaced, not clamped: a stored sidebar width of 400 gives 220, not 360.
double storedPaneWidth(const QSettings& settings, const QString& key, double minimum, double maximum,
                       double fallback) {
    bool ok = false;
    double value = settings.value(key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = 0;
    return value >= minimum && value <= maximum ? value : fallback;
}

double clampWidth(double width, double minimum, double maximum) { return std::min(std::max(width, minimum), maximum); }

PaneLayout computePaneLayout(const PaneLayoutInput& input) {
    PaneLayout layout;
    layout.sidebarShown = input.showSidebar && !input.isZenFocusMode;
    double listReserve = 0;
    if (input.isToolPage) {
        layout.listShown = false;
        layout.dividers = layout.sidebarShown ? 1 : 0;
    } else {
        layout.listShown = !input.isZenFocusMode;
        listReserve = input.isZenFocusMode ? 0 : kListMinWidth;
        layout.dividers = input.isZenFocusMode ? 0 : (layout.sidebarShown ? 2 : 1);
    }
    const double W = input.rowWidth;
    // Keeps the list's minimum free, so a wide sidebar cannot squeeze it out. The outer max lets
    // the pane minimum win in a narrow row: at 700 the room is 118, but the maximum stays 180.
    layout.sidebarMaximum =
        std::max(std::min(W - listReserve - kReaderReserve - layout.dividers, kSidebarMaxWidth), kSidebarMinWidth);
    layout.sidebarWidth = layout.sidebarShown
        ? std::min(std::max(input.sidebarWidth, kSidebarMinWidth), layout.sidebarMaximum)
        : 0;
    // Uses the sidebar as drawn: a row of 1020 with a 360 sidebar leaves the list at most 338.
    layout.listMaximum = std::max(
        std::min(W - layout.sidebarWidth - kReaderReserve - layout.dividers, kListMaxWidth), kListMinWidth);
    layout.listWidth =
        layout.listShown ? std::min(std::max(input.listWidth, kListMinWidth), layout.listMaximum) : 0;
    return layout;
}

double draggedWidth(double start, double translation, double minimum, double maximum) {
    return clampWidth(std::round(start + translation), minimum, maximum);
}

} // namespace tessary
