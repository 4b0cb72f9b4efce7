/*
 * Doubles ampersands for Qt; run it once per text, since a second pass gives "&&&&".
 */
#include "Views/DesignSystem/ActionText.h"

namespace tessary {

QString actionText(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

} // namespace tessary
