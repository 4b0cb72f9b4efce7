// Sending through the SMTP rig with the Sent copy on Dovecot, local drafts and read receipts:
// what each server received and what the store holds afterwards.
#include "OutgoingRig.h"

#include "Storage/SQLiteDatabase.h"

#include "MailSyncEngineProbe.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace tessary::testing {
namespace {

// Drives the engine's sends, read receipts and draft saves, then compares what they left behind:
// the mail the SMTP rig received, the rows in the local store and, for some sends, Dovecot's Sent
// mailbox. A test first prepares an account and the folders its case needs, calls the engine, and
// then reads the results back through the fixture's helpers. The engine, store, secrets, SMTP rig
// and clock come from one fixture class that all three suites alias. Because server mailboxes keep
// mail from earlier runs, checks against them pick out their own messages by sender address or
// Message-ID.
EmailAddress address(const std::string& text, std::optional<std::string> name = std::nullopt) {
    return EmailAddress{.name = std::move(name), .address = text};
}

// The server's Sent messages that came from this account (the rig's mailboxes outlive a test run).
std::vector<IMAPFetchedMessage> serverSentFrom(const std::string& user, const MailAccount& account) {
    std::vector<IMAPFetchedMessage> mine;
    // The From header can hold a display name beside the address, so the address is searched for
    // inside the header rather than compared with all of it.
    for (auto& message : serverMessages(user, "Sent"))
        if (headersOf(message.rawData)["from"].find(account.emailAddress) != std::string::npos)
            mine.push_back(message);
    return mine;
}

using Sending = OutgoingFixture;

// With three To addresses the engine must make three separate deliveries, each with its own Sent
// copy locally and on the server. The same message is then sent with one To address, where the
// normal combined delivery applies.
TEST_F(Sending, SendIndividuallyGoesOutOncePerToAddressWithoutCc) {
    MailAccount account = senderAccount("u81");
    MailFolder sent = storeSentFolder(account);
    OutgoingMessage message{.fromAccountId = account.id,
                            .to = {address("one@rcpt.test"), address("two@rcpt.test"), address("three@rcpt.test")},
                            .cc = {address("cc@rcpt.test")},
                            .bcc = {address("bcc@rcpt.test")},
                            .subject = "Each on their own",
                            .textBody = "Hello.",
                            .sendIndividually = true};
    engine->sendMessage(message, account);

    std::vector<ReceivedMessage> received = deliveries(account.emailAddress);
    // This has to be an ASSERT: the loop below runs over received and indexes expected, which has
    // exactly three entries, so a surplus delivery would read past its end.
    ASSERT_EQ(received.size(), 3u);
    const std::vector<std::string> expected = {"one@rcpt.test", "two@rcpt.test", "three@rcpt.test"};
    for (std::size_t i = 0; i < received.size(); ++i) {
        // Comparing the whole recipient list proves two things at once: deliveries follow the
        // order of the To list, and neither the Cc nor the Bcc address was added to any envelope.
        EXPECT_EQ(received[i].rcptTos, std::vector<std::string>{expected[i]});
        EXPECT_EQ(headersOf(received[i].data).count("cc"), 0u);
    }
    std::vector<MailMessage> copies = storedIn(sent.id);
    ASSERT_EQ(copies.size(), 3u);
    // The local copies are split the same way as the deliveries, so each names its single
    // recipient and does not mention the Cc address that was left out.
    for (const MailMessage& copy : copies) {
        EXPECT_EQ(copy.to.size(), 1u);
        EXPECT_TRUE(copy.cc.empty());
    }
    EXPECT_EQ(serverSentFrom("u81", account).size(), 3u);

    // With one To address the flag changes nothing: one delivery to To, Cc and Bcc.
    message.to = {address("solo@rcpt.test")};
    engine->sendMessage(message, account);
    // The result covers every delivery from this sender so far, so the three individual ones are
    // still in it and the new one is the fourth, at index 3.
    received = deliveries(account.emailAddress);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[3].rcptTos, (std::vector<std::string>{"solo@rcpt.test", "cc@rcpt.test", "bcc@rcpt.test"}));
}

