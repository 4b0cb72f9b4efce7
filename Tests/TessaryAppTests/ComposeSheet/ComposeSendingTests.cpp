// The send button's checks and alerts, recipient validation, the message as the SMTP rig received
// it (read by Python's email package), and a window without an account.
#include "ComposeSheetFixture.h"

#include <QImage>
#include <QPushButton>

#include "Views/Compose/RichTextComposeEditor.h"

#include <algorithm>

namespace tessary::testing {
namespace {

using ComposeSending = ComposeSheetTest;

TEST_F(ComposeSending, TheChecksRaiseOneAlertAtATimeInOrderThenSend) {
    const MailAccount account = sender("u311");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral(" \n"),
                                          QStringLiteral("Dear {{name}}, see the attached file")));
    composed.state().setUseRichTextEditor(false);
    QTest::keyClick(subjectField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alertTitle(), QStringLiteral("仍有未填写的模板变量"));
    EXPECT_TRUE(alert()->informativeText().contains(QStringLiteral("{{name}}")));
    press(QStringLiteral("忽略并发送"));
    ASSERT_TRUE(waitUntil([&] { return alertTitle() == QStringLiteral("邮件主题为空，确定直接发送吗？"); }));
    press(QStringLiteral("仍然发送"));
    ASSERT_TRUE(waitUntil([&] { return alertTitle() == QStringLiteral("忘记添加附件？"); }));
    EXPECT_EQ(composed.state().missingAttachmentCue(), QStringLiteral("attached"));
    EXPECT_TRUE(alert()->informativeText().startsWith(QStringLiteral("邮件中提到了「attached」")));
    EXPECT_FALSE(smtp.received(account.emailAddress, 1));
    press(QStringLiteral("仍然发送"));
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 20s));
    const auto received = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(received);
    const Json peer = readWithPeer(received->data);
    EXPECT_EQ(peer.at("plain").get<std::string>().find("Dear {{name}}"), 0u);
}

TEST_F(ComposeSending, AnInvalidTokenInAnyRowOrNoToAddressBlocksTheSend) {
    const MailAccount account = sender("u312");
    struct Case {
        const char* name;
        QString to, cc, bcc;
        QString error;
    };
    for (const Case& c : {
             Case{"invalid Bcc with a valid To", QStringLiteral("friend@rcpt.test, "), {}, QStringLiteral("nobody, "),
                  QStringLiteral("收件人地址格式不正确：「nobody」，请修正后再发送")},
             Case{"first invalid of Cc before Bcc", QStringLiteral("friend@rcpt.test, "), QStringLiteral("c@@x, "),
                  QStringLiteral("b@, "), QStringLiteral("收件人地址格式不正确：「c@@x」，请修正后再发送")},
             Case{"only separators in To", QStringLiteral(", ;"), {}, {}, QStringLiteral("请输入有效的收件人邮箱地址")},
             // Controls the transport refuses: the window stops the send before it starts.
             Case{"a tab inside a To address", QStringLiteral("friend@rcpt.test, ann\t@rcpt.test, "), {}, {},
                  QStringLiteral("收件人地址格式不正确：「ann\t@rcpt.test」，请修正后再发送")},
             Case{"a C1 control in a Cc name", QStringLiteral("friend@rcpt.test, "),
                  QStringLiteral("Ann\u0085Lee <ann@rcpt.test>, "), {},
                  QStringLiteral("收件人地址格式不正确：「Ann\u0085Lee <ann@rcpt.test>」，请修正后再发送")},
             Case{"a line separator in a Bcc name", QStringLiteral("friend@rcpt.test, "), {},
                  QStringLiteral("Bo\u2028Chan <bo@rcpt.test>, "),
                  QStringLiteral("收件人地址格式不正确：「Bo\u2028Chan <bo@rcpt.test>」，请修正后再发送")},
             Case{"a paragraph separator in the To entry still being typed",
                  QStringLiteral("friend@rcpt.test, ann@rcpt\u2029.test"), {}, {},
                  QStringLiteral("收件人地址格式不正确：「ann@rcpt\u2029.test」，请修正后再发送")},
         }) {
        SCOPED_TRACE(c.name);
        ComposeSheet& composed = open(context({}, QStringLiteral("Subject"), QStringLiteral("Body")));
        composed.state().setToText(c.to);
        composed.state().setCcText(c.cc);
        composed.state().setBccText(c.bcc);
        finish([&] { return composed.sendNow(); });
        EXPECT_EQ(composed.state().errorMessage(), c.error);
        EXPECT_FALSE(composed.state().isSending());
        EXPECT_EQ(closes, 0);
    }
    EXPECT_FALSE(smtp.received(account.emailAddress, 1));
}

