// Sending from the view model through the SMTP rig (the Sent copy on Dovecot): the undo-send
// countdown, undo, send now, a send flushed by the next one, quitting inside the window, and the
// scheduled-send dispatcher. The countdown's second and the dispatcher's pause are shortened.
#include "OutgoingRig.h"

#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/WorkspaceArea.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Runs the operation to its end on the event loop; the error it ended with, if any.
template <typename Start> std::optional<std::string> finish(Start start) {
    // Returns nullopt when the operation ended without an exception, so EXPECT_FALSE(finish(...))
    // in the tests means "it succeeded". Unlike a plain wait this keeps the error text, which lets
    // a test tell a refusal passed to the caller from one handled inside the model.
    bool done = false;
    std::optional<std::string> failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await start();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        done = true;
    };
    // The coroutine starts at once and the event loop finishes it. Its task object is not needed,
    // since the flag reports the end.
    run();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return failure;
}

// Gives each test its own store and a model with shortened send timing. Tests that need to act
// inside the undo window lengthen the countdown second again.
class SendingViewModel : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        auto engine = MailViewModelProbe::makeEngine(
            store, secrets,
            MailSyncEngine::Options{.makeSMTPClient = rigSMTPClient});
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
        // The countdown's second and the dispatcher's pause shortened, which no intent does.
        MailViewModelProbe::setSendTiming(*model, 20ms, 50ms);
    }
    void TearDown() override {
        // The model is released before the store and the directory. One test has already reset it
        // by then, which is harmless for an empty unique_ptr.
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    // A rig user sending from an address no other test uses, known to the view model.
    MailAccount sender(const std::string& user) {
        // The name given here is the one the success banner and the pending send show later.
        MailAccount account = smtpRigAccount(user, smtp, "Sender " + user);
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        EXPECT_FALSE(finish([&] { return model->reloadAll(); }));
        return account;
    }
    // Carries a named recipient, a Cc, threading headers and an attachment, so reopening and draft
    // tests have something to compare. The body is derived from the subject: "First" gives "Body
    // of First".
    OutgoingMessage message(const MailAccount& from, const std::string& subject,
                            const std::string& to = "friend@rcpt.test") {
        return OutgoingMessage{.fromAccountId = from.id,
                               .to = {EmailAddress{.name = "Friend", .address = to}},
                               .cc = {EmailAddress{.address = "cc@rcpt.test"}},
                               .subject = subject,
                               .textBody = "Body of " + subject,
                               .inReplyTo = "<original@rcpt.test>",
                               .references = "<original@rcpt.test>",
                               .attachments = {outgoingAttachment("notes.txt", "text/plain", "notes")}};
    }
    // A draft of the message as the compose window's automatic save leaves it.
    std::string storedDraft(const MailAccount& from, const OutgoingMessage& content) {
        // Uses the model's own engine, so the draft lands in the store the model reads. The
        // returned id is what links a send to the draft it should delete.
        auto engine = MailViewModelProbe::engine(*model);
        return engine->saveLocalDraft(content, from).id;
    }
    bool draftExists(const std::string& id) { return store->fetchMessageDetail(id).has_value(); }
    std::vector<MailMessage> draftsOf(const MailAccount& account) {
        return store->fetchMessages(MailStore::MessageQuery{.folderRole = FolderRole::drafts,
                                                            .accountId = account.id, .includeBodies = true});
    }
    // Asks for message 1, 2, 3 and so on until one is missing. With two accepted messages the
    // third lookup is empty and the count is 2.
    std::size_t delivered(const MailAccount& from) {
        std::size_t count = 0;
        while (smtp.received(from.emailAddress, static_cast<int>(count) + 1)) ++count;
        return count;
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    SMTPRig smtp;
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("tessary-sending-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
};

TEST_F(SendingViewModel, TheCountdownShowsEverySecondThenSendsAndDeletesTheDraft) {
    const MailAccount account = sender("u157");
    const OutgoingMessage outgoing = message(account, "Counted down");
    const std::string draftId = storedDraft(account, outgoing);
    std::vector<int> shown;
    // The changed signal can fire more than once for the same number, so a value is recorded only
    // when it differs from the last one.
    QObject::connect(&model->sending(), &SendingArea::changed, [&] {
        if (model->sending().pendingSend() &&
            (shown.empty() || shown.back() != model->sending().pendingSend()->remainingSeconds))
            shown.push_back(model->sending().pendingSend()->remainingSeconds);
    });

    // The operation ends once the countdown is running, not once the mail is out, which is why
    // nothing has been delivered yet below.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(outgoing, draftId); }));
    ASSERT_TRUE(model->sending().pendingSend());
    // The summary uses the recipient's name rather than the address, and leaves the Cc out.
    EXPECT_EQ(model->sending().pendingSend()->recipientSummary, QStringLiteral("Friend"));
    EXPECT_EQ(model->sending().pendingSend()->accountName, QStringLiteral("Sender u157"));
    EXPECT_EQ(delivered(account), 0u);

    // The banner comes with the send, the draft goes right after it.
    ASSERT_TRUE(waitUntil([&] { return banner().contains(QStringLiteral("发送成功")) && !draftExists(draftId); }));
    // Starts at the full five and ends at one: zero is never shown, because the pending send is
    // gone by then.
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_EQ(delivered(account), 1u);
    EXPECT_EQ(banner(), QStringLiteral("邮件已通过「Sender u157」发送成功"));
}

TEST_F(SendingViewModel, UndoInsideTheWindowLeavesTheServerUntouchedAndReopensTheMessage) {
    // Ten countdown seconds of 200 ms make a window of 2000 ms. That leaves time to undo, and the
    // 2500 ms pause at the end is sure to outlast it.
    MailViewModelProbe::setSendTiming(*model, 200ms, 50ms);
    model->preferences().setUndoSendDelay(UndoSendDelay::tenSeconds);
    const MailAccount account = sender("u157");
    OutgoingMessage outgoing = message(account, "Taken back");
    outgoing.bcc = {EmailAddress{.address = "hidden@rcpt.test"}};
    const std::string draftId = storedDraft(account, outgoing);
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(outgoing, draftId); }));
    EXPECT_EQ(model->sending().pendingSend()->remainingSeconds, 10);

    // Takes effect before it returns, so the checks that follow need no wait.
    model->sending().cancelPendingSendAndReopen();
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_EQ(banner(), QStringLiteral("已取消发送，邮件已重新打开编辑"));
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    const ComposeContext& reopened = desktop.openedComposers.front();
    EXPECT_EQ(reopened.title, QStringLiteral("已撤销发送 · 继续编辑"));
    EXPECT_EQ(reopened.defaultAccountId, account.id);
    EXPECT_EQ(reopened.initialSubject, QStringLiteral("Taken back"));
    EXPECT_EQ(reopened.initialBody, QStringLiteral("Body of Taken back"));
    EXPECT_EQ(reopened.initialAttachments, outgoing.attachments);
    EXPECT_EQ(reopened.inReplyTo, outgoing.inReplyTo);
    // The reopened message stays tied to its stored draft, so further editing does not start a
    // second one.
    EXPECT_EQ(reopened.existingDraftId, draftId);

    spinFor(2500ms); // past the whole window
    EXPECT_EQ(delivered(account), 0u);
    EXPECT_TRUE(draftExists(draftId));
}

