// The send button's checks and alerts, recipient validation, the message as the SMTP rig received
// it (read by Python's email package), its copy in the Sent folder on Dovecot, and a window without
// an account.
#include "ComposeSheetFixture.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "Platform/Crypto.h"
#include "Platform/Text.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/SendingArea.h"
#include "Views/Compose/ComposeAttachments.h"
#include "Views/Compose/RichTextComposeEditor.h"

namespace tessary::testing {
namespace {

using ComposeSending = ComposeSheetTest;

TEST_F(ComposeSending, TheChecksRaiseOneAlertAtATimeInOrderThenSend) {
    const MailAccount account = sender("u311");
    // The text is made to trip all three checks: a subject of white space counts as empty,
    // {{name}} is an unfilled placeholder, and "attached" speaks of a file that is not there.
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral(" \n"),
                                          QStringLiteral("Dear {{name}}, see the attached file")));
    composed.state().setUseRichTextEditor(false);
    // Ctrl+Return in the subject field starts the same checks as the send button, so the shortcut
    // is covered here as well.
    QTest::keyClick(subjectField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alertTitle(), QStringLiteral("仍有未填写的模板变量"));
    EXPECT_TRUE(alert()->informativeText().contains(QStringLiteral("{{name}}")));
    press(QStringLiteral("忽略并发送"));
    // Each confirmation moves on to the next check and not straight to the send. Waiting for the
    // title, and not just for an alert, keeps the one just answered from being mistaken for the
    // next.
    ASSERT_TRUE(waitUntil([&] { return alertTitle() == QStringLiteral("邮件主题为空，确定直接发送吗？"); }));
    press(QStringLiteral("仍然发送"));
    ASSERT_TRUE(waitUntil([&] { return alertTitle() == QStringLiteral("忘记添加附件？"); }));
    // The cue is the word found in the body, and the alert quotes it so that the user can see what
    // raised the question.
    EXPECT_EQ(composed.state().missingAttachmentCue(), QStringLiteral("attached"));
    EXPECT_TRUE(alert()->informativeText().startsWith(QStringLiteral("邮件中提到了「attached」")));
    // Two confirmations have been given by now, and still nothing may have gone out while the
    // third question is open.
    EXPECT_FALSE(smtp.received(account.emailAddress, 1));
    press(QStringLiteral("仍然发送"));
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 20s));
    const auto received = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(received);
    const Json peer = readWithPeer(received->data);
    // Position 0 means the body begins with the placeholder as it was written: ignoring the
    // warning sends it untouched.
    EXPECT_EQ(peer.at("plain").get<std::string>().find("Dear {{name}}"), 0u);
}

TEST_F(ComposeSending, AnInvalidTokenInAnyRowOrNoToAddressBlocksTheSend) {
    const MailAccount account = sender("u312");
    struct Case {
        const char* name;
        QString to, cc, bcc;
        QString error;
    };
    // The rows are read in the order To, Cc, Bcc, and the error quotes the first bad token, so
    // "c@@x" is named and "b@" is not. A To row of separators holds no token to quote and gets the
    // message about a missing address instead.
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
        // The rows are set on the state after opening, so each text reaches the check as written
        // in the table and not as the window's set-up would tidy it.
        composed.state().setToText(c.to);
        composed.state().setCcText(c.cc);
        composed.state().setBccText(c.bcc);
        // Calls the send directly, past the alerts, which shows that the recipient check belongs
        // to the send itself.
        finish([&] { return composed.sendNow(); });
        EXPECT_EQ(composed.state().errorMessage(), c.error);
        EXPECT_FALSE(composed.state().isSending());
        EXPECT_EQ(closes, 0);
    }
    // Asked once after all the cases: the account's first message would be here if a single one of
    // them had got through.
    EXPECT_FALSE(smtp.received(account.emailAddress, 1));
}

