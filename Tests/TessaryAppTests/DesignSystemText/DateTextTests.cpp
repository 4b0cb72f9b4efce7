// Date texts of lists, headers and sync status in the three languages, and the snooze targets
// around midnight and across clock changes.
#include "DateTextSupport.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/LocalizedNames.h"
#include "Views/DesignSystem/SnoozePreset.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessary {
namespace {

using testing::describe;
using testing::localMoment;
using testing::ScopedTimeZone;

// Date texts and snooze targets are checked by pinning the process to a time zone, turning local
// clock readings into moments with localMoment and comparing the results with literals. The zone
// has to be pinned before localMoment runs, because the same reading names another moment
// elsewhere. Tables with three texts are indexed in step with this array, so a new language needs
// an entry here, one in every table and a higher loop bound. Snooze cases go through localMoment,
// targetDate and describe. The preference test instead reads the real clock and the shared L10n
// preference, which it puts back to system at the end.
constexpr ResolvedLanguage languages[] = {ResolvedLanguage::chinese, ResolvedLanguage::english,
                                          ResolvedLanguage::japanese};

// Both readings are local to the zone the test pins and carry no offset. Each is either 16
// characters, to which localMoment adds ":00", or complete with seconds.
struct DateTextCase {
    const char* situation;
    const char* now;
    const char* date;
    const char* texts[3]; // Chinese, English, Japanese
};

TEST(DateTexts, ShortDateOfListRows) {
    ScopedTimeZone zone("Europe/Berlin");
    // The day is a calendar day, not 24 hours: 23:59:59 seen one second later at 00:00:00 is
    // yesterday, while 00:00:00 seen at 23:59:59 is still today. Yesterday is decided before the
    // year is compared, so 31 December seen on 1 January reads as yesterday and only on 2 January
    // gets the full date.
    const DateTextCase cases[] = {
        {"today", "2026-03-10 15:00", "2026-03-10 08:05", {"08:05", "08:05", "08:05"}},
        {"yesterday late", "2026-03-10 09:00", "2026-03-09 23:10", {"昨天 23:10", "Yesterday 23:10", "昨日 23:10"}},
        {"a second before midnight, seen at midnight", "2026-03-10 00:00:00", "2026-03-09 23:59:59",
         {"昨天 23:59", "Yesterday 23:59", "昨日 23:59"}},
        {"midnight, seen a second before the next", "2026-03-10 23:59:59", "2026-03-10 00:00:00",
         {"00:00", "00:00", "00:00"}},
        {"earlier this year", "2026-03-10 09:00", "2026-03-05 10:00", {"3月5日", "Mar 5", "3月5日"}},
        {"last year", "2025-01-02 10:00", "2024-12-31 12:00", {"2024/12/31", "2024/12/31", "2024/12/31"}},
        {"yesterday across the new year", "2025-01-01 10:00", "2024-12-31 12:00",
         {"昨天 12:00", "Yesterday 12:00", "昨日 12:00"}},
        {"the day the clocks go forward", "2026-03-29 23:00", "2026-03-29 03:00", {"03:00", "03:00", "03:00"}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.situation) + " / language " + std::to_string(i));
            EXPECT_EQ(MailDateFormatter::shortRelative(localMoment(c.date), localMoment(c.now), languages[i]),
                      QString::fromUtf8(c.texts[i]));
        }
    }
}