// Individual sends run in order and stop at the first refusal. The first address is delivered, the
// second is refused and raises SMTPError, and the third is never tried.
TEST_F(Sending, FirstRefusedRecipientEndsAnIndividualSend) {
    MailAccount account = senderAccount("u81");
    MailFolder sent = storeSentFolder(account);
    OutgoingMessage message{.fromAccountId = account.id,
                            .to = {address("first@rcpt.test"), address("reject-me@rcpt.test"), address("third@rcpt.test")},
                            .subject = "Stops at the refusal",
                            .textBody = "Hello.",
                            .sendIndividually = true};
    EXPECT_THROW(engine->sendMessage(message, account), SMTPError);
    std::vector<ReceivedMessage> received = deliveries(account.emailAddress);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rcptTos, std::vector<std::string>{"first@rcpt.test"});
    // The copy for the first recipient survives the exception, so the Sent folder still agrees
    // with what was really delivered: one delivery, one copy.
    EXPECT_EQ(storedIn(sent.id).size(), 1u);
}

// One message with an empty subject, an empty text body, HTML and an inline attachment is followed
// to the wire, the local store and the server's Sent mailbox. The message is built so that each
// stored field shows whether it was copied, replaced by a placeholder or dropped.
TEST_F(Sending, LocalSentCopyRecordsWhatWentOut) {
    MailAccount account = senderAccount("u82");
    account.replyToAddress = "replies@sender.test";
    MailFolder sent = storeSentFolder(account);
    OutgoingMessage message{.fromAccountId = account.id,
                            .to = {address("to@rcpt.test", "To")},
                            .cc = {address("cc@rcpt.test")},
                            .bcc = {address("hidden@rcpt.test")},
                            .subject = "",
                            .textBody = "",
                            .htmlBody = "<p>Only <b>HTML</b></p>",
                            .inReplyTo = "<earlier@example.com>",
                            .attachments = {OutgoingAttachment{.id = Uuid::random(),
                                                               .filename = "logo.png",
                                                               .mimeType = "image/png",
                                                               .data = bytesFromString("PNGDATA"),
                                                               .contentId = "logo@x",
                                                               .isInline = true}}};
    engine->sendMessage(message, account);

    std::vector<ReceivedMessage> received = deliveries(account.emailAddress);
    ASSERT_EQ(received.size(), 1u);
    MIMEParser::HeaderMap wire = headersOf(received[0].data);
    // The recipient gets the empty subject as written. The placeholder text checked further down
    // belongs to the local copy alone.
    EXPECT_EQ(wire["subject"], "");
    EXPECT_NE(wire["reply-to"].find("replies@sender.test"), std::string::npos);

    std::vector<MailMessage> copies = storedIn(sent.id);
    ASSERT_EQ(copies.size(), 1u);
    std::optional<MailMessage> copy = store.fetchMessageDetail(copies[0].id);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(text::startsWith(copy->id, sent.id + "::sent-"));
    // The prefix \"::sent-\" has 7 characters and the rest of the id has 36, the length of a UUID
    // in its hyphenated text form.
    EXPECT_EQ(copy->id.size(), sent.id.size() + 7 + 36);
    // UID 0 marks a row that does not yet stand for a message on the server; after a sync of the
    // folder the row has a real UID instead.
    EXPECT_EQ(copy->uid, 0u);
    // The stored Message-ID must equal the one sent, since it is the value by which the local row
    // and the server's copy can be recognised as the same mail.
    EXPECT_EQ(copy->messageIdHeader, wire["message-id"]);
    // The message did name a parent, but the Sent copy does not record it. Drafts differ here:
    // they keep both inReplyTo and references.
    EXPECT_EQ(copy->inReplyTo, std::nullopt);
    EXPECT_EQ(copy->subject, "（无主题）");
    EXPECT_EQ(copy->from, address(account.emailAddress, account.displayName));
    EXPECT_EQ(copy->to, message.to);
    EXPECT_EQ(copy->cc, message.cc);
    // The fixture's clock supplies the engine's time, which is why the date can be compared
    // exactly.
    EXPECT_EQ(copy->date, clock);
    // Size and snippet follow the text body, which is empty here. The HTML part adds to neither,
    // although it is stored in full.
    EXPECT_EQ(copy->size, 0);
    EXPECT_EQ(copy->snippet, "");
    EXPECT_EQ(copy->htmlBody, message.htmlBody);
    EXPECT_TRUE(copy->isRead && copy->isBodyLoaded && copy->hasAttachments);
    ASSERT_EQ(copy->attachments.size(), 1u);
    // Attachments must point to the id of the stored copy they belong to.
    EXPECT_EQ(copy->attachments[0].messageId, copy->id);
    EXPECT_EQ(copy->attachments[0].contentId, "logo@x");
    EXPECT_TRUE(copy->attachments[0].isInline);
    // The size is the raw byte count of the data, 7 for \"PNGDATA\", not its longer encoded length
    // in the mail.
    EXPECT_EQ(copy->attachments[0].size, 7);

    // The server copy is the same message, filed as read.
    std::vector<IMAPFetchedMessage> onServer = serverSentFrom("u82", account);
    ASSERT_EQ(onServer.size(), 1u);
    EXPECT_EQ(headersOf(onServer[0].rawData)["message-id"], wire["message-id"]);
    EXPECT_TRUE(onServer[0].isRead());
}

