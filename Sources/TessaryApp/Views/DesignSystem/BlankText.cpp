#include "Views/DesignSystem/BlankText.h"

namespace tessary {
namespace {

// Space, tab and the other Unicode space separators; no line breaks.
bool isSpaceOnly(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Spaces plus line feed, carriage return and the other line and paragraph separators.
bool isBlank(QChar c) {
    if (isSpaceOnly(c)) return true;
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

template <typename Test> QString trimmedBy(const QString& text, Test test) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && test(text.at(begin))) ++begin;
    while (end > begin && test(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString trimmedBlank(const QString& text) { return trimmedBy(text, isBlank); }
QString trimmedSpaces(const QString& text) { return trimmedBy(text, isSpaceOnly); }

} // namespace tessary
