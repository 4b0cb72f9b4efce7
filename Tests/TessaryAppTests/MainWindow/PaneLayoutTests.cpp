// The pane-width arithmetic of the main window: what is read back from the settings, how the
// sidebar and list are clamped into the row, and how a divider drag becomes a width.
#include "Views/MainWindow/PaneLayout.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace tessary {
namespace {

// A width outside the range falls back to the default instead of being moved to the nearest limit:
// 361 for the sidebar gives 220, not 360. The limits themselves, 180 and 360 or 260 and 580, are
// accepted. Text that is not a number also gives the default, and a fraction such as 255.5 is
// kept.
TEST(PaneLayout, StoredWidthsAreUsedOnlyWithinTheirRange) {
    struct Case {
        const char* key;
        QVariant stored; // invalid: no value stored
        double expected;
    };
    const Case cases[] = {
        {"tessary.sidebarWidth", QVariant(), 220},   {"tessary.sidebarWidth", 179.0, 220},
        {"tessary.sidebarWidth", 180.0, 180},        {"tessary.sidebarWidth", 360.0, 360},
        {"tessary.sidebarWidth", 361.0, 220},        {"tessary.sidebarWidth", QStringLiteral("wide"), 220},
        {"tessary.sidebarWidth", 255.5, 255.5},      {"tessary.listWidth", QVariant(), 340},
        {"tessary.listWidth", 259.0, 340},           {"tessary.listWidth", 260.0, 260},
        {"tessary.listWidth", 580.0, 580},           {"tessary.listWidth", 581.0, 340},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a value stored by an earlier row cannot answer for one that
        // stores nothing.
        QSettings settings;
        settings.clear();
        if (c.stored.isValid())
            settings.setValue(QString::fromLatin1(c.key), c.stored);
        // The table spells the keys out instead of using the constants, so renaming a key, which
        // would lose widths users have stored, makes rows fail.
        const bool sidebar = QString::fromLatin1(c.key) == kSidebarWidthKey;
        const double width = sidebar
            ? storedPaneWidth(settings, kSidebarWidthKey, kSidebarMinWidth, kSidebarMaxWidth, kSidebarDefaultWidth)
            : storedPaneWidth(settings, kListWidthKey, kListMinWidth, kListMaxWidth, kListDefaultWidth);
        EXPECT_EQ(width, c.expected) << c.key << " " << c.stored.toString().toStdString();
    }
}

// Each visible divider takes one point. The sidebar is settled first and the list gets what is
// left after keeping 320 for the reader: with a sidebar of 360 in a row of 1020, 1020 - 360 - 320
// - 2 = 338, although 580 was wished for.
TEST(PaneLayout, ClampsSidebarAndListIntoTheRow) {
    struct Case {
        const char* name;
        PaneLayoutInput input;
        PaneLayout expected;
        double reader;
    };
    // In the row of 600 the minimums win over the reader: sidebar 180, list 260 and two dividers
    // leave it 600 - 442 = 158. The list limit is worked out even when the list is hidden: the
    // tool page gives 1020 - 300 - 320 - 1 = 399.
    const Case cases[] = {
        {"defaults at the minimum window width", {1020, true, false, false, 220, 340},
         {true, true, 360, 220, 478, 340, 2}, 458},
        {"wide wishes squeeze the list, never the reader", {1020, true, false, false, 360, 580},
         {true, true, 360, 360, 338, 338, 2}, 320},
        {"a wider window lets the list grow back", {1400, true, false, false, 360, 580},
         {true, true, 360, 360, 580, 580, 2}, 458},
        {"sidebar hidden", {1020, false, false, false, 220, 340}, {false, true, 360, 0, 580, 340, 1}, 679},
        {"focus mode leaves the reader alone", {1020, true, true, false, 220, 340}, {false, false, 360, 0, 580, 0, 0},
         1020},
        {"tool page keeps the sidebar only", {1020, true, false, true, 300, 340}, {true, false, 360, 300, 399, 0, 1},
         719},
        {"tool page in focus mode", {1020, true, true, true, 300, 340}, {false, false, 360, 0, 580, 0, 0}, 1020},
        {"a narrow row never goes below the minimums", {600, true, false, false, 300, 500},
         {true, true, 180, 180, 260, 260, 2}, 158},
        {"wishes below the minimums", {1020, true, false, false, 100, 100}, {true, true, 360, 180, 518, 260, 2}, 578},
    };
    for (const Case& c : cases) {
        const PaneLayout layout = computePaneLayout(c.input);
        EXPECT_EQ(layout, c.expected) << c.name;
        // The reader's width is not part of the layout but what the row has left: 1020 - 220 - 340
        // - 2 = 458 for the defaults.
        EXPECT_EQ(layout.readerWidth(c.input.rowWidth), c.reader) << c.name;
    }
}

TEST(PaneLayout, DraggedWidthsAreWholePointsWithinBounds) {
    struct Case {
        double start, translation, expected;
    };
    // Halves round up: 220 + 10.5 = 230.5 gives 231 and 220 - 10.5 = 209.5 gives 210. Sums beyond
    // the limits stop there, so 120 becomes 180 and 720 becomes 360.
    const Case cases[] = {
        {220, 10.5, 231}, {220, -10.5, 210}, {220, 0.4, 220}, {220, -100, 180}, {220, 500, 360}, {359.6, 0, 360},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draggedWidth(c.start, c.translation, 180, 360), c.expected) << c.start << " + " << c.translation;
}

} // namespace
} // namespace tessary
