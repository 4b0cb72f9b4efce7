// Loopback redirect server: POSIX sockets, poll and a wake pipe, all connections on one thread.
#include "Auth/LoopbackOAuthServer.h"

#include "Platform/Cancellation.h"
#include "Platform/Html.h"
#include "Platform/Url.h"
#include "Platform/Text.h"
#include "Auth/OAuthError.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

namespace tessary {

namespace {

using Clock = std::chrono::steady_clock;

// How long the listeners rest after an accept failed for want of a descriptor.
constexpr std::chrono::milliseconds acceptBackoff{200};

const char* const pageStart = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";

std::string successPage() {
    return std::string(pageStart) + "<title>Tessary 授权成功</title>\n"
           "<style>body{font-family:-apple-system,sans-serif;display:flex;align-items:center;justify-content:center;"
           "height:100vh;margin:0;background:#f5f7fb;color:#1d1d1f;}\n"
           ".card{background:#fff;padding:34px 42px;border-radius:16px;box-shadow:0 12px 36px rgba(0,0,0,.08);"
           "text-align:center;max-width:400px;}\n"
           "h2{margin:0 0 8px;color:#0a84ff;}p{margin:0;color:#666;font-size:14px;line-height:1.6;}</style></head>\n"
           "<body><div class=\"card\"><h2>✓ 授权成功</h2><p>Tessary 已安全收到您的 OAuth 2.0 授权令牌。<br>"
           "现在可以关闭此浏览器标签页并返回 Tessary。</p></div></body></html>";
}

// The message can come straight from the redirect's query, so it is escaped before it goes into
// the page.
std::string failurePage(const std::string& message) {
    return std::string(pageStart) + "<title>Tessary 授权未完成</title></head>\n"
           "<body style=\"font-family:-apple-system,sans-serif;padding:40px;text-align:center;\">\n"
           "<h3>授权未完成</h3><p>" + htmlEscaped(message) + "</p></body></html>";
}

// Content-Length counts bytes, which size() gives for the UTF-8 text; a count of characters would
// cut the Chinese pages short. A refused sign-in is sent with status 200 too.
std::string pageResponse(const std::string& page) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: close\r\n\r\n" + page;
}

const char* const notFoundResponse = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char* const badRequestResponse = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The first of several equal names counts: code=a&code=b gives a. A missing name gives nullopt,
// which callers can tell from an empty value.
std::optional<std::string> firstValue(const std::vector<UrlQueryItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name == name)
            return item.value;
    return std::nullopt;
}

// Collects the differences of all bytes instead of leaving at the first one, so the time taken
// does not show how much of the state matched. Different lengths return at once.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// run() accepts until accept4 fails; on a blocking listener the last call would hang and hold up
// the open connections on the same thread.
void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

using RequestOutcome = LoopbackOAuthServer::RequestOutcome;

// Without a result the browser gets its answer and the sign-in goes on waiting; with one, the wait
// ends when the connection closes.
RequestOutcome replying(std::string response, std::optional<LoopbackOAuthServer::Result> result = std::nullopt) {
    return {RequestOutcome::Action::reply, std::move(response), std::move(result)};
}

