// A slim vertical scroll bar without arrows, its thumb in a given colour: the look of the scrolling
// lists and panels, where the platform's full bar would take room from the content.
#pragma once

#include <QColor>

class QScrollBar;

namespace tessary {

void applySlimScrollBar(QScrollBar& bar, const QColor& thumb);

} // namespace tessary
