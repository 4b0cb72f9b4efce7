/*
 * Edits the rich body of a compose window and turns it into plain text, mail HTML and PNG
 * attachments. The controller works on the text edit it points at. An operation that changes the
 * document ends by pushing the plain text to the window through the editor's mirror, except for a
 * whole-text replacement, which leaves that to the caller. Inserted images are kept twice under
 * one name, as a document resource for display and as encoded bytes for the export. The editor's
 * constructor must attach itself to the controller before it can fill in the initial text.
 */
#include "Views/Compose/RichTextComposeEditor.h"

#include "Views/Compose/ComposeFiles.h"
#include "Views/Compose/ComposeFormParts.h"
#include "Views/Compose/RichTextHTML.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/VelinTheme.h"

#include "Platform/Uuid.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <map>
#include <utility>

namespace tessary {
namespace {

// Qt keeps one such character in the text for an inline object, and the character format says
// which image it is.
constexpr QChar objectReplacement(0xFFFC);
constexpr int bodyLineSpacing = 4;
constexpr int tablePixelSize = 13;
constexpr int tableLineSpacing = 3;
constexpr int tableCellPadding = 6;
// The body's text lines up with the form's rows above it.
constexpr int textInsetHorizontal = composeform::rowInset;
constexpr int textInsetVertical = 14;
const QString imageScheme = QStringLiteral("tessary-inline");

QTextBlockFormat bodyBlockFormat() {
    QTextBlockFormat format;
    // LineDistanceHeight adds this many pixels to the natural line height, so lines with larger
    // text still keep their gap.
    format.setLineHeight(bodyLineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

bool endsLine(QChar c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar::LineFeed; }

// Whether the text before `position` is empty or ends a line.
bool startsLine(const QTextDocument& document, int position) {
    // Position 0 has no character before it and counts as a line start. With "ab" in the first
    // paragraph, position 2 looks at "b" and is not one, while position 3 looks at the paragraph
    // separator and is.
    return position < 1 || endsLine(document.characterAt(position - 1));
}

} // namespace

QTextCharFormat plainBodyCharFormat() {
    QTextCharFormat format;
    // The size is set as a pixel size because the size checks and the export look for that
    // property first.
    format.setFontFamilies(fontFamilies(FontDesign::standard));
    format.setProperty(QTextFormat::FontPixelSize, richBodyPixelSize);
    format.setFontWeight(QFont::Normal);
    return format;
}

// MARK: formatting

QTextCharFormat RichTextEditorController::activeFormat() const {
    // The format the toggles read to decide between on and off, and the one a new link builds on.
    QTextEdit* view = textView;
    if (!view) return plainBodyCharFormat();
    QTextCursor cursor = view->textCursor();
    if (cursor.hasSelection()) {
        QTextCursor first(view->document());
        // QTextCursor::charFormat describes the character before the cursor, so one step past the
        // selection start gives the first selected character. For a selection from 4 to 9 the
        // cursor stands at 5 and reads character 4.
        first.setPosition(cursor.selectionStart() + 1);
        return first.charFormat();
    }
    return view->currentCharFormat();
}

// Runs one change over the formats of the selection, or over the typing format when nothing is
// selected. The callback gets a full format and edits it in place, so it should touch only its own
// property.
void RichTextEditorController::applyToSelectionOrTyping(const std::function<void(QTextCharFormat&)>& mutate) {
    QTextEdit* view = textView;
    if (!view) return;
    QTextCursor cursor = view->textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat typing = view->currentCharFormat();
        // A typing format without a size has not been set up yet and gets the body's family, size
        // and weight. This has to come before the change, since the merge would otherwise
        // overwrite a weight the change has just set.
        if (!typing.hasProperty(QTextFormat::FontPixelSize) && !typing.hasProperty(QTextFormat::FontPointSize))
            typing.merge(plainBodyCharFormat());
        mutate(typing);
        view->setCurrentCharFormat(typing);
    } else {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        // Each run keeps what the change leaves alone.
        std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
        // The runs are gathered before anything is edited, because setting a format splits and
        // joins fragments and would upset the iteration.
        for (QTextBlock block = view->document()->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Clips the fragment to the selection. With fragments 0 to 5 and 5 to 9 and a
                // selection from 3 to 7, the runs are 3 to 5 and 5 to 7.
                const int from = std::max(start, fragment.position());
                const int to = std::min(end, fragment.position() + fragment.length());
                if (from < to) runs.push_back({{from, to}, fragment.charFormat()});
            }
        }
        QTextCursor edit(view->document());
        // One edit block makes the whole change a single undo step, however many runs it has.
        edit.beginEditBlock();
        for (auto& [range, format] : runs) {
            mutate(format);
            edit.setPosition(range.first);
            edit.setPosition(range.second, QTextCursor::KeepAnchor);
            edit.setCharFormat(format);
        }
        edit.endEditBlock();
        // Only this branch alters the document; a new typing format leaves the text as it is and
        // needs no report.
        reportChange();
    }
    focus();
}

void RichTextEditorController::reportChange() const {
    // The pointer is typed as a plain QTextEdit, so the cast finds out whether there is a mirror
    // to update. Another kind of text edit is left alone.
    if (auto* editor = qobject_cast<RichTextComposeEditor*>(textView.data())) editor->mirror();
}

void RichTextEditorController::focus() const {
    QTextEdit* view = textView;
    if (view && view->window()) view->setFocus(Qt::OtherFocusReason);
}

void RichTextEditorController::toggleBold() {
    if (!textView) return;
    // The state is read once, from the first selected character, and then applied to the whole
    // selection. If that character is bold and the rest is not, everything becomes normal. The
    // DemiBold threshold is the one the HTML export uses for bold.
    const bool bold = activeFormat().fontWeight() >= QFont::DemiBold;
    applyToSelectionOrTyping([bold](QTextCharFormat& format) { format.setFontWeight(bold ? QFont::Normal : QFont::Bold); });
}

void RichTextEditorController::toggleItalic() {
    if (!textView) return;
    const bool italic = activeFormat().fontItalic();
    applyToSelectionOrTyping([italic](QTextCharFormat& format) { format.setFontItalic(!italic); });
}

void RichTextEditorController::toggleUnderline() {
    if (!textView) return;
    const bool on = activeFormat().fontUnderline();
    applyToSelectionOrTyping([on](QTextCharFormat& format) { format.setFontUnderline(!on); });
}

void RichTextEditorController::toggleStrikethrough() {
    if (!textView) return;
    const bool on = activeFormat().fontStrikeOut();
    applyToSelectionOrTyping([on](QTextCharFormat& format) { format.setFontStrikeOut(!on); });
}

void RichTextEditorController::setFontSize(qreal points) {
    applyToSelectionOrTyping([points](QTextCharFormat& format) {
        // A format can hold a point size and a pixel size side by side, so the old point size is
        // removed to leave one answer. A value of 17.6 is stored as 18 pixels.
        format.clearProperty(QTextFormat::FontPointSize);
        format.setProperty(QTextFormat::FontPixelSize, int(std::lround(points)));
    });
}

void RichTextEditorController::setTextColor(const QColor& color) {
    // An invalid colour is the text colour of the palette, which follows light and dark.
    applyToSelectionOrTyping([color](QTextCharFormat& format) {
        if (color.isValid())
            format.setForeground(color);
        else
            format.clearForeground();
    });
}

void RichTextEditorController::setHighlightColor(const std::optional<QColor>& color) {
    applyToSelectionOrTyping([color](QTextCharFormat& format) {
        if (color)
            format.setBackground(*color);
        else
            format.clearBackground();
    });
}

void RichTextEditorController::setAlignment(Qt::Alignment alignment) {
    QTextEdit* view = textView;
    if (!view) return;
    // Alignment belongs to paragraphs, not characters, so it bypasses the run-by-run path and also
    // affects paragraphs that are only partly selected.
    view->setAlignment(alignment);
    reportChange();
    focus();
}

// MARK: insertions

void RichTextEditorController::insertBulletList() {
    QTextEdit* view = textView;
    if (!view) return;
    QTextCursor cursor = view->textCursor();
    // Taken as the lower end of the selection, because the insertion replaces the selected text
    // and the bullet lands there.
    const int start = cursor.selectionStart();
    QString text = QStringLiteral("• ");
    // The line feed becomes a new paragraph on insertion. The bullet itself is ordinary text and
    // not a QTextList, so the export writes it as a normal paragraph.
    if (!startsLine(*view->document(), start)) text.prepend(QChar::LineFeed);
    cursor.insertText(text, plainBodyCharFormat());
    view->setTextCursor(cursor);
    reportChange();
    focus();
}

void RichTextEditorController::insertTable(int rows, int columns) {
    QTextEdit* view = textView;
    if (!view) return;
    QTextCursor cursor = view->textCursor();
    // Removing the selection, building the table and adding the line below it form one undo step.
    // The edit block belongs to the document, so the cursor may be reassigned below before the
    // block is ended.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The table begins a paragraph of its own: the text edit puts the line break before it.
    if (rows > 0 && columns > 0) {
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderBrush(QColor(0xc6, 0xc6, 0xc8));
        format.setCellSpacing(0);
        format.setCellPadding(tableCellPadding);
        QTextTable* table = cursor.insertTable(rows, columns, format);
        // Derived from the palette at the time of insertion and then stored in the cells; a later
        // palette change does not recolour them.
        const QColor header = withOpacity(accentColor(view->palette()), 0.09);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                if (row == 0) {
                    QTextCharFormat cellFormat = cell.format();
                    cellFormat.setBackground(header);
                    cell.setFormat(cellFormat);
                }
                // Cell text starts from the body format and changes only size and weight, with the
                // first row bold as the header.
                QTextCharFormat text = plainBodyCharFormat();
                text.setProperty(QTextFormat::FontPixelSize, tablePixelSize);
                text.setFontWeight(row == 0 ? QFont::Bold : QFont::Normal);
                QTextCursor inCell = cell.firstCursorPosition();
                // A fresh block format replaces the one the cell's paragraph came with, so the
                // tighter table spacing holds there.
                QTextBlockFormat block;
                block.setLineHeight(tableLineSpacing, QTextBlockFormat::LineDistanceHeight);
                inCell.setBlockFormat(block);
                inCell.insertText(row == 0 ? QStringLiteral("列 %1").arg(column + 1) : QStringLiteral("内容"), text);
            }
        }
        // The last position inside the table is in its last cell, so the next block is the
        // paragraph after the table. Without this step the new paragraph would be inserted into
        // that cell.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }
    // The paragraph below the table, and one more line so that typing goes on below it.
    cursor.insertBlock(bodyBlockFormat(), plainBodyCharFormat());
    cursor.endEditBlock();
    reportChange();
    focus();
}

