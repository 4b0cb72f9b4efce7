/*
 * Both helpers adjust widgets the caller has built: one wraps a page's content in a centring row,
 * the other turns off the fills of a scroll area.
 */
#include "Views/Workspace/WorkspacePageParts.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace tessary {
namespace {

constexpr int kColumnMaxWidth = 960;
constexpr int kColumnInsetX = 28;
constexpr int kColumnInsetY = 22;

} // namespace

QWidget* workspacePageColumn(QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kColumnInsetX, kColumnInsetY, kColumnInsetX, kColumnInsetY);
    layout->setSpacing(0);
    content->setParent(row);
    content->setMaximumWidth(kColumnMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    // The spacers get only what the content leaves: of 1200 pixels, 1144 remain inside the insets,
    // the content takes 960 and each side 92.
    layout->addStretch(0);
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return row;
}

void makeWorkspaceScrollTransparent(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches this fill on, so call this function after the content is
    // set.
    if (QWidget* content = scroll->widget()) content->setAutoFillBackground(false);
}

} // namespace tessary
