// Editing the rich body: the controller's insertions and formats, the plain mirror the window
// keeps, the keyboard's style keys, and pictures pasted from the real clipboard.
#include "ComposeEditorTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>

namespace tessary::testing {
namespace {

using RichTextEditingTest = ComposeEditorTest;

// QTextCursor::charFormat() describes the character before the cursor, so the cursor goes one
// place past the character asked for: position 0 puts it at 1 and reads the first letter. The
// position must name an existing character, because a cursor is not moved by a position past the
// end and the format read would then belong to another place.
QTextCharFormat formatAt(QTextEdit* editor, int position) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// One insertion, run with the cursor at the end of the initial text. The expected body is checked
// twice, against the mirror in the state and against the plain text taken from the document, so a
// mirror that lags behind the document shows up.
struct InsertionCase {
    const char* name;
    QString initial;
    std::function<void(RichTextEditorController&)> insert;
    QString body; // the mirrored plain body afterwards
};

TEST_F(RichTextEditingTest, InsertionsAtTheEndOfTheTextGiveTheseBodies) {
    // Bullets add a line feed only when the text before them does not end in one. In the 2 × 3
    // table the header counts as a row, which gives three 列 cells and three 内容 cells, each on its
    // own line. A link trims its title and address and adds one space after the title; a blank
    // title or an unparsable address inserts nothing. A replacement takes the last match, and a
    // missing target means the text is appended.
    const std::vector<InsertionCase> cases = {
        {"bullet at the very start", QString(), [](auto& c) { c.insertBulletList(); }, QStringLiteral("• ")},
        {"bullet after a word", QStringLiteral("word"), [](auto& c) { c.insertBulletList(); },
         QStringLiteral("word\n• ")},
        {"bullet after a line feed", QStringLiteral("word\n"), [](auto& c) { c.insertBulletList(); },
         QStringLiteral("word\n• ")},
        {"2 × 3 table after a word", QStringLiteral("abc"), [](auto& c) { c.insertTable(2, 3); },
         QStringLiteral("abc\n列 1\n列 2\n列 3\n内容\n内容\n内容\n\n")},
        {"link with blanks around", QStringLiteral("see "),
         [](auto& c) { c.insertLink(QStringLiteral("  Docs  "), QStringLiteral("  https://example.org  ")); },
         QStringLiteral("see Docs ")},
        {"link with a blank title", QStringLiteral("see "),
         [](auto& c) { c.insertLink(QStringLiteral("   "), QStringLiteral("https://example.org")); },
         QStringLiteral("see ")},
        {"link to an address that does not parse", QStringLiteral("see "),
         [](auto& c) { c.insertLink(QStringLiteral("Docs"), QStringLiteral("http://[::1")); }, QStringLiteral("see ")},
        {"image", QStringLiteral("pic"), [](auto& c) { c.insertInlineImage(pictureOf(20, 20), QStringLiteral("p.png")); },
         QStringLiteral("pic\n")},
        {"last occurrence replaced", QStringLiteral("Ann wrote to Ann"),
         [](auto& c) { c.replacePlainSubstring(QStringLiteral("Ann"), QStringLiteral("Bo")); },
         QStringLiteral("Ann wrote to Bo")},
        {"missing target appended", QStringLiteral("hello"),
         [](auto& c) { c.replacePlainSubstring(QStringLiteral("zzz"), QStringLiteral(" there")); },
         QStringLiteral("hello there")},
        {"empty target and replacement", QStringLiteral("hello"),
         [](auto& c) { c.replacePlainSubstring(QString(), QString()); }, QStringLiteral("hello")},
    };
    RichTextComposeEditor* editor = showRichEditor();
    for (const InsertionCase& insertion : cases) {
        SCOPED_TRACE(insertion.name);
        // Setting the controller's text does not write the mirror, so both are reset for each
        // case. Without this line the blank title case would still find "see Docs " from the case
        // before it, although its own insertion writes nothing.
        state.setBodyText(insertion.initial);
        controller.setPlainText(insertion.initial);
        placeCursorAtEnd(editor);
        insertion.insert(controller);
        EXPECT_EQ(state.bodyText(), insertion.body);
        EXPECT_EQ(RichTextComposeEditor::plainTextOf(*editor->document()), insertion.body);
    }
}

TEST_F(RichTextEditingTest, ATableHasBoldHeadersOverRegularCellsAndTheLinkKeepsItsTarget) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("abc"));
    placeCursorAtEnd(editor);
    controller.insertTable(2, 3);
    // Offsets found in toPlainText() are used as document positions below, which works because it
    // turns paragraph and cell boundaries into one character each.
    const QString text = editor->toPlainText();
    EXPECT_GE(formatAt(editor, int(text.indexOf(QStringLiteral("列 2")))).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(editor, int(text.indexOf(QStringLiteral("内容")))).fontWeight(), QFont::Normal);

    controller.setPlainText(QStringLiteral("x "));
    placeCursorAtEnd(editor);
    controller.insertLink(QStringLiteral(" Docs "), QStringLiteral(" https://example.org/p "));
    // The text is now "x Docs ", so position 2 is the D and position 6 is the space that the
    // insertion adds. That space must stay outside the anchor, or words typed after the link would
    // become part of it.
    const QTextCharFormat link = formatAt(editor, 2);
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/p"));
    EXPECT_FALSE(formatAt(editor, 6).isAnchor()); // the space after it
}

