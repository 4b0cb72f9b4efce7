// The editor area and its toolbar on screen: the three forms of the body, the quoted original
// with its switch, the mode switch and its preference, Markdown snippets and the link popover.
#include "ComposeEditorTestSupport.h"

#include "ViewModels/PreferencesArea.h"
#include "Views/Compose/ComposeEditorCanvas.h"
#include "Views/Compose/ComposeFormatToolbar.h"
#include "Views/DesignSystem/MailWebView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>

namespace tessary::testing {
namespace {

// Drives the editor area and its toolbar with clicks and keys, and checks that the two keep in
// step through the compose state and the preferences they share. A test makes a context, either a
// fresh one or one from reply(), and showCanvas() puts the toolbar and canvas for it in the
// window. A click on the toolbar is then looked for in the state and in the canvas, and typing in
// the canvas is looked for in the state's body text. The snippet cases at the end call a plain
// function and need no window.
class ComposeCanvasTest : public ComposeEditorTest {
protected:
    // The quoted HTML is what gives the canvas its quote pane. Without a title the canvas falls
    // back to its own heading.
    ComposeContext reply(std::optional<QString> title = std::nullopt) {
        ComposeContext context;
        context.id = Uuid::random();
        context.quotedBlockHTML = QStringLiteral("<blockquote><p>Earlier words</p></blockquote>");
        context.quotedSummaryTitle = title;
        return context;
    }
    // The toolbar is added first and so sits above the canvas. A second call in one test
    // overwrites the toolbar pointer, so the earlier pair has to be deleted before it.
    ComposeEditorCanvas* showCanvas(const ComposeContext& context) {
        toolbar = new ComposeFormatToolbar(state, model->preferences(), [] {});
        layout->addWidget(toolbar);
        return show(new ComposeEditorCanvas(state, model->preferences(), context));
    }
    // Null until showCanvas() has run. The window owns the widget through its layout and deletes
    // it in TearDown().
    ComposeFormatToolbar* toolbar = nullptr;
};

TEST_F(ComposeCanvasTest, ANewMessageHasTheCanvasAloneAndAReplyItsQuotedOriginal) {
    ComposeContext fresh;
    fresh.id = Uuid::random();
    ComposeEditorCanvas* alone = showCanvas(fresh);
    // Without a quoted original there is no splitter at all, so callers must expect null from both
    // accessors.
    EXPECT_EQ(alone->splitter(), nullptr);
    EXPECT_EQ(alone->quotePane(), nullptr);
    ASSERT_TRUE(alone->richEditor());
    // The flag is on even when there is nothing to quote.
    EXPECT_TRUE(state.includeQuotedOriginal());
    // Both widgets are deleted by hand so that the second canvas has the window to itself; the
    // state and the preferences carry over to it.
    delete alone;
    delete toolbar;

    // Set before the canvas is built to check the starting value. The change further down checks
    // that a preview already on screen follows the preference.
    model->preferences().setAutoLoadRemoteImages(false);
    const ComposeContext quoted = reply();
    ComposeEditorCanvas* canvas = showCanvas(quoted);
    ASSERT_TRUE(canvas->splitter());
    EXPECT_TRUE(canvas->quotePreview()->isVisible());
    EXPECT_GE(canvas->quotePane()->height(), ComposeEditorCanvas::quotePaneMinimumHeight);
    EXPECT_GE(canvas->splitter()->widget(0)->height(), ComposeEditorCanvas::canvasMinimumHeight);
    EXPECT_EQ(canvas->quoteTitle()->text(), QStringLiteral("原始邮件内容"));
    EXPECT_EQ(canvas->quotePreview()->htmlContent(), *quoted.quotedBlockHTML);
    // The key is made from the context's id, so two compose windows with different ids have
    // different keys.
    EXPECT_EQ(canvas->quotePreview()->messageKey(),
              QStringLiteral("compose-quote-") + QString::fromStdString(quoted.id.string()));
    EXPECT_FALSE(canvas->quotePreview()->allowRemoteImages()); // as the reader's preference says
    model->preferences().setAutoLoadRemoteImages(true);
    EXPECT_TRUE(canvas->quotePreview()->allowRemoteImages());
}

TEST_F(ComposeCanvasTest, TheSwitchDecidesWhatIsSentAndTheExpandButtonOnlyWhatIsShown) {
    ComposeEditorCanvas* canvas = showCanvas(reply(QStringLiteral("Re: plans")));
    EXPECT_EQ(canvas->quoteTitle()->text(), QStringLiteral("Re: plans"));

    // Turning the switch off hides the preview but leaves the expand flag on: the preview shows
    // only while both flags are set.
    QTest::mouseClick(canvas->includeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(state.includeQuotedOriginal());
    EXPECT_TRUE(state.expandQuotedPreview());
    EXPECT_FALSE(canvas->quotePreview()->isVisible());
    // The splitter gives up the space through later layout work, so the height is waited for.
    ASSERT_TRUE(waitUntil([&] { return canvas->quotePane()->height() == ComposeEditorCanvas::quoteBarHeight; }));

    // The preview comes back at once because the expand flag was kept while the switch was off.
    QTest::mouseClick(canvas->includeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(state.includeQuotedOriginal());
    EXPECT_TRUE(canvas->quotePreview()->isVisible());

    // The other direction: folding the preview away changes neither the switch nor what will be
    // sent.
    QTest::mouseClick(canvas->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(state.expandQuotedPreview());
    EXPECT_TRUE(state.includeQuotedOriginal());
    EXPECT_FALSE(canvas->quotePreview()->isVisible());
    EXPECT_TRUE(canvas->includeSwitch()->isChecked());
}

TEST_F(ComposeCanvasTest, TheModeSwitchKeepsTheCharactersAndRemembersTheChoice) {
    ComposeContext fresh;
    fresh.id = Uuid::random();
    ComposeEditorCanvas* canvas = showCanvas(fresh);
    ASSERT_TRUE(canvas->richEditor());
    EXPECT_EQ(toolbar->modeSwitch()->text(), QStringLiteral("富文本"));
    EXPECT_EQ(toolbar->previewToggle(), nullptr);
    QTest::keyClicks(canvas->richEditor(), QStringLiteral("hello"));
    canvas->controller().insertInlineImage(pictureOf(10, 10), QStringLiteral("p.png"));
    // In the plain text the picture leaves only a line feed, with no placeholder character.
    EXPECT_EQ(state.bodyText(), QStringLiteral("hello\n"));

    QTest::mouseClick(toolbar->modeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(state.useRichTextEditor());
    // The choice is written to the preferences as well as to this window's state.
    EXPECT_FALSE(model->preferences().preferRichTextCompose());
    EXPECT_EQ(canvas->richEditor(), nullptr);
    // The rich editor has been destroyed, so the controller must have let go of its pointer to it.
    EXPECT_EQ(canvas->controller().textView, nullptr);
    EXPECT_TRUE(canvas->markdownEditor()->isVisible());
    // The source editor starts from the state's plain text, so the characters survive and the
    // picture does not.
    EXPECT_EQ(canvas->markdownEditor()->toPlainText(), QStringLiteral("hello\n"));
    EXPECT_EQ(toolbar->modeSwitch()->text(), QStringLiteral("Markdown"));

    // Typing in the source is the body; the preview renders it and the switch back starts over.
    QTest::keyClicks(canvas->markdownEditor(), QStringLiteral("**bold**"));
    // The typed text follows the line feed, so the source editor has its cursor at the end after
    // the switch.
    EXPECT_EQ(state.bodyText(), QStringLiteral("hello\n**bold**"));
    // The preview button exists only in Markdown mode; the same accessor gave null before the
    // switch.
    ASSERT_TRUE(toolbar->previewToggle());
    QTest::mouseClick(toolbar->previewToggle(), Qt::LeftButton);
    EXPECT_TRUE(state.showingMarkdownPreview());
    EXPECT_TRUE(canvas->markdownPreview()->isVisible());
    // The tag is left open in the search text so that attributes on it do not matter.
    EXPECT_TRUE(canvas->markdownPreview()->htmlContent().contains(QStringLiteral("<strong")))
        << canvas->markdownPreview()->htmlContent().toStdString();
    EXPECT_TRUE(canvas->markdownPreview()->allowRemoteImages());
    EXPECT_EQ(toolbar->previewToggle()->text(), QStringLiteral("返回编辑"));

    // Clicked while the preview is still showing, to check that leaving Markdown mode ends the
    // preview too.
    QTest::mouseClick(toolbar->modeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model->preferences().preferRichTextCompose());
    EXPECT_FALSE(state.showingMarkdownPreview());
    ASSERT_TRUE(canvas->richEditor());
    // The asterisks stay as plain characters; the switch back does not turn Markdown into
    // formatting.
    EXPECT_EQ(canvas->richEditor()->toPlainText(), QStringLiteral("hello\n**bold**"));
    // The picture inserted at the start is not restored, since only the plain text passed through
    // the switch.
    EXPECT_TRUE(canvas->controller().exportPayload().inlineAttachments.empty());
}

TEST_F(ComposeCanvasTest, TheStyleButtonsNameTheirKeysAsThisDesktopWritesThem) {
    ComposeContext fresh;
    fresh.id = Uuid::random();
    showCanvas(fresh);
    // The first of each pair is the key the control is looked up by, written with ⌘; the second is
    // the tooltip shown, written with Ctrl.
    for (const auto& [key, shown] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
             {u"粗体 (⌘B)", u"粗体 (Ctrl+B)"}, {u"斜体 (⌘I)", u"斜体 (Ctrl+I)"}, {u"下划线 (⌘U)", u"下划线 (Ctrl+U)"}}) {
        QToolButton* button = toolbar->control(QString::fromUtf16(key));
        ASSERT_TRUE(button) << QString::fromUtf16(key).toStdString();
        EXPECT_EQ(button->toolTip(), QString::fromUtf16(shown));
    }
}

TEST_F(ComposeCanvasTest, TheLinkPopoverInsertsOnlyATitledLinkToAnAddress) {
    ComposeContext fresh;
    fresh.id = Uuid::random();
    ComposeEditorCanvas* canvas = showCanvas(fresh);
    QTest::keyClicks(canvas->richEditor(), QStringLiteral("see "));
    QToolButton* link = toolbar->control(QStringLiteral("插入超链接"));
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(toolbar->linkPopover() && toolbar->linkPopover()->isVisible());
    EXPECT_TRUE(state.showingInsertLinkPopover());
    EXPECT_EQ(toolbar->linkURLField()->text(), QStringLiteral("https://"));
    EXPECT_FALSE(toolbar->linkInsertButton()->isEnabled());
    // Blanks alone do not count as a title, so the button stays disabled.
    QTest::keyClicks(toolbar->linkTitleField(), QStringLiteral("   "));
    EXPECT_FALSE(toolbar->linkInsertButton()->isEnabled());
    // The field now holds three blanks and "Docs". The blanks are gone from the inserted link, as
    // the body text below shows.
    QTest::keyClicks(toolbar->linkTitleField(), QStringLiteral("Docs"));
    EXPECT_TRUE(toolbar->linkInsertButton()->isEnabled());
    toolbar->linkURLField()->clear();
    QTest::keyClicks(toolbar->linkURLField(), QStringLiteral("https://example.org/docs"));
    QTest::mouseClick(toolbar->linkInsertButton(), Qt::LeftButton);
    EXPECT_FALSE(toolbar->linkPopover()->isVisible());
    EXPECT_FALSE(state.showingInsertLinkPopover());
    // The body gets the title, not the address, with one blank after it. The address appears only
    // in the exported HTML.
    EXPECT_EQ(state.bodyText(), QStringLiteral("see Docs "));
    EXPECT_TRUE(canvas->controller().exportPayload().htmlBody.contains(
        QStringLiteral("<a href=\"https://example.org/docs\">")));

    // Opened again it starts empty.
    QTest::mouseClick(link, Qt::LeftButton);
    // The title and address of the last link must not come back: the title is empty and the
    // address is the bare scheme again.
    EXPECT_TRUE(toolbar->linkTitleField()->text().isEmpty());
    EXPECT_EQ(toolbar->linkURLField()->text(), QStringLiteral("https://"));
}

TEST(MarkdownSnippets, SnippetsGoToTheEndAndListsAndQuotesStartALine) {
    struct Case {
        const char* name;
        QString body;
        MarkdownSnippet snippet;
        ResolvedLanguage language;
        QString expected;
    };
    const auto en = ResolvedLanguage::english;
    // Lists and quotes add a line feed only when the body does not already end a line: "word" gets
    // one, "word\n" gets no second one, and an empty body gets none. Bold, code and the other
    // inline snippets go straight after the last character.
    for (const Case& c : {
             Case{"list item on an empty body", QString(), MarkdownSnippet::listItem, en, QStringLiteral("- List item")},
             Case{"quote after a word", QStringLiteral("word"), MarkdownSnippet::quote, en,
                  QStringLiteral("word\n> Quote")},
             Case{"quote after a line feed", QStringLiteral("word\n"), MarkdownSnippet::quote, en,
                  QStringLiteral("word\n> Quote")},
             Case{"bold right after a word", QStringLiteral("word"), MarkdownSnippet::bold, en,
                  QStringLiteral("word**bold text**")},
             Case{"two list items", QStringLiteral("- List item"), MarkdownSnippet::listItem, en,
                  QStringLiteral("- List item\n- List item")},
             Case{"link", QString(), MarkdownSnippet::link, en, QStringLiteral("[Link text](https://example.com)")},
             Case{"Japanese quote", QString(), MarkdownSnippet::quote, ResolvedLanguage::japanese,
                  QStringLiteral("> 引用")},
             Case{"Chinese code", QStringLiteral("x "), MarkdownSnippet::inlineCode, ResolvedLanguage::chinese,
                  QStringLiteral("x `代码`")},
             Case{"Japanese italic", QString(), MarkdownSnippet::italic, ResolvedLanguage::japanese,
                  QStringLiteral("*斜体テキスト*")},
         }) {
        SCOPED_TRACE(c.name);
        // The language changes only the placeholder words; the Markdown marks around them are the
        // same in each.
        EXPECT_EQ(appendingMarkdownSnippet(c.body, c.snippet, c.language), c.expected);
    }
}

} // namespace
} // namespace tessary::testing
