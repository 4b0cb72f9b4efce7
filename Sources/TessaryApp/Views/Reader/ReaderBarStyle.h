// What the reader bar's sections share beyond the reader's own controls: labels re-tinted at each
// refresh, so a change of colour scheme reaches them.
#pragma once

#include <QColor>

class QLabel;

namespace tessary {

void tintLabel(QLabel* label, const QColor& color);

} // namespace tessary
