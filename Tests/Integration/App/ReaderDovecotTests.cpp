// The reader pane over the view model against the rigs: a message that asks for a read receipt is
// synced from Dovecot, its body loads when the reader shows it, and the receipt goes out through
// the SMTP rig when the banner's send button is clicked.
#include "OutgoingRig.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "ReaderAreasOf.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SyncArea.h"
#include "Views/Reader/MessageHeaderView.h"
#include "Views/Reader/ReaderBodyArea.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace tessary::testing {
namespace {

// Waits until the started operation has ended, with or without a std::exception. True means it
// ended, so the tests check the effects separately.
template <typename Start> bool finishTask(Start start) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await start();
        } catch (const std::exception&) {
        }
        done = true;
    };
    // The task runs eagerly up to its first suspension, and the event loop carries it on while
    // waitUntil polls the flag.
    run();
    return waitUntil([&] { return done; });
}

// Holds the store, the secrets, the model and the pane for one test. The test creates the pane
// itself, after the sync, so that showing the message is what loads its body.
class ReaderOverRigs : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        // The rig's client factory goes in unwrapped, so the receipt takes the engine's normal way
        // out and ends at the SMTP rig.
        auto engine = MailViewModelProbe::makeEngine(
            store, secrets,
            MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
    }
    void TearDown() override {
        // Released from the view inwards, since the pane uses the model and the model the store.
        // The database directory is deleted after that.
        pane.reset();
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        QSettings().clear();
    }

    SMTPRig smtp;
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tessary-reader-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<ReaderPaneView> pane;
};

TEST_F(ReaderOverRigs, TheBodyLoadsOnShowingAndTheReceiptGoesOutThroughSMTP) {
    const std::string user = "u136";
    MailAccount account = smtpRigAccount(user, smtp);
    // The model signs in with this password later, so it is stored under the account's id before
    // the reload and the sync.
    secrets->savePassword(DovecotRig::password(user), account.id);
    store->upsertAccount(account);
    ASSERT_TRUE(finishTask([&] { return model->reloadAll(); }));

    // Each run leaves its message in the shared mailbox: a subject of its own finds it again.
    const std::string subject = "Please confirm " + Uuid::random().string().substr(0, 8);
    const std::string raw = "From: Asker <asker@rcpt.test>\r\nTo: Reader <reader@example.com>\r\nSubject: " + subject +
                            "\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject.substr(15) +
                            "@rcpt.test>\r\nDisposition-Notification-To: asker@rcpt.test\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n\r\nThe body that loads on demand.\r\n";
    {
        auto client = DovecotRig::loggedIn(user);
        client->appendMessage("INBOX", bytesFromString(raw), {});
        client->logout();
    }
    ASSERT_TRUE(finishTask([&] { return model->sync().syncAccount(account, true); }));
    std::optional<MailMessage> synced;
    // The end of the sync does not by itself prove that the message arrived, so the list is
    // searched for the subject.
    ASSERT_TRUE(waitUntil([&] {
        for (const MailMessage& m : model->list().messages())
            if (m.subject == subject)
                synced = m;
        return synced.has_value();
    }));

    pane = std::make_unique<ReaderPaneView>(readerAreasOf(*model));
    pane->resize(1000, 760);
    pane->show();
    ASSERT_TRUE(finishTask([&] { return model->list().selectMessage(synced->id, false); }));
    // The analysis must belong to this message and have finished loading. The label is checked as
    // well, because it proves that the text has reached the view and not just the model.
    ASSERT_TRUE(waitUntil([&] {
        const ReaderAnalysis* a = pane->context().analysis();
        return a && a->message.id == synced->id && !a->isLoading &&
               pane->body()->plainTextLabel()->text().contains(QStringLiteral("The body that loads on demand."));
    }));

    // The request is in the headers the body brings.
    ASSERT_EQ(pane->context().analysis()->message.readReceiptTo.value_or(""), "asker@rcpt.test");
    // The banner row exists only while a receipt can be answered: it is awaited here and has to
    // vanish after the click.
    ASSERT_TRUE(waitUntil([&] { return pane->header()->row(QStringLiteral("receiptBanner")) != nullptr; }));
    // The thread and correspondence lists come after the body; let the reader settle first.
    spinFor(std::chrono::milliseconds(500));
    // Looked up after the pause, not before it, so that a row rebuilt while the reader settled
    // does not leave a stale pointer.
    QWidget* banner = pane->header()->row(QStringLiteral("receiptBanner"));
    ASSERT_NE(banner, nullptr);
    auto* send = banner->findChild<QAbstractButton*>(QStringLiteral("receiptSend"));
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    // The row disappearing is the sign of success. If it stays, the failure message shows the
    // banner text, which may say why.
    ASSERT_TRUE(waitUntil([&] { return pane->header()->row(QStringLiteral("receiptBanner")) == nullptr; }))
        << (model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message.toStdString()
                                                 : std::string("no banner"));
    ASSERT_TRUE(model->presentation().bannerNotice());
    EXPECT_EQ(model->presentation().bannerNotice()->message, QStringLiteral("已向 asker@rcpt.test 发送已读回执"));
    // The row and the banner are what the user sees. The rig's record shows that the receipt
    // really went out, addressed to the one who asked for it.
    const std::optional<ReceivedMessage> receipt = smtp.received(account.emailAddress);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->rcptTos, std::vector<std::string>{"asker@rcpt.test"});
    // Read from the store rather than the model, to show that the sent mark was saved with the
    // message.
    EXPECT_TRUE(store->fetchMessageDetail(synced->id)->readReceiptSent);
}

} // namespace
} // namespace tessary::testing
