/*
 * Turns a QTextDocument into a complete HTML page for a mail body, with the styling written inline
 * on the elements. A single-use writer walks the frames from the root, calls itself again for
 * nested frames and table cells, and appends to one output string. The open list is state shared
 * along the way: paragraphs open and close it, and whatever ends a stretch of paragraphs must
 * close it too. Images are delegated to a callback, which is called in text order and returns the
 * element to insert.
 */
#include "Views/Compose/RichTextHTML.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace tessary {
namespace {

// Marks the place of an image in the text. It is exchanged for an element in image fragments and
// removed from the others.
constexpr QChar objectReplacement(0xFFFC);
constexpr QChar lineSeparator(0x2028);

// Gives a size only where it differs from the body size, which the outer container already sets. A
// pixel size takes precedence: when one is present, a point size is not looked at. A format with
// only 10.5 points gives "10.5pt".
QString fontSizeCSS(const QTextCharFormat& format) {
    const QVariant pixels = format.property(QTextFormat::FontPixelSize);
    if (pixels.isValid()) {
        const int size = pixels.toInt();
        if (size > 0 && size != richBodyPixelSize) return QString::number(size) + QStringLiteral("px");
        return {};
    }
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const double points = format.fontPointSize();
        if (points > 0) return QString::number(points, 'g', 4) + QStringLiteral("pt");
    }
    return {};
}

QString styleAttribute(const QStringList& declarations) {
    if (declarations.isEmpty()) return {};
    // The leading space lets callers append the result directly to a tag name; with no
    // declarations the tag stays bare.
    return QStringLiteral(" style=\"") + declarations.join(QLatin1Char(';')) + QStringLiteral("\"");
}

class Writer {
public:
    // Both arguments are kept as references, so they must live until the run is over.
    Writer(const QTextDocument& document, const RichTextImageElement& imageElement)
        : m_document(document), m_imageElement(imageElement) {}

    // Meant to be called once per writer, since the output string is appended to and not cleared.
    QString run() {
        m_out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>"
                                "<div style=\"font-family:sans-serif;font-size:%1px;line-height:1.45\">\n")
                     .arg(richBodyPixelSize);
        writeFrameContent(m_document.rootFrame()->begin());
        // A list that ends the document has no following paragraph to close it, so it is closed
        // here.
        closeList();
        m_out += QStringLiteral("</div></body></html>\n");
        return m_out;
    }