// Checks how the sender and Reply-To are chosen. An alias is trimmed and used if it contains an @,
// otherwise the account's address is used. An account reply-to without an @ is dropped, and a
// reply-to given by the caller wins over the account's.
TEST_F(Sending, SenderAliasAndReplyToFollowTheirRules) {
    struct Case {
        const char* name;
        std::optional<std::string> alias;
        std::optional<std::string> accountReplyTo;
        std::optional<EmailAddress> callerReplyTo;
        std::string expectedSender;   // empty: the account's address
        std::string expectedReplyTo;  // empty: no Reply-To header
    };
    const std::vector<Case> cases = {
        {"alias trimmed", std::string(" \n alias@sender.test \n"), std::nullopt, std::nullopt, "alias@sender.test", ""},
        {"alias without @", std::string("not-an-address"), std::nullopt, std::nullopt, "", ""},
        {"account reply-to without @", std::nullopt, std::string("nobody"), std::nullopt, "", ""},
        {"caller reply-to kept", std::nullopt, std::string("account@sender.test"), address("caller@sender.test"), "",
         "caller@sender.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailAccount account = senderAccount("u82");
        account.replyToAddress = c.accountReplyTo;
        storeSentFolder(account);
        // A unique alias per run: the rig files mail by sender.
        std::optional<std::string> alias = c.alias;
        // An empty expectedSender stands for the account's own address, which differs per account
        // and so cannot be written in the table.
        std::string expectedSender = c.expectedSender.empty() ? account.emailAddress : c.expectedSender;
        if (!c.expectedSender.empty()) {
            expectedSender = SMTPRig::uniqueAddress("alias");
            // The table's alias only marks the row as one with a usable alias. The unique address
            // gets the same kind of padding again, so that the trimming is still put to the test.
            alias = " \n " + expectedSender + " \n";
        }
        engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                            .to = {address("to@rcpt.test")},
                                            .subject = c.name,
                                            .textBody = "Hello.",
                                            .replyTo = c.callerReplyTo,
                                            .fromAliasAddress = alias},
                             account);
        // Looking the mail up by the expected sender is itself part of the check: had the engine
        // used another envelope sender, nothing would be found here.
        std::optional<ReceivedMessage> received = smtp.received(expectedSender);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->mailFrom, expectedSender);
        MIMEParser::HeaderMap wire = headersOf(received->data);
        // Absence is tested with count, because an empty value would not tell a missing header
        // from an empty one.
        if (c.expectedReplyTo.empty())
            EXPECT_EQ(wire.count("reply-to"), 0u);
        else
            EXPECT_NE(wire["reply-to"].find(c.expectedReplyTo), std::string::npos);
    }
}

