/*
 * Restyles a scroll bar through one Qt style sheet, with the channels of `thumb` written in as
 * numbers, so a new colour takes effect only through another call.
 */
#include "Views/DesignSystem/SlimScrollBar.h"

#include <QScrollBar>

namespace tessary {

void applySlimScrollBar(QScrollBar& bar, const QColor& thumb) {
    // The sheet is set on the bar itself and replaces one set there before. The zero-height line
    // rules leave no room for arrow buttons.
    bar.setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 9px; margin: 6px 3px 6px 0; }"
                       " QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 28px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(thumb.red())
            .arg(thumb.green())
            .arg(thumb.blue())
            .arg(thumb.alpha()));
}

} // namespace tessary
