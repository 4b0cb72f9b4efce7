/*
 * Exercises the Date value, its ISO 8601 writing and parsing, and formatting and parsing by
 * pattern with a locale and a zone. Many cases use one instant, sampleSeconds, so texts in
 * different zones and offsets must all lead to or from the same number. Refused text shows as an
 * empty optional. One test depends on the zone of the process and sets it for itself.
 */
#include "Platform/Date.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using tessary::Date;

namespace {
// 2026-12-19T08:30:00Z
constexpr double sampleSeconds = 1797669000.0;
} // namespace

TEST(Date, ReferenceDate) {
    EXPECT_EQ(Date::fromReferenceDate(0).iso8601(), "2001-01-01T00:00:00Z");
    // The reference date lies 978307200 seconds after 1970, so half a second is left over.
    EXPECT_DOUBLE_EQ(Date::fromSecondsSince1970(978307200.5).secondsSinceReferenceDate(), 0.5);
    EXPECT_EQ(Date{sampleSeconds}.addingSeconds(90).iso8601(), "2026-12-19T08:31:30Z");
    EXPECT_LT(Date{1}, Date{2});
    Date now = Date::now();
    // The bound lies in late 2023. A clock counted from 2001 instead of 1970 would fall well below
    // it.
    EXPECT_GT(now.secondsSince1970, 1.7e9);
}

TEST(Date, Iso8601WritingDropsFractions) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The fraction is rounded down, not toward zero, so -0.5 belongs to the last second of 1969.
    // Values out of range stop at year 0000 or 9999, which keeps the year at four digits, and NaN
    // is written as 1970.
    for (const auto& c :
         std::vector<Case>{{0, "1970-01-01T00:00:00Z"},
                           {sampleSeconds, "2026-12-19T08:30:00Z"},
                           {sampleSeconds + 0.999, "2026-12-19T08:30:00Z"},
                           {-0.5, "1969-12-31T23:59:59Z"},
                           {951782400, "2000-02-29T00:00:00Z"},
                           {253402300799, "9999-12-31T23:59:59Z"},
                           {1e300, "9999-12-31T23:59:59Z"},
                           {-1e300, "0000-01-01T00:00:00Z"},
                           {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"}}) {
        EXPECT_EQ(Date{c.seconds}.iso8601(), c.text) << c.seconds;
    }
}

TEST(Date, Iso8601Parsing) {
    struct Case {
        const char* situation;
        const char* text;
        bool allowFractions;
        // An empty value means that the text must be refused.
        std::optional<double> seconds;
    };
    // An offset is subtracted to reach UTC: 16:30 at +08:00 is 08:30, and 23:30 on the 18th at
    // -09:00 is 08:30 on the 19th. Dates and times that do not exist are refused, not carried over
    // into the next day or month.
    const std::vector<Case> cases = {
        {"UTC with Z", "2026-12-19T08:30:00Z", false, sampleSeconds},
        {"positive offset", "2026-12-19T16:30:00+08:00", false, sampleSeconds},
        {"negative offset across midnight", "2026-12-18T23:30:00-09:00", false, sampleSeconds},
        {"zero offset", "2026-12-19T08:30:00+00:00", false, sampleSeconds},
        {"fraction refused by default", "2026-12-19T08:30:00.250Z", false, std::nullopt},
        {"fraction allowed", "2026-12-19T08:30:00.250Z", true, sampleSeconds + 0.25},
        {"fraction with offset", "2026-12-19T09:30:00.5+01:00", true, sampleSeconds + 0.5},
        {"dot without digits", "2026-12-19T08:30:00.Z", true, std::nullopt},
        {"missing zone", "2026-12-19T08:30:00", false, std::nullopt},
        {"space instead of T", "2026-12-19 08:30:00Z", false, std::nullopt},
        {"lower-case z", "2026-12-19T08:30:00z", false, std::nullopt},
        {"offset without colon", "2026-12-19T08:30:00+0800", false, std::nullopt},
        {"trailing text", "2026-12-19T08:30:00Zjunk", false, std::nullopt},
        {"February 30", "2026-02-30T00:00:00Z", false, std::nullopt},
        {"leap day", "2024-02-29T00:00:00Z", false, 1709164800.0},
        {"leap day in a common year", "2025-02-29T00:00:00Z", false, std::nullopt},
        {"hour 24", "2026-12-19T24:00:00Z", false, std::nullopt},
        {"second 60", "2026-12-19T08:30:60Z", false, std::nullopt},
        {"month 13", "2026-13-01T00:00:00Z", false, std::nullopt},
        {"short year", "226-12-19T08:30:00Z", false, std::nullopt},
        {"empty", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto parsed = Date::parseISO8601(c.text, c.allowFractions);
        // Both sides must agree on whether there is a value before the numbers are compared, as
        // the optional is dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970, *c.seconds);
        }
    }
}

TEST(Date, Iso8601RoundTrip) {
    // Whole seconds only, since writing drops fractions and the comparison is exact. The last
    // value lies before 1970 and is negative.
    for (double seconds : {0.0, 978307200.0, sampleSeconds, -86400.0 * 365}) {
        auto parsed = Date::parseISO8601(Date{seconds}.iso8601());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->secondsSince1970, seconds);
    }
}

