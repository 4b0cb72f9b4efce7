// Edits the compose window makes to a body on its own: the signature block at the end, the sender
// name an account change rewrites, and filled template variables. Each comes twice, over the plain
// body text and over the rich editor's document, which is edited in place so that formatting,
// links, tables and images around the change are kept.
#pragma once

#include <QString>
#include <QTextCharFormat>

#include <map>

class QTextCursor;
class QTextDocument;

namespace tessary::ComposeBodyEdits {

// "\n\n--\n" and the trimmed text; empty for a blank text.
QString signatureBlock(const QString& signatureText);

// The last occurrence of `before` becomes `after`; without one, `after` goes at the end.
QString replaceLastOrAppend(const QString& body, const QString& before, const QString& after);
// The last occurrence of `before` becomes `after`; false (nothing changed) without one. With a
// `boundary`, only the text before its last occurrence is searched.
bool replaceLast(QString& body, const QString& before, const QString& after, const QString& boundary = {});
// Every placeholder whose name has a non-empty value becomes that value, inserted literally.
QString fillVariables(const std::map<QString, QString>& values, const QString& text);

// The same over a document. Inserted text takes `plainStyle` where it goes in on its own lines
// (the signature block) and the format of the text it replaces otherwise.
void replaceLastOrAppend(QTextDocument& document, const QString& before, const QString& after,
                         const QTextCharFormat& plainStyle);
bool replaceLast(QTextDocument& document, const QString& before, const QString& after,
                 const QString& boundary = {});
// Inserts the text at the cursor in `plainStyle`, each line break starting a plain paragraph.
void insertPlain(QTextCursor& cursor, const QString& text, const QTextCharFormat& plainStyle);
void fillVariables(QTextDocument& document, const std::map<QString, QString>& values);

} // namespace tessary::ComposeBodyEdits
