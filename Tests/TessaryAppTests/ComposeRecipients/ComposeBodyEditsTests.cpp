// The body edits the compose window makes by itself: the signature block swapped at the end,
// template variables filled with any text, templates and sender names written in, all of them
// over the plain body and over the rich document, whose formatting around the change stays.
#include "Localization/L10n.h"
#include "Models/MailAccount.h"
#include "Models/MailTemplate.h"
#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

namespace Edits = ComposeSheetEdits;

// Decodes the literals as UTF-8, which the Chinese names and texts below need whatever the locale
// is.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// A rich body as a person makes one: bold text, a link, an inline image, a table, and a last
// paragraph whose text is given (formatted bold when asked).
class RichBodyFixture {
public:
    // Builds the document piece by piece, giving each text its format explicitly so that bold or
    // the link does not run on into the next piece. The given text comes last because signatures
    // are swapped at the end of the body.
    explicit RichBodyFixture(const QString& last, bool lastBold = false) {
        QTextCursor cursor(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(u("Hello"), bold);
        cursor.insertText(u(" see "), QTextCharFormat());
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(u("https://example.com/a"));
        cursor.insertText(u("the page"), link);
        cursor.insertBlock();
        document.addResource(QTextDocument::ImageResource, QUrl(u("cid:logo")), QImage(4, 4, QImage::Format_ARGB32));
        QTextImageFormat image;
        image.setName(u("cid:logo"));
        cursor.insertImage(image);
        cursor.insertBlock();
        cursor.insertTable(2, 2);
        // insertTable leaves the cursor in the first cell. Without this move the last text would
        // land inside the table and not in the paragraph after it.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(last, lastBold ? bold : QTextCharFormat());
        rich.document = &document;
        state.setUseRichTextEditor(true);
        // State and document start with the same plain text. The edits change both, and
        // expectFormattingKept compares them again after an edit.
        state.setBodyText(document.toPlainText());
    }

    // Whether the formatting made before the edit is all still there.
    void expectFormattingKept() {
        EXPECT_TRUE(fragmentFormat(u("Hello")).fontWeight() == QFont::Bold);
        EXPECT_EQ(fragmentFormat(u("the page")).anchorHref(), u("https://example.com/a"));
        int images = 0;
        int tables = 0;
        // An inline image is a fragment with an image format, so the fragments of each paragraph
        // are searched. The table is a frame, counted among the direct children of the root frame.
        // Both counts must be exactly one, which catches a lost object as well as a doubled one.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) ++images;
        }
        for (QTextFrame* frame : document.rootFrame()->childFrames())
            if (qobject_cast<QTextTable*>(frame)) ++tables;
        EXPECT_EQ(images, 1);
        EXPECT_EQ(tables, 1);
        EXPECT_EQ(document.toPlainText(), state.bodyText());
    }

    // Returns the format of the first fragment that holds the whole text. A fragment has a single
    // format, so a match also proves that the text is formatted evenly; text split over two
    // formats is not found. In that case the test is marked as failed and a default format is
    // returned, so the caller can go on.
    QTextCharFormat fragmentFormat(const QString& text) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(text)) return it.fragment().charFormat();
        }
        ADD_FAILURE() << "no fragment holds " << text.toStdString();
        return {};
    }

    QTextDocument document;
    ComposeSheetState state;
    Edits::RichBody rich;
};

// The applied block is what the state remembers of the last signature, including the two line
// feeds and the "--" line before it. The edit relies on it to find the old signature in the body.
struct SignatureCase {
    const char* name;
    QString body;
    QString appliedBlock;
    QString signature;
    QString expectedBody;
};

TEST(SignatureSwap, TheBlockIsSwappedAtTheEndOfTheBody) {
    const QString best = u("\n\n--\nBest");
    // The remembered block is removed only where the body still ends with it exactly. "Be st" no
    // longer matches "Best", so that block is kept as the person's own text and the new one
    // follows it. With two equal blocks the first stays, because only the end of the body is
    // swapped.
    const std::vector<SignatureCase> cases{
        {"a signature goes after one line", u("Hello"), u(""), u("Best"), u("Hello\n\n--\nBest")},
        {"blanks around the text change nothing", u("Hello"), u(""), u("  \n Best \n\t"), u("Hello\n\n--\nBest")},
        {"an empty signature removes the block", u("Hello\n\n--\nBest"), best, u(""), u("Hello")},
        {"the same signature again leaves the body", u("Hello\n\n--\nBest"), best, u("Best"), u("Hello\n\n--\nBest")},
        {"another account's signature replaces it", u("Hello\n\n--\nBest"), best, u("Cheers\nAnn"),
         u("Hello\n\n--\nCheers\nAnn")},
        {"an edited block stays and the new one is appended", u("Hello\n\n--\nBe st"), best, u("Ann"),
         u("Hello\n\n--\nBe st\n\n--\nAnn")},
        {"only the last of two blocks is replaced", u("A\n\n--\nBest\n\n--\nBest"), best, u("Ann"),
         u("A\n\n--\nBest\n\n--\nAnn")},
        {"no signature on a body without block changes nothing", u("Hello"), u(""), u(" "), u("Hello")},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeSheetState state;
        state.setUseRichTextEditor(false);
        state.setBodyText(c.body);
        state.setAppliedSignatureBlock(c.appliedBlock);
        // The empty second argument carries no document, so the edit works on the plain body
        // alone.
        Edits::applyCustomSignatureText(state, {}, c.signature);
        EXPECT_EQ(state.bodyText(), c.expectedBody);
        // The state must remember the trimmed form that was written: "  \n Best \n\t" is kept as
        // "\n\n--\nBest". A blank signature leaves nothing to remember, and the next swap then
        // simply appends.
        EXPECT_EQ(state.appliedSignatureBlock(), c.signature.trimmed().isEmpty() ? u("") : u("\n\n--\n") + c.signature.trimmed());
    }
}

