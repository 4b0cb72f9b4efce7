// The absolute-URL view of requests, the plain-http refusal and the body limit of the HTTPS client.
#include "Platform/Http.h"

#include "LoopbackPeer.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::LoopbackPeer;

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

// A server may answer with a body of any size; only the request's limit of it is kept.
TEST(Http, ResponseBodyAboveTheRequestsLimitIsRefused) {
    constexpr std::size_t limit = 1000;
    struct Case {
        const char* situation;
        std::string head; // status line and headers, without the blank line
        std::size_t bodySize;
        bool refused;
    } cases[] = {
        {"announced length above the limit", "HTTP/1.1 200 OK\r\nContent-Length: 1001", 1001, true},
        {"no length, body runs on past the limit", "HTTP/1.1 200 OK\r\nConnection: close", 5000, true},
        {"error status with a long body", "HTTP/1.1 400 Bad Request\r\nConnection: close", 1001, true},
        {"exactly the limit", "HTTP/1.1 200 OK\r\nContent-Length: 1000", 1000, false},
    };
    for (const Case& c : cases) {
        LoopbackPeer server([&](int fd) {
            while (!LoopbackPeer::readLine(fd).empty()) {
            }
            LoopbackPeer::send(fd, c.head + "\r\n\r\n" + std::string(c.bodySize, 'x'));
        });
        http::Request request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/token";
        request.timeoutSeconds = 10;
        request.maxBodyBytes = limit;
        try {
            http::Response response = http::send(request);
            EXPECT_FALSE(c.refused) << c.situation;
            EXPECT_EQ(response.body.size(), c.bodySize) << c.situation;
        } catch (const http::HttpError& error) {
            EXPECT_TRUE(c.refused) << c.situation << ": " << error.what();
            EXPECT_EQ(error.kind(), http::HttpError::Kind::responseTooLarge) << c.situation;
            EXPECT_STREQ(error.what(), "response body larger than 1000 bytes");
        }
    }
}
