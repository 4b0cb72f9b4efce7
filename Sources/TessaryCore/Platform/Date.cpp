// Dates: ISO-8601 by hand (it is fixed-format), other patterns through ICU's SimpleDateFormat.
#include "Platform/Date.h"

#include "Platform/IcuSupport.h"
#include "Platform/Text.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace tessary {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // a year that starts in March.
    y -= m <= 2;
    // The calendar repeats every 400 years. Subtracting 399 makes the division round down for
    // negative years: -1 falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March as 0; (153 * month + 2) / 5 gives the days before each
    // month, such as 31 for April.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 years, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, with the same eras and March-based years.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 0 has doe 135080: (135080 - 92 + 3 - 0)
    // / 365 = 369, the year 1969 counted from March.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following calendar year, so day 0 ends as 1600 + 369 + 1
    // = 1970.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the table.
unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits, with no sign or space. `pos` moves only on success, but
// `value` may be left partly built on failure.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// SimpleDateFormat is costly to build and not thread-safe, so each thread keeps the ones it made.
icu::SimpleDateFormat* dateFormat(std::string_view pattern, std::string_view locale,
                                  std::string_view timeZone) {
    using Key = std::tuple<std::string, std::string, std::string>;
    thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> cache;
    Key key{std::string(pattern), std::string(locale), std::string(timeZone)};
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    // Clearing destroys every format this thread made, so a returned pointer is good only until
    // the thread's next call here.
    if (cache.size() > 64)
        cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu_support::toUnicode(pattern),
                                                          icu::Locale(std::string(locale).c_str()), status);
    // A format that could not be built is not cached, so the next call tries again.
    if (U_FAILURE(status))
        return nullptr;
    // The format takes ownership of the zone. ICU answers an unknown id with a GMT-like zone and
    // no error; isKnownTimeZone can tell such ids apart beforehand.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu_support::toUnicode(timeZone)));
    // Otherwise ICU would roll 30 February over into March when parsing.
    format->setLenient(false);
    return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

} // namespace

Date Date::now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(since).count()};
}

std::string Date::iso8601() const {
    // Four-digit years only: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z (NaN reads as 1970).
    double clamped =
        std::isnan(secondsSince1970) ? 0.0 : std::clamp(secondsSince1970, -62167219200.0, 253402300799.0);
    // Rounds down and not toward zero, so -0.5 becomes -1, the last second of 1969.
    auto seconds = static_cast<std::int64_t>(std::floor(clamped));
    // Rounds down for negative values too: -1 gives day -1 and a rest of 86399, so the time of day
    // stays within 0 to 86399.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    std::int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year),
                  month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return buffer;
}

std::optional<Date> Date::parseISO8601(std::string_view text, bool allowFractionalSeconds) {
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    // The checks run left to right and each moves `pos`, so their order is the format itself.
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. Hour 24 and leap second 60 are
    // refused.
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (!allowFractionalSeconds)
            return std::nullopt;
        ++pos;
        double scale = 0.1;
        std::size_t digits = 0;
        while (pos < text.size() && text::isAsciiDigit(text[pos])) {
            // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05.
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++digits;
        }
        // A point with no digit after it is refused.
        if (digits == 0)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours, offsetMinutes;
        if (!readDigits(text, pos, 2, offsetHours) || !expect(text, pos, ':') ||
            !readDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        // A zone is required; text without one is not taken as UTC.
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because local time is ahead of UTC by that much: 16:30 at +08:00 is
    // 08:30 UTC.
    std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date{static_cast<double>(seconds) + fraction};
}

std::string formatDate(Date date, std::string_view pattern, std::string_view locale,
                       std::string_view timeZone) {
    icu::SimpleDateFormat* format = dateFormat(pattern, locale, timeZone);
    if (!format)
        return {};
    icu::UnicodeString out;
    // ICU's UDate counts milliseconds, hence the factor here and the division in parseDate.
    format->format(static_cast<UDate>(date.secondsSince1970 * 1000.0), out);
    return icu_support::toUtf8(out);
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern, std::string_view locale,
                              std::string_view timeZone) {
    icu::SimpleDateFormat* format = dateFormat(pattern, locale, timeZone);
    if (!format)
        return std::nullopt;
    icu::UnicodeString source = icu_support::toUnicode(text);
    icu::ParsePosition position(0);
    UDate parsed = format->parse(source, position);
    // The error index stays -1 unless parsing failed. The end position must match the length, as
    // ICU itself accepts trailing text.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length() || source.isEmpty())
        return std::nullopt;
    return Date{parsed / 1000.0};
}

bool isKnownTimeZone(std::string_view timeZone) {
    if (timeZone.empty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemId = false;
    icu::TimeZone::getCanonicalID(icu_support::toUnicode(timeZone), canonical, isSystemId, status);
    // Custom ids such as "GMT+08:00" can succeed in ICU without being system ids, so both
    // conditions are needed.
    return U_SUCCESS(status) && isSystemId;
}

} // namespace tessary
