// The raw source sheet: the cut at 120,000 user-perceived characters, the repair of invalid UTF-8,
// and the sheet as a person uses it (copy takes the whole source, export asks where to save,
// Escape closes, another message closes it, the language changes its texts but not the note).
#include "ReaderSheetsTestSupport.h"

#include "Platform/Text.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/Reader/RawMIMECardSheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Checks the raw source text at two levels: first through the functions that produce it, called
// directly on strings and messages, then through the sheet opened from the reader's menu. The
// direct tests compare the shown text with its source, so a cut has to land between user-perceived
// characters and a repair has to give an exact number of replacements. The sheet tests open a pane
// on seeded messages, select one, wait for the exported text to arrive, and only then act on the
// sheet. The note below is matched as an exact ending, so its wording must stay equal to what the
// sheet appends.
const QString kNote = QStringLiteral("\n\n…（已截断超长附件编码内容，完整原文请点击右上角导出 .eml）");

// `count` user-perceived characters, several of them more than one code point or code unit long.
std::string graphemes(std::size_t count) {
    // One round of the seven pieces is 7 user-perceived characters but 15 UTF-16 units and 26
    // UTF-8 bytes, so a limit counted in units or bytes would cut somewhere else. The flag always
    // has CR LF before it, so it cannot pair up with another flag and change the count.
    static const char* const pieces[] = {"a", "e\u0301", "中", "👍🏽", "\r\n", "🇨🇳", "="};
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += pieces[i % std::size(pieces)];
    return text;
}

TEST(RawSourceText, IsCutAfterTheLimitInUserPerceivedCharacters) {
    struct Case {
        std::size_t length;
        bool cut;
    };
    // 120,000 is 7 × 17,142 + 6, so the last piece kept is the flag and the first one dropped, at
    // 120,001, is "=". Length 0 checks that an empty source stays empty and gets no note.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{120000, false}, Case{120001, true}, Case{250000, true}}) {
        SCOPED_TRACE(c.length);
        const std::string source = graphemes(c.length);
        const QString shown = RawSource::shownText(source);
        if (!c.cut) {
            EXPECT_EQ(shown, QString::fromStdString(source));
            continue;
        }
        // This has to stop the test on failure, because chopped() below is undefined for a length
        // greater than the string's own.
        ASSERT_TRUE(shown.endsWith(kNote));
        const std::string kept = shown.chopped(kNote.size()).toStdString();
        EXPECT_EQ(text::graphemeCount(kept), RawSource::kShownCharacters);
        // The count alone would also pass for altered text. Comparing with the same number of
        // bytes of the source shows that the kept part is an unchanged prefix.
        EXPECT_EQ(kept, source.substr(0, kept.size()));
    }
}

TEST(RawSourceText, InvalidUTF8BecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* bytes;
        const char* repaired;
    };
    // The literals are split before "b" because a \x escape takes every hex digit that follows it,
    // so "\x82b" would be read as one escape. The counts follow from which second byte a lead
    // allows: E2 82 is a good start and is replaced as a whole, while F0 needs 90 to BF next and
    // ED needs 80 to 9F, so F0 80 and ED A0 break after the first byte.
    const Case cases[] = {
        {"<a\xE2\x82" "b@x>", "<a\uFFFD" "b@x>"},             // a cut three-byte sequence: one
        {"<a\xF0\x9F\x98" "b@x>", "<a\uFFFD" "b@x>"},         // a cut four-byte sequence: one
        {"<a\xF0\x80\x80" "b@x>", "<a\uFFFD\uFFFD\uFFFD" "b@x>"}, // overlong lead: each byte
        {"<a\xED\xA0\x80" "b@x>", "<a\uFFFD\uFFFD\uFFFD" "b@x>"}, // a surrogate: each byte
        {"<a\xFF\xFE" "b@x>", "<a\uFFFD\uFFFD" "b@x>"},       // bytes that never start one
        {"<a\xC3\xA9" "b@x>", "<a\u00E9" "b@x>"},             // valid: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repaired);
        MailMessage message = makeMessage(makeFolder(makeAccount(1), "INBOX", FolderRole::inbox), 1, "Repair");
        message.textBody = "body";
        // The bad bytes enter through a header field, so the repair is checked on the exported
        // message and not on a bare string.
        message.references = c.bytes;
        const std::string repaired = RawSource::repairedText(message);
        EXPECT_TRUE(text::isValidUtf8(repaired));
        // The "<a" and "b@x>" around the replacements make their number exact: one too many or too
        // few and the search finds nothing.
        EXPECT_NE(repaired.find(std::string("References: ") + c.repaired), std::string::npos);
        // The sheet and the copy read the same repaired text; nothing is cut at the bad bytes.
        EXPECT_TRUE(RawSource::fullText(message).contains(QString::fromUtf8(c.repaired)));
        // A short source ends with its own line break, which also shows that no note was appended
        // after the repair.
        EXPECT_TRUE(RawSource::shownText(repaired).endsWith(QStringLiteral("--\r\n")) ||
                    RawSource::shownText(repaired).endsWith(QStringLiteral("\r\n")));
    }
}

