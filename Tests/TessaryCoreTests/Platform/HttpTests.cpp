// URL parsing, percent-encoding and the plain-http refusal of the HTTPS client.
#include "Platform/Http.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(Http, ParsesAbsoluteUrls) {
    auto parts = http::parseURL("HTTPS://[::1]:8443/a/b?x=1&y=%20");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "::1");
    EXPECT_EQ(parts->port, 8443);
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "x=1&y=%20");
    for (const char* text : {"", "not a url", "/relative/path", "https://", "example.com/path"})
        EXPECT_FALSE(http::parseURL(text)) << text;
}

TEST(Http, ReplacingTheQueryDropsTheOldOne) {
    EXPECT_EQ(http::replacingQuery("https://auth.example.com/authorize?old=1", "a=b%20c"),
              "https://auth.example.com/authorize?a=b%20c");
    EXPECT_EQ(http::replacingQuery("not a url", "a=b"), std::nullopt);
}

TEST(Http, LoopbackHosts) {
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(http::isLoopbackHost(host)) << host;
    for (const char* host : {"128.0.0.1", "localhost.example.com", "::2", "example.com", "0.0.0.0", ""})
        EXPECT_FALSE(http::isLoopbackHost(host)) << host;
}

TEST(Http, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(http::percentEncode("a-z.A_Z~09 &=+/é"), "a-z.A_Z~09%20%26%3D%2B%2F%C3%A9");
    EXPECT_EQ(http::percentDecode("a%20b+c%2Fd%C3%A9"), "a b+c/dé");
    for (const char* malformed : {"%", "%2", "%G0", "a%2"})
        EXPECT_EQ(http::percentDecode(malformed), std::nullopt) << malformed;
}

TEST(Http, PlainHttpOnlyToThisMachine) {
    http::Request request;
    request.url = "http://example.com/token";
    try {
        http::send(request);
        ADD_FAILURE() << "plain http to another host was sent";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::insecureURL);
    }
    request.url = "ftp://example.com/file";
    try {
        http::send(request);
        ADD_FAILURE() << "ftp was sent";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::invalidURL);
    }
}
