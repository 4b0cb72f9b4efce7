// iCalendar invitations: dates (UTC, TZID, floating, all-day), folding, escapes, organizer,
// first-event scope, and where in a message the invitation is looked for.
#include "Content/CalendarInviteParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tessary {
namespace {

// Checks how iCalendar text becomes an invitation record and where in a message that text is
// searched for. Small property lists are wrapped into a one-event calendar, parsed, and compared
// field by field; start dates run as a table, the other tests spell out whole texts or messages.
// Results for floating and all-day dates depend on the process time zone, so a global environment
// fixes it before the tests run. The expected times come from ISO strings whose parse result is
// dereferenced unchecked, so these literals must be valid.
Date utc(const char* iso) { return *Date::parseISO8601(iso); }

std::optional<CalendarInviteInfo> parseText(const std::string& ics) { return CalendarInviteParser::parse(bytesFromString(ics)); }

// The properties must bring their own line ends, the last one included, because END:VEVENT is
// appended directly. "SUMMARY:x" without CRLF would give the line "SUMMARY:xEND:VEVENT" and leave
// the event unclosed.
std::string event(const std::string& properties) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n" + properties + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct DateCase {
    const char* name;
    // A whole property line with name and parameters but no line end; the test adds the CRLF.
    const char* dtstart;
    // An empty value means that the event is still accepted but carries no start date.
    std::optional<Date> expected;
    // Checked apart from the date: 20261340 has no valid month or day, yet VALUE=DATE alone still
    // sets the flag.
    bool allDay;
};

class InviteStartDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(InviteStartDates, ReadsStart) {
    const DateCase& c = GetParam();
    const auto info = parseText(event(std::string(c.dtstart) + "\r\n"));
    // A start that cannot be read must not cost the whole invitation, so this holds for the
    // garbage rows too. It has to be an ASSERT because the next lines dereference the result.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->startDate, c.expected) << c.dtstart;
    EXPECT_EQ(info->isAllDay, c.allDay);
}

