// libcurl behind http::send and http::download, one easy handle per transfer.
#include "Platform/Http.h"

#include "Platform/Cancellation.h"
#include "Platform/Crypto.h"
#include "Platform/Descriptor.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "Platform/Url.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace tessary::http {

namespace {

// Runs one blocking libcurl transfer per call, either into memory or into a new file that is
// hashed as it arrives. The URL is parsed and checked first and then rebuilt as libcurl's own
// handle, so the host that was judged is the host contacted; Transfer adds the protocol, redirect
// and certificate rules both paths share. The callbacks fill a sink on the caller's stack and stop
// the transfer by returning a short count, and the sink's flags tell afterwards why. The CA file
// setting is shared between threads under this mutex and copied when a Transfer is built.
std::mutex caFileLock;
// Unset leaves libcurl's own choice of certificates. A change reaches transfers created
// afterwards; a running one keeps the path it was given.
std::optional<std::filesystem::path> caFileSetting;

// Depending on its build, libcurl's global set-up may not be thread-safe; call_once makes
// concurrent first transfers wait for a single call.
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
    // Refers to the caller's string, so the bytes land in the Response directly and the sink must
    // not outlive it.
    std::string& body;
    std::size_t limit;
    // Tells a stop for size from other write failures, which libcurl reports under the same code.
    bool exceeded = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    // The subtraction cannot wrap, since the body is never let past the limit. With a limit of 10
    // and 8 bytes kept, a chunk of 2 fits, while a chunk of 3 is refused whole.
    if (size * count > sink->limit - sink->body.size()) {
        sink->exceeded = true;
        return 0; // anything but the count given ends the transfer
    }
    sink->body.append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* target) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(target);
    // libcurl passes one header line per call, with its line end and without a terminating NUL,
    // hence the explicit length.
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // A status line starts the headers of a new response (after 100 Continue, say).
    if (line.starts_with("HTTP/")) {
        // After redirects, too, this leaves the headers of the last response alone.
        headers->clear();
        return size * count;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is dropped. The split is at the first
    // colon, so "X-Time: 10:30" keeps "10:30" as its value.
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        // Repeated names stay separate entries in the order received; Response::header returns the
        // first.
        headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// An absolute URL with a scheme and a non-empty host; nothing is guessed. Spaces and control
// characters are refused rather than escaped: such a URL was put together wrongly.
std::optional<Url> parsedAbsoluteURL(std::string_view text) {
    for (char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    }
    auto url = Url::parse(text);
    if (!url || !url->scheme || !url->host() || url->host()->empty())
        return std::nullopt;
    if (url->port) {
        unsigned long port = 0;
        const auto digits = std::from_chars(url->port->data(), url->port->data() + url->port->size(), port);
        // 70000 is a number but above 65535, and a port without digits sets ec; both are refused.
        // The bound also keeps std::stoi in partsOf from overflowing.
        if (digits.ec != std::errc() || port > 65535)
            return std::nullopt;
    }
    // Lower case lets the callers compare the scheme with "https" directly.
    url->scheme = text::asciiLowercased(*url->scheme);
    if (url->percentEncodedPath.empty())
        url->percentEncodedPath.push_back('/');
    return url;
}

// Needs a Url that passed parsedAbsoluteURL: scheme and host are dereferenced without a test.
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
    // An IPv6 literal needs its brackets for libcurl to tell its colons from the one before the
    // port; host() comes without them, so they are put back below.
    const bool ipLiteral = url.percentEncodedHost->starts_with('[');
    auto set = [&](CURLUPart part, const std::optional<std::string>& value) {
        // A null value clears the part, so a user name, password or port that our parse did not
        // find is removed even if libcurl read one from the text.
        return curl_url_set(handle.get(), part, value ? value->c_str() : nullptr, 0) == CURLUE_OK;
    };
    // The whole URL must be set first, because it replaces the parts set before it; the later
    // calls then override what libcurl read. A single refusal gives nullptr, which checkedURL
    // reports as invalidURL.
    if (!set(CURLUPART_URL, url.absoluteString()) || !set(CURLUPART_SCHEME, url.scheme) ||
        !set(CURLUPART_USER, url.percentEncodedUser) || !set(CURLUPART_PASSWORD, url.percentEncodedPassword) ||
        !set(CURLUPART_HOST, ipLiteral ? "[" + host + "]" : host) || !set(CURLUPART_PORT, url.port))
        return nullptr;
    return handle;
}

