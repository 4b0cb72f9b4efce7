// The technical information sheet: its rows for the cases support meets (no In-Reply-To, a removed
// account, a folder not loaded, inline attachments, either body), and the sheet as a person uses
// it: opened from the menu, following the shown message, only its title and button translated.
#include "ReaderSheetsTestSupport.h"

#include "ViewModels/AccountsArea.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/Reader/MessageTechnicalInfoSheet.h"

#include <QTextEdit>

#include <chrono>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Checks the technical information rows in two steps. A table test calls the function that builds
// the rows with changed copies of one message and compares labels, order and values with literal
// texts. The sheet tests then read the rows back from the open sheet's widgets and compare them
// with that same function's result, so they cover drawing, updating and closing and leave most
// wording to the table. The labels below are in display order and are the full set for a message
// without In-Reply-To; they stay Chinese in every interface language tested here.
const QStringList kLabelsWithoutReply{QStringLiteral("内部 ID"),     QStringLiteral("Message-ID"),
                                      QStringLiteral("所属账号"),     QStringLiteral("IMAP 文件夹"),
                                      QStringLiteral("IMAP UID"),     QStringLiteral("邮件大小"),
                                      QStringLiteral("正文格式"),     QStringLiteral("附件数量")};

QStringList labels(const std::vector<TechnicalInfoRow>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.first;
    return out;
}
// Returns the first match. The marker for a missing row keeps it apart from a row whose value is
// empty, which is what the body format row has when a message has neither body.
QString value(const std::vector<TechnicalInfoRow>& rows, const QString& label) {
    for (const auto& row : rows)
        if (row.first == label)
            return row.second;
    return QStringLiteral("<no row>");
}

// Only the id and the inline flag vary, since the rows report how many attachments there are and
// how many are inline.
MailAttachment attachment(const std::string& id, bool isInline) {
    return MailAttachment{.id = id, .filename = id + ".png", .mimeType = "image/png", .size = 10, .isInline = isInline};
}

