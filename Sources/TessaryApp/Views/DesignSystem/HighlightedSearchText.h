// Marking the words of a search query in a text (subjects and snippets of found messages).
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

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

} // namespace tessary