TEST(DateTexts, FullDateAndTime) {
    ScopedTimeZone zone("Asia/Tokyo");
    // The moment is 59 seconds past 09:05, so these texts also show that seconds are cut off and
    // not rounded up to 09:06.
    const char* texts[] = {"2026年3月5日 09:05", "Mar 5, 2026 09:05", "2026年3月5日 09:05"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(MailDateFormatter::fullDateTime(localMoment("2026-03-05 09:05:59"), languages[i]),
                  QString::fromUtf8(texts[i]));
}

TEST(DateTexts, SyncStatus) {
    ScopedTimeZone zone("Europe/Berlin");
    const Date now = localMoment("2026-03-10 08:30");
    struct Case {
        const char* situation;
        // Seconds before now. No value means there was never a sync, and a negative age puts the
        // sync in the future.
        std::optional<double> age;
        const char* texts[3];
    };
    // Minutes are cut, not rounded: 3599 / 60 is 59.98 and gives 59. From 3600 s on the clock
    // reading replaces the count, 08:30 less an hour being 07:30. The last case lies a day and ten
    // minutes back and still shows just 08:20, without a day.
    const Case cases[] = {
        {"never synced", std::nullopt, {"尚未同步", "Not synced", "未同期"}},
        {"59.9 s ago", 59.9, {"刚刚同步", "Synced just now", "たった今同期"}},
        {"in the future", -120, {"刚刚同步", "Synced just now", "たった今同期"}},
        {"60 s ago", 60, {"1 分钟前同步", "Synced 1m ago", "1分前に同期"}},
        {"3599 s ago", 3599, {"59 分钟前同步", "Synced 59m ago", "59分前に同期"}},
        {"exactly an hour ago", 3600, {"07:30 同步", "Synced 07:30", "07:30 に同期"}},
        {"on an earlier day", 86400 + 600, {"08:20 同步", "Synced 08:20", "08:20 に同期"}},
    };
    for (const auto& c : cases) {
        // The sign turns an age into an offset from now: 60 becomes 60 s earlier, and -120 becomes
        // two minutes ahead of now.
        const std::optional<Date> date = c.age ? std::optional(now.addingSeconds(-*c.age)) : std::nullopt;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.situation) + " / language " + std::to_string(i));
            EXPECT_EQ(MailDateFormatter::relativeSyncTime(date, now, languages[i]), QString::fromUtf8(c.texts[i]));
        }
    }
}

TEST(DateTexts, FollowTheLanguagePreference) {
    // These calls pass neither now nor a language, so the moments must be set relative to the real
    // clock.
    const Date yesterday = Date::now().addingSeconds(-86400);
    // 400 days are longer than any year, so this moment falls in an earlier calendar year whatever
    // day the test runs, and the short text must equal the full date.
    const Date lastYear = Date::now().addingSeconds(-400 * 86400);
    const struct {
        AppLanguage preference;
        const char* prefix;
        const char* snoozeTitle;
    } cases[] = {
        {AppLanguage::zhHans, "昨天 ", "明早 09:00"},
        {AppLanguage::en, "Yesterday ", "Tomorrow 09:00"},
        {AppLanguage::ja, "昨日 ", "明朝 09:00"},
    };
    for (const auto& c : cases) {
        L10n::shared().setPreference(c.preference);
        // The time of day depends on when the test runs, so only the part before it can be
        // compared.
        EXPECT_TRUE(MailDateFormatter::shortRelative(yesterday).startsWith(QString::fromUtf8(c.prefix)));
        EXPECT_EQ(MailDateFormatter::shortRelative(lastYear), MailDateFormatter::fullDateFmt().string(lastYear));
        EXPECT_EQ(localizedTitle(SnoozePreset::tomorrowMorning), QString::fromUtf8(c.snoozeTitle));
    }
    // The preference is shared by the whole process. Left as it is, later tests would run in
    // Japanese, the last language of the table.
    L10n::shared().setPreference(AppLanguage::system);
}

// The target is compared as text in the form describe writes. The offset belongs to it because a
// reading that occurs twice on one day, such as 09:00 when clocks go back, is told apart by the
// offset alone.
struct SnoozeCase {
    const char* situation;
    const char* zone;
    SnoozePreset preset;
    const char* now;
    const char* target; // local clock and offset
};

