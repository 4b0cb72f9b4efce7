/*
 * Builds the divider as a line inside a holder widget, whose left margin makes the inset, so a
 * column can stretch the holder to its full width.
 */
#include "Views/Compose/ComposeFormParts.h"

#include <QFrame>
#include <QHBoxLayout>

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

} // namespace tessary