// Floating times and all-day dates read in the device's zone: the program pins it to UTC before
// any test runs (the date library takes the zone at its first use), whatever zone it was started in.
class DeviceZoneInUTC : public ::testing::Environment {
public:
    // The last argument of setenv replaces a TZ that is already set, and tzset makes the C library
    // read the new value.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may free it. The
// variable exists to make the registration run during static initialisation, before main starts
// the tests.
[[maybe_unused]] ::testing::Environment* const deviceZone = ::testing::AddGlobalTestEnvironment(new DeviceZoneInUTC);

// Shanghai is eight hours ahead, so 09:30 there is 01:30 UTC; New York in July is on daylight
// time, four hours behind, so 09:00 becomes 13:00 UTC. "China Standard Time" is no IANA zone name,
// so that row falls back to the device zone and 09:30 stays 09:30. The first field of each row
// becomes the test name and must therefore be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InviteStartDates,
    ::testing::Values(
        DateCase{"all_day_value_date", "DTSTART;VALUE=DATE:20261224", utc("2026-12-24T00:00:00Z"), true},
        DateCase{"utc_time", "DTSTART:20261224T083000Z", utc("2026-12-24T08:30:00Z"), false},
        DateCase{"tzid_shanghai", "DTSTART;TZID=Asia/Shanghai:20261224T093000", utc("2026-12-24T01:30:00Z"), false},
        DateCase{"tzid_quoted", "DTSTART;TZID=\"Asia/Shanghai\":20261224T093000", utc("2026-12-24T01:30:00Z"), false},
        DateCase{"tzid_lower_case_parameter", "DTSTART;tzid=America/New_York;X-A=1:20260701T090000", utc("2026-07-01T13:00:00Z"), false},
        DateCase{"unknown_tzid_is_device_zone", "DTSTART;TZID=China Standard Time:20261224T093000", utc("2026-12-24T09:30:00Z"), false},
        DateCase{"floating_time", "DTSTART:20261224T093000", utc("2026-12-24T09:30:00Z"), false},
        DateCase{"bad_all_day_date_keeps_flag", "DTSTART;VALUE=DATE:20261340", std::nullopt, true},
        DateCase{"lower_case_z_does_not_parse", "DTSTART:20261224T083000z", std::nullopt, false},
        DateCase{"garbage", "DTSTART:tomorrow", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The time zone block holds a DTSTART of 1970 ahead of the event, so a search over the whole text
// would pick the wrong start. The blank LOCATION must not win over the filled one after it, and
// nothing of the second event may leak into the result.
TEST(CalendarInviteParser, ReadsFoldedEscapedPropertiesOfTheFirstEventOnly) {
    const std::string ics =
        "BEGIN:VCALENDAR\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\n"
        "SUMMARY:Quarterly review\\, Q4\\nRoom \r\n change\r\n"
        "LOCATION:  \r\n"
        "LOCATION:Building 2\\; Floor 3\r\n"
        "ORGANIZER;CN=\"Wang Fang\";ROLE=CHAIR:mailto:wang@x.example\r\n"
        "DTSTART:20261224T083000Z\r\n"
        "DTEND:20261224T093000Z\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Second\r\nLOCATION:Elsewhere\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const auto info = parseText(ics);
    ASSERT_TRUE(info);
    // Unfolding removes the CRLF and exactly one space: "Room " and "change" join with the single
    // space that stood before the break. The escaped comma and \n become a comma and a real line
    // break.
    EXPECT_EQ(info->summary, "Quarterly review, Q4\nRoom change");
    EXPECT_EQ(info->location, "Building 2; Floor 3");
    EXPECT_EQ(info->organizer, "Wang Fang");
    EXPECT_EQ(info->startDate, utc("2026-12-24T08:30:00Z"));
    EXPECT_EQ(info->endDate, utc("2026-12-24T09:30:00Z"));
    EXPECT_FALSE(info->isAllDay);
    // The raw data is the input byte for byte, with folds, time zone block and second event still
    // in it.
    EXPECT_EQ(info->rawICSData, bytesFromString(ics));
}

// After C++ unescaping the text reads C:\\new\\Notes. Each pair of backslashes must be consumed as
// one unit; replacing \n separately first would find it inside \\new and put a line break into the
// path.
TEST(CalendarInviteParser, EscapedBackslashBeforeLetterStaysLiteral) {
    const auto info = parseText(event("SUMMARY:C:\\\\new\\\\Notes\r\n"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->summary, "C:\\new\\Notes");
}

TEST(CalendarInviteParser, OrganizerWithoutNameGivesBareAddress) {
    const auto info = parseText(event("ORGANIZER:MAILTO:boss@x.example\r\n"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->organizer, "boss@x.example");
    // With an empty quoted name and nothing behind the scheme, the organizer is absent rather than
    // an empty string.
    const auto empty = parseText(event("ORGANIZER;CN=\"\":mailto:\r\n"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->organizer, std::nullopt);
    // Every "mailto:" of the value goes, in one pass: what a removal joins is not removed again.
    const auto joined = parseText(event("ORGANIZER:MAILTO:maimailto:lto:boss@x.example\r\n"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->organizer, "mailto:boss@x.example");
    // A value of 300000 "mailto:" was erased one at a time, quadratic in its length.
    std::string many;
    // Even turns add "mailto:x" and odd turns "MAILTO:", so 300000 prefixes in both spellings
    // surround 150000 letters, and exactly those letters must remain.
    for (int i = 0; i < 300000; ++i)
        many += i % 2 ? "MAILTO:" : "mailto:x";
    const auto flood = parseText(event("ORGANIZER:" + many + "\r\n"));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->organizer, std::string(150000, 'x'));
}

// Bare LF line ends and a missing VCALENDAR wrapper are accepted. A summary of blanks counts as
// missing and gets the default title.
TEST(CalendarInviteParser, DefaultsForAnEmptyEvent) {
    const auto info = parseText("BEGIN:VEVENT\nSUMMARY:   \nEND:VEVENT");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->summary, "日历会议邀请");
    EXPECT_FALSE(info->startDate);
    EXPECT_FALSE(info->isAllDay);
    EXPECT_FALSE(info->location);
    EXPECT_FALSE(info->organizer);
    const auto again = parseText("BEGIN:VEVENT\nSUMMARY:   \nEND:VEVENT");
    // Two parses of the same text get different ids, so an id cannot be used to recognise the same
    // invitation again.
    EXPECT_NE(info->id, again->id);
}

TEST(CalendarInviteParser, Latin1BytesAndMissingEvent) {
    // The byte E9 followed by a line feed is not valid UTF-8, so the text has to be read as
    // Latin-1, where it is é. The hex escape ends at the backslash behind it; a hex digit placed
    // there would be swallowed into it.
    Bytes latin1 = bytesFromString("BEGIN:VEVENT\nSUMMARY:Caf\xE9\nEND:VEVENT\n");
    const auto info = CalendarInviteParser::parse(latin1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->summary, "Café");
    // The event marker is matched in upper case, so "begin:vevent" does not open an event.
    EXPECT_FALSE(parseText("BEGIN:VCALENDAR\nbegin:vevent\nEND:VCALENDAR"));
    EXPECT_FALSE(parseText(""));
}

// Without data the attachment's bytes stay unset, which stands for one that is listed but not
// loaded.
MailAttachment attachment(std::string filename, std::string mimeType, std::optional<std::string> data) {
    MailAttachment a;
    a.filename = std::move(filename);
    a.mimeType = std::move(mimeType);
    if (data)
        a.data = bytesFromString(*data);
    return a;
}

// Each of the first three attachments fails for its own reason: no bytes, neither a calendar type
// nor an .ics name, and no event inside. The search must go on past all of them to the fourth,
// whose extension is in upper case.
TEST(CalendarInviteParser, ExtractTriesCalendarAttachmentsThenTheTextBody) {
    MailMessage message;
    message.textBody = "See invite\nBEGIN:VEVENT\nSUMMARY:From body\nEND:VEVENT";
    message.htmlBody = "BEGIN:VEVENT SUMMARY:html";
    message.attachments = {
        attachment("invite.ics", "application/octet-stream", std::nullopt),           // bytes not loaded
        attachment("notes.txt", "text/plain", "BEGIN:VEVENT\nSUMMARY:Not a calendar\nEND:VEVENT"),
        attachment("a.ics", "text/calendar", "BEGIN:VCALENDAR\nEND:VCALENDAR"),         // no event
        attachment("INVITE.ICS", "application/ics", "BEGIN:VEVENT\nSUMMARY:From file\nEND:VEVENT"),
    };
    EXPECT_EQ(CalendarInviteParser::extract(message)->summary, "From file");

    // With the one usable attachment gone, the same message falls through to the event inside its
    // text body.
    message.attachments.pop_back();
    EXPECT_EQ(CalendarInviteParser::extract(message)->summary, "From body");

    message.textBody = "begin:vevent only in lower case";
    // The HTML body still contains BEGIN:VEVENT here, so an empty result also shows that HTML is
    // not searched.
    EXPECT_FALSE(CalendarInviteParser::extract(message));
}

} // namespace
} // namespace tessary
