// Scheduling, cancelling and the dispatcher's passes over due jobs and due snooze reminders.
#include "LockIntents.h"
#include "SendingWorkspace.h"

#include "Localization/MailDateFormatter.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/WorkspaceArea.h"

namespace tessary::testing {
namespace {

// Puts jobs and snoozed messages into the store and checks what scheduling, cancelling and the
// dispatcher's passes make of them in the store, the view model's lists, the banner and the
// desktop. Due times are counted from now: a negative offset is due at the first pass, an hour
// ahead stays out of its reach. The dispatcher is started only after the data is stored and
// loaded, and works while waitUntil or spinFor runs the event loop. Scheduling throws when it
// cannot be done, which finish() returns as text; the other failures show up in the banner.
Date secondsFromNow(double seconds) { return Date::fromSecondsSince1970(Date::now().secondsSince1970 + seconds); }

using ScheduledSends = SendingWorkspace;

TEST_F(ScheduledSends, TheJobNamesItsRecipientsAndSubject) {
    const MailAccount account = storedAccount(1);
    struct Case {
        const char* name;
        std::vector<EmailAddress> to;
        std::string subject;
        std::string summary;
        std::string storedSubject;
    };
    // Each recipient is named separately: a name where there is one, else the address. Without a
    // To the Cc is not used, and a general word stands in. Only an empty subject is replaced;
    // three spaces are kept as they are.
    for (const Case& c : {
             Case{"names, else addresses", {address("Ann", "ann@x.test"), address(std::nullopt, "bo@x.test")}, "Plan", "Ann、bo@x.test", "Plan"},
             Case{"addresses only", {address(std::nullopt, "a@x.test"), address(std::nullopt, "b@x.test")}, "Plan", "a@x.test、b@x.test", "Plan"},
             Case{"no To", {}, "Plan", "收件人", "Plan"},
             Case{"empty subject", {address(std::nullopt, "a@x.test")}, "", "a@x.test", "（无主题）"},
             Case{"blank subject kept", {address(std::nullopt, "a@x.test")}, "   ", "a@x.test", "   "},
         }) {
        SCOPED_TRACE(c.name);
        const OutgoingMessage message{.fromAccountId = account.id, .to = c.to,
                                      .cc = {address(std::nullopt, "cc@x.test")}, .subject = c.subject};
        // A fixed time in 2030, so the job is not due and the banner's date can be compared
        // exactly.
        const Date at = Date::fromSecondsSince1970(1'900'000'000);
        EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(message, at, "drafts::draft-1"); }));
        const auto stored = store->fetchScheduledSends();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(model->workspace().scheduledSends(), stored);
        EXPECT_EQ(stored[0].recipientSummary, c.summary);
        EXPECT_EQ(stored[0].subject, c.storedSubject);
        // The draft keeps the message as written: for an empty subject it still holds the empty
        // text, while the job's own subject holds the replacement.
        EXPECT_EQ(stored[0].draft, message);
        EXPECT_EQ(stored[0].accountId, account.id);
        EXPECT_EQ(stored[0].existingDraftId, "drafts::draft-1");
        EXPECT_EQ(banner(), QStringLiteral("已设定定时发送（") + MailDateFormatter::fullDateTime(at) + QStringLiteral("）"));
        // Empties the store for the next case, which expects to find exactly one job.
        store->deleteScheduledSend(stored[0].id);
    }

    // Having no store and having an unknown account give the same text, and neither leaves a job
    // behind.
    MailViewModel withoutStore(desktop.services());
    EXPECT_EQ(finish([&] { return withoutStore.sending().scheduleFutureSend(OutgoingMessage{}, Date::now(), std::nullopt); }),
              std::string("未找到发件账户，或本地数据库未打开"));
    const OutgoingMessage orphan{.fromAccountId = makeAccount(9).id, .to = {address("Ann", "ann@x.test")}};
    EXPECT_EQ(finish([&] { return model->sending().scheduleFutureSend(orphan, Date::now(), std::nullopt); }),
              std::string("未找到发件账户，或本地数据库未打开"));
    EXPECT_TRUE(store->fetchScheduledSends().empty());
}

