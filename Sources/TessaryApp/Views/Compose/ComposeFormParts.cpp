#include "Views/Compose/ComposeFormParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace tessary {

QWidget* makeComposeDivider(QWidget* parent, int leadingInset) {
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(leadingInset, 0, 0, 0);
    auto* rule = new QFrame(holder);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.25);"));
    line->addWidget(rule);
    return holder;
}

ComposeChipStrip makeComposeChipStrip(QWidget* parent, int spacing) {
    ComposeChipStrip strip;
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
