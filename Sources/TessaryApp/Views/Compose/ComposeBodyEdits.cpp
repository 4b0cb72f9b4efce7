/*
 * Finds where an old piece of body text stands and swaps it for a new one, over a QString or over
 * a QTextDocument. The `replaceLast` forms share one search, `lastIndexBefore`, so plain and rich
 * bodies pick the same occurrence. For a document, the index found in its plain text is used
 * directly as a cursor position. The document forms change only the matched range, inside one edit
 * block, so each call is a single undo step.
 */
#include "Views/Compose/ComposeBodyEdits.h"

#include "Models/MailTemplate.h"
#include "Views/DesignSystem/BlankText.h"

#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace tessary::ComposeBodyEdits {
namespace {

// The document's plain text: one character per document position (paragraph ends read as
// "\n"), so an index into it is a cursor position.
QString plainText(const QTextDocument& document) { return document.toPlainText(); }

// Where the last `before` ends no later than the last `boundary` begins; -1 without one.
qsizetype lastIndexBefore(const QString& text, const QString& before, const QString& boundary) {
    // An empty search text would match at the very end, so it counts as not found.
    if (before.isEmpty()) return -1;
    const qsizetype boundaryAt = boundary.isEmpty() ? -1 : text.lastIndexOf(boundary);
    const qsizetype end = boundaryAt >= 0 ? boundaryAt : text.size();
    // The second argument is the last start allowed, so the match ends at or before `end`. In
    // "Ann\n--\nAnn" with boundary "\n--\n", `end` is 3 and the match is at 0; without a boundary
    // it is at 7. The size check matters because a negative start would count from the end of the
    // text.
    return end >= before.size() ? text.lastIndexOf(before, end - before.size()) : -1;
}

// The format of the character at `position`, which a replacement of it carries on.
QTextCharFormat formatAt(QTextDocument& document, int position) {
    QTextCursor cursor(&document);
    // `charFormat()` describes the character before the cursor, hence the step past `position`.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// The format is read first, while the old characters still exist; `insertText` then replaces the
// selection.
void replaceRange(QTextDocument& document, int start, int length, const QString& text) {
    const QTextCharFormat format = formatAt(document, start);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text, format);
}

// Matches `{{name}}` and `{{ name }}` alike. The name is escaped, so a dot in it matches only a
// dot.
QRegularExpression placeholderPattern(const QString& name) {
    return QRegularExpression(QStringLiteral("\\{\\{\\s*") + QRegularExpression::escape(name) +
                                  QStringLiteral("\\s*\\}\\}"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

// Line by line, so that a block added after a list or a heading does not join it.
void insertPlain(QTextCursor& cursor, const QString& text, const QTextCharFormat& plainStyle) {
    // The first line continues the paragraph the cursor is in. "a\n\nb" splits into "a", "" and
    // "b": two blocks are inserted and the first of them stays empty.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), plainStyle);
        if (!lines.at(i).isEmpty()) cursor.insertText(lines.at(i), plainStyle);
    }
}

QString signatureBlock(const QString& signatureText) {
    const QString trimmed = trimmedBlank(signatureText);
    if (trimmed.isEmpty()) return {};
    return QStringLiteral("\n\n--\n") + trimmed;
}

// On false, `body` is untouched, which `replaceLastOrAppend` relies on to append instead.
bool replaceLast(QString& body, const QString& before, const QString& after, const QString& boundary) {
    const qsizetype at = lastIndexBefore(body, before, boundary);
    if (at < 0) return false;
    body.replace(at, before.size(), after);
    return true;
}

QString replaceLastOrAppend(const QString& body, const QString& before, const QString& after) {
    QString result = body;
    if (!replaceLast(result, before, after)) result.append(after);
    return result;
}

QString fillVariables(const std::map<QString, QString>& values, const QString& text) {
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : values) variables[name.toStdString()] = value.toStdString();
    return QString::fromStdString(MailTemplate::applyVariables(variables, text.toStdString()));
}

bool replaceLast(QTextDocument& document, const QString& before, const QString& after, const QString& boundary) {
    const qsizetype at = lastIndexBefore(plainText(document), before, boundary);
    if (at < 0) return false;
    QTextCursor edit(&document);
    // The edit block belongs to the document, so it also covers the edit `replaceRange` makes
    // through its own cursor.
    edit.beginEditBlock();
    replaceRange(document, static_cast<int>(at), static_cast<int>(before.size()), after);
    edit.endEditBlock();
    return true;
}

void replaceLastOrAppend(QTextDocument& document, const QString& before, const QString& after,
                         const QTextCharFormat& plainStyle) {
    const qsizetype at = before.isEmpty() ? -1 : plainText(document).lastIndexOf(before);
    // Nothing to remove and nothing to add: the document is left alone. An empty `after` with a
    // match still goes on and deletes the old text.
    if (at < 0 && after.isEmpty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    if (at >= 0) {
        cursor.setPosition(static_cast<int>(at));
        cursor.setPosition(static_cast<int>(at + before.size()), QTextCursor::KeepAnchor);
        // Line breaks inside `before` are paragraph ends here, so removing them joins the
        // paragraphs; `insertPlain` then makes new ones for the breaks in `after`.
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    insertPlain(cursor, after, plainStyle);
    cursor.endEditBlock();
}

void fillVariables(QTextDocument& document, const std::map<QString, QString>& values) {
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const auto& [name, value] : values) {
        // A variable without a value keeps its placeholder visible in the body.
        if (value.isEmpty()) continue;
        const QRegularExpression pattern = placeholderPattern(name);
        std::vector<std::pair<int, int>> found;
        // The text is read again for each name, since earlier replacements have shifted the
        // positions.
        for (auto matches = pattern.globalMatch(plainText(document)); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            found.emplace_back(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()));
        }
        // From the end, so the earlier positions stay where they were.
        for (auto each = found.rbegin(); each != found.rend(); ++each)
            replaceRange(document, each->first, each->second, value);
    }
    edit.endEditBlock();
}

} // namespace tessary::ComposeBodyEdits