TEST_F(SendingViewModel, ASecondSendFlushesTheFirstAndSendNowDeliversTheSecond) {
    // With a real second per step the window lasts five seconds, long enough for the first message
    // to be delivered while the second is still counting down.
    MailViewModelProbe::setSendTiming(*model, 1s, 50ms);
    const MailAccount account = sender("u158");
    const OutgoingMessage first = message(account, "First");
    const OutgoingMessage second = message(account, "Second");
    const std::string firstDraft = storedDraft(account, first);
    const std::string secondDraft = storedDraft(account, second);

    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(first, firstDraft); }));
    // Kept to prove that the second send is a new entry and not the first one with changed
    // contents.
    const Uuid firstToast = model->sending().pendingSend()->id;
    // There is one pending send at a time. Scheduling another does not drop the first: it goes out
    // at once, and the new one takes its place.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(second, secondDraft); }));
    ASSERT_TRUE(model->sending().pendingSend());
    EXPECT_NE(model->sending().pendingSend()->id, firstToast);
    EXPECT_EQ(model->sending().pendingSend()->remainingSeconds, 5); // the full delay again
    // The draft goes after the delivery, so both are awaited together.
    ASSERT_TRUE(waitUntil([&] { return delivered(account) == 1u && !draftExists(firstDraft); }));
    EXPECT_NE(smtp.received(account.emailAddress, 1)->data.find("Subject: First"), std::string::npos);
    EXPECT_TRUE(model->sending().pendingSend()); // the second still counts down
    EXPECT_TRUE(draftExists(secondDraft));

    // The pending entry is cleared immediately, while the delivery itself is still to be awaited.
    model->sending().sendPendingImmediately();
    EXPECT_FALSE(model->sending().pendingSend());
    ASSERT_TRUE(waitUntil([&] { return delivered(account) == 2u && !draftExists(secondDraft); }));
    EXPECT_TRUE(desktop.openedComposers.empty());
}