void RichTextEditorController::insertLink(const QString& title, const QString& urlString) {
    QTextEdit* view = textView;
    if (!view) return;
    const QString trimmedTitle = title.trimmed();
    // Strict mode makes a malformed address invalid instead of repairing it. The separate check
    // for empty input below gives a blank address the same outcome: nothing is inserted and the
    // selection stays.
    const QUrl url(urlString.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || urlString.trimmed().isEmpty() || trimmedTitle.isEmpty()) return;
    // Starting from the active format keeps the size and weight of the surrounding text; only the
    // link's own properties are laid over it.
    QTextCharFormat link = activeFormat();
    link.setAnchor(true);
    link.setAnchorHref(url.toString());
    link.setForeground(view->palette().link());
    link.setFontUnderline(true);
    QTextCursor cursor = view->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(trimmedTitle, link);
    // The plain space ends the link's format, so typing goes on as body text instead of extending
    // the link.
    cursor.insertText(QStringLiteral(" "), plainBodyCharFormat());
    cursor.endEditBlock();
    view->setTextCursor(cursor);
    reportChange();
    focus();
}

// Registers the image under a new name and returns that name for the image format. The caller must
// have checked that an editor is attached, as the pointer is used here without a test.
QString RichTextEditorController::addImageResource(const QImage& image, const QString& filename) {
    // The counter goes up before use and is not reset when the text is replaced, so names run from
    // 1 and are not handed out twice by one controller.
    const QString name = imageScheme + QStringLiteral(":%1").arg(++m_nextImage);
    textView->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    // Encoded once here: every later export (the auto-save's too) reuses the bytes.
    m_images.insert(name, StoredImage{filename, encodedPNG(image)});
    return name;
}