TEST(Date, FormattingWithExplicitLocaleAndZone) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        const char* text;
    };
    // The zone moves the clock time and can only be seen there or in the offset: 08:30 UTC is
    // 00:30 in Los Angeles and 16:30 in Shanghai. The locale chooses the names of days and months.
    const std::vector<Case> cases = {
        {"yyyy-MM-dd HH:mm", "en_US_POSIX", "UTC", "2026-12-19 08:30"},
        {"yyyy-MM-dd HH:mm", "en_US_POSIX", "Asia/Shanghai", "2026-12-19 16:30"},
        {"yyyy-MM-dd HH:mm", "en_US_POSIX", "America/Los_Angeles", "2026-12-19 00:30"},
        {"yyyy-MM-dd HH:mm", "en_US_POSIX", "America/New_York", "2026-12-19 03:30"},
        {"EEE, d MMM yyyy HH:mm:ss Z", "en_US_POSIX", "Europe/Berlin", "Sat, 19 Dec 2026 09:30:00 +0100"},
        {"yyyy年M月d日 EEEE", "zh_CN", "Asia/Shanghai", "2026年12月19日 星期六"},
        {"d. MMMM yyyy", "de_DE", "Europe/Berlin", "19. Dezember 2026"},
        {"h:mm a", "en_US", "UTC", "8:30 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + c.pattern);
        EXPECT_EQ(tessary::formatDate(Date{sampleSeconds}, c.pattern, c.locale, c.zone), c.text);
    }
}

// ICU reads the process's zone once, at its first date format: the zone is set before it (`make test`
// runs each test in a process of its own).
TEST(Date, EmptyZoneMeansTheProcessZone) {
    // A named object, so that the zone stays set while formatDate runs.
    const tessary::testing::ScopedTimeZone zone("UTC");
    EXPECT_EQ(tessary::formatDate(Date{sampleSeconds}, "HH:mm", "en_US_POSIX"), "08:30");
}

TEST(Date, StrictParsing) {
    // The text carries no offset, so the zone argument decides: 16:30 in Shanghai is 08:30 UTC.
    auto parsed = tessary::parseDate("2026-12-19 16:30", "yyyy-MM-dd HH:mm", "en_US_POSIX", "Asia/Shanghai");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->secondsSince1970, sampleSeconds);
    // Here the text has its own offset, which wins over the zone argument: 09:30 at +0100 is 08:30
    // UTC.
    auto named = tessary::parseDate("Sat, 19 Dec 2026 09:30:00 +0100", "EEE, d MMM yyyy HH:mm:ss Z",
                                    "en_US_POSIX", "UTC");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->secondsSince1970, sampleSeconds);

    // The whole text must fit the pattern and name a real time. A lenient calendar would turn
    // February 30 into March 2.
    for (const char* bad :
         {"2026-02-30 08:30", "2026-12-19 08:30 extra", "2026-12-19", "", "2026-12-19 25:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(tessary::parseDate(bad, "yyyy-MM-dd HH:mm", "en_US_POSIX", "UTC"));
    }
}

TEST(Date, KnownTimeZones) {
    EXPECT_TRUE(tessary::isKnownTimeZone("Europe/Berlin"));
    EXPECT_TRUE(tessary::isKnownTimeZone("Asia/Shanghai"));
    EXPECT_TRUE(tessary::isKnownTimeZone("UTC"));
    EXPECT_FALSE(tessary::isKnownTimeZone("Mars/Olympus_Mons"));
    // The empty name is not a known zone, even though formatDate can be called without one.
    EXPECT_FALSE(tessary::isKnownTimeZone(""));
}