TEST_F(ScheduledSends, CancellingRemovesTheJobAndReopensItAlsoUnderTheLock) {
    const MailAccount account = storedAccount(1);
    const OutgoingMessage message{.fromAccountId = account.id, .to = {address("Ann", "ann@x.test")}, .subject = "Later"};
    // The jobs are listed soonest first, so index 0 is the one with a draft id and index 1 the one
    // without. The draft ids checked below tell them apart.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(message, secondsFromNow(3600), "d::draft-1"); }));
    EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(message, secondsFromNow(7200), std::nullopt); }));
    ASSERT_EQ(model->workspace().scheduledSends().size(), 2u);

    model->lock().lockNow();
    EXPECT_FALSE(finish([&] { return model->sending().cancelScheduledSend(model->workspace().scheduledSends()[1]); }));
    EXPECT_EQ(model->workspace().scheduledSends().size(), 1u);
    EXPECT_EQ(banner(), QStringLiteral("已取消定时发送，内容已恢复至写信窗口"));
    // Handed to the desktop even while locked, which keeps the window hidden until the unlock.
    ASSERT_EQ(desktop.reopenedComposerIds.size(), 1u);
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_EQ(desktop.openedComposers[0].initialSubject, QStringLiteral("Later"));
    // This was the job due in two hours, which had no draft to go back to.
    EXPECT_FALSE(desktop.openedComposers[0].existingDraftId);

    unlocked(*model);
    // Changed between the two cancellations, so the banner and the window title are seen to follow
    // the language in effect at the time.
    L10n::shared().setPreference(AppLanguage::en);
    EXPECT_FALSE(finish([&] { return model->sending().cancelScheduledSend(model->workspace().scheduledSends()[0]); }));
    EXPECT_TRUE(model->workspace().scheduledSends().empty());
    EXPECT_TRUE(store->fetchScheduledSends().empty());
    EXPECT_EQ(banner(), QStringLiteral("Scheduled send cancelled and reopened in Compose"));
    ASSERT_EQ(desktop.openedComposers.size(), 2u);
    EXPECT_EQ(desktop.openedComposers[1].title, QStringLiteral("Scheduled send cancelled · Edit"));
    // The draft id travels through the queue and back, so the reopened message stays tied to its
    // earlier draft.
    EXPECT_EQ(desktop.openedComposers[1].existingDraftId, "d::draft-1");
    EXPECT_EQ(desktop.openedComposers[1].initialSubject, QStringLiteral("Later"));

    // With the table gone the job cannot be removed. No window may open then, or the same message
    // would be both queued and being edited.
    execute("DROP TABLE scheduled_sends;");
    const ScheduledSendJob gone{.id = Uuid::random(), .accountId = account.id, .draft = message};
    EXPECT_FALSE(finish([&] { return model->sending().cancelScheduledSend(gone); }));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("Could not cancel the scheduled send: "))) << banner().toStdString();
    EXPECT_EQ(desktop.openedComposers.size(), 2u);
}

TEST_F(ScheduledSends, AJobOfADeletedAccountFailsAtTheNextPassAndLeavesTheQueue) {
    const MailAccount account = storedAccount(1);
    const OutgoingMessage message{.fromAccountId = makeAccount(5).id, .to = {address("Ann", "ann@x.test")}, .subject = "Orphan"};
    // Stored while its account still existed: the view model no longer takes a job for an unknown one.
    store->upsertScheduledSend(ScheduledSendJob{.id = Uuid::random(), .accountId = message.fromAccountId,
                                                .scheduledAt = secondsFromNow(-5), .subject = message.subject,
                                                .draft = message, .createdAt = Date::now()});
    // The job must be in the view model's list before the dispatcher starts; otherwise the wait
    // below would find that list empty from the outset.
    reload();
    model->sending().startScheduledSendDispatcher();
    // Waits for both effects, the emptied queue and the error banner, since they need not appear
    // in the same step.
    ASSERT_TRUE(waitUntil([&] {
        return model->workspace().scheduledSends().empty() && model->presentation().bannerNotice() &&
               model->presentation().bannerNotice()->isError;
    }));
    EXPECT_EQ(banner(), QStringLiteral("定时邮件「Orphan」发送失败：未找到发件账户，或本地数据库未打开"));
    EXPECT_TRUE(store->fetchScheduledSends().empty());
    (void)account;
}

// The job leaves the queue although the send fails, so the draft is what keeps the text from being
// lost.
TEST_F(ScheduledSends, AFailedSendNowKeepsTheMessageAsADraft) {
    const MailAccount account = storedAccount(1);
    const OutgoingMessage message{.fromAccountId = account.id, .to = {address("Ann", "ann@x.test")}, .subject = "Now"};
    // An hour ahead, so the send can only come from sendScheduledNow() and not from the time being
    // reached.
    EXPECT_FALSE(finish([&] { return model->sending().scheduleFutureSend(message, secondsFromNow(3600), std::nullopt); }));
    EXPECT_FALSE(finish([&] { return model->sending().sendScheduledNow(model->workspace().scheduledSends()[0]); }));
    EXPECT_TRUE(model->workspace().scheduledSends().empty());
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_TRUE(banner().startsWith(QStringLiteral("发送失败：")));
    // Asks by folder role, which finds the draft without knowing the id of the Drafts folder made
    // for it.
    const auto drafts = store->fetchMessages(MailStore::MessageQuery{.folderRole = FolderRole::drafts});
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].subject, "Now");
}

