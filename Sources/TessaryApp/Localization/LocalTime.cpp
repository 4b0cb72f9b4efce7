// Local wall-clock arithmetic over Qt's local time (the TZ rules of the C library).
#include "Localization/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessary::localTime {

QDateTime moment(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.secondsSince1970 * 1000.0)));
}

Date date(const QDateTime& moment) {
    return Date{static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0};
}

std::optional<QDateTime> wallClock(QDate day, QTime time) {
    QDateTime result(day, time);
    // Qt gives an invalid value for a skipped time.
    if (!result.isValid() || result.date() != day || result.time() != time)
        return std::nullopt;
    return result;
}

QDateTime firstMomentShowing(QDate day, QTime time) {
    // The clock reading as if it were UTC: a moment t shows it when t + offset(t) equals it.
    const qint64 reading = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
    auto offsetAt = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t).offsetFromUtc(); };
    // Offsets change at most a few times within two days of any day.
    std::set<int> offsets;
    for (int hours = -48; hours <= 48; hours += 6)
        offsets.insert(offsetAt(reading + hours * 3600));
    std::optional<qint64> first;
    for (int offset : offsets) {
        const qint64 t = reading - offset;
        if (offsetAt(t) == offset)
            first = std::min(first.value_or(t), t);
    }
    if (first)
        return QDateTime::fromSecsSinceEpoch(*first);
    // Skipped: the clock shows less before the jump and more after it; find the jump.
    qint64 low = reading - *offsets.rbegin();
    qint64 high = reading - *offsets.begin();
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        (middle + offsetAt(middle) >= reading ? high : low) = middle;
    }
    return QDateTime::fromSecsSinceEpoch(high);
}

} // namespace tessary::localTime
