/*
 * Replaces each modifier sign in a single pass over the UTF-16 units of a caption, and runs the
 * same sign test directly on UTF-8 bytes so that a caller can find out whether a conversion to
 * QString is needed at all.
 */
#include "Localization/KeyCaption.h"

#include <algorithm>

namespace tessary {

namespace {

bool isKeySign(char16_t c) {
    return c == u'⌘' || c == u'⌥' || c == u'⌃' || c == u'⇧';
}

} // namespace

QString linuxKeyCaption(const QString& caption) {
    // Most texts name no key: they are handed back as they are, without a copy.
    if (std::none_of(caption.begin(), caption.end(), [](QChar c) { return isKeySign(c.unicode()); }))
        return caption;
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
        // Takes one blank at most: "⌘ ⇧ A" yields "Ctrl+", "Shift+" and "A". The bound check
        // covers a sign that ends the text.
        if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char(' ')) ++i;
    }
    return out;
}

bool containsKeySign(std::string_view text) {
    for (const char* sign : {"⌘", "⌥", "⌃", "⇧"})
        if (text.find(sign) != std::string_view::npos) return true;
    return false;
}

} // namespace tessary