// No account is created in this test, which is the condition it is about. The message is compared
// in three languages, so the error also has to follow the language preference.
TEST_F(ComposeSending, WithoutAnAccountSendAndScheduleSayThereIsNoSendingAccount) {
    struct Case {
        AppLanguage language;
        QString text;
    };
    for (const Case& c : {Case{AppLanguage::zhHans, QStringLiteral("未找到发件账户，或本地数据库未打开")},
                          Case{AppLanguage::en, QStringLiteral("No sending account, or the local database is not open")},
                          Case{AppLanguage::ja, QStringLiteral("送信アカウントがないか、ローカルデータベースが開いていません")}}) {
        // Set before the window opens so that both the window and its errors use this language.
        L10n::shared().setPreference(c.language);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("S"), QStringLiteral("B")));
        // The button's condition is already false. The calls below go past the button and must
        // still end in a message and not in silence.
        EXPECT_FALSE(composed.canSend());
        finish([&] { return composed.sendNow(); });
        EXPECT_EQ(composed.state().errorMessage(), c.text);
        // Clears the send's error, because scheduling gives the same text and a leftover would
        // pass for it.
        composed.state().setErrorMessage(std::nullopt);
        finish([&] { return composed.scheduleSendAt(Date::now().addingSeconds(3600)); });
        EXPECT_EQ(composed.state().errorMessage(), c.text);
        // A draft needs an account too. The window must stay open, or its text would be lost.
        finish([&] { return composed.saveDraftAndClose(); });
        EXPECT_EQ(closes, 0);
    }
}

