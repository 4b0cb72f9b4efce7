// Snooze targets by the local calendar: every step has a fallback, so a target always exists.
#include "Views/DesignSystem/SnoozePreset.h"

#include "Localization/LocalTime.h"

namespace tessary {

namespace {

// Below this lead "tonight" moves to the next evening.
constexpr qint64 minimumTonightLeadMs = 600'000;
// Fifteen days hold at least two Mondays, so when the first one's morning has passed another
// remains.
constexpr int searchedDaysForMonday = 15;

// At 19:45 this gives today's 20:00. At 19:50 the lead is exactly ten minutes, which isn't enough,
// and tomorrow's 20:00 is taken.
Date tonight(const QDateTime& now) {
    const auto evening = localTime::wallClock(now.date(), QTime(20, 0));
    if (evening && now.msecsTo(*evening) > minimumTonightLeadMs)
        return localTime::date(*evening);
    const QDateTime nextDay = (evening ? *evening : now).addDays(1);
    // Twelve hours on, if adding a day gives no valid time.
    if (!nextDay.isValid())
        return localTime::date(now.addSecs(43'200));
    return localTime::date(nextDay);
}

// Goes by calendar day: at 01:00 the target is 09:00 on the following date, not the same morning.
Date tomorrowMorning(const QDateTime& now) {
    QDateTime dayLater = now.addDays(1);
    if (!dayLater.isValid())
        dayLater = now.addSecs(86'400);
    const auto morning = localTime::wallClock(dayLater.date(), QTime(9, 0));
    return localTime::date(morning ? *morning : dayLater);
}

// Monday at 08:00 yields 09:00 that day; at 09:00 sharp, the Monday after.
Date nextWeek(const QDateTime& now) {
    for (int days = 0; days < searchedDaysForMonday; ++days) {
        const QDate day = now.date().addDays(days);
        if (day.dayOfWeek() != Qt::Monday)
            continue;
        const QDateTime morning = localTime::firstMomentShowing(day, QTime(9, 0));
        if (morning > now)
            return localTime::date(morning);
    }
    // Three days from now, the fallback if no Monday qualifies.
    return localTime::date(now.addSecs(259'200));
}

} // namespace

Date targetDate(SnoozePreset preset, Date now) {
    switch (preset) {
    case SnoozePreset::oneHour:
        return now.addingSeconds(3600);
    case SnoozePreset::tonight:
        return tonight(localTime::moment(now));
    case SnoozePreset::tomorrowMorning:
        return tomorrowMorning(localTime::moment(now));
    case SnoozePreset::nextWeek:
        return nextWeek(localTime::moment(now));
    }
    return now.addingSeconds(3600);
}

} // namespace tessary