// Once SMTP has accepted the message, a failed APPEND to the server's Sent mailbox must not
// surface as an error. An exception would report a failure for mail that has already gone out.
TEST_F(Sending, RefusedAppendStillReportsSuccessWithTheLocalCopy) {
    MailAccount account = senderAccount("u83");
    // The stored Sent folder names a mailbox the server does not have.
    MailFolder sent = storeSentFolder(account, "Gone/Sent");
    engine->sendMessage(
        OutgoingMessage{.fromAccountId = account.id, .to = {address("to@rcpt.test")}, .subject = "Out", .textBody = "Hi"},
        account);
    EXPECT_EQ(deliveries(account.emailAddress).size(), 1u);
    EXPECT_EQ(storedIn(sent.id).size(), 1u);
}

// Runs two cases that must both end without a server copy: a custom account with no Sent folder
// stored, and a provider that files sent mail itself. The second provider id is in mixed case and
// must still be recognised.
TEST_F(Sending, WithoutStoredSentFolderALocalOneIsMadeAndNothingAppended) {
    for (const std::string providerId : {"custom", "GMail"}) {
        SCOPED_TRACE(providerId);
        MailAccount account = senderAccount("u84", providerId);
        if (providerId != "custom")
            storeSentFolder(account); // a provider that files sent mail itself gets no APPEND anyway
        engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                            .to = {address("to@rcpt.test")},
                                            .subject = "Local only",
                                            .textBody = "Hi"},
                             account);
        EXPECT_TRUE(serverSentFrom("u84", account).empty());
        std::vector<MailFolder> sentFolders;
        for (const MailFolder& folder : store.fetchFolders(account.id))
            if (folder.role == FolderRole::sent)
                sentFolders.push_back(folder);
        // One folder is right in both rounds, for different reasons: the engine creates it for the
        // custom account, and must reuse the stored one for the other.
        ASSERT_EQ(sentFolders.size(), 1u);
        if (providerId == "custom") {
            // The id of the created folder is the account id followed by \"::Sent\", so it can be
            // worked out without asking a server for its folder list.
            EXPECT_EQ(sentFolders[0].id, account.id.string() + "::Sent");
            EXPECT_EQ(sentFolders[0].displayName, "已发送");
            EXPECT_EQ(sentFolders[0].delimiter, "/");
        }
        EXPECT_EQ(storedIn(sentFolders[0].id).size(), 1u);
        // Recording the copy must also update the folder's count, which the store keeps apart from
        // the message rows.
        EXPECT_EQ(sentFolders[0].totalCount, 1);
    }
}

