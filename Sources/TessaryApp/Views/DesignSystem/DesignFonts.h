// The system font in its four designs, sized in logical pixels (the design's points), with the
// installed families each design maps to and Noto CJK behind them for Chinese and Japanese text.
#pragma once

#include <QFont>
#include <QStringList>

namespace tessary {

enum class FontDesign { standard, rounded, serif, monospaced };

// The families tried in order for a design; the CJK family follows the interface language.
QStringList fontFamilies(FontDesign design);

QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

// The small caption text style.
QFont captionFont();

} // namespace tessary
