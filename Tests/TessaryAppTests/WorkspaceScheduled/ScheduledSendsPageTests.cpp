// The scheduled-send queue page over a real queue: its rows and counts, the badge of individual
// sending, the row actions through the view model (a real send through the SMTP rig, a cancel
// that reopens the message), the header's buttons, the language, and its screenshots.
#include "ScheduledPageFixture.h"

#include "Localization/MailDateFormatter.h"
#include "ScreenshotChecks.h"

namespace tessary::testing {
namespace {

// Wraps plain epoch seconds, so the tests can do arithmetic on times before turning them into a
// Date.
Date at(double seconds) { return Date::fromSecondsSince1970(seconds); }
// 2026-03-02 08:30, 2026-03-05 17:45 and 2026-04-01 09:00 UTC.
constexpr double kFirst = 1772440200;
// 292500 seconds after kFirst: 3 days and 9 h 15 min, which takes 08:30 on 2 March to 17:45 on 5
// March. The expected texts quote these UTC clock times, so they hold only when the page formats
// dates in UTC.
constexpr double kSecond = 1772732700;
constexpr double kThird = 1775034000;

TEST_F(ScheduledPageTest, AnEmptyQueueShowsTheEmptyCardAndACountOfZero) {
    sender("u145", "Queue Owner");
    ScheduledSendsView& shown = open();
    EXPECT_EQ(shown.header()->subtitleLabel()->text(), QStringLiteral("共 0 封待发送邮件 · 已持久化保存，重启应用不丢失"));
    auto* card = shown.findChild<WorkspaceEmptyCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("当前没有待发送的定时邮件"));
    EXPECT_TRUE(rows().empty());
    // The explanation wraps at its own width and the card is tall enough for all its lines.
    QLabel* explanation = card->subtitleLabel();
    EXPECT_LE(explanation->width(), 420);
    EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width()));
    // One and a half line heights separate one line from two: with a font 20 pixels high the limit
    // is 30, which a single line of 20 misses and two lines of 40 pass.
    EXPECT_GT(explanation->height(), 3 * explanation->fontMetrics().height() / 2);
}

TEST_F(ScheduledPageTest, JobsAreListedEarliestFirstWithTheirRecipientAndTime) {
    const MailAccount account = sender("u145", "Queue Owner");
    // Queued in the order third, first, second, so a list in order of insertion would fail the
    // checks below.
    queue(account, "Third", at(kThird));
    queue(account, "First", at(kFirst));
    queue(account, "Second", at(kSecond));
    // queue() writes to the store alone; without this reload the view model would not know the
    // jobs when the page opens.
    reload();
    ScheduledSendsView& shown = open();

    const auto listed = rows();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(labelText(listed[0], "scheduledSubject"), QStringLiteral("First"));
    EXPECT_EQ(labelText(listed[1], "scheduledSubject"), QStringLiteral("Second"));
    EXPECT_EQ(labelText(listed[2], "scheduledSubject"), QStringLiteral("Third"));
    EXPECT_EQ(shown.header()->subtitleLabel()->text(), QStringLiteral("共 3 封待发送邮件 · 已持久化保存，重启应用不丢失"));
    // The recipient line is an ElidedLabel, so it is looked up by that type instead of through
    // labelText(), which searches for a QLabel.
    EXPECT_EQ(listed[0]->findChild<ElidedLabel*>(QStringLiteral("scheduledRecipients"))->text(),
              QStringLiteral("收件人：r1@example.net"));
    EXPECT_EQ(labelText(listed[0], "scheduledAt"), QStringLiteral("计划发送：2026年3月2日 08:30"));
}

TEST_F(ScheduledPageTest, TheIndividualBadgeNeedsIndividualSendingAndTwoRecipients) {
    const MailAccount account = sender("u145", "Queue Owner");
    struct Case {
        const char* subject;
        int recipients;
        bool individually;
        // Whether the row is expected to carry the badge: it takes both individual sending and at
        // least two recipients, and the first and last case each lack one of the two.
        bool badge;
    };
    const Case cases[] = {
        {"one recipient, individually", 1, true, false},
        {"two recipients, individually", 2, true, true},
        {"three recipients, together", 3, false, false},
    };
    double when = kFirst;
    // Each job is scheduled a minute after the one before (kFirst + 60, + 120, + 180). The page
    // lists the earliest first, so row n belongs to case n.
    for (const Case& c : cases) queue(account, c.subject, at(when += 60), c.recipients, c.individually);
    reload();
    open();
    const auto listed = rows();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].subject);
        EXPECT_EQ(labelText(listed[n], "scheduledSubject"), QString::fromUtf8(cases[n].subject));
        // The badge has to be absent from the row's widgets, not merely hidden: findChild() would
        // find a hidden one too.
        EXPECT_EQ(listed[n]->findChild<QWidget*>(QStringLiteral("individualSendBadge")) != nullptr, cases[n].badge);
    }
}

