// Drafts saved by hand and automatically, and scheduling with its presets.
#include "ComposeSheetFixture.h"
#include "ScopedTimeZone.h"

#include "Views/Compose/SchedulePresets.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>

namespace tessary::testing {
namespace {

using ComposeDrafts = ComposeSheetTest;

// One window goes through five ticks: untouched, subject changed, options changed, sending, and
// sending over. The draft id is the evidence throughout: a tick that stores something gives
// activeDraftId a new value, so an id equal to first means the tick skipped its save.
TEST_F(ComposeDrafts, TheAutomaticSaveStoresOnlyWhatChangedSinceTheLastOne) {
    const ScopedTimeZone zone("UTC"); // the note shows the save's local time
    const MailAccount account = sender("u321");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Auto")));
    // The fixed clock makes the note's text exact: 1,766,048,700 is 32,700 seconds past a UTC
    // midnight, which is 9 hours and 5 minutes, hence 09:05 below. In another time zone the same
    // instant would read differently, so the zone is set before the window opens.
    composed.setClock([] { return Date::fromSecondsSince1970(1'766'048'700); });
    finish([&] { return composed.autoSaveTick(); });
    EXPECT_TRUE(draftsOf(account).empty()) << "untouched";
    EXPECT_FALSE(child<QWidget>("composeAutoSaveNote")->isVisible());

    typeSubject(QStringLiteral(" one"));
    finish([&] { return composed.autoSaveTick(); });
    ASSERT_EQ(draftsOf(account).size(), 1u);
    const auto first = composed.state().activeDraftId();
    ASSERT_TRUE(first);
    EXPECT_EQ(draftsOf(account).front().id, *first);
    EXPECT_EQ(child<QLabel>("composeAutoSaveNote")->text(), QStringLiteral("草稿已自动保存 09:05"));

    // Neither the priority nor the alias belongs to the content a tick compares with its last
    // save, so this tick has nothing new to store and the id stays.
    composed.state().setMailPriority(MailPriority::high);
    composed.state().setSelectedFromAlias(QStringLiteral("alias@x.test"));
    finish([&] { return composed.autoSaveTick(); });
    EXPECT_EQ(composed.state().activeDraftId(), first) << "only options changed";

    // The subject now differs from the stored draft, so the sending flag is the one thing that can
    // hold this tick back. The same edit is stored by the next tick, once the flag is cleared.
    typeSubject(QStringLiteral(" two"));
    composed.state().setIsSending(true);
    finish([&] { return composed.autoSaveTick(); });
    EXPECT_EQ(composed.state().activeDraftId(), first) << "while sending";
    composed.state().setIsSending(false);

    finish([&] { return composed.autoSaveTick(); });
    // One draft with a different id means the second save replaced the first instead of adding to
    // it.
    ASSERT_EQ(draftsOf(account).size(), 1u);
    EXPECT_NE(composed.state().activeDraftId(), first);
    EXPECT_EQ(draftsOf(account).front().subject, "Auto one two");
}

TEST_F(ComposeDrafts, TheTimerSavesByItselfOnceThereIsAChange) {
    const MailAccount account = sender("u322");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Timed")));
    composed.setAutoSaveInterval(100ms);
    // At 100 ms an interval, 350 ms leaves room for about three ticks. With no edit none of them
    // may store a draft, which shows that the timer alone is not a reason to save.
    spinFor(350ms);
    EXPECT_TRUE(draftsOf(account).empty());
    typeSubject(QStringLiteral("!"));
    // The window notes the time of an automatic save, and waiting for that note means the drafts
    // are counted after the save and not while it is under way.
    ASSERT_TRUE(waitUntil([&] { return composed.state().lastAutoSavedAt().has_value(); }, 10s));
    EXPECT_EQ(draftsOf(account).size(), 1u);
}

// A save, send or schedule started while an automatic save is still storing its draft waits for
// it, so that draft is the one replaced and none is left behind.
TEST_F(ComposeDrafts, LeavingTheWindowDuringAnAutomaticSaveLeavesNoStaleDraft) {
    const MailAccount account = sender("u323");
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(ComposeSheet&)> leave;
        // Saving leaves the draft itself and scheduling leaves the one its job refers to, while a
        // send removes it, hence 1, 0 and 1 in the table.
        std::size_t draftsLeft;
    };
    for (const Case& c : {
             Case{"save draft", [](ComposeSheet& s) { return s.saveDraftAndClose(); }, 1},
             Case{"send", [](ComposeSheet& s) { return s.sendNow(); }, 0},
             Case{"schedule", [](ComposeSheet& s) { return s.scheduleSendAt(Date::now().addingSeconds(3600)); }, 1},
         }) {
        SCOPED_TRACE(c.name);
        // The counter carries over from the previous case, and the wait below asks for exactly one
        // close, so it starts again from zero.
        closes = 0;
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Race")));
        typeSubject(QStringLiteral(" run"));
        bool autoSaved = false;
        // The coroutine reaches composed and autoSaved through the lambda's captures, so the
        // lambda has to outlive it. The wait for autoSaved further down keeps this iteration going
        // until the coroutine has ended.
        auto autoSave = [&]() -> QCoro::Task<> {
            co_await composed.autoSaveTick();
            autoSaved = true;
        };
        // A QCoro task starts running when it is called and returns here at its first suspension.
        // Without a co_await the save stays in flight, and the assertion after it proves that the
        // overlap under test really exists.
        autoSave();
        ASSERT_FALSE(autoSaved) << "the automatic save must still be in flight";
        finish([&] { return c.leave(composed); });
        ASSERT_TRUE(waitUntil([&] { return autoSaved && closes == 1; }, 20s));
        // Leaves time for work that is still queued after the close, so that a stray draft stored
        // late would be counted too.
        spinFor(100ms);
        const auto drafts = draftsOf(account);
        EXPECT_EQ(drafts.size(), c.draftsLeft);
        // A scheduled job keeps the draft it will remove once sent: it must name the latest one.
        for (const ScheduledSendJob& job : store->fetchScheduledSends()) {
            ASSERT_EQ(drafts.size(), 1u);
            EXPECT_EQ(job.existingDraftId, drafts.front().id);
        }
        // The cases share one account and one store. A draft or job left here would be counted in
        // the next case.
        for (const MailMessage& draft : draftsOf(account)) store->deleteMessage(draft.id);
        for (const ScheduledSendJob& job : store->fetchScheduledSends()) store->deleteScheduledSend(job.id);
    }
}

// The converse: the 25-second tick fired while a save, a schedule or a send is storing its message
// starts no automatic save, so no draft is written beside the one the window leaves behind, and a
// scheduled job names the only draft there is.
TEST_F(ComposeDrafts, TheTickDuringASaveAScheduleOrASendStoresNoDraftOfItsOwn) {
    const MailAccount account = sender("u327");
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(ComposeSheet&)> leave;
        std::size_t draftsLeft;
    };
    for (const Case& c : {
             Case{"save draft", [](ComposeSheet& s) { return s.saveDraftAndClose(); }, 1},
             Case{"schedule", [](ComposeSheet& s) { return s.scheduleSendAt(Date::now().addingSeconds(3600)); }, 1},
             Case{"send", [](ComposeSheet& s) { return s.sendNow(); }, 0},
         }) {
        SCOPED_TRACE(c.name);
        closes = 0;
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Tick")));
        typeSubject(QStringLiteral(" one"));
        // This first tick leaves a draft holding "Tick one", so the window has an older draft to
        // replace, keep or remove when it is left.
        finish([&] { return composed.autoSaveTick(); });
        ASSERT_EQ(draftsOf(account).size(), 1u);
        const auto autoSaved = composed.state().activeDraftId();
        typeSubject(QStringLiteral(" two")); // the tick would store this, if it ran
        bool left = false;
        auto leave = [&]() -> QCoro::Task<> {
            co_await c.leave(composed);
            left = true;
        };
        // As with the automatic save above, the call runs to its first suspension and comes back
        // with the storing unfinished. The tick that follows therefore meets a window that is
        // busy.
        leave();
        ASSERT_FALSE(left) << "the window must still be storing its message";
        // The tick is awaited to its end while the window is still being left. Had it stored the
        // unsaved " two", a draft beyond the expected number would turn up below.
        finish([&] { return composed.autoSaveTick(); });
        ASSERT_TRUE(waitUntil([&] { return left && closes == 1; }, 20s));
        spinFor(200ms);
        const auto drafts = draftsOf(account);
        ASSERT_EQ(drafts.size(), c.draftsLeft);
        // The subject tells the two drafts apart: the earlier tick stored "Tick one", so "Tick one
        // two" can come only from the save that left the window.
        if (c.draftsLeft == 1u && std::string(c.name) == "save draft") {
            EXPECT_EQ(drafts.front().subject, "Tick one two");
        }
        const auto jobs = store->fetchScheduledSends();
        EXPECT_EQ(jobs.size(), std::string(c.name) == "schedule" ? 1u : 0u);
        for (const ScheduledSendJob& job : jobs) {
            ASSERT_EQ(drafts.size(), 1u);
            EXPECT_EQ(job.existingDraftId, drafts.front().id);
            // Scheduling keeps the id of the draft the first tick stored. The later edit travels
            // in the job's own copy, which is why that copy's subject is checked as well.
            EXPECT_EQ(job.existingDraftId, autoSaved);
            EXPECT_EQ(job.draft.subject, "Tick one two");
        }
        for (const MailMessage& draft : drafts) store->deleteMessage(draft.id);
        for (const ScheduledSendJob& job : jobs) store->deleteScheduledSend(job.id);
    }
}

TEST_F(ComposeDrafts, AFailedDraftSaveKeepsTheWindowAndItsText) {
    const MailAccount account = sender("u324");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Keep me")));
    typeSubject(QStringLiteral("!"));
    // The SQLite trigger aborts each insert into messages, so the save fails in the database
    // itself, after the window has done its part.
    execute("CREATE TRIGGER no_drafts BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    child<QPushButton>("composeSaveDraft")->click();
    ASSERT_TRUE(waitUntil(
        [&] { return model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError; },
        10s));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("保存草稿失败：")));
    // Gives a close that was merely delayed the time to happen before the count is read.
    spinFor(50ms);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(composed.state().subject(), QStringLiteral("Keep me!"));

    // With the trigger gone, the same button in the same window succeeds, so the failed attempt
    // left both the text and the save usable.
    execute("DROP TRIGGER no_drafts;");
    child<QPushButton>("composeSaveDraft")->click();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    EXPECT_EQ(draftsOf(account).size(), 1u);
}

// Reads the fields in the process's local time zone, so the result depends on the zone in force at
// the call. Under Asia/Shanghai, 20:00 on 10 March 2026 is 12:00 UTC.
Date localDate(int year, int month, int day, int hour, int minute) {
    return Date::fromSecondsSince1970(static_cast<double>(
        QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch()));
}

TEST_F(ComposeDrafts, SchedulePresetsFollowTheLocalClock) {
    sender("u325");
    // Must stand before the table of cases, whose dates localDate computes while the table is
    // being built.
    const ScopedTimeZone zone("Asia/Shanghai");
    struct Case {
        const char* name;
        Date now;
        const char* button;
        Date expected;
    };
    // Preset 1 is today's 20:00 while that is still ahead, otherwise the next day's: 19:59 gives
    // the same evening, 21:30 the 11th. Preset 2 is 9:00 on the next calendar day, so 00:30 on the
    // 11th gives the 12th and not the morning a few hours away.
    for (const Case& c : {
             Case{"tonight before eight", localDate(2026, 3, 10, 19, 59), "schedulePreset1", localDate(2026, 3, 10, 20, 0)},
             Case{"tonight after eight is tomorrow", localDate(2026, 3, 10, 21, 30), "schedulePreset1", localDate(2026, 3, 11, 20, 0)},
             Case{"tomorrow morning just after midnight", localDate(2026, 3, 11, 0, 30), "schedulePreset2", localDate(2026, 3, 12, 9, 0)},
             Case{"in one hour", localDate(2026, 3, 10, 19, 59), "schedulePreset0", localDate(2026, 3, 10, 20, 59)},
         }) {
        SCOPED_TRACE(c.name);
        ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QStringLiteral("Later")));
        // The date is copied into the clock, which therefore does not depend on the loop's
        // reference to the case.
        composed.setClock([now = c.now] { return now; });
        // Starts from 1970 so that the value seen after the click must have been set by opening
        // the popover.
        composed.state().setScheduledDate(Date::fromSecondsSince1970(0));
        child<QPushButton>("composeSchedule")->click();
        EXPECT_EQ(composed.state().scheduledDate(), c.now.addingSeconds(3600)) << "the popover opens one hour ahead";
        ASSERT_TRUE(waitUntil([&] { return composed.state().showingSchedulePopover(); }));
        auto* preset = composed.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(preset);
        preset->click();
        EXPECT_EQ(composed.state().scheduledDate(), c.expected);
        // The last character of the button's name picks the matching preset, and the plain
        // function is held to the same date as the button. A change to one without the other fails
        // here.
        EXPECT_EQ(schedulePresetDate(preset->objectName().endsWith(QLatin1Char('2')) ? SchedulePreset::tomorrowAtNine
                                     : preset->objectName().endsWith(QLatin1Char('1')) ? SchedulePreset::tonightAtEight
                                                                                        : SchedulePreset::inOneHour,
                                     c.now),
                  c.expected);
    }
}

TEST_F(ComposeDrafts, ConfirmingAScheduleStoresTheJobWithoutCheckingTokensOrSubject) {
    const MailAccount account = sender("u326");
    ComposeSheet& composed = open(context(QStringLiteral("friend@rcpt.test"), QString(), QStringLiteral("Body")));
    // A finished token that is no address, together with the empty subject, would stop or question
    // a send. Scheduling has to accept both.
    composed.state().setCcText(QStringLiteral("not-an-address, "));
    child<QPushButton>("composeSchedule")->click();
    ASSERT_TRUE(waitUntil([&] { return composed.state().showingSchedulePopover(); }));
    composed.findChild<QPushButton*>(QStringLiteral("scheduleConfirm"))->click();
    // Checked without a wait, because the popover closes within the click while the job is stored
    // afterwards.
    EXPECT_FALSE(composed.state().showingSchedulePopover());
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }, 10s));
    const auto jobs = store->fetchScheduledSends();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front().accountId, account.id);
    EXPECT_EQ(jobs.front().draft.to.size(), 1u);
}

} // namespace
} // namespace tessary::testing