void RichTextEditorController::insertInlineImage(const QImage& image, const QString& filename) {
    QTextEdit* view = textView;
    if (!view || image.isNull()) return;
    // The device-independent size divides out the pixel ratio: an image 1200 pixels wide at ratio
    // 2 counts as 600. It is then wider than 520 and shown at 520, with the height reduced by the
    // same factor.
    QSizeF size = image.deviceIndependentSize();
    if (size.width() > inlineImageMaximumWidth)
        size = QSizeF(inlineImageMaximumWidth, size.height() * (inlineImageMaximumWidth / size.width()));
    QTextImageFormat format;
    format.setName(addImageResource(image, filename));
    format.setWidth(size.width());
    format.setHeight(size.height());
    QTextCursor cursor = view->textCursor();
    cursor.beginEditBlock();
    cursor.insertImage(format);
    // The line feed opens a new paragraph in the body format, so text typed next stands below the
    // image and does not take over the image format.
    cursor.insertText(QString(QChar::LineFeed), plainBodyCharFormat());
    cursor.endEditBlock();
    view->setTextCursor(cursor);
    reportChange();
    focus();
}

// MARK: whole-text changes

void RichTextEditorController::setPlainText(const QString& text) {
    QTextEdit* view = textView;
    if (!view) return;
    QTextDocument& document = *view->document();
    // Blocks the editor's textChanged signal, so replacing the text does not write to the mirror.
    // No change is reported either: a caller that needs the mirror updated must do it itself.
    const QSignalBlocker quiet(view);
    // Clearing also resets the root frame, whose margins are the editor's insets on the page.
    const QTextFrameFormat page = document.rootFrame()->frameFormat();
    document.clear();
    document.rootFrame()->setFrameFormat(page);
    // The images left the text with the clear, so their encoded bytes are dropped too.
    m_images.clear();
    QTextCursor cursor(&document);
    // Set on the one empty paragraph before the text goes in, because paragraphs split off by line
    // feeds in the text inherit its block format.
    cursor.setBlockFormat(bodyBlockFormat());
    cursor.setBlockCharFormat(plainBodyCharFormat());
    cursor.insertText(text, plainBodyCharFormat());
    view->setCurrentCharFormat(plainBodyCharFormat());
}

