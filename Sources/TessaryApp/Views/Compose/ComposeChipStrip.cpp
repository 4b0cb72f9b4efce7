/*
 * Builds a frameless, transparent scroll area around a horizontal row, and hands back both as
 * plain pointers owned by the widget tree under `parent`.
 */
#include "Views/Compose/ComposeChipStrip.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace tessary {

ComposeChipStrip makeComposeChipStrip(QWidget* parent, int spacing) {
    ComposeChipStrip strip;
    strip.area = new QScrollArea(parent);
    strip.area->setFrameShape(QFrame::NoFrame);
    strip.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.area->setWidgetResizable(true);
    strip.area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(strip.area);
    strip.line = new QHBoxLayout(content);
    strip.line->setContentsMargins(0, 0, 0, 0);
    strip.line->setSpacing(spacing);
    // The stretch takes the spare width, so chips inserted before it stay packed at the leading
    // edge.
    strip.line->addStretch();
    strip.area->setWidget(content);
    return strip;
}

} // namespace tessary