// The body as it goes out, by editor mode, quoting and attachments: every cell of rich/Markdown ×
// quote on/off × with/without files. Files come in as a forward brings them and then from two runs
// of the chooser, in an order no sort gives back. They are built ahead of the body's and the
// quote's images; on the wire the images sit with the HTML they belong to, ahead of the files,
// and the files follow in the order they came in.
TEST_F(ComposeSending, TheBodyAndAttachmentsFollowTheEditorModeAndTheQuoteSwitch) {
    const MailAccount account = sender("u313");
    struct File {
        std::string name;
        std::string contents;
    };
    const std::vector<File> forwarded = {{"b.txt", "b"}, {"a.txt", "a"}};
    const std::vector<File> chosen = {
        {"zeta.txt", "last letter"}, {"alpha.txt", "first letter"}, {"mid.txt", "between"}};
    const std::filesystem::path folder = directory / "files";
    std::filesystem::create_directories(folder);
    for (const File& file : chosen) std::ofstream(folder / file.name, std::ios::binary) << file.contents;
    // Gives the path of a chosen file by its place in the list, so that the two runs of the
    // chooser below can share the files out between them.
    const auto pathOf = [&](std::size_t i) { return QString::fromStdString((folder / chosen[i].name).string()); };
    // The order expected everywhere below: b.txt and a.txt from the forward, then zeta.txt,
    // alpha.txt and mid.txt from the chooser.
    std::vector<File> files = forwarded;
    files.insert(files.end(), chosen.begin(), chosen.end());
    struct Case {
        const char* name;
        bool markdown;
        QString body;
        bool quote;
        bool attachments;
        std::string plain;
        bool hasHTML;
        std::vector<std::string> images; // the body's, then the quote's
    };
    // The plain text is the user's text, an empty line and the quote, or the quote alone when
    // there is no user text. In Markdown mode an HTML part appears when there is formatting or a
    // quote, and the plain part keeps the asterisks; in rich mode there is one in every case. With
    // the quote off its picture stays out as well.
    const std::vector<Case> cases = {
        {"Markdown without formatting", true, QStringLiteral("just words"), false, false, "just words", false, {}},
        {"Markdown with bold", true, QStringLiteral("a **bold** word"), false, true, "a **bold** word", true, {}},
        {"reply quoted, empty user text", true, QString(), true, false, "> earlier words", true, {"quoted.png"}},
        {"reply with the quote off", true, QStringLiteral("mine"), false, true, "mine", false, {}},
        {"Markdown, quoted, attachments", true, QStringLiteral("mine"), true, true, "mine\n\n> earlier words", true,
         {"quoted.png"}},
        // The picture's own line break stays in the rich editor's text.
        {"rich, quoted, attachments", false, QStringLiteral("rich text"), true, true, "rich text\n\n\n> earlier words", true,
         {"inline.png", "quoted.png"}},
        {"rich, quoted, no attachments", false, QStringLiteral("rich text"), true, false,
         "rich text\n\n\n> earlier words", true, {"inline.png", "quoted.png"}},
        {"rich, quote off, attachments", false, QStringLiteral("rich text"), false, true, "rich text\n", true,
         {"inline.png"}},
        {"rich, quote off, no attachments", false, QStringLiteral("rich text"), false, false, "rich text\n", true,
         {"inline.png"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeContext made = context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Matrix"), c.body);
        made.quotedBlockHTML = QStringLiteral("<blockquote>earlier words</blockquote>");
        made.quotedPlainTextFallback = QStringLiteral("> earlier words");
        made.quotedInlineAttachments = {outgoingAttachment("quoted.png", "image/png", "png-bytes")};
        // The inline flag and the content id tie this picture to the quote's HTML. It is handed
        // over apart from the initial attachments, so it can be left out together with the quote.
        made.quotedInlineAttachments.front().isInline = true;
        made.quotedInlineAttachments.front().contentId = "quoted@local";
        if (c.attachments)
            for (const File& file : forwarded)
                made.initialAttachments.push_back(outgoingAttachment(file.name, "text/plain", file.contents));
        ComposeSheet& composed = open(made);
        // Set after opening, so the body the context brought has to carry over when the editor
        // mode changes.
        composed.state().setUseRichTextEditor(!c.markdown);
        composed.state().setIncludeQuotedOriginal(c.quote);
        if (c.attachments) {
            // Two runs of the chooser, each waited for, as a person picks files one after another.
            auto* attach = child<QPushButton>("composeAttach");
            ASSERT_TRUE(attach);
            desktop.filesToOpen = {pathOf(0), pathOf(1)};
            attach->click();
            // The read goes on after the click, so the test waits for the total: two forwarded
            // files and two chosen ones. The second run then brings it to five.
            ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == 4; }));
            desktop.filesToOpen = {pathOf(2)};
            attach->click();
            ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == 5; }));
        }
        if (!c.markdown) {
            RichTextEditorController* controller = composed.state().richController();
            // The picture goes in through the live text view, so both the controller and its view
            // have to exist before the insertion.
            ASSERT_TRUE(controller && controller->textView);
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            controller->insertInlineImage(picture, QStringLiteral("inline.png"));
        }
        std::vector<std::string> fileNames;
        if (c.attachments)
            for (const File& file : files) fileNames.push_back(file.name);
        std::vector<std::string> built;
        // Only the attachments are of interest here, so the draft is built with empty recipient
        // lists. This looks at the order before the transport arranges the parts.
        for (const OutgoingAttachment& attachment : composed.buildOutgoingDraft({}, {}, {}).attachments)
            built.push_back(attachment.filename);
        std::vector<std::string> expected = fileNames;
        expected.insert(expected.end(), c.images.begin(), c.images.end());
        EXPECT_EQ(built, expected);
        finish([&] { return composed.sendNow(); });
        // The close counter is not reset in this test, so it is compared with a running number.
        // The same number then picks this case's message out of those the account has sent.
        ASSERT_EQ(closes, ++n);
        const auto received = smtp.received(account.emailAddress, n);
        ASSERT_TRUE(received);
        const Json peer = readWithPeer(received->data);
        EXPECT_EQ(peer.at("plain").get<std::string>(), c.plain) << peer.dump();
        EXPECT_EQ(!peer.at("html").is_null(), c.hasHTML);
        std::vector<std::string> filenames;
        for (const Json& part : peer.at("parts")) {
            std::string name;
            // A part's name may stand in either of two fields, so both are tried. The parts that
            // hold the text have neither and are skipped, leaving the files and pictures in the
            // order they were sent.
            if (part.at("filename").is_string()) name = part.at("filename").get<std::string>();
            else if (part.at("name").is_string()) name = part.at("name").get<std::string>();
            else continue;
            filenames.push_back(name);
            // Each file's name goes with its own bytes.
            for (const File& file : files)
                if (file.name == name) {
                    EXPECT_EQ(part.at("disposition"), "attachment") << name;
                    // The bytes are compared in base64 form under the name they came with, so two
                    // files with exchanged contents would fail even though the list of names
                    // looked right.
                    EXPECT_EQ(part.at("data").get<std::string>(),
                              crypto::base64Encode(std::string_view(file.contents)))
                        << name;
                }
        }
        // On the wire the order turns round. In the rich case with a quote and files, the draft
        // lists the five files, then inline.png and quoted.png; the message has the two pictures
        // first and the five files after them.
        expected = c.images;
        expected.insert(expected.end(), fileNames.begin(), fileNames.end());
        EXPECT_EQ(filenames, expected) << peer.at("tree");
        // An HTML part alone does not show that the quote is in it, so its words are looked up as
        // well.
        if (c.hasHTML && c.quote) {
            EXPECT_NE(peer.at("html").get<std::string>().find("earlier words"), std::string::npos);
        }
    }
}

