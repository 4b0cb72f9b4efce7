// The absolute-URL view of requests, the plain-http refusal, the body limit of the HTTPS client and
// the progress throttle of downloads.
#include "Platform/Http.h"

#include "LoopbackPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::LoopbackPeer;

// The scheme comes back in lower case, the IPv6 host without its brackets, the port as a number
// and the query without its question mark. Percent escapes stay as written, so %20 is not decoded
// here.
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
    // A raw space or tab is refused rather than escaped. Port 65536 is one above the highest
    // 16-bit value, 99999999999 does not even fit 32 bits, and 8a must not be read as port 8.
    for (const char* text : {"https://example.com/a b", "https://example.com/a\tb", "https://ex ample.com/",
                             "https://example.com:65536/", "https://example.com:99999999999/", "https://example.com:8a/"})
        EXPECT_FALSE(http::parseURL(text)) << text;
    auto parts = http::parseURL("https://example.com");
    ASSERT_TRUE(parts);
    // A missing path reads as "/". replacingQuery writes that slash out too and puts the new query
    // before the fragment, where it still counts as a query.
    EXPECT_EQ(parts->path, "/");
    EXPECT_EQ(http::replacingQuery("https://example.com#top", "a=b"), "https://example.com/?a=b#top");
}

TEST(Http, ReplacingTheQueryDropsTheOldOne) {
    EXPECT_EQ(http::replacingQuery("https://auth.example.com/authorize?old=1", "a=b%20c"),
              "https://auth.example.com/authorize?a=b%20c");
    // Text that does not parse gives nullopt, so a caller has to check before using the result.
    EXPECT_EQ(http::replacingQuery("not a url", "a=b"), std::nullopt);
}

TEST(Http, LoopbackHosts) {
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(http::isLoopbackHost(host)) << host;
    for (const char* host : {"128.0.0.1", "localhost.example.com", "::2", "example.com", "0.0.0.0", ""})
        EXPECT_FALSE(http::isLoopbackHost(host)) << host;
}

// The two refusals differ in kind: http is a known scheme that is not allowed to this host, while
// ftp is not a usable scheme at all. ADD_FAILURE records the failure without throwing, so the
// catch below it sees errors from send alone.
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
    // The announced lengths in the cases and the error text checked below spell out numbers around
    // this limit, so they have to change together with it.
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
        // The request is read up to its blank line before the answer goes out. The handler refers
        // to the current case, which outlives the server because both belong to the same pass of
        // the loop.
        LoopbackPeer server([&](int fd) {
            while (!LoopbackPeer::readLine(fd).empty()) {
            }
            LoopbackPeer::send(fd, c.head + "\r\n\r\n" + std::string(c.bodySize, 'x'));
        });
        http::Request request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/token";
        request.timeoutSeconds = 10;
        request.maxBodyBytes = limit;
        // Either outcome is checked against the table: a returned response fails a case marked as
        // refused, and a thrown error fails the one that fits exactly.
        try {
            http::Response response = http::send(request);
            EXPECT_FALSE(c.refused) << c.situation;
            EXPECT_EQ(response.body.size(), c.bodySize) << c.situation;
        } catch (const http::HttpError& error) {
            EXPECT_TRUE(c.refused) << c.situation << ": " << error.what();
            // The 400 answer reports its size as well, so the limit wins over the status.
            EXPECT_EQ(error.kind(), http::HttpError::Kind::responseTooLarge) << c.situation;
            EXPECT_STREQ(error.what(), "response body larger than 1000 bytes");
        }
    }
}

TEST(Http, ProgressThrottleLetsTheFinalReportThrough) {
    struct Report {
        double at;
        std::int64_t written;
        // Neither -1 nor 0 counts as a known size, so 200 bytes written against 0 expected is not
        // taken for completion.
        std::int64_t expected;
        bool delivered;
    };
    struct Case {
        const char* situation;
        std::vector<Report> reports;
    } cases[] = {
        {"the first report always passes", {{1000.0, 10, 100, true}}},
        {"a report 0.05 s after the last is held back",
         {{0.0, 10, 100, true}, {0.05, 20, 100, false}, {0.079, 30, 100, false}, {0.08, 40, 100, true}}},
        {"the report that completes a known size passes at once",
         {{0.0, 10, 100, true}, {0.01, 99, 100, false}, {0.02, 100, 100, true}}},
        {"the final report restarts the interval",
         {{0.0, 10, 100, true}, {0.05, 100, 100, true}, {0.1, 100, 100, true}}},
        {"without an announced size only time counts",
         {{0.0, 10, -1, true}, {0.01, 100, -1, false}, {0.05, 200, 0, false}, {0.2, 300, -1, true}}},
        {"held reports do not move the interval",
         {{0.0, 1, 10, true}, {0.07, 2, 10, false}, {0.09, 3, 10, true}}},
    };
    for (const Case& c : cases) {
        // Each case needs a throttle of its own, because admit remembers when it last let a report
        // through.
        http::ProgressThrottle throttle;
        for (const Report& r : c.reports)
            EXPECT_EQ(throttle.admit(r.at, r.written, r.expected), r.delivered) << c.situation << " at " << r.at;
    }
}

// The loopback exception for plain http ends when httpsOnly is set. A real server listens at the
// address, so the refusal cannot be mistaken for a failed connection.
TEST(Http, HttpsOnlyRefusesPlainHttpEvenToThisMachine) {
    LoopbackPeer server([](int fd) {
        while (!LoopbackPeer::readLine(fd).empty()) {
        }
        LoopbackPeer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.json";
    http::Request request{.url = url, .timeoutSeconds = 10, .httpsOnly = true};
    auto refused = tessary::testing::thrownError<http::HttpError>([&] { http::send(request); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), http::HttpError::Kind::insecureURL);

    tessary::testing::TemporaryDirectory folder;
    // download refuses the same URL although no httpsOnly flag is passed to it here.
    auto refusedDownload = tessary::testing::thrownError<http::HttpError>([&] {
        http::download({.url = url, .folder = folder.path(), .fileName = "package", .maxBytes = 100});
    });
    ASSERT_TRUE(refusedDownload);
    EXPECT_EQ(refusedDownload->kind(), http::HttpError::Kind::insecureURL);
    // A refused download leaves nothing behind in the target folder, not even an empty or partial
    // file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    request.httpsOnly = false;
    EXPECT_EQ(http::send(request).body, "ok") << "the same request without the rule reaches the server";
}
