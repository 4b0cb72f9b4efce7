// Date texts of lists, headers and sync status.
#include "Localization/MailDateFormatter.h"

#include "Localization/L10n.h"
#include "Localization/LocalTime.h"

#include <cmath>

namespace tessary::MailDateFormatter {

namespace {

const DateFormat& monthDay(ResolvedLanguage language) {
    switch (language) {
    case ResolvedLanguage::english:
        return monthDayEN();
    case ResolvedLanguage::japanese:
        return monthDayJA();
    case ResolvedLanguage::chinese:
        break;
    }
    // Serves Chinese and any value outside the enumerators, so a reference is returned on every
    // path.
    return monthDayZH();
}

const DateFormat& fullDateTimeFormat(ResolvedLanguage language) {
    switch (language) {
    case ResolvedLanguage::english:
        return fullDateTimeEN();
    case ResolvedLanguage::japanese:
        return fullDateTimeJA();
    case ResolvedLanguage::chinese:
        break;
    }
    return fullDateTimeZH();
}

ResolvedLanguage languageInEffect() {
    // Asked anew for each text, so a change of language shows in the next one formatted.
    return L10n::shared().resolvedLanguage();
}

} // namespace

QString DateFormat::string(Date date) const {
    // The moment is rounded down to a whole millisecond, so a date a fraction before midnight does
    // not slip into the next day.
    return locale.toString(localTime::moment(date), pattern);
}

// Digits and separators only: the C locale stands for "en_US_POSIX".
const DateFormat& timeFmt() {
    static const DateFormat format{QLocale::c(), QStringLiteral("HH:mm")};
    return format;
}
const DateFormat& monthDayZH() {
    // The signs 月 and 日 are not pattern letters and come out as they stand; single M and d give no
    // leading zero, as in "3月5日".
    static const DateFormat format{QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("M月d日")};
    return format;
}
const DateFormat& monthDayEN() {
    // The fixed locale supplies the month's name, "Mar 5", whatever the system's own locale is.
    static const DateFormat format{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("MMM d")};
    return format;
}
const DateFormat& monthDayJA() {
    static const DateFormat format{QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("M月d日")};
    return format;
}
const DateFormat& fullDateFmt() {
    static const DateFormat format{QLocale::c(), QStringLiteral("yyyy/M/d")};
    return format;
}
const DateFormat& fullDateTimeZH() {
    static const DateFormat format{QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("yyyy年M月d日 HH:mm")};
    return format;
}
const DateFormat& fullDateTimeEN() {
    static const DateFormat format{QLocale(QLocale::English, QLocale::UnitedStates),
                                   QStringLiteral("MMM d, yyyy HH:mm")};
    return format;
}
const DateFormat& fullDateTimeJA() {
    static const DateFormat format{QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("yyyy年M月d日 HH:mm")};
    return format;
}

QString shortRelative(Date date) {
    return shortRelative(date, Date::now(), languageInEffect());
}

QString fullDateTime(Date date) {
    return fullDateTime(date, languageInEffect());
}

QString relativeSyncTime(std::optional<Date> date) {
    return relativeSyncTime(date, Date::now(), languageInEffect());
}

QString shortRelative(Date date, Date now, ResolvedLanguage language) {
    // Calendar days of the local clock are compared, not elapsed hours: 23:50 seen twenty minutes
    // later, at 00:10, already counts as yesterday.
    const QDate day = localTime::moment(date).date();
    const QDate today = localTime::moment(now).date();
    if (day == today)
        return timeFmt().string(date);
    // Tested before the year, so December 31 seen on January 1 reads as yesterday with its time
    // rather than as a full date.
    if (day == today.addDays(-1))
        return L10n::textIn(language, QStringLiteral("昨天 %1"), timeFmt().string(date));
    if (day.year() != today.year())
        return fullDateFmt().string(date);
    // What is left lies in the current year, so the year is omitted; a later day of this year ends
    // up here as well.
    return monthDay(language).string(date);
}

QString fullDateTime(Date date, ResolvedLanguage language) {
    return fullDateTimeFormat(language).string(date);
}

QString relativeSyncTime(std::optional<Date> date, Date now, ResolvedLanguage language) {
    if (!date)
        return L10n::textIn(language, QStringLiteral("尚未同步"));
    // A date in the future counts as just now.
    const double age = now.secondsSince1970 - date->secondsSince1970;
    // The limits are in seconds: an age of 59.9 is still just now, 60 gives 1 minute, 3599 gives
    // 59 minutes, and from 3600 on the clock time is shown instead.
    if (age < 60)
        return L10n::textIn(language, QStringLiteral("刚刚同步"));
    if (age < 3600) {
        // Truncated to whole minutes, so an age of 119 seconds reads as 1.
        const QString minutes = QString::number(static_cast<long long>(std::trunc(age / 60)));
        return L10n::textIn(language, QStringLiteral("%1 分钟前同步"), minutes);
    }
    const QString time = timeFmt().string(*date);
    return L10n::textIn(language, QStringLiteral("%1 同步"), time);
}

} // namespace tessary::MailDateFormatter