// A large file chosen and a small one chosen at once after it: the small one's read ends first, yet
// the chips and the message keep the order in which they were chosen.
TEST_F(ComposeSending, FilesChosenInQuickSuccessionGoOutInTheOrderTheyWereChosen) {
    const MailAccount account = sender("u314");
    const std::filesystem::path folder = directory / "files";
    std::filesystem::create_directories(folder);
    // Six MiB against a single byte makes it likely that the second read overtakes the first,
    // which is the situation the order has to survive.
    const std::string large(6 * 1024 * 1024, 'L');
    std::ofstream(folder / "large.bin", std::ios::binary) << large;
    std::ofstream(folder / "small.txt", std::ios::binary) << "s";
    ComposeSheet& composed =
        open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Order"), QStringLiteral("Two files")));
    composed.state().setUseRichTextEditor(false);
    auto* attach = child<QPushButton>("composeAttach");
    ASSERT_TRUE(attach);
    desktop.filesToOpen = {QString::fromStdString((folder / "large.bin").string())};
    attach->click();
    // The chooser's answer is exchanged between the two clicks with no wait in between, so the
    // second read starts without anyone waiting for the first to end.
    desktop.filesToOpen = {QString::fromStdString((folder / "small.txt").string())};
    attach->click();
    // Both reads have to be over before the order means anything, since a file joins the list when
    // its contents are there.
    ASSERT_TRUE(waitUntil([&] { return composed.state().attachments().size() == 2; }));
    std::vector<std::string> names;
    for (const OutgoingAttachment& attachment : composed.state().attachments()) names.push_back(attachment.filename);
    EXPECT_EQ(names, (std::vector<std::string>{"large.bin", "small.txt"}));
    std::vector<std::string> chips;
    // The strip of chips keeps its own widgets, so it is read separately from the state: a right
    // order in the list does not prove a right one on screen.
    for (ComposeAttachmentChip* chip : sheet->findChild<ComposeAttachmentStrip*>()->chips())
        chips.push_back(chip->findChild<QLabel*>(QStringLiteral("composeAttachmentName"))->text().toStdString());
    EXPECT_EQ(chips, (std::vector<std::string>{"large.bin", "small.txt"}));

    finish([&] { return composed.sendNow(); });
    ASSERT_EQ(closes, 1);
    const auto received = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(received);
    const Json peer = readWithPeer(received->data);
    std::vector<std::string> wire;
    // The text parts have no file name and drop out, leaving the two files in their order on the
    // wire.
    for (const Json& part : peer.at("parts"))
        if (part.at("filename").is_string()) wire.push_back(part.at("filename").get<std::string>());
    EXPECT_EQ(wire, (std::vector<std::string>{"large.bin", "small.txt"})) << peer.at("tree");
}

