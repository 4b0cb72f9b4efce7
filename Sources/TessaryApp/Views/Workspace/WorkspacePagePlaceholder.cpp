/*
 * Fills the widget with the canvas colour, resolved against the current palette at each paint, so
 * no colour is stored.
 */
#include "Views/Workspace/WorkspacePagePlaceholder.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QPainter>

namespace tessary {

WorkspacePagePlaceholder::WorkspacePagePlaceholder(QWidget* parent) : QWidget(parent) {}

void WorkspacePagePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VelinTheme::windowCanvas.resolve(palette()));
}

} // namespace tessary