TEST(SignatureSwap, TheRichDocumentChangesLikeTheBodyAndKeepsItsFormatting) {
    // The last paragraph is bold and the plain style has a size of 13, so a block that took its
    // format from its neighbour can be told from one that uses the plain style.
    RichBodyFixture body(u("Regards"), true);
    QTextCharFormat plain;
    plain.setFontPointSize(13);
    body.rich.plainStyle = plain;

    Edits::applyCustomSignatureText(body.state, body.rich, u("Ann Lee\nexample.com"));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Regards\n\n--\nAnn Lee\nexample.com")));
    body.expectFormattingKept();
    // The block takes the editor's plain body style, not the bold of the text before it.
    EXPECT_NE(body.fragmentFormat(u("Ann Lee")).fontWeight(), QFont::Bold);
    EXPECT_EQ(body.fragmentFormat(u("Ann Lee")).fontPointSize(), 13);

    // The second swap has to find the two-line block written by the first one, in the document as
    // well as in the body, and remove all of it.
    Edits::applyCustomSignatureText(body.state, body.rich, u("Bo"));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Regards\n\n--\nBo")));
    body.expectFormattingKept();

    // An empty signature also takes away the line feeds and dashes, so the body ends in "Regards"
    // again, still bold.
    Edits::applyCustomSignatureText(body.state, body.rich, u(""));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Regards")));
    body.expectFormattingKept();
    EXPECT_TRUE(body.fragmentFormat(u("Regards")).fontWeight() == QFont::Bold);
}

TEST(TemplateVariableFill, ValuesWithDollarSignsAndBackslashesGoInUnchanged) {
    // QString::replace with a regular expression reads \1 in the replacement as a captured group,
    // and other replacement syntaxes use $1 or $&. These values must reach the text as plain
    // characters.
    const QStringList values{u("$1"), u("$0 and \\0"), u("\\1\\2"), u("C:\\Users\\ann\\"), u("$&"), u("\\"),
                             u("${name}"), u("\\n")};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        RichBodyFixture body(u("Dear {{ name }}, about {{name}}."));
        body.state.setSubject(u("For {{name}}"));
        // The blanks around the input are trimmed before it is filled in. The body holds the
        // variable with and without inner blanks, and one call must fill both as well as the
        // subject, then drop the used input.
        body.state.setTemplateVariableInputs({{u("name"), u("  ") + value + u(" ")}});
        Edits::applySingleTemplateVariable(body.state, body.rich, u("name"));
        EXPECT_EQ(body.state.subject(), u("For ") + value);
        EXPECT_TRUE(body.state.bodyText().endsWith(u("Dear ") + value + u(", about ") + value + u(".")));
        body.expectFormattingKept();
        EXPECT_TRUE(body.state.templateVariableInputs().isEmpty());
    }
}

TEST(TemplateVariableFill, AFilledVariableKeepsTheFormattingOfTheBody) {
    // The second placeholder has a line feed inside its braces and the third a blank; both count
    // as the same variable. The paragraph is bold so that the format of the filled text can be
    // checked.
    RichBodyFixture body(u("Dear {{客户姓名}}, project {{\n项目名 }} and {{ 项目名}}."), true);
    body.state.setSubject(u("{{项目名}} kickoff"));
    body.state.setHighlightedTemplateVar(u("项目名"));
    body.state.setTemplateVariableInputs({{u("项目名"), u("Atlas")}, {u("客户姓名"), u("  ")}, {u("gone"), u("x")}});

    Edits::applyAllTemplateVariableInputs(body.state, body.rich);
    EXPECT_EQ(body.state.subject(), u("Atlas kickoff"));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Dear {{客户姓名}}, project Atlas and Atlas.")));
    body.expectFormattingKept();
    // The filled text takes the format of the placeholder it replaced.
    EXPECT_TRUE(body.fragmentFormat(u("Atlas and Atlas")).fontWeight() == QFont::Bold);
    // The filled input is gone, and so is the one for "gone", which has no placeholder in the
    // text. The blank input stays, since its placeholder is still waiting for a value.
    EXPECT_EQ(body.state.templateVariableInputs(), (ComposeSheetState::TemplateVariableInputs{{u("客户姓名"), u("  ")}}));
    // The highlight pointed at the variable that has just been filled, so it is cleared.
    EXPECT_EQ(body.state.highlightedTemplateVar(), std::nullopt);
    EXPECT_EQ(Edits::placeholders(body.state), QStringList{u("客户姓名")});

    // A blank input fills nothing.
    Edits::applySingleTemplateVariable(body.state, body.rich, u("客户姓名"));
    EXPECT_EQ(Edits::placeholders(body.state), QStringList{u("客户姓名")});
}