// A sent message first exists as a local row with UID 0 and then arrives again from the server's
// Sent mailbox. The sync has to merge the two by Message-ID, leaving the server's row with the
// user's label and note moved onto it.
TEST_F(Sending, NextSyncReplacesTheLocalCopyKeepingItsLabelAndNote) {
    MailAccount account = senderAccount("u86");
    MailFolder sent = makeFolder(account, "Sent", FolderRole::sent);
    sent.uidValidity = 0; // as first listed, before any sync of the folder
    store.upsertFolders({sent});
    engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                        .to = {address("to@rcpt.test")},
                                        .subject = "Filed twice",
                                        .textBody = "Hi"},
                         account);
    std::vector<MailMessage> copies = storedIn(sent.id);
    ASSERT_EQ(copies.size(), 1u);
    const MailMessage local = copies[0];
    ASSERT_TRUE(local.messageIdHeader);
    // Both values are attached to the local row's id, which does not outlive the sync, so they are
    // lost unless the engine carries them over to the new row.
    store.setMessageLabel(local.id, MailLabelColor::green);
    store.setMessageNote(local.id, "follow up");

    // The folder is read again from the store, so the sync starts from its state after the send
    // and not from the older value held in this test.
    engine->syncFolder(store.fetchFolders(account.id)[0], account, 50);
    // The sync may also bring in mail that earlier runs left in this mailbox, so the rows are
    // narrowed to this Message-ID before they are counted.
    std::vector<MailMessage> same;
    for (const MailMessage& message : storedIn(sent.id))
        if (message.messageIdHeader == local.messageIdHeader)
            same.push_back(message);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_NE(same[0].uid, 0u);
    // Server rows get their id from the folder and UID, so the \"::sent-\" marker must be gone
    // along with the local row.
    EXPECT_EQ(same[0].id.find("::sent-"), std::string::npos);
    EXPECT_EQ(same[0].colorLabel, MailLabelColor::green);
    EXPECT_EQ(same[0].privateNote, "follow up");
}

// Sending must not wait for the account's gate, which a running sync can hold for a long time. The
// test holds the gate itself and expects the send to finish regardless.
TEST_F(Sending, MicrosoftHostedAccountSendsWhileItsGateIsHeld) {
    MailAccount account = senderAccount("u85", "outlook");
    // A sync holds the gate meanwhile; a send that waited for it would never return here.
    std::optional<MailSyncEngineProbe::GateHold> sync(std::in_place, *engine, account);
    // The send runs on its own thread so that the wait for it can be given a limit. A future from
    // std::async blocks in its destructor until the task ends, so the gate has to be released
    // before this one goes out of scope.
    auto sending = std::async(std::launch::async, [&] {
        engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                            .to = {address("to@rcpt.test")},
                                            .subject = "Beside the sync",
                                            .textBody = "Hi"},
                             account);
    });
    bool returned = sending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    sync.reset(); // lets a send that did wait finish, so the test ends either way
    EXPECT_TRUE(returned);
    // Rethrows whatever the send threw on its thread; a ready future alone would not tell a failed
    // send from a successful one.
    sending.get();
    EXPECT_EQ(deliveries(account.emailAddress).size(), 1u);
}

// Delivery comes before the write to the store. With the store closed the mail still goes out, but
// the caller gets MailStoreError, so an exception from sendMessage does not prove that nothing was
// sent.
TEST_F(Sending, StoreFailureAfterDeliveryFailsTheSend) {
    MailAccount account = senderAccount("u85");
    storeSentFolder(account);
    store.close();
    EXPECT_THROW(engine->sendMessage(OutgoingMessage{.fromAccountId = account.id,
                                                     .to = {address("to@rcpt.test")},
                                                     .subject = "Delivered",
                                                     .textBody = "Hi"},
                                     account),
                 MailStoreError);
    EXPECT_EQ(deliveries(account.emailAddress).size(), 1u);
}

// A demo account skips SMTP and the server altogether, yet goes through the same local recording:
// the Sent folder is created and the copy gets a UUID-style local id and a Message-ID.
TEST_F(Sending, DemoAccountRecordsACopyWithoutTheNetwork) {
    MailAccount account = dovecotAccount("u85");
    account.isDemo = true;
    account.smtpHost = "127.0.0.1";
    account.smtpPort = 9; // nothing listens: any connection attempt would fail the send
    store.upsertAccount(account);
    engine->sendMessage(
        OutgoingMessage{.fromAccountId = account.id, .to = {address("to@rcpt.test")}, .subject = "Demo", .textBody = "Hi"},
        account);
    std::vector<MailMessage> copies = storedIn(account.id.string() + "::Sent");
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_TRUE(copies[0].messageIdHeader);
    // No mail was built for a server, so this shows that the Message-ID is generated for the local
    // copy too, in the usual angle brackets.
    EXPECT_TRUE(text::startsWith(*copies[0].messageIdHeader, "<"));
    EXPECT_TRUE(text::endsWith(*copies[0].messageIdHeader, ">"));
    EXPECT_NE(copies[0].id.find("::sent-"), std::string::npos);
}

