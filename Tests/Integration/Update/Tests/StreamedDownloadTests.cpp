// http::download against the update rig: the body streams into a new file and through SHA-256,
// with throttled progress, its size limit, its stop token and https only, redirects included.
#include "Platform/Cancellation.h"
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Update/UpdatePackage.h"

#include "TestSupport.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tessary {
namespace {

using testing::TemporaryDirectory;
using testing::UpdateRig;
using testing::thrownError;

// Each test sets up its own rig and hands http::download a URL whose form picks the server's
// behaviour: a plain file, one sent without a length, a redirect, or the plain http port.
// thrownError turns an expected exception into an optional, so a test can check the kind of error
// and then what is left in the folder. Where it matters whether a request was made, rig.hits asks
// the server for its count. The package size is 3,145,745 bytes, one more than a multiple of
// eight, so the last byte of randomContents stays zero.
constexpr std::size_t packageSize = 3 * 1024 * 1024 + 17;

TEST(StreamedDownload, TheBodyStreamsToANewFileThroughSha256WithItsFinalReport) {
    UpdateRig rig;
    const std::string contents = testing::randomContents(packageSize);
    const std::string path = rig.publish("package.tar.gz", contents);
    for (bool sized : {true, false}) {
        // A fresh folder for each pass, because both save under the same name and a download fails
        // with EEXIST when the name is taken.
        TemporaryDirectory folder;
        std::vector<std::pair<std::int64_t, std::int64_t>> reports;
        // The limit equals the body's size, so this also shows that maxBytes is inclusive.
        const http::DownloadResult result = http::download({
            .url = sized ? rig.fileURL(path) : rig.unsizedURL(path),
            .folder = folder.path(),
            .fileName = "package",
            .maxBytes = packageSize,
            .onProgress = [&](std::int64_t written, std::int64_t expected) { reports.emplace_back(written, expected); },
        });
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.file, folder.path() / "package");
        EXPECT_EQ(result.bytes, static_cast<std::int64_t>(packageSize));
        EXPECT_EQ(crypto::hexEncoded(result.sha256), crypto::hexEncoded(crypto::sha256(contents)));
        EXPECT_EQ(files::readFile(result.file), contents);
        struct stat info {};
        ASSERT_EQ(::stat(result.file.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may read and
        // write, others get nothing.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // An empty list must end the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(reports.empty());
        // Strictly greater, so a final report that repeats the previous byte count would fail too.
        for (std::size_t i = 1; i < reports.size(); ++i)
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        if (sized) {
            const auto whole = static_cast<std::int64_t>(packageSize);
            EXPECT_EQ(reports.back().first, whole) << "the report that completes the download is never held back";
            EXPECT_EQ(reports.back().second, whole);
        } else {
            // Without a length the expected size may be zero or negative. The last report is not
            // required to equal the whole size here.
            for (const auto& [written, expected] : reports)
                EXPECT_LT(expected, 1) << "no length was announced";
        }
    }
}

TEST(StreamedDownload, RedirectsAreFollowedOnlyWhileTheyStayHttps) {
    UpdateRig rig;
    const std::string contents = "signed bytes";
    const std::string path = rig.publish("package.tar.gz", contents);

    TemporaryDirectory followed;
    const auto result = http::download({.url = rig.redirectURL(rig.fileURL(path)),
                                        .folder = followed.path(),
                                        .fileName = "package",
                                        .maxBytes = 1000});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(files::readFile(result.file), contents);

    TemporaryDirectory refusedFolder;
    // The first hop is https and therefore allowed. Only the address it redirects to is plain
    // http, so the refusal has to come from checking the redirect target.
    auto refused = thrownError<http::HttpError>([&] {
        http::download({.url = rig.redirectURL(rig.plainHttpFileURL(path)),
                        .folder = refusedFolder.path(),
                        .fileName = "package",
                        .maxBytes = 1000});
    });
    ASSERT_TRUE(refused) << "a redirect to plain http was followed";
    EXPECT_EQ(refused->kind(), http::HttpError::Kind::insecureURL) << refused->what();
    EXPECT_TRUE(std::filesystem::is_empty(refusedFolder.path()));

    const std::string feed = rig.publish("appcast.json", R"({"version": "9.0", "downloadUrl": "https://x"})");
    // The feed goes through http::send rather than http::download, so the same rule is checked
    // again on that route.
    EXPECT_EQ(http::send(update::feedRequest(rig.redirectURL(rig.fileURL(feed)))).status, 200);
    auto refusedFeed = thrownError<http::HttpError>(
        [&] { http::send(update::feedRequest(rig.redirectURL(rig.plainHttpFileURL(feed)))); });
    ASSERT_TRUE(refusedFeed) << "the feed check followed a redirect to plain http";
    EXPECT_EQ(refusedFeed->kind(), http::HttpError::Kind::insecureURL);

    // The rig counts requests over both ports, so a plain http fetch that was made and then
    // discarded would raise this to 2.
    EXPECT_EQ(rig.hits(path), 1) << "only the https copy was fetched";
    EXPECT_EQ(rig.hits(feed), 1);
}

TEST(StreamedDownload, ABodyAboveTheLimitIsRefusedAndRemoved) {
    UpdateRig rig;
    const std::string path = rig.publish("package.tar.gz", testing::randomContents(packageSize));
    // The limits sit on both sides of the boundary: 3,145,744 is one byte too small and is
    // refused, 3,145,745 fits exactly. Each side is tried with and without an announced length,
    // because without one the excess shows only while the body is arriving.
    struct Case {
        const char* situation;
        bool sized;
        std::uint64_t limit;
        bool refused;
    } cases[] = {
        {"announced length above the limit", true, packageSize - 1, true},
        {"no length, body runs past the limit", false, packageSize - 1, true},
        {"no length, far past the limit", false, 4096, true},
        {"exactly the limit", true, packageSize, false},
        {"exactly the limit without a length", false, packageSize, false},
    };
    for (const Case& c : cases) {
        TemporaryDirectory folder;
        // The optional stays empty when the download succeeds, so has_value() can be compared
        // directly with the expected refusal.
        auto error = thrownError<http::HttpError>([&] {
            http::download({.url = c.sized ? rig.fileURL(path) : rig.unsizedURL(path),
                            .folder = folder.path(),
                            .fileName = "package",
                            .maxBytes = c.limit});
        });
        EXPECT_EQ(error.has_value(), c.refused) << c.situation;
        if (error) {
            EXPECT_EQ(error->kind(), http::HttpError::Kind::responseTooLarge) << c.situation;
            EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.situation;
        } else {
            EXPECT_EQ(std::filesystem::file_size(folder.path() / "package"), packageSize) << c.situation;
        }
    }
}

// An HTTP error status is not an exception at this level: the error page is saved like any other
// body, so a caller must look at status before using the file.
TEST(StreamedDownload, AnErrorStatusIsReturnedWithItsBody) {
    UpdateRig rig;
    TemporaryDirectory folder;
    const auto result = http::download(
        {.url = rig.fileURL("no-such/package.tar.gz"), .folder = folder.path(), .fileName = "package", .maxBytes = 1000});
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(files::readFile(result.file), "<html><body>not here</body></html>");
}

TEST(StreamedDownload, StoppingTheTokenEndsTheDownloadAndRemovesTheFile) {
    UpdateRig rig;
    // A small body could arrive whole before the first report, leaving nothing to stop.
    const std::string path = rig.publish("package.tar.gz", testing::randomContents(16 * 1024 * 1024));
    TemporaryDirectory folder;
    std::stop_source stop;
    std::int64_t reported = 0;
    auto cancelled = thrownError<CancellationError>([&] {
        // The limit must not be below the 16 MiB body, or the size refusal could end the download
        // before the stop does.
        http::download({.url = rig.fileURL(path),
                        .folder = folder.path(),
                        .fileName = "package",
                        .maxBytes = update::packageMaxBytes,
                        .onProgress =
                            [&](std::int64_t written, std::int64_t) {
                                reported = written;
                                // The stop is requested from inside the download's own callback,
                                // so it comes after the transfer has begun. Later calls would have
                                // no further effect.
                                stop.request_stop();
                            },
                        .stop = stop.get_token()});
    });
    ASSERT_TRUE(cancelled);
    // Shows that the callback ran, so the cancellation did not come from a token that was stopped
    // before the start.
    EXPECT_GT(reported, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(StreamedDownload, AnExistingFileIsNeverWrittenThrough) {
    UpdateRig rig;
    const std::string path = rig.publish("package.tar.gz", "new");
    TemporaryDirectory folder;
    files::writeNewFile(folder.path(), "package", "old");
    // The failure comes from creating the file, so it is a system_error carrying errno rather than
    // an HttpError.
    auto error = thrownError<std::system_error>([&] {
        http::download({.url = rig.fileURL(path), .folder = folder.path(), .fileName = "package", .maxBytes = 100});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code().value(), EEXIST);
    // The two contents differ, so a file that was truncated or overwritten before the error would
    // show here.
    EXPECT_EQ(files::readFile(folder.path() / "package"), "old");
}

} // namespace
} // namespace tessary