TEST(TechnicalInfoRows, RowsForTheCasesSupportMeets) {
    MailAccount oauth = makeAccount(1);
    oauth.displayName = "Work";
    oauth.emailAddress = "me@work.example";
    oauth.authMethod = AuthMethod::oauth2;
    MailAccount password = makeAccount(2);
    password.authMethod = AuthMethod::password;
    // The path and the display name differ so that the folder row shows which is which: the name
    // first, then the path in parentheses.
    const MailFolder folder = makeFolder(oauth, "Projects/2026", FolderRole::custom, "2026");

    MailMessage base = makeMessage(folder, 4242, "Subject", "<abc@example.com>");
    // 1,234,567 bytes round to 1.2 whether a megabyte is taken as 1,000,000 or 1,048,576 bytes, so
    // this value does not pin down the unit.
    base.size = 1'234'567;

    // Each case edits a copy of the base message and passes the account and folder separately;
    // std::nullopt stands for a removed account or a folder that is not loaded. The expected list
    // may name just the rows a case is about, because the labels and their order are checked in
    // full for every case.
    struct Case {
        const char* name;
        std::function<void(MailMessage&)> change;
        std::optional<MailAccount> account;
        std::optional<MailFolder> folder;
        std::vector<std::pair<QString, QString>> expected; // rows checked by label
        int rowCount;
    };
    // Without an account the row falls back to a fixed text, and without a folder it shows the
    // message's own role, so that case sets the role to inbox. The attachment total includes
    // inline ones: a, b and c with b inline give 3 and 1.
    const Case cases[] = {
        {"no In-Reply-To: eight rows", [](MailMessage&) {}, oauth, folder,
         {{QStringLiteral("内部 ID"), QString::fromStdString(base.id)},
          {QStringLiteral("Message-ID"), QStringLiteral("<abc@example.com>")},
          {QStringLiteral("所属账号"), QStringLiteral("Work <me@work.example> (OAuth 2.0 浏览器授权)")},
          {QStringLiteral("IMAP 文件夹"), QStringLiteral("2026 (Projects/2026)")},
          {QStringLiteral("IMAP UID"), QStringLiteral("4242")},
          {QStringLiteral("邮件大小"), QStringLiteral("1.2 MB")},
          {QStringLiteral("正文格式"), QString()},
          {QStringLiteral("附件数量"), QStringLiteral("0（内联 0）")}},
         8},
        {"an empty In-Reply-To is no row", [](MailMessage& m) { m.inReplyTo = ""; }, oauth, folder, {}, 8},
        {"In-Reply-To: nine rows, after Message-ID",
         [](MailMessage& m) { m.inReplyTo = "<parent@example.com>"; }, oauth, folder,
         {{QStringLiteral("In-Reply-To"), QStringLiteral("<parent@example.com>")}}, 9},
        {"removed account and folder not loaded",
         [](MailMessage& m) { m.folderRole = FolderRole::inbox; }, std::nullopt, std::nullopt,
         {{QStringLiteral("所属账号"), QStringLiteral("未知")}, {QStringLiteral("IMAP 文件夹"), QStringLiteral("inbox")}}, 8},
        {"password account, no Message-ID", [](MailMessage& m) { m.messageIdHeader.reset(); }, password, folder,
         {{QStringLiteral("Message-ID"), QStringLiteral("（无）")},
          {QStringLiteral("所属账号"), QStringLiteral("Account 2 <user2@example.com> (授权码 / 密码)")}},
         8},
        {"three attachments, one inline",
         [](MailMessage& m) { m.attachments = {attachment("a", false), attachment("b", true), attachment("c", false)}; },
         oauth, folder, {{QStringLiteral("附件数量"), QStringLiteral("3（内联 1）")}}, 8},
        {"both bodies", [](MailMessage& m) { m.htmlBody = "<p>x</p>"; m.textBody = "x"; }, oauth, folder,
         {{QStringLiteral("正文格式"), QStringLiteral("HTML + 纯文本")}}, 8},
        {"only a text body", [](MailMessage& m) { m.textBody = ""; }, oauth, folder,
         {{QStringLiteral("正文格式"), QStringLiteral("纯文本")}}, 8},
        {"only an HTML body", [](MailMessage& m) { m.htmlBody = ""; }, oauth, folder,
         {{QStringLiteral("正文格式"), QStringLiteral("HTML")}}, 8},
        {"size below a kilobyte", [](MailMessage& m) { m.size = 532; }, oauth, folder,
         {{QStringLiteral("邮件大小"), QStringLiteral("532 bytes")}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy keeps one case's change from leaking into the next.
        MailMessage m = base;
        c.change(m);
        const auto rows = technicalInfoRows(m, c.account, c.folder);
        ASSERT_EQ(int(rows.size()), c.rowCount);
        QStringList expectedLabels = kLabelsWithoutReply;
        // The ninth row is In-Reply-To. Index 2 puts it after the internal ID and Message-ID and
        // before the account, so a row added at the wrong place fails as well as a missing one.
        if (c.rowCount == 9)
            expectedLabels.insert(2, QStringLiteral("In-Reply-To"));
        EXPECT_EQ(labels(rows), expectedLabels);
        for (const auto& [label, expected] : c.expected)
            EXPECT_EQ(value(rows, label), expected) << label.toStdString();
    }
}

class TechnicalInfoSheetTest : public ReaderSheetsTest {
protected:
    // Waits for the sheet to be visible but not for its rows, so a test that reads them has to
    // wait for the expected number itself.
    MessageTechnicalInfoSheet* openInfo(ReaderPaneView& pane) {
        chooseFromMoreMenu(pane, ReaderBarTexts::messageInfo());
        EXPECT_TRUE(waitUntil([&] { return pane.technicalInfoSheet() && pane.technicalInfoSheet()->isVisible(); }));
        return pane.technicalInfoSheet();
    }
    // The rows as drawn: each label beside its value.
    static std::vector<TechnicalInfoRow> drawnRows(QWidget* sheet) {
        std::vector<TechnicalInfoRow> rows;
        // The rows come in the order findChildren meets them in the widget tree, and the tests
        // compare them in that order, so a change in how the sheet nests or adds its rows can show
        // up here.
        for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("technicalInfoRow"))) {
            auto* label = row->findChild<QLabel*>(QStringLiteral("technicalInfoLabel"));
            auto* value = row->findChild<QTextEdit*>(QStringLiteral("technicalInfoValue"));
            // A row lacking either part is left out, so it appears as a wrong row count and not as
            // a crash.
            if (label && value)
                rows.emplace_back(label->text(), value->toPlainText());
        }
        return rows;
    }
};

