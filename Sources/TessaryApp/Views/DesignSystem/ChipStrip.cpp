#include "Views/DesignSystem/ChipStrip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace tessary {

ChipStrip makeChipStrip(QWidget* parent, int spacing) {
    ChipStrip strip;
    strip.area = new QScrollArea(parent);
    strip.area->setFrameShape(QFrame::NoFrame);
    strip.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.area->setWidgetResizable(true);
    // As tall as its chips: a scroll area would otherwise take every spare line of the form.
    strip.area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strip.area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget(strip.area);
    strip.line = new QHBoxLayout(content);
    strip.line->setContentsMargins(0, 0, 0, 0);
    strip.line->setSpacing(spacing);
    strip.line->addStretch();
    strip.area->setWidget(content);
    return strip;
}

} // namespace tessary