// --- Read receipts.

using ReadReceipts = OutgoingFixture;

// Checks the receipt's wording, its recipient, its link to the original mail and the flag that
// marks the request as answered. The second case has neither subject nor Message-ID.
TEST_F(ReadReceipts, ReceiptCarriesTheFixedSubjectAndBody) {
    const ScopedTimeZone zone("UTC"); // the body names the read time in local time
    struct Case {
        std::string subject;
        std::optional<std::string> messageId;
        std::string expectedSubject;
        std::string expectedQuote;
    };
    // An empty subject is quoted as it is: the receipt's own subject ends after the colon and the
    // quotation marks stay empty, with no placeholder put in.
    const std::vector<Case> cases = {
        {"季度报告", std::string("<report@example.com>"), "已读回执：季度报告", "「季度报告」"},
        {"", std::nullopt, "已读回执：", "「」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedSubject);
        MailAccount account = senderAccount("u87");
        MailFolder sent = storeSentFolder(account);
        MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        store.upsertFolders({inbox});
        std::string reader = SMTPRig::uniqueAddress("reader");
        // The receipt address is padded with spaces and line breaks, as a header value may be. The
        // envelope check below expects the bare address.
        MailMessage asking{.id = MailMessage::identifier(inbox.id, 7),
                           .accountId = account.id,
                           .folderId = inbox.id,
                           .uid = 7,
                           .messageIdHeader = c.messageId,
                           .subject = c.subject,
                           .readReceiptTo = " \n" + reader + " \n"};
        // The request has to be in the store before the receipt is sent, since the flag read at
        // the end of the loop belongs to this row.
        store.upsertMessage(asking);
        engine->sendReadReceipt(asking, account);

        std::vector<MailMessage> copies = storedIn(sent.id);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].subject, c.expectedSubject);
        EXPECT_EQ(copies[0].textBody, "您好，\n\n您发送的邮件" + c.expectedQuote + "已于 2025年12月18日 09:05 被 " +
                                          account.displayName + " <" + account.emailAddress +
                                          "> 阅读。\n\n（此回执由 Tessary Linux 自动发送）");
        std::optional<ReceivedMessage> received = smtp.received(account.emailAddress);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->rcptTos, std::vector<std::string>{reader});
        MIMEParser::HeaderMap wire = headersOf(received->data);
        // In-Reply-To repeats the Message-ID of the mail being answered; without one the header is
        // left out rather than sent empty.
        if (c.messageId)
            EXPECT_EQ(wire["in-reply-to"], *c.messageId);
        else
            EXPECT_EQ(wire.count("in-reply-to"), 0u);
        EXPECT_TRUE(store.fetchMessageDetail(asking.id)->readReceiptSent);
    }
}

// A receipt address without an @ cannot be mailed, so the engine sends nothing, raises no error
// and marks the request as handled. The mark must reach every stored copy of the mail, here one in
// the inbox and one in the archive.
TEST_F(ReadReceipts, AddressWithoutAtOnlyMarksTheRequestHandled) {
    MailAccount account = senderAccount("u87");
    MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    MailFolder archive = makeFolder(account, "Archive", FolderRole::archive);
    store.upsertFolders({inbox, archive});
    MailMessage asking{.id = MailMessage::identifier(inbox.id, 3),
                       .accountId = account.id,
                       .folderId = inbox.id,
                       .uid = 3,
                       .messageIdHeader = "<asks@example.com>",
                       .subject = "Please confirm",
                       .readReceiptTo = "nobody-at-all"};
    // The second row differs in id, folder, role and UID but keeps the Message-ID, which is what
    // ties it to the first. Only the inbox row is handed to the engine below.
    MailMessage copy = asking;
    copy.id = MailMessage::identifier(archive.id, 9);
    copy.folderId = archive.id;
    copy.folderRole = FolderRole::archive;
    copy.uid = 9;
    store.upsertMessages({asking, copy});

    engine->sendReadReceipt(asking, account);
    EXPECT_TRUE(deliveries(account.emailAddress).empty());
    EXPECT_TRUE(store.fetchMessageDetail(asking.id)->readReceiptSent);
    EXPECT_TRUE(store.fetchMessageDetail(copy.id)->readReceiptSent);
}