TEST_F(ComposeSending, WithoutAnAccountSendAndScheduleSayThereIsNoSendingAccount) {
    struct Case {
        AppLanguage language;
        QString text;
    };
    for (const Case& c : {Case{AppLanguage::zhHans, QStringLiteral("未找到发件账户，或本地数据库未打开")},
                          Case{AppLanguage::en, QStringLiteral("No sending account, or the local database is not open")},
                          Case{AppLanguage::ja, QStringLiteral("送信アカウントがないか、ローカルデータベースが開いていません")}}) {
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("S"), QStringLiteral("B")));
        EXPECT_FALSE(composed.canSend());
        finish([&] { return composed.sendNow(); });
        EXPECT_EQ(composed.state().errorMessage(), c.text);
        composed.state().setErrorMessage(std::nullopt);
        finish([&] { return composed.scheduleSendAt(Date::now().addingSeconds(3600)); });
        EXPECT_EQ(composed.state().errorMessage(), c.text);
        finish([&] { return composed.saveDraftAndClose(); });
        EXPECT_EQ(closes, 0);
    }
}

// The body as it goes out, by editor mode, quoting and attachments.
TEST_F(ComposeSending, TheBodyAndAttachmentsFollowTheEditorModeAndTheQuoteSwitch) {
    const MailAccount account = sender("u313");
    struct Case {
        const char* name;
        bool markdown;
        QString body;
        bool quote;
        bool attachments;
        std::string plain;
        bool hasHTML;
        std::vector<std::string> filenames;
    };
    const std::vector<Case> cases = {
        {"Markdown without formatting", true, QStringLiteral("just words"), false, false, "just words", false, {}},
        {"Markdown with bold", true, QStringLiteral("a **bold** word"), false, true, "a **bold** word", true, {"a.txt", "b.txt"}},
        {"reply quoted, empty user text", true, QString(), true, false, "> earlier words", true, {"quoted.png"}},
        {"reply with the quote off", true, QStringLiteral("mine"), false, true, "mine", false, {"a.txt", "b.txt"}},
        // The picture's own line break stays in the rich editor's text.
        {"rich, quoted, attachments", false, QStringLiteral("rich text"), true, true, "rich text\n\n\n> earlier words", true,
         {"a.txt", "b.txt", "inline.png", "quoted.png"}},
        {"rich, quote off, no attachments", false, QStringLiteral("rich text"), false, false, "rich text\n", true, {"inline.png"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeContext made = context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Matrix"), c.body);
        made.quotedBlockHTML = QStringLiteral("<blockquote>earlier words</blockquote>");
        made.quotedPlainTextFallback = QStringLiteral("> earlier words");
        made.quotedInlineAttachments = {outgoingAttachment("quoted.png", "image/png", "png-bytes")};
        made.quotedInlineAttachments.front().isInline = true;
        made.quotedInlineAttachments.front().contentId = "quoted@local";
        if (c.attachments) made.initialAttachments = {outgoingAttachment("a.txt", "text/plain", "a"), outgoingAttachment("b.txt", "text/plain", "b")};
        ComposeSheet& composed = open(made);
        composed.state().setUseRichTextEditor(!c.markdown);
        composed.state().setIncludeQuotedOriginal(c.quote);
        if (!c.markdown) {
            RichTextEditorController* controller = composed.state().richController();
            ASSERT_TRUE(controller && controller->textView);
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            controller->insertInlineImage(picture, QStringLiteral("inline.png"));
        }
        std::vector<std::string> built;
        for (const OutgoingAttachment& attachment : composed.buildOutgoingDraft({}, {}, {}).attachments)
            built.push_back(attachment.filename);
        EXPECT_EQ(built, c.filenames);
        finish([&] { return composed.sendNow(); });
        ASSERT_EQ(closes, ++n);
        const auto received = smtp.received(account.emailAddress, n);
        ASSERT_TRUE(received);
        const Json peer = readWithPeer(received->data);
        EXPECT_EQ(peer.at("plain").get<std::string>(), c.plain) << peer.dump();
        EXPECT_EQ(!peer.at("html").is_null(), c.hasHTML);
        std::vector<std::string> filenames;
        for (const Json& part : peer.at("parts"))
            if (part.at("filename").is_string()) filenames.push_back(part.at("filename").get<std::string>());
            else if (part.at("name").is_string()) filenames.push_back(part.at("name").get<std::string>());
        // On the wire the inline images sit with the HTML they belong to, ahead of the files.
        std::sort(filenames.begin(), filenames.end());
        std::vector<std::string> expected = c.filenames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filenames, expected);
        if (c.hasHTML && c.quote) {
            EXPECT_NE(peer.at("html").get<std::string>().find("earlier words"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tessary::testing
