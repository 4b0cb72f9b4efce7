// HTTPS requests over libcurl. Peer and host-name verification are always on; plain http is
// allowed only to a loopback host. URLs are read by Platform/Url.h; this adds the absolute
// http(s) view a request needs.
#pragma once

#include "Platform/TessaryError.h"

#include <cstddef>
#include <filesystem>
#include <optional>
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

// Sends one request and returns whatever status the server answered with. Redirects are not
// followed. Throws HttpError when there is no HTTP response.
Response send(const Request& request);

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
