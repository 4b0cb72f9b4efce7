// Real-world-shaped messages from Tests/Fixtures/eml: the shapes, charsets and breakage that mail
// from other clients actually has.
#include "Platform/Files.h"
#include "MIME/MIMEParser.h"

#include "MailModelBuilders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::address;
using tessary::testing::withCRLF;

namespace {

// A file that cannot be read gives empty bytes instead of an error, so a wrong name or directory
// shows up as failed field checks for that message.
Bytes fixture(const std::string& name) {
    return bytesFromString(files::readFile(std::string(TESSARY_FIXTURES_DIR) + "/eml/" + name).value_or(""));
}

// What is compared for an attachment. The content itself is not part of it, just its size; a
// fixture whose bytes matter needs a check of its own.
struct ExpectedAttachment {
    std::string filename;
    std::string mimeType;
    std::int64_t size;
    std::optional<std::string> contentId;
    bool isInline;
};

// Bodies sent as 7bit or quoted-printable keep the CR LF line ends of the message (withCRLF).
struct FixtureCase {
    const char* file;
    std::string subject;
    EmailAddress from;
    std::string date; // UTC, or "" when the message has none
    // Unset means that the message has no plain text part, which the comparison keeps apart from a
    // part that is empty.
    std::optional<std::string> textBody;
    bool hasHtml;
    // The preview is a single line: runs of spaces and line breaks in the body appear here as one
    // space.
    std::string snippet;
    std::vector<ExpectedAttachment> attachments;
    // The default lets a row stop after its attachments when no receipt is requested.
    std::optional<std::string> readReceiptTo = std::nullopt;
};

} // namespace