// Send, Save Draft and Schedule pressed while a file chosen a moment earlier is still being read
// wait for it: the button says so, a second press does nothing more, and the message that goes
// out (read back from the SMTP rig by Python's email package) holds the file.
TEST_F(ComposeSending, LeavingRightAfterChoosingAFileWaitsForItsRead) {
    const MailAccount account = sender("u315");
    const std::filesystem::path folder = directory / "files";
    std::filesystem::create_directories(folder);
    std::string contents(6 * 1024 * 1024, '\0');
    // Gives neighbouring bytes different letters: 7919 leaves 15 when divided by 26, so the file
    // begins a, p, e and runs through all 26 letters before repeating. A lost or shifted piece is
    // far easier to notice than in a file of one letter.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = char('a' + (i * 7919) % 26);
    std::ofstream(folder / "six.bin", std::ios::binary) << contents;
    const QString path = QString::fromStdString((folder / "six.bin").string());
    const std::string encoded = crypto::base64Encode(std::string_view(contents));
    // The message as the rig received it holds the file, whole, once.
    const auto holdsTheFile = [&](const std::string& data) {
        const Json peer = readWithPeer(data);
        // Counted and not just searched for, because a file attached twice would be as wrong as a
        // missing one.
        int found = 0;
        for (const Json& part : peer.at("parts"))
            if (part.at("filename").is_string() && part.at("filename").get<std::string>() == "six.bin") {
                ++found;
                EXPECT_EQ(part.at("data").get<std::string>(), encoded);
            }
        EXPECT_EQ(found, 1) << peer.at("tree");
    };
    struct Case {
        const char* name;
        const char* button; // the button pressed, and pressed again
    };
    // Counts the messages the server should have so far. Sending raises it to 1, saving leaves it
    // there, and running the scheduled job raises it to 2.
    int sent = 0;
    for (const Case& c : {Case{"send", "composeSend"}, Case{"save draft", "composeSaveDraft"},
                          Case{"schedule", "composeSchedule"}}) {
        SCOPED_TRACE(c.name);
        closes = 0;
        ComposeSheet& composed =
            open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Six"), QStringLiteral("A file")));
        composed.state().setUseRichTextEditor(false);
        typeSubject(QStringLiteral(" megabytes"));
        desktop.filesToOpen = {path};
        child<QPushButton>("composeAttach")->click();
        // The file is counted as being read within the click itself, while the list of attachments
        // is still empty. That gap is what the three buttons have to respect.
        ASSERT_EQ(composed.state().filesBeingRead(), 1);
        ASSERT_TRUE(composed.state().attachments().empty()) << "the read must still be in flight";
        auto* pressed = child<QPushButton>(c.button);
        // Scheduling takes two steps: the button opens the popover and its confirm button starts
        // the work. The button's own text is what shows the waiting afterwards, so pressed stays
        // the schedule button.
        if (std::string(c.name) == "schedule") {
            pressed->click();
            ASSERT_TRUE(waitUntil([&] { return composed.state().showingSchedulePopover(); }));
            composed.findChild<QPushButton*>(QStringLiteral("scheduleConfirm"))->click();
        } else {
            pressed->click();
        }
        // Waiting for the popover handles events, and the read may end during that time. The
        // button's text and state are therefore checked only while a file is still outstanding.
        if (composed.state().filesBeingRead() > 0) {
            EXPECT_EQ(pressed->text(), QStringLiteral("正在读取附件…"));
            EXPECT_FALSE(pressed->isEnabled());
        }
        // The button may be disabled by now, but the shortcut reaches the send by another way.
        // Both are tried, since either could start a second run.
        pressed->click();
        QTest::keyClick(subjectField(), Qt::Key_Return, Qt::ControlModifier);
        // The 25-second tick while the window waits stores no draft of its own.
        finish([&] { return composed.autoSaveTick(); });
        ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 30s));
        // A second run would need some time to show itself, so the close counter is read again
        // after a pause.
        spinFor(300ms);
        EXPECT_EQ(closes, 1);

        if (std::string(c.name) == "send") {
            const auto received = smtp.received(account.emailAddress, ++sent);
            ASSERT_TRUE(received);
            holdsTheFile(received->data);
            EXPECT_TRUE(draftsOf(account).empty());
        } else if (std::string(c.name) == "save draft") {
            const auto drafts = draftsOf(account);
            ASSERT_EQ(drafts.size(), 1u);
            // The draft is read back with its attachment's bytes, because a save made before the
            // read had ended could have the right name and no contents.
            const auto stored = store->fetchMessageDetail(drafts.front().id);
            ASSERT_TRUE(stored);
            ASSERT_EQ(stored->attachments.size(), 1u);
            EXPECT_EQ(stored->attachments.front().filename, "six.bin");
            const auto data = store->fetchAttachmentData(stored->attachments.front().id);
            ASSERT_TRUE(data);
            EXPECT_EQ(data->data, bytesFromString(contents));
            // Removed so that the schedule case, which uses the same account, can expect no drafts
            // at all.
            store->deleteMessage(drafts.front().id);
        } else {
            const auto jobs = store->fetchScheduledSends();
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_TRUE(draftsOf(account).empty());
            // Runs the job now and does not wait for its hour. The message then goes through the
            // server like the first one, and the same check can be made on its file.
            finish([&] { return model->sending().sendScheduledNow(jobs.front()); });
            const auto received = smtp.received(account.emailAddress, ++sent);
            ASSERT_TRUE(received);
            holdsTheFile(received->data);
        }
        // Asks for one message more than expected. After the save this also shows that a draft did
        // not go out as mail.
        EXPECT_FALSE(smtp.received(account.emailAddress, sent + 1)) << "a second press sent again";
    }
}