// Groups libcurl's codes by what a caller can act on. A transfer stopped by one of our callbacks
// would end up as `other`, which is why send and download look at their sink before asking for
// this.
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

// An absolute URL that the request's rules allow, as libcurl's URL handle.
struct CheckedURL {
    std::unique_ptr<CURLU, UrlDeleter> handle;
    // Decides two things in Transfer: whether plain http may be used and whether a proxy is
    // bypassed.
    bool loopback = false;
};

CheckedURL checkedURL(const std::string& text, bool httpsOnly) {
    const auto url = parsedAbsoluteURL(text);
    // Schemes other than these two count as invalid, not as insecure. The comparison relies on the
    // lower-cased scheme.
    if (!url || (url->scheme != "https" && url->scheme != "http"))
        throw HttpError(HttpError::Kind::invalidURL, "invalid URL: " + text);
    const std::string host = *url->host();
    CheckedURL checked{.loopback = isLoopbackHost(host)};
    // Comes before the loopback rule, so httpsOnly refuses plain http even to this machine.
    if (url->scheme == "http" && httpsOnly)
        throw HttpError(HttpError::Kind::insecureURL, "only https is allowed for " + host);
    if (url->scheme == "http" && !checked.loopback)
        throw HttpError(HttpError::Kind::insecureURL, "plain http is refused for " + host);
    checked.handle = curlURL(*url);
    if (!checked.handle)
        throw HttpError(HttpError::Kind::invalidURL, "invalid URL: " + text);
    return checked;
}

// One easy handle with what every request and download shares: the checked URL, the protocols it
// may use, verification, the CA file, and no proxy to this machine.
class Transfer {
public:
    // The URL is checked in the initialiser list, so a refused one throws before an easy handle
    // exists.
    Transfer(const std::string& url, bool httpsOnly, bool followRedirects)
        : m_url(checkedURL(url, httpsOnly)), m_followsRedirects(followRedirects) {
        ensureGlobalInit();
        m_handle.reset(curl_easy_init());
        if (!m_handle)
            throw HttpError(HttpError::Kind::other, "cannot create an HTTP request");
        CURL* curl = m_handle.get();
        curl_easy_setopt(curl, CURLOPT_CURLU, m_url.handle.get());
        // Names the protocols for the first request; the redirect rule below is separate and
        // stricter.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_url.loopback && !httpsOnly ? "http,https" : "https");
        if (followRedirects) {
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            // The eleventh redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS. Redirects may
            // lead to https alone, even when the first request was plain http to this machine.
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        } else {
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        }
        // Keeps libcurl from using signals for its timeouts, which does not work in a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 demands that the certificate names the host; the option above checks only that a known
        // authority issued it.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // libcurl keeps this pointer, so a Transfer must stay where it is while its handle is in
        // use.
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
        // A proxy from the environment never sits between us and our own machine.
        if (m_url.loopback)
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        // The getter returns a copy made under the lock, so another thread may change the setting
        // meanwhile.
        if (const auto caFile = certificateAuthorityFile()) {
            m_caFile = caFile->string();
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.c_str());
        }
    }

    CURL* handle() const { return m_handle.get(); }

    // The failure of a transfer that ended with `code`.
    HttpError errorFor(CURLcode code) const {
        // The first URL's scheme was checked above, so a protocol refused now came from a redirect.
        if (code == CURLE_UNSUPPORTED_PROTOCOL && m_followsRedirects)
            return HttpError(HttpError::Kind::insecureURL, "a redirect to a URL that is not https was refused");
        if (code == CURLE_TOO_MANY_REDIRECTS)
            return HttpError(HttpError::Kind::other, "too many redirects");
        // libcurl does not fill the buffer for every error; its general text for the code is used
        // when it is empty.
        std::string message = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(code);
        return HttpError(kindOf(code), message);
    }

