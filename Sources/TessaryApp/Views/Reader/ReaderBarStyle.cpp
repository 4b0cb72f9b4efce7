/*
 * Gives a label's two text colour roles the same colour, and leaves the label untouched when both
 * already hold it.
 */
#include "Views/Reader/ReaderBarStyle.h"

#include <QLabel>

namespace tessary {

void tintLabel(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color) return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

} // namespace tessary