void RichTextEditorController::replacePlainSubstring(const QString& target, const QString& replacement) {
    QTextEdit* view = textView;
    if (!view) return;
    QTextDocument& document = *view->document();
    QTextCursor found;
    // Searching backward from the end finds the last occurrence. An empty target is not searched
    // for and counts as not found, so the replacement is appended.
    if (!target.isEmpty()) found = document.find(target, document.characterCount(), QTextDocument::FindBackward | QTextDocument::FindCaseSensitively);
    if (!found.isNull()) {
        // Inserting over the found selection replaces it; an empty replacement just deletes the
        // target.
        found.insertText(replacement, plainBodyCharFormat());
    } else if (!replacement.isEmpty()) {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(replacement, plainBodyCharFormat());
    } else {
        // With no match and nothing to append the document is untouched, so nothing is reported.
        return;
    }
    reportChange();
}

// MARK: export

RichTextExport RichTextEditorController::exportPayload() {
    QTextEdit* view = textView;
    if (!view) return {};
    const QTextDocument& document = *view->document();
    RichTextExport result;
    result.plainText = RichTextComposeEditor::plainTextOf(document);

    // The last image of the text has index 0: the attachments stand in reverse text order.
    int imageCount = 0;
    // Counts images ahead of the HTML pass, since reverse numbering needs the total first. Equal
    // neighbouring images can share one fragment, so object characters are counted, not fragments.
    // The HTML writer calls back once per such character, which keeps both counts in step.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) imageCount += int(it.fragment().text().count(objectReplacement));

    std::map<int, OutgoingAttachment> byIndex;
    int visited = 0;
    // Called by the HTML writer for each image in text order; it records the attachment and
    // returns the element that refers to it. With three images the calls get the indexes 2, 1 and
    // 0.
    const RichTextImageElement element = [&](const QTextImageFormat& format) -> QString {
        const int index = imageCount - 1 - visited++;
        Bytes data;
        QString filename;
        // Images inserted through the controller reuse their stored bytes. Others, such as those
        // that arrive with pasted rich text, are looked up as document resources and encoded on
        // each export.
        if (auto stored = m_images.constFind(format.name()); stored != m_images.cend() && !stored->png.isEmpty()) {
            data = bytesOf(stored->png);
            filename = stored->filename;
        } else {
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
            const QImage image = resource.value<QImage>();
            if (!image.isNull()) data = bytesOf(encodedPNG(image));
        }
        // An image without data gets neither element nor attachment. Its index stays used up, so
        // the numbers can have gaps.
        if (data.empty()) return {};
        if (filename.isEmpty()) filename = QStringLiteral("image-%1.png").arg(index + 1);
        // The index keeps IDs distinct within one message, and the random part makes them differ
        // from one export to the next.
        const std::string contentId = "inline-" + std::to_string(index) + "-" + Uuid::random().string().substr(0, 8) +
                                      "@" + inlineContentIdDomain;
        // The ID is copied, not moved, because the image element below must carry the same value
        // for the reference to resolve.
        byIndex.emplace(index, OutgoingAttachment{.id = Uuid::random(),
                                                  .filename = filename.toStdString(),
                                                  .mimeType = "image/png",
                                                  .data = std::move(data),
                                                  .contentId = contentId,
                                                  .isInline = true});
        const double shown = format.width();
        // A format without a width reports zero, which selects the fallback. Height is left
        // automatic, so the picture keeps its proportions when a narrow window shrinks it.
        const long width = shown > 0 ? std::lround(shown) : inlineImageFallbackWidth;
        return QStringLiteral("<img src=\"cid:") + QString::fromStdString(contentId) +
               QStringLiteral("\" style=\"max-width:100%;width:") + QString::number(width) +
               QStringLiteral("px;height:auto;border-radius:6px;display:block;margin:8px 0;\" alt=\"image\">");
    };
    // This call runs the callback above and thereby fills the attachment map, so it has to come
    // before the map is emptied into the result.
    result.htmlBody = mailHTML(document, element);
    // The map is ordered by index, which puts the last image of the text first.
    for (auto& [index, attachment] : byIndex) result.inlineAttachments.push_back(std::move(attachment));
    return result;
}