private:
    // Members are destroyed in reverse order, so the easy handle goes before the URL handle it
    // refers to. Keep this one declared first.
    CheckedURL m_url;
    bool m_followsRedirects;
    std::unique_ptr<CURL, EasyDeleter> m_handle;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    std::string m_caFile;
};

HttpError tooLarge(std::uint64_t limit) {
    return HttpError(HttpError::Kind::responseTooLarge, "response body larger than " + std::to_string(limit) + " bytes");
}

double monotonicSeconds() {
    // The steady clock does not jump when the system time is set. Its start is arbitrary, so only
    // differences between two values mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A download's body on its way to the file and the hash.
struct FileSink {
    Descriptor file;
    std::uint64_t limit;
    CURL* curl;
    // This and `stop` refer to the caller's DownloadRequest, which must live until the transfer
    // ends.
    const ProgressCallback& onProgress;
    const std::stop_token& stop;
    crypto::Sha256 hash;
    ProgressThrottle throttle;
    std::uint64_t written = 0;
    bool exceeded = false;
    // The errno of a failed write, 0 for none; libcurl's own code would say only that writing
    // failed.
    int writeError = 0;
    std::exception_ptr failure;
};

size_t writeToFile(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<FileSink*>(target);
    const size_t length = size * count;
    // A return of 0 for a chunk that is not empty makes libcurl end the transfer.
    if (sink->stop.stop_requested())
        return 0;
    // `written` stays at or below `limit`, so the subtraction cannot wrap. The test comes before
    // the write, so nothing of a chunk that is too large reaches the file.
    if (length > sink->limit - sink->written) {
        sink->exceeded = true;
        return 0;
    }
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(sink->file.get(), data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sink->writeError = errno;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    // Nothing may be thrown through libcurl: a failure of the hash or the caller's callback is
    // kept and thrown once the transfer has stopped.
    try {
        // The hash takes the chunk once it is wholly in the file, so after a successful transfer
        // both cover the same bytes.
        sink->hash.update(std::string_view(data, length));
        sink->written += length;
        if (sink->onProgress) {
            // Stays -1 while the server has not announced a length, and the callback receives it
            // that way.
            curl_off_t expected = -1;
            curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
            const auto written = static_cast<std::int64_t>(sink->written);
            if (sink->throttle.admit(monotonicSeconds(), written, expected))
                sink->onProgress(written, expected);
        }
    } catch (...) {
        sink->failure = std::current_exception();
        return 0;
    }
    return length;
}

int checkStop(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A value other than 0 aborts the transfer. writeToFile looks at the same token, but it is not
    // called while nothing arrives.
    return static_cast<FileSink*>(target)->stop.stop_requested() ? 1 : 0;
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
    // Reached only by a value outside the enumerators.
    return "?";
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Header names ignore case: a search for "content-type" finds "Content-Type".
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

// Accepts schemes other than http and https; callers that care test the scheme themselves.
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
    // The text must be percent-encoded already, since it is stored here unchanged. An existing
    // query is replaced, or one is added.
    parsed->percentEncodedQuery = std::string(query);
    return parsed->absoluteString();
}

// Judges the text alone and resolves no names, so another name that leads to this machine is not
// loopback. IPv6 addresses are expected without brackets, the form host() gives.
bool isLoopbackHost(std::string_view host) {
    const std::string lower = text::asciiLowercased(host);
    if (lower == "localhost" || lower == "localhost.")
        return true;
    in_addr v4{};
    // The address is in network order; ntohl puts its first byte on top, so 0x7F000001 shifted
    // right by 24 gives 0x7F, which is 127. The whole 127 block counts.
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
    // The same rule as checkedURL applies without httpsOnly, as an answer instead of an exception.
    return parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host));
}

