// The rich body as it leaves the window: mail HTML that keeps each format without the toolkit's
// own styles, the inline images in their order with their Content-IDs, and the plain text.
#include "ComposeEditorTestSupport.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextList>

namespace tessary::testing {
namespace {

using RichTextExportTest = ComposeEditorTest;

// One format or insertion and a piece of HTML it must produce. The function gets the editor as
// well as the controller because the numbered list is made directly on the editor's cursor.
struct FormatCase {
    const char* name;
    std::function<void(RichTextEditorController&, QTextEdit*)> apply;
    // The text is searched for as a substring. Pieces such as font-size:21px">beta</span> include
    // the closing quote, so that property has to come last in the style attribute.
    QString expected;          // found in the exported HTML
    bool insertsAtGamma = false; // an insertion at the start of "gamma" instead of a format of "beta"
};

TEST_F(RichTextExportTest, ExportedHTMLKeepsEachFormatAndCarriesNoToolkitStyles) {
    const QString blue = QStringLiteral("#1f6feb");
    // The highlight's alpha of 89 is written as a fraction, 89 / 255 = 0.349. The link case checks
    // that blanks around the address are dropped and that its & becomes &amp; inside the
    // attribute. The bullet goes on a new line before "gamma", which then makes a paragraph of its
    // own.
    const std::vector<FormatCase> cases = {
        {"bold", [](auto& c, auto*) { c.toggleBold(); }, QStringLiteral("<b>beta</b>")},
        {"italic", [](auto& c, auto*) { c.toggleItalic(); }, QStringLiteral("<i>beta</i>")},
        {"underline", [](auto& c, auto*) { c.toggleUnderline(); }, QStringLiteral("<u>beta</u>")},
        {"strikethrough", [](auto& c, auto*) { c.toggleStrikethrough(); }, QStringLiteral("<s>beta</s>")},
        {"size", [](auto& c, auto*) { c.setFontSize(21); }, QStringLiteral("font-size:21px\">beta</span>")},
        {"colour", [&](auto& c, auto*) { c.setTextColor(QColor(blue)); }, QStringLiteral("color:#1f6feb\">beta</span>")},
        {"highlight", [](auto& c, auto*) { c.setHighlightColor(QColor(255, 214, 10, 89)); },
         QStringLiteral("background-color:rgba(255,214,10,0.349)\">beta</span>")},
        {"centred", [](auto& c, auto*) { c.setAlignment(Qt::AlignHCenter); },
         QStringLiteral("<div style=\"text-align:center\">alpha beta gamma</div>")},
        {"right", [](auto& c, auto*) { c.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); },
         QStringLiteral("<div style=\"text-align:right\">")},
        {"bullet item", [](auto& c, auto*) { c.insertBulletList(); }, QStringLiteral("<div>• gamma</div>"), true},
        {"numbered list",
         [](auto&, QTextEdit* editor) {
             // createList turns the whole paragraph around the selection into a list item, so the
             // item starts with "alpha" even though only "beta" is selected.
             QTextListFormat list;
             list.setStyle(QTextListFormat::ListDecimal);
             editor->textCursor().createList(list);
         },
         QStringLiteral("<ol><li>alpha")},
        {"link", [](auto& c, auto*) { c.insertLink(QStringLiteral(" Docs "), QStringLiteral(" https://example.org/a?b=1&c=2 ")); },
         QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">")},
        {"table", [](auto& c, auto*) { c.insertTable(2, 3); },
         QStringLiteral("<td style=\"border:1px solid #c6c6c8;padding:6px;background-color:rgba("), true},
        {"image", [](auto& c, auto*) { c.insertInlineImage(pictureOf(40, 30), QStringLiteral("dot.png")); },
         QStringLiteral("<img src=\"cid:inline-0-"), true},
    };
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("alpha beta gamma"));
    for (const FormatCase& format : cases) {
        SCOPED_TRACE(format.name);
        // New text for each case removes the formats of the one before it; otherwise bold would
        // still surround "beta" when italic is checked and the expected piece would not match.
        controller.setPlainText(QStringLiteral("alpha beta gamma"));
        state.setBodyText(QStringLiteral("alpha beta gamma"));
        select(editor, QStringLiteral("beta"));
        if (format.insertsAtGamma) {
            select(editor, QStringLiteral("gamma"));
            // Setting the position without keeping the anchor drops the selection and leaves the
            // cursor in front of "gamma". With the word still selected, an insertion could replace
            // it.
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(cursor.selectionStart());
            editor->setTextCursor(cursor);
        }
        format.apply(controller, editor);
        const QString html = controller.exportPayload().htmlBody;
        EXPECT_TRUE(html.contains(format.expected)) << html.toStdString();
        // Qt marks the private style properties of its own HTML export with -qt-, so finding that
        // prefix would mean that toolkit markup reached the mail.
        EXPECT_FALSE(html.contains(QStringLiteral("-qt-"))) << html.toStdString();
        EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    }
}