// MARK: the editor

RichTextComposeEditor::RichTextComposeEditor(RichTextEditorController& controller, std::function<QString()> mirrorRead,
                                             std::function<void(const QString&)> mirrorWrite,
                                             const QString& initialText, QWidget* parent)
    : QTextEdit(parent), m_controller(controller), m_mirrorRead(std::move(mirrorRead)),
      m_mirrorWrite(std::move(mirrorWrite)) {
    setObjectName(QStringLiteral("richTextComposeEditor"));
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit#richTextComposeEditor { background: transparent; }"));
    setViewportMargins(0, 0, 0, 0);
    // Setting the document margin also writes the root frame's margins, so it must come before the
    // insets below or it would wipe them out.
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    document()->setDefaultFont(systemFont(richBodyPixelSize));
    // The editor's own insets are its margins on the writing surface.
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setLeftMargin(textInsetHorizontal);
    root.setRightMargin(textInsetHorizontal);
    root.setTopMargin(textInsetVertical);
    root.setBottomMargin(textInsetVertical);
    document()->rootFrame()->setFrameFormat(root);

    // Has to precede the initial text, because the controller does nothing while no editor is
    // attached. The controller is held by reference and must outlive the editor.
    m_controller.textView = this;
    if (!initialText.isEmpty()) {
        m_controller.setPlainText(initialText);
    } else {
        QTextCursor cursor(document());
        cursor.setBlockFormat(bodyBlockFormat());
        cursor.setBlockCharFormat(plainBodyCharFormat());
    }
    setCurrentCharFormat(plainBodyCharFormat());
    // Makes the initial text the starting point, so undo cannot take it away.
    document()->clearUndoRedoStacks();
    // Connected only after the initial content is in place, so that setting up the editor does not
    // write to the mirror.
    connect(this, &QTextEdit::textChanged, this, &RichTextComposeEditor::mirror);

    // Each slot calls its operation on the controller itself: a slot that called through a pointer
    // to a member function, captured with the editor, read below a stack object of the signal's
    // call under AddressSanitizer on every press.
    const auto shortcut = [this](Qt::Key key) {
        auto* made = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        // Limits the shortcut to the time this editor itself has the focus, so other fields of the
        // window keep these keys.
        made->setContext(Qt::WidgetShortcut);
        return made;
    };
    connect(shortcut(Qt::Key_B), &QShortcut::activated, this, [this] { m_controller.toggleBold(); });
    connect(shortcut(Qt::Key_I), &QShortcut::activated, this, [this] { m_controller.toggleItalic(); });
    connect(shortcut(Qt::Key_U), &QShortcut::activated, this, [this] { m_controller.toggleUnderline(); });
}

QString RichTextComposeEditor::plainTextOf(const QTextDocument& document) {
    return document.toPlainText().remove(objectReplacement);
}

void RichTextComposeEditor::mirror() {
    const QString text = plainTextOf(*document());
    // An edit can arrive here twice, through textChanged and through the controller's report. The
    // comparison makes the second call harmless and also skips changes that affect formatting
    // alone.
    if (text != m_mirrorRead()) m_mirrorWrite(text);
}

bool RichTextComposeEditor::canInsertFromMimeData(const QMimeData* source) const {
    // Files dropped on the body go to the window's attachments, not into the text.
    if (!droppedLocalFiles(*source).isEmpty()) return false;
    // Image data is accepted in addition to what QTextEdit takes, because the insertion below
    // handles it.
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void RichTextComposeEditor::insertFromMimeData(const QMimeData* source) {
    // A pasted picture goes in as an inline image, decoded under the reader's limit.
    for (const QString& format : source->formats()) {
        // Image data wins over text or HTML offered with it. A format that does not decode is
        // skipped for the next one, and if none decodes the base class handles the data.
        if (!format.startsWith(QStringLiteral("image/"))) continue;
        const QImage image = decodeImageBounded(source->data(format));
        if (image.isNull()) continue;
        m_controller.insertInlineImage(image, QString());
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

} // namespace tessary