TEST_F(TechnicalInfoSheetTest, ShowsTheRowsFollowsTheMessageAndTranslatesOnlyItsTitle) {
    MailMessage first = message(7, "Quarterly report");
    // Long enough that it cannot fit on one line of the 540-pixel sheet, which the wrapping check
    // below depends on.
    first.messageIdHeader = "<report-2026-q4-with-a-rather-long-identifier-that-has-to-wrap@mail.example.com>";
    first.inReplyTo = "<parent@example.com>";
    first.size = 48'000;
    first.attachments = {attachment("a", false), attachment("b", true)};
    MailMessage second = message(8, "Lunch");
    ReaderPaneView& pane = open({first, second});
    select(pane, first.id);
    MessageTechnicalInfoSheet* sheet = openInfo(pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(540, 380));
    EXPECT_EQ(sheetTitle(sheet), QStringLiteral("邮件技术信息与信头"));

    // Built from the message the pane holds, with the account and folder the model finds for it,
    // so both sides start from the same data. The two literal checks further down make sure the
    // lookups really found something.
    const auto expected =
        technicalInfoRows(pane.context().analysis()->message, model->accountsArea().account(first.accountId),
                          model->accountsArea().folder(first.folderId));
    // Nine rows because the first message has an In-Reply-To. The wait comes before the comparison
    // since the rows may be filled in after the sheet appears.
    ASSERT_TRUE(waitUntil([&] { return drawnRows(sheet).size() == 9; }));
    EXPECT_EQ(drawnRows(sheet), expected);
    EXPECT_EQ(value(expected, QStringLiteral("IMAP 文件夹")), QStringLiteral("INBOX (INBOX)"));
    EXPECT_EQ(value(expected, QStringLiteral("所属账号")),
              QStringLiteral("Account 1 <user1@example.com> (授权码 / 密码)"));
    // A long identifier wraps inside the sheet instead of running out of it.
    for (QTextEdit* valueView : sheet->findChildren<QTextEdit*>(QStringLiteral("technicalInfoValue"))) {
        // Maps the view's right edge into the sheet's coordinates. The point lies just past the
        // last pixel, so being equal to the sheet's width still counts as inside.
        EXPECT_LE(valueView->mapTo(sheet, QPoint(valueView->width(), 0)).x(), sheet->width());
        EXPECT_TRUE(valueView->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    spinFor(200ms);
    saveSheetScreenshot(*sheet, QStringLiteral("technical-info-zh-light"));

    // Only the title and the close button follow the language.
    L10n::shared().setPreference(AppLanguage::en);
    ASSERT_TRUE(waitUntil([&] { return sheetTitle(sheet) == QStringLiteral("Message Info & Headers"); }));
    EXPECT_EQ(qobject_cast<ShapeButton*>(button(sheet, "sheetClose"))->text(), QStringLiteral("Close"));
    // The expected rows were built before the language changed, so equality here means that
    // neither labels nor values were translated.
    EXPECT_EQ(drawnRows(sheet), expected);
    QApplication::setPalette(ColorSchemeController::darkPalette());
    spinFor(300ms);
    saveSheetScreenshot(*sheet, QStringLiteral("technical-info-en-dark"));

    // Another message shown: the sheet stays and shows that one's facts.
    select(pane, second.id);
    // The second message has no In-Reply-To, so the drop from nine rows to eight shows that the
    // sheet has moved on to it.
    ASSERT_TRUE(waitUntil([&] { return drawnRows(sheet).size() == 8; }));
    // The same sheet object is kept and refilled, unlike the raw source sheet, which closes when
    // another message is selected.
    EXPECT_EQ(pane.technicalInfoSheet(), sheet);
    EXPECT_EQ(value(drawnRows(sheet), QStringLiteral("内部 ID")), QString::fromStdString(second.id));

    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !pane.context().state().showingTechnicalInfo; }));
    EXPECT_TRUE(waitUntil([&] { return pane.technicalInfoSheet() == nullptr; }));
}

TEST_F(TechnicalInfoSheetTest, TakesTheWindowsTintAndTheCloseButtonClosesIt) {
    MailMessage m = message(1, "Hello");
    ReaderPaneView& pane = open({m});
    // Starts from the window's current palette and replaces one role, so the other colors stay as
    // they were.
    const auto tint = [&](const QColor& color) {
        QPalette pal = pane.window()->palette();
        pal.setColor(QPalette::Highlight, color);
        pane.window()->setPalette(pal);
    };
    // Set before the sheet exists, so the check after opening needs no wait: the sheet must have
    // the tint from the start.
    tint(QColor(200, 30, 90));
    select(pane, m.id);
    MessageTechnicalInfoSheet* sheet = openInfo(pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->palette().color(QPalette::Highlight), QColor(200, 30, 90));
    tint(QColor(20, 160, 90));
    // This time the sheet is already open and the new color has to reach it, so the check allows
    // time for that.
    EXPECT_TRUE(waitUntil([&] { return sheet->palette().color(QPalette::Highlight) == QColor(20, 160, 90); }));
    click(button(sheet, "sheetClose"));
    // The button has to end in the same state as Escape: the flag cleared first, then no sheet
    // left in the pane.
    ASSERT_TRUE(waitUntil([&] { return !pane.context().state().showingTechnicalInfo; }));
    EXPECT_TRUE(waitUntil([&] { return pane.technicalInfoSheet() == nullptr; }));
}

} // namespace
} // namespace tessary::testing
