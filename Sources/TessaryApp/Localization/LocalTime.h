// Moments as the system's clock shows them: conversions between Date and local QDateTime, and the
// wall-clock times a day has, also on days whose clock jumps.
#pragma once

#include "Platform/Date.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

namespace tessary::localTime {

QDateTime moment(Date date);
Date date(const QDateTime& moment);

// The moment `day` shows `time`, or nothing when the clock skips it that day. A time shown twice
// gives the later one.
std::optional<QDateTime> wallClock(QDate day, QTime time);

// The first moment at which `day` shows `time`: the earlier of a time shown twice, and for a time
// the clock skips, the moment right after the jump.
QDateTime firstMomentShowing(QDate day, QTime time);

} // namespace tessary::localTime