class RawSourceSheetTest : public ReaderSheetsTest {
protected:
    // A message whose exported source is far longer than the sheet shows: a 300 KB attachment.
    MailMessage hugeMessage(std::uint32_t uid) {
        MailMessage m = message(uid, "Quarterly archive");
        Bytes data(300 * 1024);
        // 251 is prime, so the values run through all of 0 to 250 before they repeat: 7, 138, 18
        // and so on. The data is the same on every run.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t((i * 131 + 7) % 251);
        m.attachments = {MailAttachment{.id = "huge-" + std::to_string(uid), .messageId = m.id,
                                        .filename = "archive.bin", .mimeType = "application/octet-stream",
                                        .size = std::int64_t(data.size()), .data = data}};
        // The flag is a field of its own beside the list, so both are set to keep the message
        // consistent.
        m.hasAttachments = true;
        return m;
    }
    RawMIMECardSheet* openRawSource(ReaderPaneView& pane) {
        // The sheet can be visible before its text is there, so there are two waits, and each poll
        // asks the pane again because the pointer may still be null. A failed wait does not stop
        // the test here, which is why callers assert that the result is not null.
        chooseFromMoreMenu(pane, ReaderBarTexts::viewRawSource());
        EXPECT_TRUE(waitUntil([&] { return pane.rawSourceSheet() && pane.rawSourceSheet()->isVisible(); }));
        // The source is exported on the worker pool.
        EXPECT_TRUE(waitUntil([&] { return pane.rawSourceSheet() && pane.rawSourceSheet()->hasText(); }));
        return pane.rawSourceSheet();
    }
    static QPlainTextEdit* textOf(RawMIMECardSheet* sheet) {
        return sheet->findChild<QPlainTextEdit*>(QStringLiteral("rawSourceText"));
    }
};