TEST_F(ScheduledPageTest, ALongRecipientLineIsCutToOneLineAndALongSubjectWraps) {
    const MailAccount account = sender("u145", "Queue Owner");
    // Three words of 40 letters with a space between them give the label two places to wrap,
    // enough for the three lines the height check asks for.
    const std::string longSubject(40, 'S');
    ScheduledSendJob job = queue(account, longSubject + " " + longSubject + " " + longSubject, at(kFirst), 30);
    std::string summary;
    // queue() puts just the first address into the summary. Joining all 30 makes a line far wider
    // than the window.
    for (const EmailAddress& each : job.draft.to) summary += each.address + "、";
    job.recipientSummary = summary;
    // Stored again under the same id, with the long summary in place of the short one. This has to
    // come before reload(), which is what brings it to the view model.
    store->upsertScheduledSend(job);
    reload();
    open({}, {640, 520});
    QWidget* row = rows().at(0);
    auto* recipients = row->findChild<ElidedLabel*>(QStringLiteral("scheduledRecipients"));
    // U+2026 is the ellipsis. The check reads shownText(), the text as cut for display, where the
    // other tests read text() for the full line.
    EXPECT_TRUE(recipients->shownText().endsWith(QChar(0x2026))) << recipients->shownText().toStdString();
    auto* subject = row->findChild<QLabel*>(QStringLiteral("scheduledSubject"));
    // Taller than two lines means that the subject took at least three.
    EXPECT_GT(subject->height(), 2 * subject->fontMetrics().height());
}

TEST_F(ScheduledPageTest, SendNowSendsTheMessageThroughTheServerAndTheRowLeaves) {
    const MailAccount account = sender("u146", "Rig Sender");
    queue(account, "Send me now", at(kThird));
    reload();
    open();
    ASSERT_EQ(rows().size(), 1u);
    QTest::mouseClick(button(rows()[0], "sendNowButton"), Qt::LeftButton);

    // First the rig must hold the message, then the banner must name the account. These are
    // separate waits because the server can have the message before the view model has reported
    // the result.
    ASSERT_TRUE(waitUntil([&] { return smtp.received(account.emailAddress).has_value(); }, 30s));
    EXPECT_NE(smtp.received(account.emailAddress)->data.find("Subject: Send me now"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return banner() == QStringLiteral("邮件已通过「Rig Sender」发送成功"); }, 30s)) << banner().toStdString();
    // Lets the page catch up with the changed queue before its rows and its count are read.
    settle();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(store->fetchScheduledSends().empty());
    EXPECT_EQ(page->header()->subtitleLabel()->text(), QStringLiteral("共 0 封待发送邮件 · 已持久化保存，重启应用不丢失"));
}