TEST_F(SendingViewModel, AFlushedSendThatFailsShowsTheErrorAndReopensTheMessage) {
    // The long window keeps the "Next" message pending while the flushed one fails.
    MailViewModelProbe::setSendTiming(*model, 1s, 50ms);
    const MailAccount account = sender("u158");
    const OutgoingMessage refused = message(account, "Refused", "reject-me@rcpt.test");
    const std::string refusedDraft = storedDraft(account, refused);
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(refused, refusedDraft); }));
    // The call reports no error although the flushed message will be refused: that failure belongs
    // to the earlier send and comes back through the banner and a reopened window. This message
    // has no draft, hence the nullopt.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(message(account, "Next"), std::nullopt); }));

    ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(banner().startsWith(QStringLiteral("发送失败：")));
    const ComposeContext& reopened = desktop.openedComposers.front();
    EXPECT_EQ(reopened.title, QStringLiteral("发送失败 · 重新编辑"));
    EXPECT_EQ(reopened.initialSubject, QStringLiteral("Refused"));
    EXPECT_EQ(reopened.existingDraftId, refusedDraft);
    // Deletion of the draft depends on a successful send, so a refusal leaves it for the reopened
    // window to continue.
    EXPECT_TRUE(draftExists(refusedDraft));
    EXPECT_TRUE(model->sending().pendingSend()); // the newer one is untouched
    // Stops the countdown of the message still pending. It comes after the last use of the
    // reopened context, as it opens a further window.
    model->sending().cancelPendingSendAndReopen();
}

TEST_F(SendingViewModel, WithoutADelayARefusalReachesTheCallerAndTheDraftStays) {
    model->preferences().setUndoSendDelay(UndoSendDelay::off);
    const MailAccount account = sender("u159");
    const OutgoingMessage refused = message(account, "Straight out", "reject-me@rcpt.test");
    const std::string draftId = storedDraft(account, refused);
    // Without a countdown the caller is still waiting when the refusal arrives, so it gets the
    // error itself. The model then shows no banner and opens no window.
    EXPECT_TRUE(finish([&] { return model->sending().scheduleSendWithUndo(refused, draftId); }));
    EXPECT_FALSE(model->sending().pendingSend());
    EXPECT_FALSE(model->presentation().bannerNotice());
    EXPECT_TRUE(desktop.openedComposers.empty());
    EXPECT_TRUE(draftExists(draftId));

    // Sent at once when it goes through; its draft then goes.
    const OutgoingMessage accepted = message(account, "Straight out again");
    const std::string acceptedDraft = storedDraft(account, accepted);
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(accepted, acceptedDraft); }));
    // No wait is needed: with the delay off, the operation ends after the message has been
    // delivered and its draft deleted.
    EXPECT_EQ(delivered(account), 1u);
    EXPECT_FALSE(draftExists(acceptedDraft));
}

TEST_F(SendingViewModel, QuittingInsideTheWindowSendsNothingButKeepsTheMessageAsADraft) {
    // Keeps the window open for five seconds, so quitting happens well inside it.
    MailViewModelProbe::setSendTiming(*model, 1s, 50ms);
    const MailAccount account = sender("u159");
    OutgoingMessage earlier = message(account, "Unfinished");
    const std::string draftId = storedDraft(account, earlier);
    // Differs from the stored draft by its subject, so the test can tell whether the latest text
    // or the older save was kept.
    OutgoingMessage latest = earlier;
    latest.subject = "Finished at last";
    EXPECT_FALSE(finish([&] { return model->sending().scheduleSendWithUndo(latest, draftId); }));

    // Has to finish before it returns, because the model is destroyed right after and no event
    // loop would be left to complete it.
    model->sending().keepPendingSendAsDraftSynchronously();
    EXPECT_FALSE(model->sending().pendingSend());
    model.reset(); // the process ends
    spinFor(300ms);
    EXPECT_EQ(delivered(account), 0u);
    // The old draft is replaced, not added to: its id is gone and a single draft with the new
    // subject remains.
    EXPECT_FALSE(draftExists(draftId));
    const std::vector<MailMessage> drafts = draftsOf(account);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front().subject, "Finished at last");
}