TEST(TemplateInCompose, ATemplateGoesAboveTheRichBodyWithoutLosingItsFormatting) {
    // No account is given below, so the sender falls back to a localized word; the language is
    // fixed to make that word 我.
    L10n::shared().setPreference(AppLanguage::zhHans);
    RichBodyFixture body(u("Regards"));
    // The comma inside the quotes belongs to the name and does not separate recipients. The
    // template takes the first recipient only, so 收件人 in the subject and recipient in the body
    // both become "Doe, Jane".
    body.state.setToText(u("\"Doe, Jane\" <jane@example.com>; bo@example.com, "));
    MailTemplate chosen{.name = "Hi", .subject = "Hi {{收件人}}", .body = "Dear {{recipient}},\nfrom {{sender}}"};
    Edits::applyTemplate(body.state, body.rich, chosen, {});
    EXPECT_EQ(body.state.subject(), u("Hi Doe, Jane"));
    // The template is put in front of the existing body with an empty line between them, so "Hello
    // see the page" follows unchanged.
    EXPECT_TRUE(body.state.bodyText().startsWith(u("Dear Doe, Jane,\nfrom 我\n\nHello see the page\n")));
    body.expectFormattingKept();
    EXPECT_EQ(body.state.lastAppliedTemplateSenderName(), std::optional<QString>(u("我")));

    // The name to replace is the one the state recorded when the template was applied, which is
    // how a later change of sender can find it.
    Edits::replaceSenderName(body.state, body.rich, u("我"), u("Ann"));
    EXPECT_TRUE(body.state.bodyText().startsWith(u("Dear Doe, Jane,\nfrom Ann\n\n")));
    body.expectFormattingKept();
}

TEST(TemplateInCompose, TheSenderNameIsRewrittenBeforeTheSignatureBlockOnly) {
    RichBodyFixture body(u("Thanks, Ann\nAnn"), true);
    Edits::applyCustomSignatureText(body.state, body.rich, u("Ann Lee"));
    // Before the call the body ends in "Thanks, Ann\nAnn\n\n--\nAnn Lee". Only the second Ann
    // changes: it is the last one before the signature block. Changing the name inside the block
    // would make it differ from the remembered one, and the next swap could not remove it.
    Edits::replaceSenderName(body.state, body.rich, u("Ann"), u("Bo"));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Thanks, Ann\nBo\n\n--\nAnn Lee")));
    body.expectFormattingKept();
    // The name keeps the format of the text it replaced.
    EXPECT_TRUE(body.fragmentFormat(u("Bo")).fontWeight() == QFont::Bold);
    // The block is found again and swapped whole.
    Edits::applyCustomSignatureText(body.state, body.rich, u("Bo Chan"));
    EXPECT_TRUE(body.state.bodyText().endsWith(u("Thanks, Ann\nBo\n\n--\nBo Chan")));
    EXPECT_EQ(body.document.toPlainText(), body.state.bodyText());
}

TEST(TemplateInCompose, ABlankBodyIsReplacedByTheTemplate) {
    ComposeSheetState state;
    state.setUseRichTextEditor(false);
    // A body of blanks and line feeds counts as empty, so the template replaces it and no leftover
    // blanks follow the new text.
    state.setBodyText(u("  \n "));
    MailAccount account;
    account.displayName = "Ann Lee";
    account.emailAddress = "ann@example.com";
    Edits::applyTemplate(state, {}, MailTemplate{.subject = "S", .body = "B {{sender}}"}, {.account = account});
    EXPECT_EQ(state.subject(), u("S"));
    // The expected name is asked from the account, so the test does not depend on how a sign-off
    // name is formed.
    EXPECT_EQ(state.bodyText(), u("B ") + QString::fromStdString(account.preferredSignOffName()));
    // Now the body has text, so the second template goes above it. The subject is already set and
    // stays "S"; a template does not overwrite it.
    Edits::applyTemplate(state, {}, MailTemplate{.subject = "T", .body = "C"}, {.account = account});
    EXPECT_EQ(state.subject(), u("S"));
    EXPECT_EQ(state.bodyText(), u("C\n\nB ") + QString::fromStdString(account.preferredSignOffName()));
}

} // namespace
} // namespace tessary::testing