// Prepares messages that are overdue but does not start the dispatcher, so a test can still change
// settings, open a message or add a trigger first.
class SnoozeReminders : public SendingWorkspace {
protected:
    // Snoozed messages of one inbox, due a minute ago, loaded into the list.
    std::vector<MailMessage> dueMessages(const std::vector<std::string>& subjects) {
        const MailAccount account = storedAccount(1);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        store->upsertFolders({inbox});
        std::vector<MailMessage> due;
        std::uint32_t uid = 0;
        for (const std::string& subject : subjects) {
            // The uid is raised before use and so runs from 1, which keeps messages of one folder
            // apart.
            MailMessage message = makeMessage(inbox, ++uid, subject, "<" + subject + "@x.test>");
            message.snoozeUntil = secondsFromNow(-60);
            message.textBody = "Body of " + subject;
            message.isBodyLoaded = true;
            store->upsertMessage(message);
            due.push_back(message);
        }
        // Loads the rows with their snooze still set, so the tests can watch it being cleared on
        // screen.
        reload();
        EXPECT_EQ(model->list().messages().size(), subjects.size());
        return due;
    }
    // Looks at the list on screen, not at the store. An id that is not listed answers false, the
    // same as a cleared snooze.
    bool snoozedInList(const std::string& id) const {
        for (const MailMessage& row : model->list().messages())
            if (row.id == id) return row.snoozeUntil.has_value();
        return false;
    }
};

// The banner is shared by the whole pass, while the desktop gets one reminder for each message.
TEST_F(SnoozeReminders, TwoDueInOnePassGiveOneBannerWithTheirCount) {
    const auto due = dueMessages({"Call back", "Pay bill"});
    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(banner(), QStringLiteral("待办提醒：有 2 封邮件已到设定时间"));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    EXPECT_EQ(desktop.notifications->snoozeReminders.size(), 2u);
    for (const MailMessage& message : due) {
        EXPECT_FALSE(snoozedInList(message.id));
        EXPECT_FALSE(store->fetchMessageDetail(message.id)->snoozeUntil);
        // The outer optional says that the patch changes the field, the inner one holds the new
        // value. Here it is set to no date, which needs in_place: a plain nullopt would mean that
        // the field is untouched.
        EXPECT_EQ(model->list().messageMutationPatches().at(message.id).snoozeUntil, std::optional<std::optional<Date>>(std::in_place, std::nullopt));
    }
}

TEST_F(SnoozeReminders, WithNotificationsOffOneDueReminderIsAnnouncedByItsSubjectOnly) {
    const auto due = dueMessages({"Call back"});
    // Silences the desktop reminders only; the banner inside the application still appears.
    model->preferences().setEnableNewMailNotifications(false);
    // Opening the message gives the reader a detail of its own, which has to be cleared as well as
    // the row in the list.
    EXPECT_FALSE(finish([&] { return model->list().selectMessage(due[0].id, false); }));
    // Makes sure the snooze is there beforehand, so that the last check sees it being removed.
    ASSERT_TRUE(model->reader().selectedMessageDetail() && model->reader().selectedMessageDetail()->snoozeUntil);
    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(banner(), QStringLiteral("待办提醒：「Call back」已到设定时间"));
    EXPECT_TRUE(desktop.notifications->snoozeReminders.empty());
    EXPECT_FALSE(model->reader().selectedMessageDetail()->snoozeUntil);
}

TEST_F(SnoozeReminders, ASnoozeTheStoreCannotClearIsClearedOnScreenAndAnnouncedOnce) {
    const auto due = dueMessages({"Stubborn"});
    // Aborts only updates that set this column, so other changes to the message still go through.
    execute("CREATE TRIGGER keep_snooze BEFORE UPDATE OF snooze_until ON messages "
            "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    model->sending().startScheduledSendDispatcher();
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_EQ(banner(), QStringLiteral("待办提醒：「Stubborn」已到设定时间"));
    EXPECT_FALSE(snoozedInList(due[0].id));
    // The change is kept as a patch in the list area, although the store refused it.
    EXPECT_TRUE(model->list().messageMutationPatches().contains(due[0].id));
    EXPECT_TRUE(store->fetchMessageDetail(due[0].id)->snoozeUntil); // still due in the store

    // Takes the first banner away, so that one found later could only be a repeat.
    model->presentation().dismissBanner();
    spinFor(400ms); // many further passes
    EXPECT_FALSE(model->presentation().bannerNotice());
    // The store offers the message as due at each pass, yet the desktop was told once, so the view
    // model remembers what it has announced.
    EXPECT_EQ(desktop.notifications->snoozeReminders.size(), 1u);
}

} // namespace
} // namespace tessary::testing
