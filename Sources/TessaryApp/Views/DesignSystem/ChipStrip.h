// A line of chips that scrolls sideways without scroll bars (the compose form's suggestions and
// template variables, an account's signatures).
#pragma once

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace tessary {

struct ChipStrip {
    QScrollArea* area = nullptr;
    // Chips go in before its trailing stretch: `line->insertWidget(count, chip)`.
    QHBoxLayout* line = nullptr;
};

ChipStrip makeChipStrip(QWidget* parent, int spacing);

} // namespace tessary
