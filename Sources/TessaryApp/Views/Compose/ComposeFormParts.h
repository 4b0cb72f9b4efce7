// Pieces the rows of the compose form share: their geometry, the divider that starts at the
// input column, and a line of chips that scrolls sideways without scroll bars (suggestions,
// signatures, template variables).
#pragma once

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace tessary {

namespace composeform {
inline constexpr int rowInset = 18;
inline constexpr int labelWidth = 54;
inline constexpr int itemSpacing = 10;
// Where a row's input begins, and the dividers between the rows with it.
inline constexpr int inputColumn = rowInset + labelWidth + itemSpacing;
} // namespace composeform

// A hairline from `leadingInset` to the trailing edge.
QWidget* makeComposeDivider(QWidget* parent, int leadingInset);

struct ComposeChipStrip {
    QScrollArea* area = nullptr;
    // Chips go in before its trailing stretch: `line->insertWidget(count, chip)`.
    QHBoxLayout* line = nullptr;
};

ComposeChipStrip makeComposeChipStrip(QWidget* parent, int spacing);

} // namespace tessary
