// The widths of the main window's panes: what is read back from the settings at start, how the
// sidebar and list are clamped into the row the window offers, and how a divider turns a drag
// into a width. Plain values, so the arithmetic is checked without a window.
#pragma once

#include <QString>

class QSettings;

namespace tessary {

inline constexpr double kSidebarMinWidth = 180;
inline constexpr double kSidebarMaxWidth = 360;
inline constexpr double kSidebarDefaultWidth = 220;
inline constexpr double kListMinWidth = 260;
inline constexpr double kListMaxWidth = 580;
inline constexpr double kListDefaultWidth = 340;
// The width always kept for the reader.
inline constexpr double kReaderReserve = 320;

inline const QString kSidebarWidthKey = QStringLiteral("tessary.sidebarWidth");
inline const QString kListWidthKey = QStringLiteral("tessary.listWidth");

// The stored width when it lies within [minimum, maximum] (a missing or unreadable value reads
// as 0), otherwise the default.
double storedPaneWidth(const QSettings& settings, const QString& key, double minimum, double maximum,
                       double fallback);

struct PaneLayoutInput {
    double rowWidth = 0;
    bool showSidebar = true;
    bool isZenFocusMode = false;
    bool isToolPage = false;
    double sidebarWidth = kSidebarDefaultWidth; // wanted, unclamped
    double listWidth = kListDefaultWidth;       // wanted, unclamped
};

struct PaneLayout {
    bool sidebarShown = false;
    bool listShown = false;
    double sidebarMaximum = kSidebarMinWidth;
    double sidebarWidth = 0; // drawn
    double listMaximum = kListMinWidth;
    double listWidth = 0;    // drawn
    int dividers = 0;        // each shown divider takes one point of the row

    // What is left of the row for the reader (or the tool page).
    double readerWidth(double rowWidth) const { return rowWidth - sidebarWidth - listWidth - dividers; }
    bool operator==(const PaneLayout&) const = default;
};

PaneLayout computePaneLayout(const PaneLayoutInput& input);

// Clamps into [minimum, maximum], the lower bound first.
double clampWidth(double width, double minimum, double maximum);

// The width a drag of `translation` points gives from `start`: rounded to whole points (halves
// away from zero), then clamped.
double draggedWidth(double start, double translation, double minimum, double maximum);

} // namespace tessary