private:
    void writeFrameContent(QTextFrame::iterator it) {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* frame = it.currentFrame()) {
                // A table or frame ends the current list, as its content must not land between the
                // list's items.
                closeList();
                if (auto* table = qobject_cast<QTextTable*>(frame))
                    writeTable(*table);
                else
                    writeFrameContent(frame->begin());
            } else {
                writeBlock(it.currentBlock());
            }
        }
    }

    void closeList() {
        // Safe to repeat: without an open list nothing is written. The kind of list was remembered
        // at opening, so the closing tag matches the opening one.
        if (!m_list) return;
        m_out += m_listOrdered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        m_list = nullptr;
    }

    void writeBlock(const QTextBlock& block) {
        QTextList* list = block.textList();
        // Consecutive paragraphs of the same QTextList share one list element. Moving to another
        // list, or to a paragraph without one, closes the old element first. Three items followed
        // by plain text give one list with three entries, then a normal paragraph.
        if (list != m_list) {
            closeList();
            if (list) {
                const QTextListFormat::Style style = list->format().style();
                m_listOrdered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                                style == QTextListFormat::ListUpperAlpha ||
                                style == QTextListFormat::ListLowerRoman ||
                                style == QTextListFormat::ListUpperRoman;
                m_out += m_listOrdered ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
                m_list = list;
            }
        }
        const QString tag = list ? QStringLiteral("li") : QStringLiteral("div");
        QStringList style;
        // The mask drops vertical flags. Left alignment falls through the cases below and writes
        // no style, as it is the default.
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            style << QStringLiteral("text-align:center");
        else if (alignment & Qt::AlignRight)
            style << QStringLiteral("text-align:right");
        else if (alignment & Qt::AlignJustify)
            style << QStringLiteral("text-align:justify");
        m_out += QLatin1Char('<') + tag + styleAttribute(style) + QLatin1Char('>');
        bool wroteSomething = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // The call stands first on purpose: the other way round, short-circuiting would skip
            // the remaining fragments once one had written something.
            wroteSomething = writeFragment(fragment) || wroteSomething;
        }
        // An empty paragraph would collapse to no height, so a line break holds its place. This
        // also covers a paragraph whose only image yielded no element.
        if (!wroteSomething) m_out += QStringLiteral("<br>");
        m_out += QStringLiteral("</") + tag + QStringLiteral(">\n");
    }

    // Writes one run of equal formatting and tells whether it produced output, which decides if
    // the paragraph needs a placeholder break.
    bool writeFragment(const QTextFragment& fragment) {
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        if (format.isImageFormat()) {
            bool wrote = false;
            // Neighbouring images with the same format can share a fragment, so the callback runs
            // once per object character. The controller's export counts images the same way to
            // number them.
            for (QChar c : text) {
                if (c != objectReplacement) continue;
                const QString element = m_imageElement(format.toImageFormat());
                m_out += element;
                wrote = wrote || !element.isEmpty();
            }
            return wrote;
        }
        // Escaping comes before the replacements below; done afterwards, it would turn the
        // inserted break elements into visible text.
        QString inner = escapedHTML(QString(text).remove(objectReplacement));
        if (inner.isEmpty()) return false;
        inner.replace(lineSeparator, QStringLiteral("<br>"))
            .replace(QChar::LineFeed, QStringLiteral("<br>"))
            .replace(QChar::Nbsp, QStringLiteral("&nbsp;"));

        QStringList style;
        // Colours and size go into a span innermost, and the following steps wrap it from inside
        // out: strikethrough, underline, italic, bold, link. Bold italic text thus has the italic
        // element inside the bold one.
        if (const QString size = fontSizeCSS(format); !size.isEmpty()) style << QStringLiteral("font-size:") + size;
        const bool isLink = format.isAnchor() && !format.anchorHref().isEmpty();
        // Without a foreground of its own the text gets no colour, which leaves the choice to the
        // mail reader.
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            style << QStringLiteral("color:") + cssColor(format.foreground().color());
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            style << QStringLiteral("background-color:") + cssColor(format.background().color());
        if (!style.isEmpty()) inner = QStringLiteral("<span") + styleAttribute(style) + QLatin1Char('>') + inner + QStringLiteral("</span>");
        if (format.fontStrikeOut()) inner = QStringLiteral("<s>") + inner + QStringLiteral("</s>");
        // Links are commonly underlined by the reader, so their underline is not written a second
        // time.
        if (format.fontUnderline() && !isLink) inner = QStringLiteral("<u>") + inner + QStringLiteral("</u>");
        if (format.fontItalic()) inner = QStringLiteral("<i>") + inner + QStringLiteral("</i>");
        if (format.fontWeight() >= QFont::DemiBold) inner = QStringLiteral("<b>") + inner + QStringLiteral("</b>");
        if (isLink)
            inner = QStringLiteral("<a href=\"") + escapedHTML(format.anchorHref()) + QStringLiteral("\">") + inner +
                    QStringLiteral("</a>");
        m_out += inner;
        return true;
    }

    void writeTable(QTextTable& table) {
        const QTextTableFormat format = table.format();
        const QString border =
            QStringLiteral("border:%1px solid %2")
                .arg(std::max(1, int(std::lround(format.border()))))
                .arg(cssColor(format.borderBrush().style() == Qt::NoBrush ? QColor(0xc6, 0xc6, 0xc8)
                                                                        : format.borderBrush().color()));
        m_out += QStringLiteral("<table style=\"border-collapse:collapse;margin:4px 0\">\n");
        for (int row = 0; row < table.rows(); ++row) {
            m_out += QStringLiteral("<tr>");
            for (int column = 0; column < table.columns(); ++column) {
                const QTextTableCell cell = table.cellAt(row, column);
                // For a position inside a span, cellAt returns the spanning cell with its own
                // top-left row and column. If the cell at column 0 spans two columns, asking for
                // column 1 gives column 0 back, and the position is skipped so the cell is written
                // once.
                if (cell.row() != row || cell.column() != column) continue; // covered by a span
                QStringList style{border};
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                // A cell's own top padding, if set, stands for all four sides; otherwise the
                // table's padding applies.
                const double padding =
                    cellFormat.hasProperty(QTextFormat::TableCellTopPadding) ? cellFormat.topPadding() : format.cellPadding();
                style << QStringLiteral("padding:%1px").arg(std::lround(padding));
                if (cellFormat.background().style() != Qt::NoBrush)
                    style << QStringLiteral("background-color:") + cssColor(cellFormat.background().color());
                m_out += QStringLiteral("<td") + styleAttribute(style);
                if (cell.rowSpan() > 1) m_out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                if (cell.columnSpan() > 1) m_out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                m_out += QLatin1Char('>');
                writeFrameContent(cell.begin());
                // A list must end within its cell. Left open, it would be closed only after the
                // cell's end tag and break the nesting.
                closeList();
                m_out += QStringLiteral("</td>");
            }
            m_out += QStringLiteral("</tr>\n");
        }
        m_out += QStringLiteral("</table>\n");
    }

    const QTextDocument& m_document;
    const RichTextImageElement& m_imageElement;
    QString m_out;
    // The list whose element is currently open in the output, or null; compared by identity and
    // not owned.
    QTextList* m_list = nullptr;
    bool m_listOrdered = false;
};

} // namespace

QString cssColor(const QColor& color) {
    // Opaque colours use the short hex form. Others keep their alpha with three significant
    // digits: an alpha of 128 out of 255 is written as 0.502.
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'g', 3));
}

// Works character by character on the input, so the ampersands of entities it writes are not
// escaped again. Quotes are covered as well, which makes the result usable inside attribute values
// such as a link's address.
QString escapedHTML(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString mailHTML(const QTextDocument& document, const RichTextImageElement& imageElement) {
    // The writer lives only for this call, so the references it holds to the caller's document and
    // callback stay valid throughout.
    return Writer(document, imageElement).run();
}

} // namespace tessary
