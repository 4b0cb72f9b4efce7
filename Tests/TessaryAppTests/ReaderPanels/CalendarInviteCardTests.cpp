// The invitation card: its date box and time line for the kinds of events, its rows in the
// header, and handing the invitation to the desktop (a capturing default application for
// text/calendar, or none at all).
#include "PanelsTestSupport.h"

#include "../ReaderFiles/CapturingDesktop.h"
#include "Localization/LocalTime.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/Reader/CalendarInviteCard.h"

#include <QFile>
#include <QLabel>

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// Checks the invitation card on two levels: first its static text functions with made-up events,
// then the card in a reader pane that shows a message with an .ics attachment. There the text goes
// from the attachment's bytes to the card's labels, and the import button passes the same bytes as
// a file to the desktop's application for text/calendar; a banner reports how that went. Dates are
// built in the machine's own time zone, so the expected hours hold wherever the tests run. The
// language is shared by the whole process, and the tests that switch it set zhHans again when
// done.
Date local(int year, int month, int day, int hour = 0, int minute = 0) {
    return localTime::date(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// Makes the capturing application the desktop's default for calendars too.
void registerCalendarHandler() {
    // Appends to keep the entries already in the list, so the new line counts for whichever
    // section the file ends with. The caller creates its CapturingDesktop first, whose application
    // the line names. A failed ASSERT leaves only this function, not the test that called it.
    QFile list(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + u"/mimeapps.list"_s);
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("text/calendar=tessary-capture.desktop\n");
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails with a
// readable difference.
QString contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CalendarInviteTexts, TimeRangesMonthsAndDaysOfEachKindOfEvent) {
    struct Case {
        const char* name;
        std::optional<Date> start;
        std::optional<Date> end;
        bool allDay;
        AppLanguage language;
        QString month, day, time;
    };
    // Month and day do not follow the interface language: 3月 is expected in English too. Without a
    // start the box falls back to ICS and the calendar sign, even though that case has an end. In
    // iCalendar the end of an all-day event is the first day after it, so 5 March to 6 March is
    // one day and only the 5th is shown. The end's date appears only when it differs from the
    // start's, as with 22:00 to 01:00.
    const Case cases[] = {
        {"no start", std::nullopt, local(2027, 3, 5, 10), false, AppLanguage::en, u"ICS"_s, u"📅"_s,
         u"时间详见日历邀请"_s},
        {"all day, English interface", local(2027, 3, 5), local(2027, 3, 6), true, AppLanguage::en, u"3月"_s, u"5"_s,
         u"2027年3月5日（全天）"_s},
        {"same day, English", local(2027, 3, 5, 9, 30), local(2027, 3, 5, 11, 0), false, AppLanguage::en, u"3月"_s,
         u"5"_s, u"Mar 5, 2027 09:30 – 11:00"_s},
        {"same day, Chinese", local(2027, 3, 5, 9, 30), local(2027, 3, 5, 11, 0), false, AppLanguage::zhHans, u"3月"_s,
         u"5"_s, u"2027年3月5日 09:30 – 11:00"_s},
        {"same day, Japanese", local(2027, 11, 25, 14, 0), local(2027, 11, 25, 15, 5), false, AppLanguage::ja,
         u"11月"_s, u"25"_s, u"2027年11月25日 14:00 – 15:05"_s},
        {"ends the next day", local(2027, 3, 5, 22, 0), local(2027, 3, 6, 1, 0), false, AppLanguage::en, u"3月"_s,
         u"5"_s, u"Mar 5, 2027 22:00 – Mar 6, 2027 01:00"_s},
        {"no end", local(2027, 3, 5, 9, 30), std::nullopt, false, AppLanguage::zhHans, u"3月"_s, u"5"_s,
         u"2027年3月5日 09:30"_s},
    };
    for (const Case& c : cases) {
        // Set before the texts are asked for, because the static functions take no language and
        // read the shared preference.
        L10n::shared().setPreference(c.language);
        const CalendarInviteInfo invite{.summary = "Review", .startDate = c.start, .endDate = c.end, .isAllDay = c.allDay};
        EXPECT_EQ(CalendarInviteCard::monthAbbrev(invite), c.month) << c.name;
        EXPECT_EQ(CalendarInviteCard::dayText(invite), c.day) << c.name;
        EXPECT_EQ(CalendarInviteCard::formattedTimeRange(invite), c.time) << c.name;
    }
    L10n::shared().setPreference(AppLanguage::zhHans);
}

class InviteCard : public PanelsTest {
protected:
    // The times carry neither a Z nor a time zone, so they are local times and show as 09:30 and
    // 11:00 on any machine. The summary is long enough to be cut on the card, and the location is
    // outside ASCII, so the tests notice a wrong decoding.
    static constexpr const char* ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1@example.com\r\n"
                                       "SUMMARY:Quarterly planning review with the regional sales team and partners "
                                       "from every office in the northern and southern regions\r\n"
                                       "DTSTART:20270305T093000\r\nDTEND:20270305T110000\r\nLOCATION:三楼会议室\r\n"
                                       "ORGANIZER;CN=Alice Example:mailto:alice@example.com\r\n"
                                       "END:VEVENT\r\nEND:VCALENDAR\r\n";
    MailMessage invitation(std::uint32_t uid, const std::string& data) {
        MailMessage m = message(uid, "Invitation: planning review");
        // The uid goes into the attachment's id, so invitations in different messages never share
        // one. The size counts bytes, not characters: each Chinese character of the location takes
        // three in UTF-8.
        m.attachments = {MailAttachment{.id = "ics-" + std::to_string(uid), .messageId = m.id,
                                        .filename = "invite.ics", .mimeType = "text/calendar",
                                        .size = std::int64_t(data.size()), .data = bytesFromString(data)}};
        m.hasAttachments = true;
        return m;
    }
    // Gives null when the pane has no card. A message without an invitation only hides the card,
    // which is why a test can keep the pointer while the selection changes.
    CalendarInviteCard* card(ReaderPaneView& pane) { return pane.findChild<CalendarInviteCard*>(); }
};

TEST_F(InviteCard, ShowsInTheExpandedHeaderWithItsLines) {
    const MailMessage shown = invitation(1, ics);
    const MailMessage plain = message(2, "No invitation");
    ReaderPaneView& pane = open({shown, plain}, {1000, 700});
    select(pane, shown.id);
    CalendarInviteCard* c = card(pane);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(c->tagLabel()->text(), u"日历邀请"_s);
    EXPECT_EQ(c->importButton()->text(), u"导入日历"_s);
    EXPECT_TRUE(c->titleLabel()->text().endsWith(u'…')) << "a long title is cut to one line";
    EXPECT_EQ(c->timeLabel()->text(), u"2027年3月5日 09:30 – 11:00"_s);
    EXPECT_EQ(c->locationLabel()->text(), u"三楼会议室"_s);
    EXPECT_TRUE(c->organizerLabel()->text().startsWith(u"组织者："_s));
    EXPECT_TRUE(c->organizerLabel()->text().contains(u"Alice"_s));
    spinFor(std::chrono::milliseconds(300));
    savePanelScreenshot(*pane.window(), u"invite-light-zh"_s);

    L10n::shared().setPreference(AppLanguage::en);
    // The card on screen has to take up the new language by itself. Once the button has changed,
    // the other labels are read without a further wait.
    ASSERT_TRUE(waitUntil([&] { return c->importButton()->text() == u"Add to Calendar"_s; }));
    EXPECT_EQ(c->tagLabel()->text(), u"Invite"_s);
    EXPECT_EQ(c->timeLabel()->text(), u"Mar 5, 2027 09:30 – 11:00"_s);
    EXPECT_TRUE(c->organizerLabel()->text().startsWith(u"Organizer: "_s));
    useDark(true);
    spinFor(std::chrono::milliseconds(300));
    savePanelScreenshot(*pane.window(), u"invite-dark-en"_s);
    useDark(false);
    L10n::shared().setPreference(AppLanguage::zhHans);

    // Collapsing and expanding again checks both directions on the same card; choosing the plain
    // message afterwards hides it for the other reason, the missing invitation.
    pane.context().updateState([](ReaderViewState& s) { s.isHeaderCollapsed = true; });
    EXPECT_TRUE(waitUntil([&] { return !c->isVisible(); })) << "only the expanded header shows it";
    pane.context().updateState([](ReaderViewState& s) { s.isHeaderCollapsed = false; });
    EXPECT_TRUE(waitUntil([&] { return c->isVisible(); }));
    select(pane, plain.id);
    EXPECT_TRUE(waitUntil([&] { return !c->isVisible(); }));
}

TEST_F(InviteCard, WithoutStartPlaceOrOrganizerItSaysSo) {
    // The two rows are left out for different reasons: LOCATION is there but empty, and there is
    // no ORGANIZER line at all. Without DTSTART the event still counts as an invitation, so the
    // card shows.
    const MailMessage shown =
        invitation(1, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Coffee\r\nLOCATION:\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    CalendarInviteCard* c = card(pane);
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(c->timeLabel()->text(), u"时间详见日历邀请"_s);
    EXPECT_EQ(CalendarInviteCard::monthAbbrev(*c->invite()), u"ICS"_s);
    // Asked relative to the card, so the answer is about the label's own state and not about the
    // window around it.
    EXPECT_FALSE(c->locationLabel()->isVisibleTo(c)) << "an empty location shows nothing";
    EXPECT_FALSE(c->organizerLabel()->isVisibleTo(c));
    spinFor(std::chrono::milliseconds(300));
    savePanelScreenshot(*pane.window(), u"invite-no-start-light-zh"_s);
}

TEST_F(InviteCard, ImportHandsTheFileToTheCalendarApplication) {
    CapturingDesktop handedTo;
    // Comes after the CapturingDesktop, which supplies the application registered here.
    registerCalendarHandler();
    const MailMessage shown = invitation(1, ics);
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    click(card(pane)->importButton());
    ASSERT_TRUE(handedTo.waitForHandOvers(1));
    const QString path = handedTo.handedOver().front();
    EXPECT_TRUE(path.endsWith(u".ics"_s));
    EXPECT_TRUE(path.contains(u"/TessaryInvites/"_s));
    // The file holds the attachment's text unchanged, not one put together again from the parsed
    // fields.
    EXPECT_EQ(contentsOf(path), QString::fromUtf8(ics));
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_FALSE(model->presentation().bannerNotice()->isError);
    // The banner carries the full summary, though the card's title is cut to one line.
    EXPECT_EQ(model->presentation().bannerNotice()->message,
              u"已调用默认日历应用打开会议邀请「Quarterly planning review with the regional sales team and partners "
              u"from every office in the northern and southern regions」"_s);
}

TEST_F(InviteCard, WithoutACalendarApplicationNothingIsWrittenAndTheBannerSaysSo) {
    CapturingDesktop handedTo; // takes text and HTML, not calendars
    // Makes sure of the starting point: with a calendar application present the import would
    // succeed, and the test would say nothing about the failure.
    ASSERT_TRUE(MessageFiles::desktopHandoff().defaultApplication(u"text/calendar"_s).isEmpty());
    const MailMessage shown = invitation(1, ics);
    ReaderPaneView& pane = open({shown});
    select(pane, shown.id);
    click(card(pane)->importButton());
    ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice().has_value(); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    EXPECT_EQ(model->presentation().bannerNotice()->message, u"无法调用默认日历应用打开该 .ics 文件"_s);
    // That nothing happens cannot be waited for as a condition, so a fixed pause gives a late
    // hand-over time to show up.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(handedTo.handedOver().isEmpty());
    EXPECT_TRUE(card(pane)->isVisible()) << "the card stays for another try";
}

} // namespace
} // namespace tessary::testing
