// Query terms and their case- and diacritic-insensitive occurrences.
#include "Views/DesignSystem/HighlightedSearchText.h"

#include "Platform/Text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStringView>
#include <QStringList>
#include <QTextCharFormat>

#include <algorithm>
#include <vector>

namespace tessary {

namespace {

constexpr double highlightOpacity = 0.26;

// A text folded for matching, with the range of the original text each folded unit came from.
struct FoldedText {
    QString folded;
    // Both vectors hold one entry for each UTF-16 unit of folded. A range runs from sourceStart up
    // to, but not including, sourceEnd.
    std::vector<qsizetype> sourceStart;
    std::vector<qsizetype> sourceEnd;
};

// Case folding after dropping the marks of the canonical decomposition: "Café" and "cafe" fold alike.
FoldedText fold(const QString& text) {
    FoldedText result;
    result.folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        // A valid surrogate pair is read as one code point so that both halves are normalized
        // together; an unpaired half is handled alone.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        i += c > 0xFFFF ? 2 : 1;
        if (c < 0x80) { // most text of most mail: no marks, simple case
            result.folded.append(QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            result.sourceStart.push_back(start);
            result.sourceEnd.push_back(i);
            continue;
        }
        // Decomposition splits "é" into "e" and a combining accent, which the loop below drops. If
        // "é" is the single unit at index 3, the remaining "e" maps to the range 3 to 4; if the
        // accent is a separate unit at index 4, the range grows to 3 to 5.
        const QString decomposed = QStringView(text).mid(start, i - start).toString().normalized(
            QString::NormalizationForm_D);
        QString piece;
        for (QChar unit : decomposed) {
            if (unit.category() != QChar::Mark_NonSpacing)
                piece.append(unit);
        }
        piece = piece.toCaseFolded();
        // A lone mark belongs to the character before it: a match there covers it too.
        if (piece.isEmpty() && !result.sourceEnd.empty() && result.sourceEnd.back() == start)
            result.sourceEnd.back() = i;
        // Folding may yield several units for one character; each of them maps back to the whole
        // character, so a match can't cut it in half.
        for (qsizetype k = 0; k < piece.size(); ++k) {
            result.sourceStart.push_back(start);
            result.sourceEnd.push_back(i);
        }
        result.folded.append(piece);
    }
    return result;
}

// A complete filter word gives an empty string, which searchTerms drops. "from:anna" gives "anna",
// but a bare "from:" fails the size check and stays a literal term.
QString filterFreeTerm(const QString& piece) {
    const QString lower = piece.toLower();
    for (const char* filter : {"is:unread", "is:starred", "has:attachment", "has:attachments"}) {
        if (lower == QLatin1String(filter))
            return {};
    }
    if (lower.startsWith(QLatin1String("from:")) && piece.size() > 5)
        return piece.mid(5);
    if (lower.startsWith(QLatin1String("subject:")) && piece.size() > 8)
        return piece.mid(8);
    return piece;
}

// Splits the query at whitespace. Terms keep their case and marks here, because
// highlightedSearchText folds them before it searches.
QStringList searchTerms(const QString& query) {
    QStringList terms;
    const std::string utf8 = query.toStdString();
    std::string piece;
    auto finishPiece = [&] {
        if (!piece.empty()) {
            const QString term = filterFreeTerm(QString::fromStdString(piece));
            if (!term.isEmpty())
                terms.append(term);
        }
        piece.clear();
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        // nextCodePoint has to move i forward, as the loop has no step of its own; start remembers
        // where the code point's bytes began.
        if (text::isWhitespaceOrNewline(text::nextCodePoint(utf8, i)))
            finishPiece();
        else
            piece.append(utf8, start, i - start);
    }
    // The last word has no whitespace after it, so it is finished here.
    finishPiece();
    return terms;
}

} // namespace

HighlightedText highlightedSearchText(const QString& text, const QString& query, const QColor& highlightColor) {
    HighlightedText result{.text = text, .formats = {}};
    const QStringList terms = searchTerms(query);
    if (terms.isEmpty() || text.isEmpty())
        return result;
    QTextCharFormat format;
    QColor background = highlightColor;
    // Scales the colour's own alpha instead of replacing it: an opaque colour ends at 0.26, a
    // half-transparent one at about 0.13.
    background.setAlphaF(static_cast<float>(highlightColor.alphaF() * highlightOpacity));
    format.setBackground(background);
    format.setForeground(QGuiApplication::palette().color(QPalette::Text));

    // The text is folded once and shared by all terms. Matches are found in the folded text and
    // then mapped back to positions in the original.
    const FoldedText folded = fold(text);
    for (const QString& term : terms) {
        const QString needle = fold(term).folded;
        // A term of marks alone folds to nothing and would match everywhere.
        if (needle.isEmpty())
            continue;
        // The search resumes after the whole match, so one term's ranges don't overlap: "aa" in
        // "aaa" is found once. Ranges of different terms may overlap, and they are listed term by
        // term, not by position.
        for (qsizetype at = folded.folded.indexOf(needle); at >= 0;
             at = folded.folded.indexOf(needle, at + needle.size())) {
            const qsizetype start = folded.sourceStart[std::size_t(at)];
            // The end comes from the last matched unit, hence the minus one; needle is known not
            // to be empty here.
            const qsizetype end = folded.sourceEnd[std::size_t(at + needle.size() - 1)];
            result.formats.append(QTextLayout::FormatRange{.start = int(start), .length = int(end - start),
                                                           .format = format});
        }
    }
    return result;
}

void drawHighlightedTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                             const QColor& color, const QString& query, const QColor& highlight, Qt::TextElideMode elide) {
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, elide, rect.width());
    QTextLayout layout(shown, font);
    // With a right-hand cut the shown text begins like the full text, so positions in one hold for
    // the other. Other cuts would shift them.
    if (!query.isEmpty() && elide == Qt::ElideRight) {
        HighlightedText marked = highlightedSearchText(text, query, highlight);
        // The last unit of a cut text is taken as the ellipsis and is not marked. For "Quart…"
        // keep is 5, so a match on "quarterly" (start 0, length 9) shrinks to 5, and one starting
        // at 10 is skipped.
        const qsizetype keep = shown == text ? shown.size() : std::max<qsizetype>(0, shown.size() - 1);
        QList<QTextLayout::FormatRange> formats;
        for (QTextLayout::FormatRange range : marked.formats) {
            if (range.start >= keep)
                continue;
            range.length = std::min<int>(range.length, int(keep - range.start));
            formats.push_back(range);
        }
        layout.setFormats(formats);
    }
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Just one line is created, so text wrapping to a second would be lost. The extra pixel leaves
    // slack beyond the width used for eliding.
    line.setLineWidth(rect.width() + 1);
    layout.endLayout();
    // The pen colours the unmarked text; marked ranges bring their own foreground. The painter
    // keeps this pen after the call.
    painter.setPen(color);
    const double y = rect.top() + (rect.height() - line.height()) / 2;
    layout.draw(&painter, QPointF(rect.left(), y));
}

} // namespace tessary
