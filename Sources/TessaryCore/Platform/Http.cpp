// libcurl behind http::send, one easy handle per request.
#include "Platform/Http.h"

#include "Platform/Text.h"
#include "Platform/Url.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

namespace tessary::http {

namespace {

std::mutex caFileLock;
std::optional<std::filesystem::path> caFileSetting;

void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The response body, kept only up to the request's limit.
struct BodySink {
    std::string& body;
    std::size_t limit;
    bool exceeded = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    if (size * count > sink->limit - sink->body.size()) {
        sink->exceeded = true;
        return 0; // anything but the count given ends the transfer
    }
    sink->body.append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* target) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // A status line starts the headers of a new response (after 100 Continue, say).
    if (line.starts_with("HTTP/")) {
        headers->clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// An absolute URL with a scheme and a non-empty host; nothing is guessed. Spaces and control
// characters are refused rather than escaped: such a URL was put together wrongly.
std::optional<Url> parsedAbsoluteURL(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    }
    auto url = Url::parse(text);
    if (!url || !url->scheme || !url->host() || url->host()->empty())
        return std::nullopt;
    if (url->port) {
        unsigned long port = 0;
        const auto digits = std::from_chars(url->port->data(), url->port->data() + url->port->size(), port);
        if (digits.ec != std::errc() || port > 65535)
            return std::nullopt;
    }
    url->scheme = text::asciiLowercased(*url->scheme);
    if (url->percentEncodedPath.empty())
        url->percentEncodedPath.push_back('/');
    return url;
}

UrlParts partsOf(const Url& url) {
    UrlParts parts;
    parts.scheme = *url.scheme;
    parts.host = *url.host();
    if (url.port)
        parts.port = std::stoi(*url.port);
    parts.path = url.percentEncodedPath;
    parts.query = url.percentEncodedQuery;
    return parts;
}

// libcurl reads the path and query from our normalised text (set one by one, their escapes
// would come out in lower case), but the scheme, host, port and credentials it uses are set
// from the parts we checked, so it cannot read another host out of the text.
std::unique_ptr<CURLU, UrlDeleter> curlURL(Url url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle)
        return nullptr;
    url.fragment.reset(); // never sent
    const std::string host = *url.host();
    const bool ipLiteral = url.percentEncodedHost->starts_with('[');
    auto set = [&](CURLUPart part, const std::optional<std::string>& value) {
        return curl_url_set(handle.get(), part, value ? value->c_str() : nullptr, 0) == CURLUE_OK;
    };
    if (!set(CURLUPART_URL, url.absoluteString()) || !set(CURLUPART_SCHEME, url.scheme) ||
        !set(CURLUPART_USER, url.percentEncodedUser) || !set(CURLUPART_PASSWORD, url.percentEncodedPassword) ||
        !set(CURLUPART_HOST, ipLiteral ? "[" + host + "]" : host) || !set(CURLUPART_PORT, url.port))
        return nullptr;
    return handle;
}

HttpError::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return HttpError::Kind::connectionFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return HttpError::Kind::tlsFailed;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpError::Kind::invalidURL;
    default:
        return HttpError::Kind::other;
    }
}

} // namespace

std::string toString(HttpError::Kind kind) {
    switch (kind) {
    case HttpError::Kind::invalidURL: return "invalidURL";
    case HttpError::Kind::insecureURL: return "insecureURL";
    case HttpError::Kind::connectionFailed: return "connectionFailed";
    case HttpError::Kind::timeout: return "timeout";
    case HttpError::Kind::tlsFailed: return "tlsFailed";
    case HttpError::Kind::responseTooLarge: return "responseTooLarge";
    case HttpError::Kind::other: return "other";
    }
    return "?";
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (text::asciiCaseInsensitiveEquals(key, name))
            return value;
    }
    return std::nullopt;
}

void setCertificateAuthorityFile(std::optional<std::filesystem::path> path) {
    std::lock_guard guard(caFileLock);
    caFileSetting = std::move(path);
}

std::optional<std::filesystem::path> certificateAuthorityFile() {
    std::lock_guard guard(caFileLock);
    return caFileSetting;
}

std::optional<UrlParts> parseURL(std::string_view url) {
    auto parsed = parsedAbsoluteURL(url);
    if (!parsed)
        return std::nullopt;
    return partsOf(*parsed);
}

std::optional<std::string> replacingQuery(std::string_view url, std::string_view query) {
    auto parsed = parsedAbsoluteURL(url);
    if (!parsed)
        return std::nullopt;
    parsed->percentEncodedQuery = std::string(query);
    return parsed->absoluteString();
}

bool isLoopbackHost(std::string_view host) {
    const std::string lower = text::asciiLowercased(host);
    if (lower == "localhost" || lower == "localhost.")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, lower.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, lower.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool isSecureOrLoopbackURL(std::string_view url) {
    auto parts = parseURL(url);
    if (!parts)
        return false;
    return parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host));
}

Response send(const Request& request) {
    const auto url = parsedAbsoluteURL(request.url);
    if (!url || (url->scheme != "https" && url->scheme != "http"))
        throw HttpError(HttpError::Kind::invalidURL, "invalid URL: " + request.url);
    const std::string host = *url->host();
    const bool loopback = isLoopbackHost(host);
    if (url->scheme == "http" && !loopback)
        throw HttpError(HttpError::Kind::insecureURL, "plain http is refused for " + host);
    auto target = curlURL(*url);
    if (!target)
        throw HttpError(HttpError::Kind::invalidURL, "invalid URL: " + request.url);

    ensureGlobalInit();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        throw HttpError(HttpError::Kind::other, "cannot create an HTTP request");
    CURL* curl = handle.get();

    Response response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_CURLU, target.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(request.timeoutSeconds * 1000)));
    BodySink body{response.body, request.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Refused before any of it arrives when the server announces its length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    // A proxy from the environment never sits between us and our own machine.
    if (loopback)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    const auto caFile = certificateAuthorityFile();
    const std::string caFileText = caFile ? caFile->string() : std::string();
    if (caFile)
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFileText.c_str());

    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // libcurl adds "Expect: 100-continue" to larger POSTs; the servers we talk to do not need it.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    for (const auto& [name, value] : request.headers)
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(curl);
    if (body.exceeded || code == CURLE_FILESIZE_EXCEEDED)
        throw HttpError(HttpError::Kind::responseTooLarge,
                        "response body larger than " + std::to_string(request.maxBodyBytes) + " bytes");
    if (code != CURLE_OK) {
        std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
        throw HttpError(kindOf(code), message);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace tessary::http
