// A line of chips that scrolls sideways without scroll bars, as the suggestion, signature and
// variable strips of the compose window show them.
#pragma once

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace tessary {

struct ComposeChipStrip {
    QScrollArea* area = nullptr;
    // Chips go in before its trailing stretch: `line->insertWidget(count, chip)`.
    QHBoxLayout* line = nullptr;
};

ComposeChipStrip makeComposeChipStrip(QWidget* parent, int spacing);

} // namespace tessary