TEST(SnoozePresets, TargetsOnTheLocalCalendar) {
    // Berlin: clocks go forward at 02:00 on 29 March 2026 and back at 03:00 on 25 October.
    // The made-up zone jumps at the very times the presets name: forward at 09:00 on the last
    // Monday of March (30 March 2026), back from 10:00 to 09:00 on the last Monday of October (26th).
    const char* jumpy = "XST-1XDT,M3.5.1/9,M10.5.1/10";
    // Tonight needs more than ten minutes of lead: 19:49:59 leaves 601 s and stays on the day,
    // 19:50:00 leaves exactly 600 s and moves to the next evening. Next week is the first Monday
    // 09:00 strictly after now, so 08:59 on a Monday still gets that day. One hour is elapsed
    // time: 01:30 +01:00 is 00:30 UTC, and an hour later the clock shows 03:30 +02:00. In the
    // made-up zone 09:00 is missing on 30 March, where next week lands on 10:00 but tomorrow keeps
    // the 12:00 it started from.
    const SnoozeCase cases[] = {
        {"an hour is 3600 s, across the jump", "Europe/Berlin", SnoozePreset::oneHour, "2026-03-29 01:30",
         "2026-03-29 03:30:00 +02:00"},
        {"tonight, 10 min 1 s before", "Europe/Berlin", SnoozePreset::tonight, "2026-03-10 19:49:59",
         "2026-03-10 20:00:00 +01:00"},
        {"tonight, exactly 10 min before", "Europe/Berlin", SnoozePreset::tonight, "2026-03-10 19:50:00",
         "2026-03-11 20:00:00 +01:00"},
        {"tonight, late evening", "Europe/Berlin", SnoozePreset::tonight, "2026-03-10 23:00",
         "2026-03-11 20:00:00 +01:00"},
        {"tonight on the day the clocks go forward", "Europe/Berlin", SnoozePreset::tonight, "2026-03-29 01:00",
         "2026-03-29 20:00:00 +02:00"},
        {"tonight, the evening before the clocks go forward", "Europe/Berlin", SnoozePreset::tonight,
         "2026-03-28 21:00", "2026-03-29 20:00:00 +02:00"},
        {"tomorrow, a second before midnight", "Europe/Berlin", SnoozePreset::tomorrowMorning, "2026-03-28 23:59:59",
         "2026-03-29 09:00:00 +02:00"},
        {"tomorrow, just after midnight", "Europe/Berlin", SnoozePreset::tomorrowMorning, "2026-03-29 00:00:30",
         "2026-03-30 09:00:00 +02:00"},
        {"tomorrow from a time the next day skips", "Europe/Berlin", SnoozePreset::tomorrowMorning,
         "2026-03-28 02:30", "2026-03-29 09:00:00 +02:00"},
        {"tomorrow from a time the next day repeats", "Europe/Berlin", SnoozePreset::tomorrowMorning,
         "2026-10-24 02:30", "2026-10-25 09:00:00 +01:00"},
        {"next week on Sunday evening", "Europe/Berlin", SnoozePreset::nextWeek, "2026-03-29 21:00",
         "2026-03-30 09:00:00 +02:00"},
        {"next week on Monday before nine", "Europe/Berlin", SnoozePreset::nextWeek, "2026-03-30 08:59",
         "2026-03-30 09:00:00 +02:00"},
        {"next week on Monday at nine sharp", "Europe/Berlin", SnoozePreset::nextWeek, "2026-03-30 09:00",
         "2026-04-06 09:00:00 +02:00"},
        {"next week on Monday at ten", "Europe/Berlin", SnoozePreset::nextWeek, "2026-03-30 10:00",
         "2026-04-06 09:00:00 +02:00"},
        {"next week when Monday skips nine", jumpy, SnoozePreset::nextWeek, "2026-03-29 12:00",
         "2026-03-30 10:00:00 +02:00"},
        {"next week when Monday shows nine twice: the first", jumpy, SnoozePreset::nextWeek, "2026-10-25 12:00",
         "2026-10-26 09:00:00 +02:00"},
        {"tomorrow when nine is skipped: the day-later moment", jumpy, SnoozePreset::tomorrowMorning,
         "2026-03-29 12:00", "2026-03-30 12:00:00 +02:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Built before localMoment and alive until the end of the loop body, since reading the
        // moment, finding the target and describing it all depend on the local zone.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(describe(targetDate(c.preset, localMoment(c.now))), c.target);
    }
}

} // namespace
} // namespace tessary
