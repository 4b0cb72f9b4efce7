/*
 * Fixes how byte counts turn into short text in units of 1000, from single bytes up to the largest
 * 64-bit value, with one table of counts and expected strings.
 */
#include "Platform/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using tessary::format::fileSize;

TEST(Format, FileSizeInDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // KB are whole numbers, MB have at most one decimal and larger units at most two. Exact halves
    // go to the even digit: 1.25 MB becomes 1.2 and 1.35 MB becomes 1.4, while one byte more than
    // 1.25 MB gives 1.3. Rounding can change the unit: 999.95 MB rounds to 1000 and is shown as 1
    // GB.
    const std::vector<Case> cases = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1024, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"}, // halves round to even
        {2500, "2 KB"},
        {3500, "4 KB"},
        {2501, "3 KB"},
        {532000, "532 KB"},
        {999499, "999 KB"},
        {998500, "998 KB"},
        {999500, "1 MB"},  // 999.5 KB rounds to 1000 KB, which is shown as 1 MB
        {1000000, "1 MB"}, // no trailing ".0"
        {1234567, "1.2 MB"},
        {1250000, "1.2 MB"},
        {1350000, "1.4 MB"},
        {1250001, "1.3 MB"},
        {1950000, "2 MB"},
        {25300000, "25.3 MB"},
        {999949999, "999.9 MB"},
        {999950000, "1 GB"},
        {1000000000, "1 GB"},
        {1234567890, "1.23 GB"},
        {1500000000, "1.5 GB"},
        {1005000000, "1 GB"},
        {1015000000, "1.02 GB"},
        {1005000001, "1.01 GB"},
        {1004999999, "1 GB"},
        {999995000000, "1 TB"},
        {2340000000000, "2.34 TB"},
        {5000000000000000, "5 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSize(c.bytes), c.text) << c.bytes;
}
