/*
 * Exercises the regular expression wrapper from compiling a pattern to matching, replacing and
 * splitting. Matches carry their position both in bytes and in UTF-16 units, since the two drift
 * apart after the first non-ASCII character. A pattern that does not compile, or a match that runs
 * into its time limit, acts as if nothing matched instead of raising an error. A compiled pattern
 * can be shared between threads.
 */
#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using tessary::Regex;
using tessary::RegexOptions;

TEST(Regex, MatchOffsetsInBytesAndUtf16OnNonBmpText) {
    Regex pattern("(\\w+)@(\\w+)\\.com");
    // "😀" is 4 bytes and 2 UTF-16 units, "王" 3 bytes and 1 unit.
    const std::string text = "😀王 mail anna@example.com now";
    auto match = pattern.firstMatch(text);
    ASSERT_TRUE(match);
    ASSERT_EQ(match->size(), 3u);
    const auto& whole = (*match)[0];
    EXPECT_EQ(whole.text, "anna@example.com");
    // Before the address come 4 + 3 + 1 + 4 + 1 = 13 bytes but 2 + 1 + 1 + 4 + 1 = 9 UTF-16 units.
    // The 16 ASCII characters of the match add the same to both, giving 29 and 25.
    EXPECT_EQ(whole.begin, 13u);
    EXPECT_EQ(whole.end, 29u);
    EXPECT_EQ(whole.utf16Begin, 9u);
    EXPECT_EQ(whole.utf16End, 25u);
    EXPECT_EQ(text.substr(whole.begin, whole.end - whole.begin), whole.text);
    EXPECT_EQ(match->group(1), "anna");
    // Group 2 starts after "anna@", five units past 9.
    EXPECT_EQ((*match)[2].utf16Begin, 14u);
}

TEST(Regex, MatchingAnEmojiReportsBothUnitsOfItsSurrogatePair) {
    Regex pattern(".");
    auto matches = pattern.allMatches("a😀b");
    // The dot takes a whole code point, so there are three matches and not one for each surrogate.
    // The emoji spans units 1 to 3 and bytes 1 to 5.
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1][0].text, "😀");
    EXPECT_EQ(matches[1][0].utf16Begin, 1u);
    EXPECT_EQ(matches[1][0].utf16End, 3u);
    EXPECT_EQ(matches[1][0].begin, 1u);
    EXPECT_EQ(matches[1][0].end, 5u);
    EXPECT_EQ(matches[2][0].utf16Begin, 3u);
}

TEST(Regex, GroupsThatDidNotTakePart) {
    Regex pattern("(a)|(b)");
    auto match = pattern.firstMatch("b");
    ASSERT_TRUE(match);
    // group() gives an empty string both for a group that took no part and for a number the
    // pattern does not have, such as 7. The matched flag tells a skipped group from one that
    // matched empty text.
    EXPECT_FALSE((*match)[1].matched);
    EXPECT_EQ(match->group(1), "");
    EXPECT_TRUE((*match)[2].matched);
    EXPECT_EQ(match->group(2), "b");
    EXPECT_EQ(match->group(7), "");
}

// Neither $1 nor a backslash has a special meaning in the replacement; group contents need the
// function overload.
TEST(Regex, ReplacementTextIsLiteral) {
    Regex pattern("(\\d+)");
    EXPECT_EQ(pattern.replaceAll("a1b22c", "$1"), "a$1b$1c");
    EXPECT_EQ(pattern.replaceAll("a1b22c", "\\"), "a\\b\\c");
    EXPECT_EQ(pattern.replaceAll("no digits", "x"), "no digits");
    EXPECT_EQ(pattern.replaceAll("王1😀2", "#"), "王#😀#");
}

TEST(Regex, ReplacementByFunctionSeesGroups) {
    Regex pattern("\\{\\{(\\w+)\\}\\}");
    auto result = pattern.replaceAll("Hi {{name}}, {{missing}}!", [](const tessary::RegexMatch& m) {
        return m.group(1) == "name" ? std::string("王小明") : std::string();
    });
    EXPECT_EQ(result, "Hi 王小明, !");
}

TEST(Regex, InvalidPatternMatchesNothing) {
    // Five different faults: an unclosed group, an unclosed set, bounds in reverse order, a
    // quantifier with nothing to repeat and a lone backslash.
    for (const char* source : {"(", "[a-", "a{2,1}", "*x", "\\"}) {
        SCOPED_TRACE(source);
        Regex pattern(source);
        EXPECT_FALSE(pattern.isValid());
        // This text contains four of the five sources literally, so searching for a broken pattern
        // as plain text would be noticed.
        EXPECT_FALSE(pattern.matches("(((( [a- aa *x \\"));
        EXPECT_FALSE(pattern.fullMatch(""));
        EXPECT_FALSE(pattern.firstMatch("anything"));
        EXPECT_TRUE(pattern.allMatches("anything").empty());
        EXPECT_EQ(pattern.replaceAll("unchanged", "x"), "unchanged");
        // With no separator found, split returns the whole text as one piece.
        EXPECT_EQ(pattern.split("a,b"), std::vector<std::string>{"a,b"});
    }
}

