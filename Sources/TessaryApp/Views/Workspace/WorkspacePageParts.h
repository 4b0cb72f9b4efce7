// Pieces of the workspace pages' shared frame: the centred content column of the scroll area and a
// scroll area that lets the page's backdrop show through.
#pragma once

#include <QWidget>

class QScrollArea;

namespace tessary {

// The page's content column: at most 960 wide, inset 28 left and right and 22 top and bottom,
// centred in the full width. `content` becomes its child.
QWidget* workspacePageColumn(QWidget* content, QWidget* parent);

// No frame and no fill of its own, so the backdrop behind the page shows.
void makeWorkspaceScrollTransparent(QScrollArea* scroll);

} // namespace tessary
