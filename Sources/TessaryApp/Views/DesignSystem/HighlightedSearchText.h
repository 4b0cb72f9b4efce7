// Marking the words of a search query in a text (subjects and snippets of found messages).
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

class QFont;
class QPainter;
class QRectF;

namespace tessary {

// A text with the ranges to draw highlighted, for QTextLayout or a painted row.
struct HighlightedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// The words of `query` (filters such as "is:unread" give none; "from:" and "subject:" prefixes are
// dropped): every occurrence of each, ignoring case and diacritics, gets `highlightColor` at 26 %
// behind it and the palette's text colour in front.
HighlightedText highlightedSearchText(const QString& text, const QString& query, const QColor& highlightColor);

// One line of `text` in `rect`, vertically centred and cut with an ellipsis where too wide; with
// a right-hand cut the matches of `query` are marked as above.
void drawHighlightedTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                             const QColor& color, const QString& query, const QColor& highlight,
                             Qt::TextElideMode elide = Qt::ElideRight);

} // namespace tessary