// The nested quantifiers can divide the 40 letters in 2^39 ways, and each fails at the missing b.
// The limit cuts that search short, and replaceAll then leaves the text as it was.
TEST(Regex, RunawayMatchWithTimeLimitCountsAsNoMatch) {
    const std::string text = std::string(40, 'a') + "c";
    Regex limited("(a+)+b", RegexOptions{.timeLimit = 1});
    EXPECT_TRUE(limited.isValid());
    EXPECT_FALSE(limited.matches(text));
    EXPECT_TRUE(limited.allMatches(text).empty());
    EXPECT_EQ(limited.replaceAll(text, "x"), text);
    // The same limit does not get in the way of an ordinary match.
    EXPECT_TRUE(limited.matches("aaab"));
}

TEST(Regex, Options) {
    EXPECT_TRUE(Regex("hello", RegexOptions{.caseInsensitive = true}).matches("Say HELLO"));
    EXPECT_FALSE(Regex("hello").matches("Say HELLO"));
    // Case folding here covers ß against SS, so a match can differ in length from the pattern's
    // literal text.
    EXPECT_TRUE(Regex("straße", RegexOptions{.caseInsensitive = true}).matches("STRASSE"));
    EXPECT_FALSE(Regex("a.b").matches("a\nb"));
    EXPECT_TRUE(Regex("a.b", RegexOptions{.dotMatchesLineSeparators = true}).matches("a\nb"));
    // Without anchorsMatchLines, ^ and $ do not stop at the line breaks around b.
    EXPECT_FALSE(Regex("^b$").matches("a\nb\nc"));
    EXPECT_TRUE(Regex("^b$", RegexOptions{.anchorsMatchLines = true}).matches("a\nb\nc"));
    // Blanks and everything from # on are dropped from the pattern, leaving "ab".
    EXPECT_TRUE(Regex("a b # comment", RegexOptions{.allowCommentsAndWhitespace = true}).fullMatch("ab"));
}

TEST(Regex, FullMatchNeedsTheWholeText) {
    Regex pattern("[a-z]+");
    EXPECT_TRUE(pattern.fullMatch("abc"));
    EXPECT_FALSE(pattern.fullMatch("abc1"));
    EXPECT_TRUE(pattern.matches("abc1"));
}

TEST(Regex, Split) {
    Regex comma("\\s*,\\s*");
    EXPECT_EQ(comma.split("a , b,c"), (std::vector<std::string>{"a", "b", "c"}));
    // A separator at either end leaves an empty piece there.
    EXPECT_EQ(comma.split(",a,"), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(comma.split(""), (std::vector<std::string>{""}));
    // x* matches the empty string between the letters, and such empty matches do not cut the text.
    EXPECT_EQ(Regex("x*").split("abc"), (std::vector<std::string>{"abc"}));
}

TEST(Regex, EscapedPatternMatchesItself) {
    const std::vector<std::string> texts = {
        "a.b*c+d?e", "(x)[y]{z}", "^start$ | end", "back\\slash", "tab\there # not a comment",
        "王 😀 $1",   "-&~#",      "\n\r",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // With comments allowed, unescaped blanks and # would vanish from the pattern, so the
        // escaping has to cover them as well.
        for (bool comments : {false, true}) {
            Regex pattern(Regex::escapedPattern(text), RegexOptions{.allowCommentsAndWhitespace = comments});
            ASSERT_TRUE(pattern.isValid());
            EXPECT_TRUE(pattern.fullMatch(text));
        }
    }
    EXPECT_FALSE(Regex(Regex::escapedPattern("a.c")).matches("abc"));
}

TEST(Regex, InvalidUtf8InputStillGivesByteOffsets) {
    Regex pattern("b+");
    // The literal is split because the hex escape would otherwise take the two b's as further
    // digits. Each bad byte counts as one UTF-16 unit, so both offsets are 3.
    auto match = pattern.firstMatch("a\xFF\xFE"
                                    "bb");
    ASSERT_TRUE(match);
    EXPECT_EQ((*match)[0].begin, 3u);
    EXPECT_EQ((*match)[0].text, "bb");
    EXPECT_EQ((*match)[0].utf16Begin, 3u);
}

TEST(Regex, SharedPatternAcrossThreads) {
    // Being static, the pattern is used by the threads without a capture. Each thread looks for
    // numbers of its own, such as 103-1007 for t = 3 and i = 7, so groups mixed up between threads
    // would show as a mismatch.
    static const Regex pattern("(\\d{3})-(\\d{4})");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                std::string number = std::to_string(100 + t) + "-" + std::to_string(1000 + i);
                auto match = pattern.firstMatch("call " + number);
                if (!match || match->group(0) != number || match->group(1) != std::to_string(100 + t))
                    ++failures;
            }
        });
    }
    // The counter is read after all threads have been joined, so it holds the final total.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Regex, CompiledListLeavesOutPatternsThatDoNotCompile) {
    const auto list = tessary::compiledRegexes({"a+", "(unclosed", "B"}, RegexOptions{.caseInsensitive = true});
    // The list closes up over the dropped pattern: index 1 is "B", the third source, so positions
    // cannot be used to look up the original text.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->matches("xaay"));
    EXPECT_TRUE(list[1]->matches("abc")); // the options reach every pattern
}