// With the a bold, the toggle turns bold off for both letters; with only the b bold, it turns bold
// on for both. Checking both letters shows that a mixed selection ends up uniform and is not
// inverted letter by letter.
TEST_F(RichTextEditingTest, AToggleTakesItsDirectionFromTheFirstSelectedCharacter) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("ab"));
    struct Case {
        const char* name;
        int boldLetter; // which letter is bold before the toggle
        bool boldAfter;
    };
    for (const Case& c : {Case{"first letter bold", 0, false}, Case{"second letter bold", 1, true}}) {
        SCOPED_TRACE(c.name);
        controller.setPlainText(QStringLiteral("ab"));
        // A separate cursor makes one letter bold without touching the editor's own selection. The
        // second setPosition keeps the anchor, so exactly one character is selected. The editor's
        // selection is set afterwards, since the toggle works on that one.
        QTextCursor one(editor->document());
        one.setPosition(c.boldLetter);
        one.setPosition(c.boldLetter + 1, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        one.mergeCharFormat(bold);
        select(editor, QStringLiteral("ab"));
        controller.toggleBold();
        EXPECT_EQ(formatAt(editor, 0).fontWeight() >= QFont::Bold, c.boldAfter);
        EXPECT_EQ(formatAt(editor, 1).fontWeight() >= QFont::Bold, c.boldAfter);
    }
}

TEST_F(RichTextEditingTest, StylingWithoutASelectionChangesOnlyWhatIsTypedNext) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("plain "));
    placeCursorAtEnd(editor);
    int bodyWrites = 0;
    // Counts the writes to the mirror. A style chosen with no selection lives in the typing format
    // alone, so the count must stay at zero until a letter is typed.
    QObject::connect(&state, &ComposeSheetState::bodyChanged, [&] { ++bodyWrites; });
    controller.toggleBold();
    EXPECT_EQ(bodyWrites, 0);
    EXPECT_EQ(state.bodyText(), QStringLiteral("plain "));
    QTest::keyClicks(editor, QStringLiteral("loud"));
    EXPECT_EQ(state.bodyText(), QStringLiteral("plain loud"));
    EXPECT_LT(formatAt(editor, 0).fontWeight(), QFont::Bold);
    // In "plain loud" the typed word starts at 6, so position 7 is its o, while position 0 still
    // belongs to the old text. The pixel size of 14 shows that choosing bold adds to the body
    // style and does not replace it.
    EXPECT_GE(formatAt(editor, 7).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(editor, 7).property(QTextFormat::FontPixelSize).toInt(), 14);

    // Formatting a selection changes no character: the mirror is not written.
    bodyWrites = 0;
    select(editor, QStringLiteral("plain"));
    controller.toggleItalic();
    EXPECT_TRUE(formatAt(editor, 0).fontItalic());
    EXPECT_EQ(bodyWrites, 0);

    // Setting the whole text drops the chosen style from the typing format too.
    controller.setPlainText(QStringLiteral("again"));
    // The typing format is read at the end of the new text, where the bold chosen earlier would
    // show if it had survived the reset.
    placeCursorAtEnd(editor);
    EXPECT_LT(editor->currentCharFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(state.bodyText(), QStringLiteral("plain loud")); // the caller keeps the mirror
}

TEST_F(RichTextEditingTest, CtrlBIAndUStyleTheSelection) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("word"));
    // The style keys are sent to the editor only once it has the focus, because the window system
    // may grant the focus some time after the request.
    editor->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    select(editor, QStringLiteral("word"));
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    // One letter is read after all three keys, so a style that removed the one before it would be
    // noticed. The unchanged body shows that the key combinations typed no letters over the
    // selection.
    const QTextCharFormat format = formatAt(editor, 1);
    EXPECT_GE(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_EQ(state.bodyText(), QStringLiteral("word"));
}

TEST_F(RichTextEditingTest, APictureOnTheClipboardIsPastedInline) {
    RichTextComposeEditor* editor = showRichEditor(QStringLiteral("see:"));
    placeCursorAtEnd(editor);
    editor->setFocus();
    const QImage picture = pictureOf(64, 48);
    // The picture must be on offer before Ctrl+V is sent, otherwise the paste would find whatever
    // the clipboard held earlier. The assertion stops the test if that setup did not work.
    ClipboardOwner clipboard(QStringLiteral("image/png"), encoded(picture, "png"));
    ASSERT_TRUE(clipboard.started && clipboard.offered);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);

    const RichTextExport payload = controller.exportPayload();
    ASSERT_EQ(payload.inlineAttachments.size(), 1u);
    // A pasted picture brings no file name, so the export names it by its place in the list,
    // counted from one.
    EXPECT_EQ(payload.inlineAttachments[0].filename, "image-1.png");
    const QImage sent = QImage::fromData(payload.inlineAttachments[0].data.data(),
                                         int(payload.inlineAttachments[0].data.size()));
    EXPECT_EQ(sent.size(), picture.size());
    // The pixel (60, 40) lies near the lower right corner of the 64 × 48 picture, so a cropped or
    // blank image of the right size would not pass.
    EXPECT_EQ(sent.pixelColor(60, 40), picture.pixelColor(60, 40));
    // The picture itself leaves no character in the mirror, only the line feed that follows it.
    EXPECT_EQ(state.bodyText(), QStringLiteral("see:\n"));
}

} // namespace
} // namespace tessary::testing
