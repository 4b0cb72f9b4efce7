/*
 * Replaces Mac modifier symbols in a key caption with key names and plus signs, and copies all
 * other characters unchanged.
 */
#include "Views/DesignSystem/KeyCaption.h"

namespace tessary {

QString linuxKeyCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size() + 16);
    for (qsizetype i = 0; i < caption.size(); ++i) {
        QString name;
        switch (caption[i].unicode()) {
        case u'⌘': name = QStringLiteral("Ctrl"); break;
        case u'⌥': name = QStringLiteral("Alt"); break;
        case u'⌃': name = QStringLiteral("Meta"); break;
        case u'⇧': name = QStringLiteral("Shift"); break;
        default: out += caption[i]; continue;
        }
        out += name + QLatin1Char('+');
        // A space after a symbol is swallowed, so "⌘ K" and "⌘K" both become "Ctrl+K".
        if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char(' ')) ++i;
    }
    return out;
}

} // namespace tessary
