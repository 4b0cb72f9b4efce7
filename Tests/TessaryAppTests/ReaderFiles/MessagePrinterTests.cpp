// The printed form of a message: header lines, separator and body, and what the privacy
// preferences take out of an HTML body; printed to a PDF file.
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "Views/Reader/MessagePrinter.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

// Sixty U+2500 characters. The tests compare the whole line, so a change to either the character
// or the count in the printed rule fails them.
const QString separator = QString(60, QChar(0x2500));

// Leaves the body to each test. The parts are picked for their edge cases: a sender without a
// name, a recipient whose name holds quotes, one without a name, and an inline image between two
// ordinary attachments.
MailMessage printedMessage() {
    MailMessage message = testing::makeMessage(testing::makeFolder(testing::makeAccount(1), "INBOX", FolderRole::inbox), 1, "Quarterly report");
    message.from = EmailAddress{.name = std::nullopt, .address = "alice@example.com"};
    message.to = {EmailAddress{.name = "Bob \"B\"", .address = "bob@example.com"}, EmailAddress{.address = "carol@example.com"}};
    MailAttachment pdf{.id = "1", .filename = "report.pdf", .mimeType = "application/pdf"};
    MailAttachment logo{.id = "2", .filename = "logo.png", .mimeType = "image/png", .isInline = true};
    MailAttachment sheet{.id = "3", .filename = "data.xlsx", .mimeType = "application/vnd.ms-excel"};
    message.attachments = {pdf, logo, sheet};
    return message;
}

TEST(MessagePrinter, HeaderLinesInChineseInEveryLanguage) {
    // The preference is shared by the whole process. English is set while the document is built,
    // to show that the labels stay Chinese, and Chinese is set again before the first assertion
    // that could leave the test early.
    L10n::shared().setPreference(AppLanguage::en);
    MailMessage message = printedMessage();
    message.textBody = "Numbers attached.";
    const QString text = MessagePrinter::buildDocument(message, {})->toPlainText();
    L10n::shared().setPreference(AppLanguage::zhHans);

    const QStringList lines = text.split(u'\n');
    // Fatal, because the checks below index up to lines[8].
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], u"Quarterly report"_s);
    EXPECT_EQ(lines[1], QString());
    // Without a name the sender's address stands in for it and appears twice, while carol in the
    // recipient line is printed as a bare address.
    EXPECT_EQ(lines[2], u"发件人：alice@example.com <alice@example.com>"_s);
    EXPECT_EQ(lines[3], u"收件人：\"Bob \\\"B\\\"\" <bob@example.com>, carol@example.com"_s);
    EXPECT_TRUE(lines[4].startsWith(u"日期："_s));
    // The inline logo.png is left out without leaving a doubled separator between its neighbours.
    EXPECT_EQ(lines[5], u"附件：report.pdf、data.xlsx"_s);
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], separator);
    EXPECT_EQ(lines[8], QString());
    EXPECT_TRUE(text.endsWith(u"Numbers attached."_s));
    EXPECT_FALSE(text.contains(u"抄送："_s));
}

TEST(MessagePrinter, EmptySubjectAndEmptyHTMLBody) {
    MailMessage message = printedMessage();
    message.subject.clear();
    message.attachments = {MailAttachment{.id = "2", .filename = "logo.png", .mimeType = "image/png", .isInline = true}};
    message.htmlBody = "";
    const QString text = MessagePrinter::buildDocument(message, {})->toPlainText();
    // An empty subject still takes its line: the first newline ends it, the second ends the blank
    // line, and the sender stays at index 2.
    EXPECT_TRUE(text.startsWith(u"\n\n发件人："_s));
    EXPECT_FALSE(text.contains(u"附件："_s));
    // After the rule come a blank line and an empty last line where the body would be.
    EXPECT_TRUE(text.endsWith(separator + u"\n\n"_s)) << text.toStdString();
}

TEST(MessagePrinter, PrivacyPreferencesDecideWhatLeavesTheHTML) {
    MailMessage message = printedMessage();
    message.htmlBody = "<p>Hello <b>there</b></p><script>alert(1)</script>"
                       "<img src=\"https://tracker.example/open.gif\" width=\"1\" height=\"1\">"
                       "<img src=\"https://cdn.example/photo.jpg\" width=\"300\" height=\"200\">";
    const struct {
        MessagePrinter::Privacy privacy;
        bool trackerKept;
        bool photoKept;
    } cases[] = {
        {{.stripTrackingPixels = false, .autoLoadRemoteImages = true}, true, true},
        {{.stripTrackingPixels = true, .autoLoadRemoteImages = true}, false, true},
        {{.stripTrackingPixels = true, .autoLoadRemoteImages = false}, false, false},
    };
    for (const auto& c : cases) {
        const auto document = MessagePrinter::buildDocument(message, c.privacy);
        // Image sources survive in the HTML form but not in plain text, so the host names are
        // looked for here.
        const QString html = document->toHtml();
        EXPECT_EQ(html.contains(u"tracker.example"_s), c.trackerKept);
        EXPECT_EQ(html.contains(u"cdn.example"_s), c.photoKept);
        EXPECT_FALSE(document->toPlainText().contains(u"alert"_s));
        EXPECT_TRUE(document->toPlainText().contains(u"Hello there"_s));
    }
}

TEST(MessagePrinter, PrintsToAPDFFile) {
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(u"message.pdf"_s));
    MailMessage message = printedMessage();
    message.htmlBody = "<table bgcolor=\"#eee\"><tr><td>你好，世界</td></tr></table>";
    // The file is read while the printer still exists, so print() must have finished writing it by
    // the time it returns.
    MessagePrinter::print(message, {}, printer);
    QFile pdf(folder.filePath(u"message.pdf"_s));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_EQ(printer.docName(), u"Quarterly report"_s);
}

} // namespace
} // namespace tessary