// Throws HttpError when the URL is refused, the body is too large or the transfer fails. An HTTP
// error status such as 404 is no failure: it comes back in the Response with its headers and body.
Response send(const Request& request) {
    Transfer transfer(request.url, request.httpsOnly, request.followRedirects);
    CURL* curl = transfer.handle();

    Response response;
    // Rounded up, because libcurl takes 0 as no limit: 0.0004 s becomes 1 ms, not 0. The limit
    // covers the whole transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(request.timeoutSeconds * 1000)));
    BodySink body{response.body, request.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Refused before any of it arrives when the server announces its length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps the pointer without copying, so the body must live until the transfer
        // ends. The explicit size lets it contain NUL bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        // Replaces just the method word; setting POSTFIELDS is what makes libcurl send a body with
        // it.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // libcurl adds "Expect: 100-continue" to larger POSTs; the servers we talk to do not need it.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    // curl_slist_append returns the head of the same list. Ownership is released first, or reset
    // would free the list that was just extended.
    for (const auto& [name, value] : request.headers)
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(curl);
    // Comes before the general test, because a stop by appendBody shows up as a mere write error.
    // The second condition is the announced length being too large.
    if (body.exceeded || code == CURLE_FILESIZE_EXCEEDED)
        throw tooLarge(request.maxBodyBytes);
    if (code != CURLE_OK)
        throw transfer.errorFor(code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

bool ProgressThrottle::admit(double now, std::int64_t written, std::int64_t expected) {
    // An unknown length (-1) or an announced 0 does not count as complete, so such calls follow
    // the interval alone.
    const bool completes = expected >= 1 && written >= expected;
    // The first call passes, and so does a completing one however soon it comes. With an interval
    // of 0.5, a report at 10.0 means 10.3 is refused and 10.5 admitted.
    if (!completes && m_lastReport && now - *m_lastReport < m_interval)
        return false;
    m_lastReport = now;
    return true;
}

DownloadResult download(const DownloadRequest& request) {
    // Downloads allow https alone, on this machine too, and follow redirects.
    Transfer transfer(request.url, true, true);
    CURL* curl = transfer.handle();

    DownloadResult result;
    result.file = request.folder / request.fileName;
    // The file is created before the try block: if the name is taken, this throws and the cleanup
    // below cannot remove a file that was there before.
    FileSink sink{
        .file = files::createNewFile(request.folder, request.fileName),
        .limit = request.maxBytes,
        .curl = curl,
        .onProgress = request.onProgress,
        .stop = request.stop,
    };
    try {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // Large writes: fewer calls into the hash and the file for the same bytes.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::ceil(request.connectTimeoutSeconds * 1000)));
        // Less than 1 byte per second for the stall time ends the transfer as a timeout. No limit
        // on the total time is set, so a slow but steady download may finish.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // At least 1, since 0 would switch the stall check off: 0.3 s rounds to 0 and becomes 1.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(request.stallTimeoutSeconds)));
        // Called about once a second even while nothing arrives: where a stop is noticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);

        const CURLcode code = curl_easy_perform(curl);
        // Tested first, because a stop also appears as a write or callback error. A stop that
        // comes after the transfer has succeeded is ignored and the file is kept.
        if (request.stop.stop_requested() && code != CURLE_OK)
            throw CancellationError();
        // The caller's own exception goes out unchanged, ahead of the write error it caused in
        // libcurl.
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        if (sink.writeError != 0)
            throw std::system_error(sink.writeError, std::generic_category(), "cannot write " + result.file.string());
        if (sink.exceeded || code == CURLE_FILESIZE_EXCEEDED)
            throw tooLarge(request.maxBytes);
        if (code != CURLE_OK)
            throw transfer.errorFor(code);
        // Closed explicitly because a late write error may surface only here; it then removes the
        // file like other failures.
        if (sink.file.close() != 0)
            throw std::system_error(errno, std::generic_category(), "cannot close " + result.file.string());
    } catch (...) {
        // Closed before it is removed. An error of the removal is ignored, so the caller sees the
        // original failure.
        sink.file.reset();
        std::error_code ignored;
        std::filesystem::remove(result.file, ignored);
        throw;
    }
    // As in send, an error status does not throw: the file then holds the server's error page, so
    // the caller has to look at the status before using it.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.bytes = static_cast<std::int64_t>(sink.written);
    result.sha256 = sink.hash.finish();
    return result;
}

} // namespace tessary::http