TEST_F(RawSourceSheetTest, AHugeSourceIsCutWithTheNoteAndCopyTakesAllOfIt) {
    MailMessage huge = hugeMessage(1);
    ReaderPaneView& pane = open({huge});
    select(pane, huge.id);
    RawMIMECardSheet* sheet = openRawSource(pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(760, 540));
    EXPECT_EQ(sheetTitle(sheet), QStringLiteral("邮件原始源码 (RFC 5322 / MIME)"));

    const QString shown = textOf(sheet)->toPlainText();
    ASSERT_TRUE(shown.endsWith(kNote));
    // CR LF reads as one line break in the text view.
    EXPECT_EQ(text::graphemeCount(shown.chopped(kNote.size()).toStdString()), RawSource::kShownCharacters);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("From: ")));
    EXPECT_TRUE(textOf(sheet)->isReadOnly());
    EXPECT_TRUE(textOf(sheet)->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Text left by an earlier copy could otherwise satisfy the checks below.
    QGuiApplication::clipboard()->clear();
    click(button(sheet, "rawSourceCopy"));
    // The banner serves as the sign that the copy is finished, so the clipboard is read only after
    // it appears.
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(copied.contains(QStringLiteral("已截断")));
    // In base64 the 307,200 attachment bytes alone take 409,600 characters, so a copy of the
    // shortened text could not reach this bound.
    EXPECT_GT(copied.size(), 400000);
    // The last line of the attachment's encoding and the closing boundary are on the clipboard.
    EXPECT_TRUE(copied.endsWith(QStringLiteral("--\r\n")));
    ASSERT_TRUE(model->presentation().bannerNotice().has_value());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已复制 邮件原始源码 到剪贴板"));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    // Copy leaves the sheet open.
    spinFor(50ms);
    // Comparing pointers also rules out that the sheet was closed and a new one opened in its
    // place.
    EXPECT_EQ(pane.rawSourceSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(RawSourceSheetTest, ExportAsksWhereToSaveAndEscapeCloses) {
    MailMessage m = message(1, "Project: plan/v2");
    ReaderPaneView& pane = open({m});
    select(pane, m.id);
    RawMIMECardSheet* sheet = openRawSource(pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(textOf(sheet)->toPlainText().contains(QStringLiteral("已截断")));

    click(button(sheet, "rawSourceExport"));
    ASSERT_TRUE(waitUntil([&] { return !desktop.suggestedSaveNames.empty(); }));
    // The colon and the slash each become a hyphen, the space stays, and the extension is added.
    EXPECT_EQ(desktop.suggestedSaveNames.front(), QStringLiteral("Project- plan-v2.eml"));
    spinFor(50ms);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(pane.context().state().showingRawSource);

    QTest::keyClick(sheet, Qt::Key_Escape);
    // The state flag drops first and the pane lets go of the sheet afterwards, so each gets its
    // own wait.
    ASSERT_TRUE(waitUntil([&] { return !pane.context().state().showingRawSource; }));
    EXPECT_TRUE(waitUntil([&] { return pane.rawSourceSheet() == nullptr; }));
}

TEST_F(RawSourceSheetTest, AnotherMessageClosesItAndTheLanguageChangesItsTextsButNotTheNote) {
    MailMessage huge = hugeMessage(1);
    MailMessage other = message(2, "Other");
    ReaderPaneView& pane = open({huge, other});
    select(pane, huge.id);
    RawMIMECardSheet* sheet = openRawSource(pane);
    ASSERT_NE(sheet, nullptr);

    saveSheetScreenshot(*sheet, QStringLiteral("raw-source-zh-light"));
    L10n::shared().setPreference(AppLanguage::en);
    // The title is the signal that the new language has reached the sheet; the button texts are
    // then read without further waiting.
    ASSERT_TRUE(waitUntil([&] { return sheetTitle(sheet) == QStringLiteral("Raw Message Source (RFC 5322 / MIME)"); }));
    auto* copy = qobject_cast<ShapeButton*>(button(sheet, "rawSourceCopy"));
    auto* exportButton = qobject_cast<ShapeButton*>(button(sheet, "rawSourceExport"));
    auto* close = qobject_cast<ShapeButton*>(button(sheet, "sheetClose"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Source"));
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export .eml"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_TRUE(textOf(sheet)->toPlainText().endsWith(kNote));
    // The palette belongs to the whole application; the fixture's TearDown sets the light one
    // again for the next test.
    QApplication::setPalette(ColorSchemeController::darkPalette());
    spinFor(300ms);
    saveSheetScreenshot(*sheet, QStringLiteral("raw-source-en-dark"));
    L10n::shared().setPreference(AppLanguage::ja);
    ASSERT_TRUE(waitUntil([&] { return sheetTitle(sheet) == QStringLiteral("元のメッセージソース (MIME)"); }));
    EXPECT_EQ(copy->text(), QStringLiteral("ソースをコピー"));
    EXPECT_EQ(exportButton->text(), QStringLiteral(".eml 書き出し"));

    // Closing may delete the sheet, which would leave the raw pointer dangling. The QPointer turns
    // null in that case, so the wait accepts a deleted sheet as well as a hidden one.
    QPointer<RawMIMECardSheet> watched(sheet);
    select(pane, other.id);
    ASSERT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
    EXPECT_FALSE(pane.context().state().showingRawSource);
    EXPECT_EQ(pane.rawSourceSheet(), nullptr);
}

} // namespace
} // namespace tessary::testing