TEST(MIMEFixtures, CorpusParsesAsItsSendersMeantIt) {
    // Values follow the field order of FixtureCase. The html-only row has no text body, so its
    // snippet is drawn from the HTML. In the gbk row the character 镕 is missing from GB2312, so it
    // comes out right only if the wider set is used for decoding. In the broken-headers row the
    // unfinished encoded word stays in the subject as it is, and the placeholder address stands in
    // for the sender.
    const FixtureCase cases[] = {
        {"plain.eml", "Quarterly numbers for the review meeting", address("Peter Ng", "peter.ng@example.net"),
         "2025-06-16T01:12:38Z",
         withCRLF("Hi Lin,\n\nThe quarterly numbers are attached to the shared drive. Total revenue was\n€1.2M — up 8% from last "
              "quarter. Let me know if anything looks off.\n\nThanks,\nPeter\n"),
         false,
         "Hi Lin, The quarterly numbers are attached to the shared drive. Total revenue was €1.2M — up 8% from last "
         "quarter. Let me know if anything looks off. Thanks, Peter",
         {}},
        {"html-only.eml", "Weekly digest · 每周精选", address("Example News", "news@news.example.com"), "2025-06-14T06:00:00Z",
         std::nullopt, true, "Weekly digest Five stories we think you’ll like & one you won't. Read online", {}},
        {"alternative.eml", "Réunion de lundi", address("René Dupont", "rene@example.fr"), "2025-06-13T15:45:10Z",
         withCRLF("Bonjour Lin,\n\nLe café de la réunion sera servi à 10 h.\n\nÀ bientôt,\nRené\n"), true,
         "Bonjour Lin, Le café de la réunion sera servi à 10 h. À bientôt, René", {}},
        {"related-inline.eml", "New logo drafts", address("Designer", "design@studio.example"), "2025-06-12T18:03:00Z",
         withCRLF("Two drafts below: [image: logo-a.png] [image: logo-a10.gif]\n"), true,
         "Two drafts below: [image: logo-a.png] [image: logo-a10.gif]",
         {{"logo-a.png", "image/png", 72, "logo-a@studio.example", true},
          {"logo-a10.gif", "image/gif", 70, "logo-a10@studio.example", true}}},
        {"attachments-nonascii.eml", "合同和会议纪要", address("张三", "zhangsan@example.cn"), "2025-06-11T02:30:00Z",
         "附件是合同和会议纪要，请查收。\n", false, "附件是合同和会议纪要，请查收。",
         {{"合同草稿（第二版）.pdf", "application/pdf", 51, std::nullopt, false},
          {"会议纪要.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 104, std::nullopt, false},
          {"photo 1.jpg", "image/jpeg", 24, std::nullopt, false},
          {"attachment.bin", "message/rfc822", 120, std::nullopt, false}},
         "zhangsan@example.cn"},
        {"gbk.eml", "会议通知：本周五", address("李四", "lisi@example.cn"), "2025-06-10T06:00:00Z",
         "您好，\n\n本周五下午三点在三楼会议室开会，请准时参加。\n镕（GBK 扩展字）\n", false,
         "您好， 本周五下午三点在三楼会议室开会，请准时参加。 镕（GBK 扩展字）", {}},
        {"big5.eml", "辦公室搬遷通知", address("陳大文", "chan@example.com.tw"), "2025-06-09T01:00:00Z",
         withCRLF("各位同仁：\n\n下週一起辦公室搬遷至新大樓，請提前整理個人物品。\n"), true,
         "各位同仁： 下週一起辦公室搬遷至新大樓，請提前整理個人物品。", {}},
        {"iso-2022-jp.eml", "打ち合わせの件", address("山田太郎", "yamada@example.jp"), "2025-06-08T11:15:00Z",
         withCRLF("田中様\n\nいつもお世話になっております。\n来週の打ち合わせの件、よろしくお願いいたします。\n"), false,
         "田中様 いつもお世話になっております。 来週の打ち合わせの件、よろしくお願いいたします。", {}},
        {"shift_jis.eml", "6月分請求書", address("経理部", "keiri@example.jp"), "2025-06-07T01:00:00Z",
         "請求書を添付いたしました。ご確認ください。\n", false, "請求書を添付いたしました。ご確認ください。",
         {{"請求書_6月.pdf", "application/pdf", 51, std::nullopt, false}}},
        {"broken-headers.eml", "Café menu =?utf-8?B?broken",
         address(std::nullopt, std::string(MIMEParser::placeholderSenderAddress)), "", "Menü für heute", false,
         "Menü für heute", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Taken before parsing because a message without a date gets the current time. That time
        // cannot be written into the table, so the check is that the parsed date is not earlier
        // than this moment.
        Date before = Date::now();
        // The id given here is not read from the message; the parser stamps it on each attachment,
        // which the last check of the loop confirms.
        ParsedMIME parsed = MIMEParser::parse(fixture(c.file), "local-eml-fixture");
        EXPECT_EQ(parsed.subject, c.subject);
        EXPECT_EQ(parsed.from, c.from);
        if (c.date.empty()) {
            EXPECT_GE(parsed.date, before);
        } else {
            EXPECT_EQ(parsed.date.iso8601(), c.date);
        }
        EXPECT_EQ(parsed.textBody, c.textBody);
        EXPECT_EQ(parsed.htmlBody.has_value(), c.hasHtml);
        EXPECT_EQ(parsed.snippet, c.snippet);
        EXPECT_EQ(parsed.readReceiptTo, c.readReceiptTo);
        // Stops the test on a difference, since the loop below uses one index for both lists.
        // Attachments are matched by position, so their order in the message counts.
        ASSERT_EQ(parsed.attachments.size(), c.attachments.size());
        for (std::size_t i = 0; i < c.attachments.size(); ++i) {
            const MailAttachment& actual = parsed.attachments[i];
            const ExpectedAttachment& expected = c.attachments[i];
            EXPECT_EQ(actual.filename, expected.filename);
            EXPECT_EQ(actual.mimeType, expected.mimeType);
            EXPECT_EQ(actual.size, expected.size);
            EXPECT_EQ(actual.contentId, expected.contentId);
            EXPECT_EQ(actual.isInline, expected.isInline);
            EXPECT_EQ(actual.messageId, "local-eml-fixture");
        }
    }
}

TEST(MIMEFixtures, DetailsOfTheHarderMessages) {
    ParsedMIME alternative = MIMEParser::parse(fixture("alternative.eml"), "x");
    // The comma in the second name belongs to the name and must not split the entry into two
    // recipients.
    EXPECT_EQ(alternative.to, (std::vector<EmailAddress>{address(std::nullopt, "lin@example.org"),
                                                          address("Martin, Claire", "claire@example.fr")}));
    EXPECT_EQ(alternative.references, "<root-000@example.org> <prev-001@example.org>");
    EXPECT_EQ(alternative.inReplyTo, "<prev-001@example.org>");

    // Inline images are embedded, including the one referenced with "CID:" in upper case, and
    // the id that another id begins with is not confused with it.
    ParsedMIME related = MIMEParser::parse(fixture("related-inline.eml"), "x");
    // Must stop the test when there is no HTML, because the lines below dereference it.
    ASSERT_TRUE(related.htmlBody);
    EXPECT_EQ(related.htmlBody->find("cid:"), std::string::npos);
    EXPECT_EQ(related.htmlBody->find("CID:"), std::string::npos);
    EXPECT_NE(related.htmlBody->find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    EXPECT_NE(related.htmlBody->find("<img src=\"data:image/gif;base64,R0lGODlh"), std::string::npos);

    ParsedMIME html = MIMEParser::parse(fixture("html-only.eml"), "x");
    // Neither string may reach the preview text. The table above compares the full snippet; these
    // two checks name what has to stay out of it.
    EXPECT_EQ(html.snippet.find("Your weekly picks"), std::string::npos);
    EXPECT_EQ(html.snippet.find("Outlook view"), std::string::npos);

    ParsedMIME forwarded = MIMEParser::parse(fixture("attachments-nonascii.eml"), "x");
    ASSERT_EQ(forwarded.attachments.size(), 4u);
    // The forwarded message is kept as one attachment with its raw bytes, not merged into the
    // outer message. Those bytes form a complete message, so the parser can be run on them again.
    // The size check above has to come first, as index 3 is used here.
    ParsedMIME inner = MIMEParser::parse(*forwarded.attachments[3].data, "y");
    EXPECT_EQ(inner.subject, "Original");
    EXPECT_EQ(inner.textBody, "Forwarded text.");

    ParsedMIME broken = MIMEParser::parse(fixture("broken-headers.eml"), "x");
    EXPECT_TRUE(broken.to.empty());
    // The header block is not UTF-8 as a whole, so it is read as Latin-1.
    EXPECT_EQ(broken.cc, std::vector<EmailAddress>{address("Jörg Müller", "joerg@example.de")});
}
