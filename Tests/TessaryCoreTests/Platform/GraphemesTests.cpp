/*
 * Checks that text is split into the characters a reader sees, however many code points each has,
 * and that no byte gets lost on the way.
 */
#include "Platform/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessary::text::graphemeClusters;

TEST(GraphemeClusters, SplitsUserPerceivedCharacters) {
    struct Case {
        const char* situation;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"empty text", "", {}},
        {"ASCII", "a,\"", {"a", ",", "\""}},
        {"combining mark stays with its base", "e\u0301,", {"e\u0301", ","}},
        {"CR LF is one character", "a\r\nb", {"a", "\r\n", "b"}},
        {"Chinese", "张三", {"张", "三"}},
        {"emoji with skin tone and ZWJ family",
         "\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469",
         {"\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string> clusters;
        // Copies each piece into a string, so that the whole list can be compared with the
        // expected one.
        for (std::string_view cluster : graphemeClusters(test.text))
            clusters.emplace_back(cluster);
        EXPECT_EQ(clusters, test.expected) << test.situation;
    }
}

TEST(GraphemeClusters, InvalidBytesAreKept) {
    // The literal is in two parts because "b" is a hex digit and would otherwise be read as part
    // of the \xFF escape.
    std::string text = "a\xFF"
                       "b";
    std::string joined;
    for (std::string_view cluster : graphemeClusters(text))
        joined += cluster;
    // Where the invalid byte is split off is left open. Only the joined pieces must equal the
    // input.
    EXPECT_EQ(joined, text);
}
