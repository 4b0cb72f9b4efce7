// The absolute-URL view of requests and the plain-http refusal of the HTTPS client.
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

TEST(Http, RefusesUrlsPutTogetherWrongly) {
    for (const char* text : {"https://example.com/a b", "https://example.com/a\tb", "https://ex ample.com/",
                             "https://example.com:65536/", "https://example.com:99999999999/", "https://example.com:8a/"})
        EXPECT_FALSE(http::parseURL(text)) << text;
    auto parts = http::parseURL("https://example.com");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->path, "/");
    EXPECT_EQ(http::replacingQuery("https://example.com#top", "a=b"), "https://example.com/?a=b#top");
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