TEST_F(ScheduledPageTest, CancelAndEditDismissesFirstThenReopensTheMessage) {
    const MailAccount account = sender("u145", "Queue Owner");
    const ScheduledSendJob job = queue(account, "Change me", at(kSecond));
    reload();
    // Records the size of the stored queue at each call of the dismiss action. A single entry of 1
    // proves two things: the action ran once, and the job was still stored at that moment.
    std::vector<std::size_t> queuedWhenDismissed;
    open([&] { queuedWhenDismissed.push_back(store->fetchScheduledSends().size()); });
    QTest::mouseClick(button(rows().at(0), "cancelAndEditButton"), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
    EXPECT_EQ(queuedWhenDismissed, std::vector<std::size_t>{1}); // the page was dismissed before the cancel ran
    EXPECT_EQ(desktop.openedComposers[0].title, QStringLiteral("已取消定时发送 · 编辑"));
    EXPECT_EQ(desktop.openedComposers[0].initialSubject, QStringLiteral("Change me"));
    EXPECT_EQ(banner(), QStringLiteral("已取消定时发送，内容已恢复至写信窗口"));
    EXPECT_TRUE(store->fetchScheduledSends().empty());
    // The dismiss action of this test closes nothing, so the page is still there and its rows can
    // be checked.
    settle();
    EXPECT_TRUE(rows().empty());
}

TEST_F(ScheduledPageTest, WithoutADismissActionCancelOnlyCancelsAndThereIsNoCloseButton) {
    const MailAccount account = sender("u145", "Queue Owner");
    queue(account, "Change me", at(kSecond));
    reload();
    // open() without arguments passes an empty dismiss function, and the page then has no close
    // button: button() returns null for it.
    ScheduledSendsView& shown = open();
    EXPECT_FALSE(button(shown.header(), "closePageButton"));
    QTest::mouseClick(button(rows().at(0), "cancelAndEditButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
    EXPECT_TRUE(store->fetchScheduledSends().empty());
}

TEST_F(ScheduledPageTest, TheCloseButtonAndEscapeCallTheDismissAction) {
    sender("u145", "Queue Owner");
    int dismissed = 0;
    ScheduledSendsView& shown = open([&] { ++dismissed; });
    QAbstractButton* close = button(shown.header(), "closePageButton");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    // Qt delivers a window's shortcuts only while that window is active, so activation is
    // requested again and awaited before the key is pressed.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Sent to the native window handle instead of a widget, so that the key takes the window's
    // route, where shortcuts are looked up.
    QTest::keyClick(host->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return dismissed == 2; })); // a shortcut presses the button as a click does, a moment later
}

TEST_F(ScheduledPageTest, NewScheduledMessageOpensAnEmptyComposeWindow) {
    sender("u145", "Queue Owner");
    ScheduledSendsView& shown = open();
    QTest::mouseClick(button(shown.header(), "newScheduledMessageButton"), Qt::LeftButton);
    // Checked without waiting: the compose window has to be requested while the click is being
    // handled.
    ASSERT_EQ(desktop.openedComposers.size(), 1u);
    EXPECT_EQ(desktop.openedComposers[0].title, QStringLiteral("新建邮件"));
    EXPECT_TRUE(desktop.openedComposers[0].initialSubject.isEmpty());
}

TEST_F(ScheduledPageTest, SwitchingTheLanguageRewritesTheCountRecipientAndScheduleAtOnce) {
    const MailAccount account = sender("u145", "Queue Owner");
    queue(account, "First", at(kFirst));
    queue(account, "Second", at(kSecond));
    reload();
    ScheduledSendsView& shown = open();
    // The language changes while the page is open and nothing is reloaded, so the texts have to be
    // rewritten by the page itself.
    L10n::shared().setPreference(AppLanguage::en);
    settle();
    EXPECT_EQ(shown.header()->subtitleLabel()->text(), QStringLiteral("2 scheduled messages · Persisted safely across app restarts"));
    EXPECT_EQ(shown.header()->titleLabel()->text(), QStringLiteral("Scheduled Queue"));
    // The row is looked up after the switch, not before, so the test does not depend on the row
    // widgets surviving it.
    QWidget* row = rows().at(0);
    EXPECT_EQ(row->findChild<ElidedLabel*>(QStringLiteral("scheduledRecipients"))->text(),
              QStringLiteral("To: r1@example.net"));
    EXPECT_EQ(labelText(row, "scheduledAt"), QStringLiteral("Scheduled: Mar 2, 2026 08:30"));
    L10n::shared().setPreference(AppLanguage::ja);
    settle();
    EXPECT_EQ(shown.header()->subtitleLabel()->text(), QStringLiteral("全 2 件の予約メール · 永続保存されアプリ再起動後も失われません"));
    EXPECT_EQ(labelText(rows().at(0), "scheduledAt"), QStringLiteral("送信予定：2026年3月2日 08:30"));
}

TEST_F(ScheduledPageTest, ScreenshotsLightAndDark) {
    const MailAccount account = sender("u145", "Queue Owner");
    queue(account, "Quarterly plan for the board", at(kFirst), 1);
    // Three recipients with individual sending, so this row brings the badge into the picture.
    queue(account, "Invitation: spring offsite", at(kSecond), 3, true);
    queue(account, "Reminder: renew the domain", at(kThird), 2);
    reload();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette belongs to the whole application and is set before open(), so the page is
        // built with the colours under test.
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        open();
        const QImage picture = host->grab().toImage();
        const QString name = dark ? QStringLiteral("queue-dark") : QStringLiteral("queue-light");
        expectDrawn(picture, name, host->size());
        expectScheme(picture, dark, name);
        EXPECT_TRUE(picture.save(screenshotPath(QStringLiteral("scheduledsends"), name)));
        host.reset();
    }
    // Empties the queue in the store; the reload that follows makes the view model drop the jobs,
    // so the second loop draws the empty page.
    for (const ScheduledSendJob& job : store->fetchScheduledSends()) store->deleteScheduledSend(job.id);
    reload();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? ColorSchemeController::darkPalette() : ColorSchemeController::lightPalette());
        open();
        const QImage picture = host->grab().toImage();
        const QString name = dark ? QStringLiteral("empty-dark") : QStringLiteral("empty-light");
        expectDrawn(picture, name, host->size());
        expectScheme(picture, dark, name);
        EXPECT_TRUE(picture.save(screenshotPath(QStringLiteral("scheduledsends"), name)));
        host.reset();
    }
}

} // namespace
} // namespace tessary::testing
