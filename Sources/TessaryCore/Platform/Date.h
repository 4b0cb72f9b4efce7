// Points in time as seconds since 1970 (double), with the 2001 reference date, ISO-8601 and
// formatting with an explicit locale, pattern and time zone.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

struct Date {
    // Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateOffset = 978307200.0;

    double secondsSince1970 = 0;

    static Date now();
    static Date fromSecondsSince1970(double seconds) { return Date{seconds}; }
    static Date fromReferenceDate(double secondsSince2001) { return Date{secondsSince2001 + referenceDateOffset}; }
    double secondsSinceReferenceDate() const { return secondsSince1970 - referenceDateOffset; }
    Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }

    // "2026-12-19T08:30:00Z": UTC, whole seconds (fractions are dropped); dates outside the years
    // 0000 to 9999 are written as the nearest end of that range.
    std::string iso8601() const;
    // Parses "YYYY-MM-DDTHH:MM:SSZ" or with a "+HH:MM"/"-HH:MM" offset. Fractional seconds are
    // refused unless allowFractionalSeconds is set.
    static std::optional<Date> parseISO8601(std::string_view text, bool allowFractionalSeconds = false);

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

// ICU date patterns ("yyyy-MM-dd HH:mm"), with an explicit locale ("en_US_POSIX", "zh_CN") and
// time zone (an IANA id; empty means the process's time zone).
std::string formatDate(Date date, std::string_view pattern, std::string_view locale, std::string_view timeZone = {});
// Strict parse: not lenient, and the whole text must be consumed.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern, std::string_view locale,
                              std::string_view timeZone = {});
// True when the IANA time zone id is known.
bool isKnownTimeZone(std::string_view timeZone);

} // namespace tessary
