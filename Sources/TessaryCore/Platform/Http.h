// HTTPS requests and streamed downloads over libcurl. Peer and host-name verification are always
// on; plain http is allowed only to a loopback host, and never where https alone is asked for. URLs
// are read by Platform/Url.h; this adds the absolute http(s) view a request needs.
#pragma once

#include "Platform/Bytes.h"
#include "Platform/TessaryError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::http {

// The request never produced an HTTP response: refused URL, no connection, time-out, TLS failure.
class HttpError : public TessaryErrorBase<HttpError> {
public:
    enum class Kind { invalidURL, insecureURL, connectionFailed, timeout, tlsFailed, responseTooLarge, other };

    HttpError(Kind kind, std::string message) : TessaryErrorBase(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The case's name.
std::string toString(HttpError::Kind kind);

// The body limit of small answers: token and discovery responses.
inline constexpr std::size_t smallAnswerMaxBytes = 1024 * 1024;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // For the whole exchange, connection included.
    double timeoutSeconds = 60;
    // A longer response body ends the request with HttpError responseTooLarge; a download sets
    // its own.
    std::size_t maxBodyBytes = smallAnswerMaxBytes;
    // Refuses plain http even to this machine.
    bool httpsOnly = false;
    // Follows redirects (at most 10), each only to https; a redirect elsewhere ends the request
    // with HttpError insecureURL.
    bool followRedirects = false;
};

struct Response {
    long status = 0;
    // Header lines of the final response, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// A CA bundle trusted instead of the system's for every following request (nullopt: the system's).
void setCertificateAuthorityFile(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> certificateAuthorityFile();

// Sends one request and returns whatever status the server answered with. Redirects are followed
// only when the request asks for it. Throws HttpError when there is no HTTP response.
Response send(const Request& request);

// Bytes received so far and bytes announced (below 1 when the server announced no length).
using ProgressCallback = std::function<void(std::int64_t written, std::int64_t expected)>;

// Lets progress reports through at most once per interval: the first always, and the one that
// completes a download of announced length whatever the time.
class ProgressThrottle {
public:
    static constexpr double defaultIntervalSeconds = 0.08;
    ProgressThrottle() = default;
    explicit ProgressThrottle(double intervalSeconds) : m_interval(intervalSeconds) {}
    // `now` in seconds on a monotonic clock; true when this report is to be delivered.
    bool admit(double now, std::int64_t written, std::int64_t expected);

private:
    double m_interval = defaultIntervalSeconds;
    std::optional<double> m_lastReport;
};

// A GET whose body streams into a new file and through SHA-256, so memory stays flat whatever the
// size. Always https only, redirects followed while they stay https.
struct DownloadRequest {
    std::string url;
    // The file `fileName` is created new (O_EXCL, O_NOFOLLOW, mode 0600) in `folder`, which should
    // be private (files::makeUniqueTemporaryDirectory).
    std::filesystem::path folder;
    std::string fileName;
    // A longer body ends the download with HttpError responseTooLarge.
    std::uint64_t maxBytes = 0;
    double connectTimeoutSeconds = 30;
    // No byte for this long ends the download with HttpError timeout; there is no overall limit.
    double stallTimeoutSeconds = 60;
    // Throttled by ProgressThrottle; called on the calling thread, with nothing locked.
    ProgressCallback onProgress;
    // Stopping it ends the download with CancellationError (within about a second).
    std::stop_token stop;
};

struct DownloadResult {
    // Of the final response; an error status is returned, not thrown, with its body in the file.
    long status = 0;
    // Now the caller's, who moves or deletes it.
    std::filesystem::path file;
    std::int64_t bytes = 0;
    // SHA-256 of the bytes written, 32 bytes.
    Bytes sha256;
};

// Throws HttpError (no HTTP response, a refused URL or redirect, the size limit),
// CancellationError, or std::system_error when the file cannot be written; after a throw no file
// is left behind.
DownloadResult download(const DownloadRequest& request);

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without the brackets of an IPv6 literal
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
};

// An absolute http(s)-style URL with a host, or nullopt (also for spaces, control characters and a
// port above 65535). Path and query stay percent-encoded; an empty path reads "/".
std::optional<UrlParts> parseURL(std::string_view url);
// `url` with its query replaced by `query` (already encoded); nullopt when `url` does not parse.
std::optional<std::string> replacingQuery(std::string_view url, std::string_view query);

// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(std::string_view host);
// https, or http to a loopback host.
bool isSecureOrLoopbackURL(std::string_view url);

} // namespace tessary::http