// Send pressed while a file is still being read, then the window closed with "放弃修改": once the
// read ends, nothing goes out and no draft is stored.
TEST_F(ComposeSending, AWindowDiscardedWhileItsFilesAreReadSendsNothing) {
    const MailAccount account = sender("u317");
    const std::filesystem::path folder = directory / "files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "six.bin", std::ios::binary) << std::string(6 * 1024 * 1024, 'x');
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Discard"), QStringLiteral("Body")));
    // The edit makes the guard ask. Without a change there would be no alert to answer with a
    // discard.
    typeSubject(QStringLiteral("!"));
    desktop.filesToOpen = {QString::fromStdString((folder / "six.bin").string())};
    child<QPushButton>("composeAttach")->click();
    child<QPushButton>("composeSend")->click();
    // Proves that the send pressed just before is still waiting for the file. If the read were
    // already over, the test would not reach the situation it is about.
    ASSERT_GT(composed.state().filesBeingRead(), 0);
    // A send that is still waiting for files does not shut the guard the way a running one does:
    // the question appears and the window can be discarded.
    composed.attemptClose();
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    press(QStringLiteral("放弃修改"));
    ASSERT_EQ(closes, 1);
    // The window's state is still read after the close, to see the file arrive. That is the moment
    // at which the waiting send would go on.
    ASSERT_TRUE(waitUntil([&] { return composed.state().filesBeingRead() == 0; }, 20s));
    // A send started by the end of the read would need time to reach the server, so the checks for
    // its absence wait a little.
    spinFor(1500ms);
    EXPECT_FALSE(smtp.received(account.emailAddress, 1));
    EXPECT_TRUE(draftsOf(account).empty());
    EXPECT_EQ(closes, 1);
}

