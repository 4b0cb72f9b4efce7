// A forwarded message attached as message/rfc822 without a file name, delivered to a Dovecot
// mailbox and synced: the reader names it by its subject with ".eml", shows it as a mail, opens
// it in the application's own preview and saves it as an .eml file.
#include "ReaderAreasOf.h"
#include "SyncRig.h"
#include "WorkspacePageFixture.h"
#include "../MailBodyCovers/ScreenPixels.h"

#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderPaneView.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The forwarded message, with a subject in encoded words that holds a slash.
const std::string forwarded = "From: Lena Park <lena@example.org>\r\nTo: Team <team@example.org>\r\n"
                              "Subject: =?UTF-8?B?UTMgcGxhbiAvIOWto+W6puiuoeWIkg==?=\r\n"
                              "Date: Tue, 03 Jun 2025 09:30:00 +0000\r\nMessage-ID: <q3-plan@example.org>\r\n"
                              "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                              "The plan for the third quarter is attached to this note.\r\n";

std::string outerMessage() {
    const std::string boundary = "fwd-boundary-45";
    return "From: Omar <omar@example.com>\r\nTo: Forwarded <forwarded@example.com>\r\nSubject: Fwd: the plan\r\n"
           "Date: Wed, 04 Jun 2025 10:00:00 +0000\r\nMessage-ID: <fwd-45@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"" +
           boundary + "\"\r\n\r\n--" + boundary +
           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the forwarded message.\r\n--" + boundary +
           "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n" + forwarded + "\r\n--" +
           boundary + "--\r\n";
}

class ForwardedMessageTest : public WorkspacePageTest {};

TEST_F(ForwardedMessageTest, AForwardedMessageWithoutANameIsAnEmlThatOpensInOurPreview) {
    MailAccount account = dovecotAccount("forwarded");
    secrets->savePassword(DovecotRig::password("forwarded"), account.id);
    store->upsertAccount(account);
    DovecotRig::doveadm({"expunge", "-u", "forwarded", "mailbox", "*", "all"});
    {
        auto client = DovecotRig::loggedIn("forwarded");
        client->appendMessage("INBOX", bytesFromString(outerMessage()), {});
        client->logout();
    }
    engine->syncAccount(account, 500);
    reload();
    std::optional<MailMessage> outer;
    for (const MailFolder& folder : store->fetchFolders(account.id))
        if (folder.role == FolderRole::inbox)
            for (const MailMessage& m : store->fetchMessages(MailStore::MessageQuery{.folderId = folder.id}))
                outer = m;
    ASSERT_TRUE(outer);

    ReaderPaneView& pane = show(new ReaderPaneView(readerAreasOf(*model)), {1100, 800});
    ASSERT_TRUE(finish([&] { return model->list().selectMessage(outer->id, false); }));
    AttachmentCardButton* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const ReaderAnalysis* a = pane.context().analysis();
        if (!a || a->isLoading || a->message.id != outer->id) return false;
        const auto cards = pane.findChildren<AttachmentCardButton*>();
        for (AttachmentCardButton* c : cards)
            if (c->isVisible() && c->attachment().data) card = c;
        return card != nullptr;
    }, 30s));

    // Its subject, made one plain name, and ".eml"; the mail symbol.
    const QString name = u"Q3 plan _ 季度计划.eml"_s;
    EXPECT_EQ(card->accessibleName(), name);
    EXPECT_EQ(card->attachment().mimeType, "message/rfc822");
    EXPECT_EQ(AttachmentIconStyle::iconAndColor(card->accessibleName(), u"message/rfc822"_s).symbol, u"envelope.fill"_s);
    settle();
    QTest::qWait(200);
    keepArtifact(grabDisplay(), u"reader-forwarded-message-card"_s);

    // A click opens it in our own .eml preview, never the desktop's handler.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(waitUntil([&] { return model->presentation().previewingEMLMessage().has_value(); }, 20s)) << banner().toStdString();
    EXPECT_EQ(model->presentation().previewingEMLMessage()->subject, "Q3 plan / 季度计划");
    EXPECT_EQ(model->presentation().previewingEMLMessage()->from.address, "lena@example.org");
    EXPECT_FALSE(model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError) << banner().toStdString();

    // Save writes the message itself under its .eml name.
    QTemporaryDir folder;
    desktop.saveLocation = folder.filePath(name);
    QTest::mouseClick(card->saveButton(), Qt::LeftButton, {}, card->saveButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(name)); }, 20s));
    ASSERT_FALSE(desktop.suggestedSaveNames.empty());
    EXPECT_EQ(desktop.suggestedSaveNames.back(), name);
    QFile saved(folder.filePath(name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("The plan for the third quarter"));
}

} // namespace
} // namespace tessary::testing
