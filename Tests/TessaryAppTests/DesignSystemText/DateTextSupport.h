// Pinning the process's time zone for a test, and moments written as local clock readings.
#pragma once

#include "Localization/LocalTime.h"
#include "Platform/Date.h"
#include "ScopedTimeZone.h"

#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace tessary::testing {

// "2026-03-29 09:00:00" on the local clock; seconds may be left out.
inline Date localMoment(const char* reading) {
    QString text = QString::fromLatin1(reading);
    if (text.size() == 16)
        text += QStringLiteral(":00");
    const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(moment.isValid()) << reading;
    return localTime::date(moment);
}

// The local clock reading and the offset in force: "2026-10-26 09:00 +02:00".
inline std::string describe(Date date) {
    const QDateTime moment = localTime::moment(date);
    const int offset = moment.offsetFromUtc();
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const int minutes = std::abs(offset) / 60;
    return (moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + sign +
            QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0')))
        .toStdString();
}

} // namespace tessary::testing
