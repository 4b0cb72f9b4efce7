// URL reference parsing: components, authority errors, repair of literal characters, query items.
#include "Platform/Url.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

struct ComponentCase {
    const char* name;
    const char* input;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::string path;
    std::optional<std::string> query;
    std::string absolute;
};

class UrlComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(UrlComponents, SplitsAndWritesBack) {
    const ComponentCase& c = GetParam();
    const auto url = Url::parse(c.input);
    // The checks below dereference the result, so a refused input has to end the case here.
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->percentEncodedQuery, c.query);
    EXPECT_EQ(url->absoluteString(), c.absolute);
}

// The name field becomes part of the test's name through the lambda at the end, so it must be
// unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlComponents,
    ::testing::Values(
        ComponentCase{"web_link_with_port_query_and_fragment", "https://user:pw@Example.COM:8443/a/b%20c?x=1&y=2#top",
                      "https", "Example.COM", "/a/b c", "x=1&y=2", "https://user:pw@Example.COM:8443/a/b%20c?x=1&y=2#top"},
        ComponentCase{"mailto_has_no_authority", "mailto:a@b.com,c@d.com?cc=e@f.com", "mailto", std::nullopt,
                      "a@b.com,c@d.com", "cc=e@f.com", "mailto:a@b.com,c@d.com?cc=e@f.com"},
        ComponentCase{"protocol_relative_image", "//Tracker.example/o.gif", std::nullopt, "Tracker.example", "/o.gif",
                      std::nullopt, "//Tracker.example/o.gif"},
        ComponentCase{"relative_path", "images/logo.gif", std::nullopt, std::nullopt, "images/logo.gif", std::nullopt,
                      "images/logo.gif"},
        ComponentCase{"empty_host_after_slashes", "https:///path", "https", "", "/path", std::nullopt, "https:///path"},
        ComponentCase{"ipv6_literal", "http://[::1]:8080/", "http", "::1", "/", std::nullopt, "http://[::1]:8080/"},
        ComponentCase{"space_and_non_ascii_are_escaped", "https://example.com/a b?q=é", "https", "example.com", "/a b",
                      "q=%C3%A9", "https://example.com/a%20b?q=%C3%A9"},
        ComponentCase{"stray_percent_is_escaped", "https://example.com/100%?a=%zz", "https", "example.com", "/100%",
                      "a=%25zz", "https://example.com/100%25?a=%25zz"},
        ComponentCase{"javascript_scheme", "javascript:alert(1)", "javascript", std::nullopt, "alert(1)", std::nullopt,
                      "javascript:alert(1)"},
        ComponentCase{"digit_first_is_no_scheme", "1http://x", std::nullopt, std::nullopt, "1http://x", std::nullopt,
                      "1http://x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlParse, RefusesMalformedAuthority) {
    // Characters that do not belong in a path or query are escaped, but in the authority they
    // refuse the whole input: a space, "<" or backslash, a letter in the port, an unclosed
    // bracket, or text after a closed one.
    for (const char* input : {"", "http://exa mple.com/", "http://example.com:80a/", "http://[::1/", "http://a<b/",
                              "http://[::1]x/",
                              "https://a.example\\@b.example/"}) {
        EXPECT_FALSE(Url::parse(input).has_value()) << input;
    }
}

TEST(UrlParse, EmptyPortIsAbsent) {
    const auto url = Url::parse("http://example.com:/x");
    ASSERT_TRUE(url);
    // A colon with no digits behind it counts as no port, and it does not become part of the host.
    EXPECT_FALSE(url->port);
    EXPECT_EQ(url->host(), "example.com");
}

TEST(UrlQueryItems, DecodesNamesAndValuesButNotPlus) {
    const auto url = Url::parse("mailto:x@y?Subject=Hello%20World&body=a%0D%0Ab+c&flag&&empty=");
    ASSERT_TRUE(url);
    const auto items = url->queryItems();
    ASSERT_TRUE(items);
    // A name without "=" has no value, while "empty=" has an empty one. The gap in "&&" yields no
    // item, and "+" stays a plus sign.
    const std::vector<UrlQueryItem> expected{
        {"Subject", "Hello World"}, {"body", "a\r\nb+c"}, {"flag", std::nullopt}, {"empty", ""}};
    EXPECT_EQ(*items, expected);
    // Without a "?" the result is null rather than an empty list.
    EXPECT_FALSE(Url::parse("mailto:x@y")->queryItems());
}

TEST(PercentDecoding, KeepsBrokenEscapesAndRepairsInvalidUtf8) {
    EXPECT_EQ(percentDecoded("%E4%BD%A0%E5%A5%BD"), "你好");
    EXPECT_EQ(percentDecoded("100%"), "100%");
    EXPECT_EQ(percentDecoded("%4"), "%4");
    // A lone FF byte is not valid UTF-8, so it turns into U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(percentDecoded("%FF"), "\xEF\xBF\xBD");
}

TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncoded("a-z.A_Z~09 &=+/é"), "a-z.A_Z~09%20%26%3D%2B%2F%C3%A9");
    // The second argument names further characters to leave as they are, here the slash.
    EXPECT_EQ(percentEncoded("/a b/c", "/"), "/a%20b/c");
    EXPECT_EQ(strictlyPercentDecoded("a%20b+c%2Fd%C3%A9"), "a b+c/dé");
    // The strict variant hands back the raw byte where percentDecoded puts in a replacement
    // character.
    EXPECT_EQ(strictlyPercentDecoded("%FF"), "\xFF");
    // A broken escape makes the whole strict result null, even after good text as in "a%2";
    // percentDecoded keeps such text literally.
    for (const char* malformed : {"%", "%2", "%G0", "a%2"})
        EXPECT_EQ(strictlyPercentDecoded(malformed), std::nullopt) << malformed;
}

} // namespace
} // namespace tessary