TEST_F(SendingViewModel, APastScheduledJobIsSentAtTheNextPassAndItsDraftDeleted) {
    const MailAccount account = sender("u160");
    const OutgoingMessage outgoing = message(account, "Overdue");
    const std::string draftId = storedDraft(account, outgoing);
    EXPECT_FALSE(finish([&] {
        // Sixty seconds in the past, so the job is already due when the dispatcher makes its first
        // pass.
        return model->sending().scheduleFutureSend(outgoing, Date::fromSecondsSince1970(Date::now().secondsSince1970 - 60), draftId);
    }));
    // Scheduling alone only queues the job. An overdue one also waits until the dispatcher is
    // started.
    ASSERT_EQ(model->workspace().scheduledSends().size(), 1u);
    EXPECT_EQ(model->workspace().scheduledSends().front().recipientSummary, "Friend");

    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return delivered(account) == 1u && !draftExists(draftId); }));
    // The job has to leave both the queue in memory and the stored table, or a reload would bring
    // it back.
    EXPECT_TRUE(model->workspace().scheduledSends().empty());
    EXPECT_TRUE(store->fetchScheduledSends().empty());
    ASSERT_TRUE(waitUntil([&] { return banner().contains(QStringLiteral("发送成功")); }));
}

TEST_F(SendingViewModel, AFailedScheduledSendIsKeptAsADraftInPlaceOfTheOldOne) {
    const MailAccount account = sender("u160");
    const OutgoingMessage refused = message(account, "Due but refused", "reject-me@rcpt.test");
    const std::string draftId = storedDraft(account, refused);
    // Due from the moment it is scheduled, so no test time is spent waiting for it.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(refused, Date::now(), draftId); }));

    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return banner().startsWith(QStringLiteral("定时邮件「Due but refused」发送失败：")); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    // The old draft may still be there when the banner appears, so its removal is awaited before
    // the drafts are counted.
    ASSERT_TRUE(waitUntil([&] { return !draftExists(draftId); }));
    const std::vector<MailMessage> drafts = draftsOf(account);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front().subject, "Due but refused");
    EXPECT_EQ(drafts.front().to.front().address, "reject-me@rcpt.test");
    EXPECT_TRUE(store->fetchScheduledSends().empty()); // not retried by itself
    // At a dispatcher pause of 50 ms this leaves room for several further passes, none of which
    // may send the message.
    spinFor(300ms);
    EXPECT_EQ(delivered(account), 0u);
}

TEST_F(SendingViewModel, ADueJobWhoseStoredRowCannotBeRemovedIsSentOnce) {
    const MailAccount account = sender("u160");
    EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(message(account, "Only once"), Date::now(), std::nullopt); }));
    {
        // A second connection to the file the model's store uses. The trigger becomes part of the
        // database, so it also applies to deletions made by the store.
        sqlite::Database db;
        db.open((directory / "mail.sqlite").string());
        // Lets this connection wait up to five seconds for a lock held by the store instead of
        // failing at once.
        db.exec("PRAGMA busy_timeout = 5000;");
        // RAISE(ABORT) makes each DELETE on the table fail and leaves the row in place, as if the
        // job could not be removed after its send.
        db.exec("CREATE TRIGGER keep_jobs BEFORE DELETE ON scheduled_sends BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    }
    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return delivered(account) == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return banner().contains(QStringLiteral("发送成功")); }));
    // The row outlived the send, so the stored table alone can no longer tell that the job is
    // done.
    EXPECT_EQ(store->fetchScheduledSends().size(), 1u);
    // The reload after the send brings the stored job back into the queue; further passes skip it.
    EXPECT_FALSE(finish([&] { return model->reloadAll(); }));
    // Ten dispatcher pauses of 50 ms, enough for a second delivery to show up if the job were
    // taken again.
    spinFor(500ms);
    EXPECT_EQ(delivered(account), 1u);
    // The queue is empty although the stored row remains, so a job that was sent is not offered to
    // the user as still scheduled.
    EXPECT_TRUE(model->workspace().scheduledSends().empty());
}

} // namespace
} // namespace tessary::testing