// What one complete request head asks for.
RequestOutcome answer(std::string_view head, std::string_view expectedState) {
    // Only the first line matters, ended by CRLF or a bare LF; headers are ignored.
    std::string_view requestLine(head);
    if (auto end = requestLine.find("\r\n"); end != std::string_view::npos)
        requestLine = requestLine.substr(0, end);
    else if (auto lf = requestLine.find('\n'); lf != std::string_view::npos)
        requestLine = requestLine.substr(0, lf);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Splits at spaces and skips empty pieces: "GET /callback?state=s&code=c HTTP/1.1" gives the
    // method, the target and the version.
    while (start < requestLine.size()) {
        std::size_t space = requestLine.find(' ', start);
        if (space == std::string_view::npos)
            space = requestLine.size();
        if (space > start)
            pieces.push_back(requestLine.substr(start, space - start));
        start = space + 1;
    }
    std::string_view method = pieces.empty() ? std::string_view() : pieces[0];
    // A line without a target is read as "/", which ends in the 404 below.
    std::string_view target = pieces.size() >= 2 ? pieces[1] : std::string_view("/");
    // The target read as a URL on this machine; one that does not parse has no parameters.
    const auto url = Url::parse("http://localhost" + std::string(target));
    const std::string path = url ? url->percentEncodedPath : std::string(target);
    const std::vector<UrlQueryItem> items = url ? url->queryItems().value_or(std::vector<UrlQueryItem>{})
                                                : std::vector<UrlQueryItem>{};

    // Browsers also ask for /favicon.ico and may probe other paths: those never end the sign-in.
    if (path != "/callback")
        return replying(notFoundResponse);
    // The path is checked first, so a POST to another path gets 404 and a POST to /callback gets
    // 400.
    if (method != "GET")
        return replying(badRequestResponse);
    auto state = firstValue(items, "state");
    // Only the browser we sent to the provider knows the state; anything else is not our redirect.
    if (!state || !constantTimeEquals(*state, expectedState))
        return replying(badRequestResponse);

    // An empty code counts as none and falls through to the refusal. The state has been checked by
    // now, so a refusal without the right state cannot end the sign-in either.
    auto code = firstValue(items, "code");
    if (code && !code->empty())
        return replying(pageResponse(successPage()), LoopbackCallback{*code, state});

    // The description is preferred, then the error code, then this text: error=access_denied with
    // no description shows "access_denied".
    std::string message = "用户取消或未返回授权码";
    if (auto description = firstValue(items, "error_description"); description && !description->empty())
        message = *description;
    else if (auto error = firstValue(items, "error"); error && !error->empty())
        message = *error;
    // The exception is stored, not thrown, because this runs on the server thread; waitForCode()
    // rethrows it on the waiting one.
    return replying(pageResponse(failurePage(message)),
                    std::make_exception_ptr(OAuthError::authorizationDenied(message)));
}

// A blank line ends the head, with CRLF or bare LF line ends.
bool headComplete(std::string_view buffer) {
    return buffer.find("\r\n\r\n") != std::string::npos || buffer.find("\n\n") != std::string::npos;
}

} // namespace

// Judges everything received so far, not just the last chunk, so run() calls it again with the
// grown buffer after each read. It touches no socket and no member state.
LoopbackOAuthServer::RequestOutcome LoopbackOAuthServer::readRequest(std::string_view input,
                                                                     std::string_view expectedState) {
    // An unfinished head below the limit is not checked for UTF-8, as a chunk may end inside a
    // multi-byte character.
    const bool complete = headComplete(input);
    const bool full = input.size() >= maxRequestBytes;
    // Not a browser talking to us.
    if ((complete || full) && !text::isValidUtf8(input))
        return {RequestOutcome::Action::close, {}, std::nullopt};
    // Tested before the size limit, so a head that ends exactly at the limit is still answered.
    if (complete)
        return answer(input, expectedState);
    if (full)
        return replying(badRequestResponse);
    return {};
}

// One accepted socket, used by the server thread alone. It first collects input, then sends
// output; fd is -1 once closed, and run() removes it at the end of that pass.
struct LoopbackOAuthServer::Connection {
    int fd = -1;
    std::string input;
    std::string output;
    // Bytes of output already sent. If a send takes 300 of 900 bytes, the next one starts at 300.
    std::size_t written = 0;
    bool replying = false;
    // Set at accept and not extended by traffic, so it limits the connection's whole life, reading
    // and replying together.
    Clock::time_point deadline;
    // Handed to the waiter once the page is out, so that stopping never cuts the page short.
    std::optional<Result> result;
};

// Only creates the socket; start() binds it, so there is no port before then.
LoopbackOAuthServer::LoopbackOAuthServer(std::string expectedState) : m_expectedState(std::move(expectedState)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
}