// The request may be marked as handled only after the receipt has gone out. When the login fails,
// the error reaches the caller and the flag stays false, so the receipt can be tried again.
TEST_F(ReadReceipts, FailedSMTPLoginLeavesTheRequestOpen) {
    MailAccount account = senderAccount("u87");
    // Replaces the password stored for the account, so the connection itself works and the login
    // is what fails.
    secrets.savePassword("wrong", account.id);
    MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
    store.upsertFolders({inbox});
    MailMessage asking{.id = MailMessage::identifier(inbox.id, 4),
                       .accountId = account.id,
                       .folderId = inbox.id,
                       .uid = 4,
                       .subject = "Please confirm",
                       .readReceiptTo = "reader@rcpt.test"};
    store.upsertMessage(asking);
    EXPECT_THROW(engine->sendReadReceipt(asking, account), SMTPError);
    EXPECT_FALSE(store.fetchMessageDetail(asking.id)->readReceiptSent);
}

// --- Local drafts (no server involved).

using LocalDrafts = OutgoingFixture;

// Saving a draft with no Drafts folder stored creates one. The draft keeps recipients, text and
// the reply headers, and drops what its row does not hold: the receipt request, the alias as
// sender and the inline details of attachments.
TEST_F(LocalDrafts, FirstSaveMakesTheDraftsFolderAndKeepsOnlyWhatADraftHolds) {
    MailAccount account = dovecotAccount("u86");
    account.displayName = "Drafter";
    store.upsertAccount(account);
    // Past one wrap of the UID range: the UID is the remainder.
    clock = Date::fromSecondsSince1970(4294962295.0 + 1234.75);
    OutgoingMessage message{.fromAccountId = account.id,
                            .to = {address("to@rcpt.test")},
                            .cc = {address("cc@rcpt.test")},
                            .bcc = {address("hidden@rcpt.test")},
                            .subject = "",
                            .textBody = "Draft text",
                            .inReplyTo = "<parent@example.com>",
                            .references = "<root@example.com> <parent@example.com>",
                            .attachments = {OutgoingAttachment{.id = Uuid::random(),
                                                               .filename = "inline.png",
                                                               .mimeType = "image/png",
                                                               .data = bytesFromString("PNG"),
                                                               .contentId = "img@x",
                                                               .isInline = true}},
                            .requestReadReceipt = true,
                            .replyTo = address("reply@sender.test"),
                            .fromAliasAddress = "alias@sender.test"};
    MailMessage draft = engine->saveLocalDraft(message, account);

    const std::string folderId = account.id.string() + "::Drafts";
    std::vector<MailFolder> folders = store.fetchFolders(account.id);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].id, folderId);
    EXPECT_EQ(folders[0].displayName, "草稿箱");
    EXPECT_EQ(folders[0].role, FolderRole::drafts);
    EXPECT_EQ(folders[0].totalCount, 1);

    std::optional<MailMessage> stored = store.fetchMessageDetail(draft.id);
    ASSERT_TRUE(stored);
    // The returned draft must equal the stored row in full, because callers use the returned
    // value, such as its id, for the next save.
    EXPECT_EQ(*stored, draft);
    EXPECT_TRUE(text::startsWith(draft.id, folderId + "::draft-"));
    // The prefix \"::draft-\" has 8 characters and a suffix of 8 more follows, so the id is 16
    // characters longer than the folder's.
    EXPECT_EQ(draft.id.size(), folderId.size() + 8 + 8);
    EXPECT_EQ(draft.uid, 1234u);
    EXPECT_EQ(draft.messageIdHeader, std::nullopt);
    EXPECT_EQ(draft.inReplyTo, message.inReplyTo);
    EXPECT_EQ(draft.references, message.references);
    EXPECT_EQ(draft.subject, "（无主题草稿）");
    // The sender is the account's own address and name even though the message asked for an alias.
    EXPECT_EQ(draft.from, address(account.emailAddress, "Drafter"));
    EXPECT_EQ(draft.cc, message.cc);
    EXPECT_EQ(draft.readReceiptTo, std::nullopt);
    // Size is the length of the text body: \"Draft text\" has 10 characters, and the 3 bytes of
    // the attachment are not counted.
    EXPECT_EQ(draft.size, 10);
    ASSERT_EQ(draft.attachments.size(), 1u);
    // The attachment itself is kept, but as an ordinary one, without its content id and inline
    // mark.
    EXPECT_EQ(draft.attachments[0].contentId, std::nullopt);
    EXPECT_FALSE(draft.attachments[0].isInline);
}

