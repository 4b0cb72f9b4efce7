/*
 * Turns a preset and the current moment into a point in time: seconds since 1970 become a local
 * date-time, the day and hour are picked there, and the result goes back to seconds.
 */
#include "Views/Compose/SchedulePresets.h"

#include <QDateTime>

namespace tessary {

namespace {

constexpr double oneHour = 3600;

QDateTime localTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970 * 1000), Qt::LocalTime);
}

Date dateOf(const QDateTime& time) { return Date::fromSecondsSince1970(static_cast<double>(time.toMSecsSinceEpoch()) / 1000); }

// That day at the hour; a time skipped by a clock change moves forward to the next one that exists.
std::optional<QDateTime> atHour(QDate day, int hour) {
    const QDateTime made(day, QTime(hour, 0), Qt::LocalTime);
    if (!made.isValid()) return std::nullopt;
    return made;
}

} // namespace

std::optional<Date> schedulePresetDate(SchedulePreset preset, Date now) {
    switch (preset) {
    case SchedulePreset::inOneHour: return now.addingSeconds(oneHour);
    case SchedulePreset::tonightAtEight: {
        const QDateTime current = localTime(now);
        const auto tonight = atHour(current.date(), 20);
        if (!tonight) return std::nullopt;
        // Strictly later, so at exactly 20:00 the choice already moves to the next day.
        if (*tonight > current) return dateOf(*tonight);
        const auto tomorrow = atHour(current.date().addDays(1), 20);
        return dateOf(tomorrow ? *tomorrow : *tonight);
    }
    case SchedulePreset::tomorrowAtNine: {
        // The day is counted from the local date: at 23:30 on the 3rd this gives the 4th at 9:00,
        // at 00:30 on the 4th the 5th.
        const auto morning = atHour(localTime(now).addDays(1).date(), 9);
        if (!morning) return std::nullopt;
        return dateOf(*morning);
    }
    }
    return std::nullopt;
}

} // namespace tessary
