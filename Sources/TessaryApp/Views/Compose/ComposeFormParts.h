// Pieces the rows of the compose form share: their geometry and the divider that starts at the
// input column.
#pragma once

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

} // namespace tessary