// Each save writes a new row under a new id and removes the draft named by the previous id. A
// caller must therefore pass the id from the latest save, or the older draft would stay beside the
// new one.
TEST_F(LocalDrafts, SavingAgainLeavesExactlyOneDraft) {
    MailAccount account = dovecotAccount("u86");
    store.upsertAccount(account);
    OutgoingMessage message{.fromAccountId = account.id, .subject = "Plan", .textBody = "First words"};
    // A previous draft id that names nothing does not stop the save.
    MailMessage first = engine->saveLocalDraft(message, account, std::string("no-such-draft"));
    message.textBody = "Second words";
    MailMessage second = engine->saveLocalDraft(message, account, first.id);

    EXPECT_NE(second.id, first.id);
    std::vector<MailMessage> drafts = storedIn(second.folderId);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].id, second.id);
    EXPECT_EQ(drafts[0].textBody, "Second words");
    // Replacing a draft leaves the folder's count at 1; counting every save would give 2.
    EXPECT_EQ(store.fetchFolders(account.id)[0].totalCount, 1);
}

// The old draft may not be lost when its replacement cannot be written. A trigger makes the
// database refuse new draft rows, and the first draft must then still be there with its text
// unchanged.
TEST_F(LocalDrafts, FailedSaveKeepsThePreviousDraft) {
    // The store is kept in a file here, because a second connection has to open the same database
    // to plant the trigger. It needs its own engine, as the fixture's works on the in-memory
    // store.
    MailStore fileStore{MailStore::InMemory{.inMemory = false}};
    MailSyncEngine fileEngine(fileStore, secrets);
    MailAccount account = dovecotAccount("u86");
    fileStore.upsertAccount(account);
    OutgoingMessage message{.fromAccountId = account.id, .subject = "Plan", .textBody = "Kept"};
    MailMessage first = fileEngine.saveLocalDraft(message, account);

    // From now on the database refuses new drafts (a full disk or the like).
    sqlite::Database other;
    other.open(fileStore.databasePath());
    // Waits up to 5000 ms for a lock held by the store's own connection instead of failing at
    // once.
    other.exec("PRAGMA busy_timeout = 5000;");
    // A trigger is part of the database schema, so it also acts on the store's connection. It
    // matches new ids containing \"::draft-\", and being limited to inserts it leaves the row of
    // the first draft alone.
    other.exec("CREATE TRIGGER refuse_drafts BEFORE INSERT ON messages WHEN NEW.id LIKE '%::draft-%'"
               " BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    other.closeWithCheckpoint();

    message.textBody = "Lost";
    EXPECT_THROW(fileEngine.saveLocalDraft(message, account, first.id), MailStoreError);
    std::optional<MailMessage> kept = fileStore.fetchMessageDetail(first.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->textBody, "Kept");
}

} // namespace
} // namespace tessary::testing
