// The three date texts of the application: the short date of list rows, the full date and time of
// headers and banners, and the sync status of an account, in the language in effect.
#pragma once

#include "Localization/AppLanguage.h"
#include "Platform/Date.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace tessary::MailDateFormatter {

// A locale and a pattern, in the system's time zone. Built once on first use and shared: the
// list formats one per row.
struct DateFormat {
    QLocale locale;
    QString pattern;

    QString string(Date date) const;
};

const DateFormat& timeFmt();       // "HH:mm"
const DateFormat& monthDayZH();    // "M月d日"
const DateFormat& monthDayEN();    // "MMM d"
const DateFormat& monthDayJA();    // "M月d日"
const DateFormat& fullDateFmt();   // "yyyy/M/d"
const DateFormat& fullDateTimeZH(); // "yyyy年M月d日 HH:mm"
const DateFormat& fullDateTimeEN(); // "MMM d, yyyy HH:mm"
const DateFormat& fullDateTimeJA(); // "yyyy年M月d日 HH:mm"

// At the current time, in the language of L10n::shared().
QString shortRelative(Date date);
QString fullDateTime(Date date);
// `date` is an account's last sync; none means it never synced.
QString relativeSyncTime(std::optional<Date> date);

// The same, seen at `now` in `language`.
QString shortRelative(Date date, Date now, ResolvedLanguage language);
QString fullDateTime(Date date, ResolvedLanguage language);
QString relativeSyncTime(std::optional<Date> date, Date now, ResolvedLanguage language);

} // namespace tessary::MailDateFormatter