TEST_F(RichTextExportTest, TextIsEscapedAndLineBreaksSurviveInTheHTML) {
    showRichEditor(QStringLiteral("a < b & \"c\"\nnext line"));
    // Each line of the text becomes a div of its own, and the characters with a meaning in HTML
    // are escaped there only. The plain text keeps them as typed, with the line feed between the
    // two lines.
    const RichTextExport payload = controller.exportPayload();
    EXPECT_TRUE(payload.htmlBody.contains(QStringLiteral("<div>a &lt; b &amp; &quot;c&quot;</div>\n<div>next line</div>")))
        << payload.htmlBody.toStdString();
    EXPECT_EQ(payload.plainText, QStringLiteral("a < b & \"c\"\nnext line"));
    EXPECT_TRUE(payload.inlineAttachments.empty());
}

TEST_F(RichTextExportTest, ImagesGoOutInReverseTextOrderNumberedFromTheLast) {
    RichTextComposeEditor* editor = showRichEditor();
    QTest::keyClicks(editor, QStringLiteral("one"));
    controller.insertInlineImage(pictureOf(800, 600), QStringLiteral("a.jpg"));
    QTest::keyClicks(editor, QStringLiteral("two"));
    controller.insertInlineImage(pictureOf(800, 400, Qt::red), QStringLiteral("b.png"));

    // The list runs from the last picture to the first: b.png comes first with index 0 in its
    // Content-ID, a.jpg second with index 1. Code that pairs attachments with pictures must not
    // assume reading order.
    const RichTextExport payload = controller.exportPayload();
    EXPECT_EQ(payload.plainText, QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(state.bodyText(), QStringLiteral("one\ntwo\n"));
    ASSERT_EQ(payload.inlineAttachments.size(), 2u);
    const OutgoingAttachment& b = payload.inlineAttachments[0];
    const OutgoingAttachment& a = payload.inlineAttachments[1];
    EXPECT_EQ(b.filename, "b.png");
    EXPECT_EQ(a.filename, "a.jpg");
    // The captured digit is the index in the list, followed by eight upper-case hexadecimal
    // digits. If an ID does not fit the pattern, the capture is empty and the comparison with the
    // index fails.
    const QRegularExpression cid(QStringLiteral("^inline-(\\d)-[0-9A-F]{8}@compose\\.tessary\\.local$"));
    ASSERT_TRUE(b.contentId && a.contentId);
    EXPECT_EQ(cid.match(QString::fromStdString(*b.contentId)).captured(1), QStringLiteral("0")) << *b.contentId;
    EXPECT_EQ(cid.match(QString::fromStdString(*a.contentId)).captured(1), QStringLiteral("1")) << *a.contentId;
    // Both pictures are sent as PNG data with the matching type, even a.jpg, whose file name stays
    // as it was given.
    for (const OutgoingAttachment& image : payload.inlineAttachments) {
        EXPECT_EQ(image.mimeType, "image/png");
        EXPECT_TRUE(image.isInline);
        EXPECT_TRUE(isPNG(image.data));
    }
    // The attachment keeps the full 800 × 400 pixels; only the width in the HTML is reduced.
    EXPECT_EQ(QImage::fromData(b.data.data(), int(b.data.size())).size(), QSize(800, 400));

    // Each image element stands where its picture stood and names its part.
    const QString html = payload.htmlBody;
    // Each element must carry the same Content-ID as its attachment, or a mail reader could not
    // find the picture. An 800 pixel wide picture is shown at 520, while the 400 pixel wide one in
    // the next test keeps its own width.
    const QString elementA = QStringLiteral("<img src=\"cid:") + QString::fromStdString(*a.contentId) +
                             QStringLiteral("\" style=\"max-width:100%;width:520px;height:auto;border-radius:6px;"
                                            "display:block;margin:8px 0;\" alt=\"image\">");
    const QString elementB = QStringLiteral("<img src=\"cid:") + QString::fromStdString(*b.contentId) +
                             QStringLiteral("\" style=\"max-width:100%;width:520px;");
    ASSERT_TRUE(html.contains(elementA)) << html.toStdString();
    ASSERT_TRUE(html.contains(elementB)) << html.toStdString();
    // The four positions must rise as one, a.jpg, two, b.png. The text order therefore holds in
    // the HTML although the attachment list runs the other way.
    EXPECT_LT(html.indexOf(QStringLiteral("one")), html.indexOf(elementA));
    EXPECT_LT(html.indexOf(elementA), html.indexOf(QStringLiteral("two")));
    EXPECT_LT(html.indexOf(QStringLiteral("two")), html.indexOf(elementB));
}

TEST_F(RichTextExportTest, AnImageWithoutNameOrShownWidthIsNamedByItsIndexAndShownAt480) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("x"));
    placeCursorAtEnd(editor);
    // As the editor takes a picture it did not insert itself: a resource and no size.
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted:1")),
                                    pictureOf(300, 200));
    // Only the name is set, which links the format to the resource added above. With no width in
    // the format the export falls back to 480 pixels, not to the picture's own 300.
    QTextImageFormat format;
    format.setName(QStringLiteral("pasted:1"));
    editor->textCursor().insertImage(format);
    controller.insertInlineImage(pictureOf(400, 300), QString());

    const RichTextExport payload = controller.exportPayload();
    ASSERT_EQ(payload.inlineAttachments.size(), 2u);
    // The list starts with the last picture, so the 400 × 300 one becomes image-1.png and the
    // picture placed before it image-2.png. An empty name and a missing one are treated alike.
    EXPECT_EQ(payload.inlineAttachments[0].filename, "image-1.png");
    EXPECT_EQ(payload.inlineAttachments[1].filename, "image-2.png");
    EXPECT_TRUE(isPNG(payload.inlineAttachments[1].data));
    EXPECT_TRUE(payload.htmlBody.contains(QStringLiteral("width:480px;"))) << payload.htmlBody.toStdString();
    EXPECT_TRUE(payload.htmlBody.contains(QStringLiteral("width:400px;"))) << payload.htmlBody.toStdString();
}

TEST_F(RichTextExportTest, ExportLeavesTheEditorsTextAsItWas) {
    showRichEditor(QStringLiteral("keep"));
    controller.insertInlineImage(pictureOf(10, 10), QStringLiteral("p.png"));
    // The comparison uses the document's HTML and not its plain text, so a change to the image or
    // to a format during the export would be noticed too.
    const QString before = controller.textView->document()->toHtml();
    controller.exportPayload();
    EXPECT_EQ(controller.textView->document()->toHtml(), before);
}

TEST_F(RichTextExportTest, WithoutAnEditorTheExportIsEmpty) {
    // No editor is shown here, so the controller has no document to read. The HTML is then wholly
    // empty, without even the page frame that an export from an editor starts with.
    const RichTextExport payload = controller.exportPayload();
    EXPECT_TRUE(payload.plainText.isEmpty());
    EXPECT_TRUE(payload.htmlBody.isEmpty());
    EXPECT_TRUE(payload.inlineAttachments.empty());
}

} // namespace
} // namespace tessary::testing