// stop() must come first: it writes to the pipe and joins the thread that polls it.
LoopbackOAuthServer::~LoopbackOAuthServer() {
    stop();
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

// Binds the IPv4 listener, tries IPv6, then makes the pipe. The thread starts last, because run()
// uses all of these from its first pass. A call after stop() or after a successful start throws.
std::uint16_t LoopbackOAuthServer::start() {
    {
        std::lock_guard guard(m_lock);
        if (m_stopped || m_listener < 0)
            throw OAuthError::listenerFailed("Listener unavailable");
    }
    if (m_thread.joinable())
        throw OAuthError::listenerFailed("Listener unavailable");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads which one it was.
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
        throw OAuthError::listenerFailed(std::strerror(errno));
    socklen_t length = sizeof address;
    if (::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ntohs(address.sin_port) == 0)
        throw OAuthError::listenerFailed("未能分配本地端口");
    const std::uint16_t port = ntohs(address.sin_port);
    setNonBlocking(m_listener);

    // "localhost" may resolve to ::1 first; the same port there serves such browsers.
    int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // IPv6 is optional: if the socket, bind or listen fails, the server runs on IPv4 alone.
    if (v6 >= 0) {
        int only = 1;
        ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address6{};
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        address6.sin6_port = htons(port);
        if (::bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0 && ::listen(v6, 16) == 0) {
            setNonBlocking(v6);
            m_ipv6Listener = v6;
        } else {
            ::close(v6);
        }
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Saved first, since the close calls in closeListeners() may overwrite errno.
        int error = errno;
        closeListeners();
        throw OAuthError::listenerFailed(std::strerror(error));
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_thread = std::thread([this] { run(); });
    return port;
}

// Takes the result out of the buffer or throws. A timeout leaves the server running, so the caller
// may wait again; a stop request shuts it down. A negative timeout counts as zero.
LoopbackCallback LoopbackOAuthServer::waitForCode(double timeoutSeconds, std::stop_token stopToken) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    std::unique_lock lock(m_lock);
    // A result stored before this call satisfies the condition at once, so a redirect that arrives
    // early is not lost.
    m_resultReady.wait_until(lock, stopToken, deadline, [this] { return m_bufferedResult.has_value(); });
    if (!m_bufferedResult) {
        // Reached only without a result, so a code that has arrived wins over a stop request made
        // at the same time.
        if (stopToken.stop_requested()) {
            // stop() takes m_lock itself and joins a thread that takes it too, so holding it here
            // would deadlock.
            lock.unlock();
            stop();
            throw CancellationError();
        }
        throw OAuthError::timeout();
    }
    Result result = std::move(*m_bufferedResult);
    m_bufferedResult.reset();
    if (auto* error = std::get_if<std::exception_ptr>(&result))
        std::rethrow_exception(*error);
    return std::get<LoopbackCallback>(result);
}

// Can be called again: closed descriptors are marked and a joined thread is skipped. The
// destructor relies on this after an earlier stop.
void LoopbackOAuthServer::stop() {
    {
        std::lock_guard guard(m_lock);
        // Set before the wake byte is written, so the woken thread finds it on its next check.
        m_stopped = true;
    }
    if (m_wakeWrite >= 0) {
        char byte = 1;
        [[maybe_unused]] auto ignored = ::write(m_wakeWrite, &byte, 1);
    }
    // A thread cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // Closed after the join, so run() never polls a descriptor number that has been closed or
    // reused.
    closeListeners();
    // Releases a waiter that has no result. It comes after the join, so a result run() hands over
    // while ending takes precedence.
    finish(std::make_exception_ptr(CancellationError()));
}

void LoopbackOAuthServer::closeListeners() {
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    if (m_ipv6Listener >= 0) {
        ::close(m_ipv6Listener);
        m_ipv6Listener = -1;
    }
}

// Called from the server thread and from whichever thread stops the server, hence the lock.
void LoopbackOAuthServer::finish(Result result) {
    {
        std::lock_guard guard(m_lock);
        // The first result wins; later ones are answered in the browser but dropped here.
        if (m_bufferedResult)
            return;
        m_bufferedResult = std::move(result);
    }
    // Notified after the lock is released, so the waiter does not wake only to block on it.
    m_resultReady.notify_all();
}

// Each pass checks the stop flag, builds the poll set, waits, accepts, serves the open connections
// and drops the closed ones. Sockets are non-blocking, so one slow browser does not hold up
// another.
void LoopbackOAuthServer::run() {
    std::vector<Connection> connections;
    // The result is handed over however the connection ends, even if sending failed or the
    // deadline passed, so a received code survives a browser that went away.
    auto closeConnection = [this](Connection& connection) {
        if (connection.result) {
            finish(std::move(*connection.result));
            connection.result.reset();
        }
        if (connection.fd >= 0) {
            ::shutdown(connection.fd, SHUT_RDWR);
            ::close(connection.fd);
            connection.fd = -1;
        }
    };

    // Set while the process has no descriptor to spare: the listeners stay readable with the
    // pending connection, so polling them would only spin; they wait, the open connections go on.
    std::optional<Clock::time_point> acceptPausedUntil;
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (m_stopped)
                break;
        }
        auto now = Clock::now();
        if (acceptPausedUntil && now >= *acceptPausedUntil)
            acceptPausedUntil.reset();
        std::vector<pollfd> fds;
        fds.push_back({m_wakeRead, POLLIN, 0});
        if (!acceptPausedUntil) {
            fds.push_back({m_listener, POLLIN, 0});
            if (m_ipv6Listener >= 0)
                fds.push_back({m_ipv6Listener, POLLIN, 0});
        }
        // The wake pipe is entry 0, then come the listeners, so connections start at 3 with both,
        // 2 with IPv4 alone and 1 during a pause. Entry i belongs to connections[i -
        // firstConnection].
        const std::size_t firstConnection = fds.size();
        // -1 waits without limit, which holds when no connection is open and accepting is not
        // paused.
        int timeout = -1;
        if (acceptPausedUntil)
            timeout = static_cast<int>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(*acceptPausedUntil - now).count()) +
                      1;
        for (const auto& connection : connections) {
            fds.push_back({connection.fd, static_cast<short>(connection.replying ? POLLOUT : POLLIN), 0});
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(connection.deadline - now).count();
            // The cast drops fractions, so 1 is added: with 0.4 ms left the wait is 1 ms, where 0
            // would make the loop spin until the deadline.
            int wait = static_cast<int>(std::max<long long>(0, remaining)) + 1;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }

        int ready = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll carries on with no events, so that pass only looks at deadlines.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            continue; // stop() wrote to the pipe; the flag check above ends the loop

        for (std::size_t i = 1; i < firstConnection; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // Empties the queue; once nothing is pending, accept4 fails with EAGAIN and the loop
            // ends.
            for (;;) {
                int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    // The connection stays queued and is accepted once descriptors are free.
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptPausedUntil = Clock::now() + acceptBackoff;
                    break;
                }
                Connection connection;
                connection.fd = fd;
                connection.deadline = Clock::now() + std::chrono::milliseconds(connectionIdleMilliseconds);
                // Added at the end, so the indexes of polled connections stay right. The new one
                // has no poll entry yet and is first served in the next pass.
                connections.push_back(std::move(connection));
            }
        }

        // Read again because poll may have waited long; the earlier time would miss deadlines that
        // passed meanwhile.
        now = Clock::now();
        for (std::size_t i = firstConnection; i < fds.size(); ++i) {
            Connection& connection = connections[i - firstConnection];
            const short events = fds[i].revents;
            if (connection.replying) {
                // Errors and hang-ups go to send() as well, whose failure then closes the
                // connection.
                if (events & (POLLOUT | POLLERR | POLLHUP)) {
                    // MSG_NOSIGNAL turns a write to a closed browser connection into an error;
                    // otherwise SIGPIPE could end the whole program.
                    ssize_t sent = ::send(connection.fd, connection.output.data() + connection.written,
                                          connection.output.size() - connection.written, MSG_NOSIGNAL);
                    if (sent > 0)
                        connection.written += static_cast<std::size_t>(sent);
                    if (sent < 0 && errno != EAGAIN && errno != EINTR)
                        closeConnection(connection);
                    else if (connection.written == connection.output.size())
                        closeConnection(connection);
                }
            } else if (events & (POLLIN | POLLERR | POLLHUP)) {
                char chunk[2048];
                // Keeps the input within the limit. Room does not reach 0 here, since
                // readRequest() closes or replies once the buffer is full; a recv of 0 bytes would
                // look like a closed peer.
                const std::size_t room = std::min(sizeof chunk, maxRequestBytes - connection.input.size());
                ssize_t received = ::recv(connection.fd, chunk, room, 0);
                if (received <= 0) {
                    // Closed without a complete request (a speculative pre-connection, say).
                    if (received == 0 || (errno != EAGAIN && errno != EINTR))
                        closeConnection(connection);
                } else {
                    connection.input.append(chunk, static_cast<std::size_t>(received));
                    RequestOutcome outcome = readRequest(connection.input, m_expectedState);
                    if (outcome.action == RequestOutcome::Action::close) {
                        closeConnection(connection);
                    } else if (outcome.action == RequestOutcome::Action::reply) {
                        connection.output = std::move(outcome.response);
                        // From now on the socket is polled for writing and nothing more is read;
                        // the page goes out from the next pass.
                        connection.replying = true;
                        connection.result = std::move(outcome.result);
                    }
                }
            }
            // The descriptor test skips a connection closed just above.
            if (connection.fd >= 0 && now >= connection.deadline)
                closeConnection(connection);
        }
        // Removed only after the loop, because erasing earlier would shift the indexes that match
        // connections to poll entries.
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
    }

    // Connections still open hand over their results here, before stop() stores its cancellation.
    for (auto& connection : connections)
        closeConnection(connection);
}

} // namespace tessary