// Addresses pasted as lines (or given so by a link) go out as so many recipients.
TEST_F(ComposeSending, RecipientsOnLinesOfTheirOwnAreSentToEach) {
    const MailAccount account = sender("u316");
    // The To row mixes both common line endings, and the Cc row below uses a lone carriage return
    // and ends with a line break. Each of them has to separate recipients, and the last one must
    // not add an empty recipient.
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test\r\nAnn Lee <ann@rcpt.test>\nbo@rcpt.test"),
                                          QStringLiteral("Lines"), QStringLiteral("To three")));
    composed.state().setCcText(QStringLiteral("cy@rcpt.test\rdee@rcpt.test\r\n"));
    finish([&] { return composed.sendNow(); });
    // The line breaks must not end up inside an address, where they would be refused as control
    // characters.
    EXPECT_EQ(composed.state().errorMessage(), std::nullopt);
    ASSERT_EQ(closes, 1);
    const auto received = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(received);
    const Json peer = readWithPeer(received->data);
    // The entries are pairs of display name and address. A line in angle-bracket form keeps its
    // name, and the bare addresses have an empty one.
    EXPECT_EQ(peer.at("to"), Json::parse(R"([["", "friend@rcpt.test"], ["Ann Lee", "ann@rcpt.test"], ["", "bo@rcpt.test"]])"));
    EXPECT_EQ(peer.at("cc"), Json::parse(R"([["", "cy@rcpt.test"], ["", "dee@rcpt.test"]])"));
}

// After a sync has found the account's Sent folder on Dovecot, a message sent from the window is
// also uploaded there, read, under the Message-ID it went out with; the local copy sits in that
// same folder.
TEST_F(ComposeSending, ASentMessageIsUploadedToTheSentFolderTheSyncFound) {
    const std::string user = "u106";
    // The mailbox lives on the server and outlasts a run, so it is emptied before the sync.
    // Otherwise old messages would spoil the count and reach the local store too.
    DovecotRig::doveadm({"expunge", "-u", user, "mailbox", "*", "all"}); // what earlier runs left
    const MailAccount account = sender(user);
    // Has to come before the send: the upload needs a Sent folder, and the sync is what puts it
    // into the store.
    finish([&] { return model->sync().syncAccount(account, true); });
    std::optional<MailFolder> sent;
    for (const MailFolder& folder : store->fetchFolders(account.id))
        if (folder.role == FolderRole::sent) sent = folder;
    ASSERT_TRUE(sent) << "the sync stored no Sent folder";
    EXPECT_EQ(sent->imapName, "Sent");
    // An empty folder at this point means that the one message found later is the upload of this
    // very send.
    ASSERT_TRUE(serverMessages(user, "Sent").empty());

    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Kept on the server"),
                                          QStringLiteral("A copy for the Sent folder")));
    finish([&] { return composed.sendNow(); });
    ASSERT_EQ(closes, 1);
    const auto received = smtp.received(account.emailAddress, 1);
    ASSERT_TRUE(received);
    // The id is taken from the message as it was received, so the two copies are measured against
    // what really went out.
    const std::string messageId = readWithPeer(received->data).at("message-id").get<std::string>();
    ASSERT_FALSE(messageId.empty());

    const std::vector<IMAPFetchedMessage> onServer = serverMessages(user, "Sent");
    ASSERT_EQ(onServer.size(), 1u);
    // The raw header keeps the white space around its value, so it is trimmed before the
    // comparison.
    EXPECT_EQ(text::trimmed(headersOf(onServer.front().rawData)["message-id"]), messageId);
    EXPECT_EQ(text::trimmed(headersOf(onServer.front().rawData)["subject"]), "Kept on the server");
    // A copy of one's own message must not appear as unread mail.
    EXPECT_TRUE(onServer.front().isRead());
    std::vector<std::optional<std::string>> local;
    for (const MailMessage& copy : store->fetchMessages(MailStore::MessageQuery{.folderId = sent->id}))
        local.push_back(copy.messageIdHeader);
    // Comparing whole lists checks the id and the number at once: a second local copy in the
    // folder would fail here as well.
    EXPECT_EQ(local, std::vector<std::optional<std::string>>{messageId});
}

} // namespace
} // namespace tessary::testing
