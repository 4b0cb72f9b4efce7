// The loopback redirect server, driven by a raw socket client: what it answers, what ends the
// wait and what does not.
#include "Platform/Cancellation.h"
#include "Auth/LoopbackOAuthServer.h"
#include "Auth/OAuthError.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

using namespace tessary;

namespace {

// Holds lower-case letters on purpose: one case below sends the same text with some of them in
// capitals and has to be refused.
const std::string kState = "expected-state_0123456789abcdefgh";

using tessary::testing::connectToLoopback;

// Loops because send() may take just part of the bytes. MSG_NOSIGNAL turns a write to a connection
// closed by the server into an error instead of a SIGPIPE that would kill the test process. A
// failed assertion leaves this helper, not the calling test.
void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Everything the server sends until it closes (bounded by a generous time limit).
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The ten seconds apply to each wait for data, not to the whole reply. A time-out ends the
        // loop like a close does, and what has arrived so far is returned.
        if (::poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is the server's orderly close and a negative value an error such as a reset; both
        // end the reply.
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// One request on one connection. A failed connect gives a marker text, which keeps it apart from
// the empty string of a server that closed without answering.
std::string roundTrip(std::uint16_t port, const std::string& request, bool ipv6 = false) {
    int fd = connectToLoopback(port, ipv6);
    if (fd < 0)
        return "<no connection>";
    sendAll(fd, request);
    std::string reply = readAll(fd);
    ::close(fd);
    return reply;
}

// Bytes still queued on one loopback TCP socket, read from /proc/net/tcp: the sender's
// unacknowledged bytes (tx) and the receiver's unread ones (rx).
struct TcpQueues {
    unsigned long tx = 0;
    unsigned long rx = 0;
};

// Both ends of a loopback connection are sockets of this machine, so each has its own row, with
// the ports swapped; the order of the arguments picks the end. The result is empty when no row
// matches. This table lists IPv4 sockets only.
std::optional<TcpQueues> tcpQueues(std::uint16_t localPort, std::uint16_t remotePort) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // column names
    // Addresses are written as hexadecimal address and port: "0100007F:1F90" gives 0x1F90, port
    // 8080.
    auto portOf = [](const std::string& address) { return std::stoul(address.substr(address.find(':') + 1), nullptr, 16); };
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues))
            continue;
        if (portOf(local) != localPort || portOf(remote) != remotePort)
            continue;
        const auto colon = queues.find(':');
        // The queue column is "tx:rx" in hexadecimal: "00000009:00000000" gives 9 unacknowledged
        // bytes and none unread.
        return TcpQueues{std::stoul(queues.substr(0, colon), nullptr, 16), std::stoul(queues.substr(colon + 1), nullptr, 16)};
    }
    return std::nullopt;
}

// Returns once the server has read everything this client sent so far: the client's bytes are
// acknowledged and none wait unread on the server's side of the connection.
void waitUntilServerRead(int fd, std::uint16_t serverPort) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The system picked the client's port when it connected, so it has to be asked for; it is
    // needed to find the rows of this connection.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const std::uint16_t clientPort = ntohs(local.sin_port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        auto client = tcpQueues(clientPort, serverPort);
        auto server = tcpQueues(serverPort, clientPort);
        // Both conditions are needed. An empty send queue shows merely that the kernel on the
        // other side has the bytes; the empty receive queue shows that the server has taken them
        // out.
        if (client && server && client->tx == 0 && server->rx == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the server never read what was sent";
}

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Without a line end, find() gives npos and the whole text comes back, so an empty reply or the
// marker of roundTrip() shows up unchanged in a failure message.
std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string bodyOf(const std::string& reply) {
    auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// The leading line break ties the match to the start of a header line. The name must match in
// case. The 4 added to its length covers that line break and the ": ", so for "Connection" the
// value starts 14 characters after the match.
std::string headerValue(const std::string& reply, const std::string& name) {
    auto start = reply.find("\r\n" + name + ": ");
    if (start == std::string::npos)
        return {};
    start += name.size() + 4;
    return reply.substr(start, reply.find("\r\n", start) - start);
}

} // namespace

TEST(OAuthLoopbackServer, RequestsThatAreNotOurCallbackDoNotEndTheWait) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    struct Case {
        const char* situation;
        std::string request;
        std::string expectedReply;
    };
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // The first four do not ask for exactly "/callback" and get 404, even with a valid code and
    // state. The others do reach that path and get 400 for the state, the method or the encoding.
    const Case cases[] = {
        {"browser asks for the favicon", get("/favicon.ico"), notFound},
        {"code and state on another path", get("/other?code=c&state=" + kState), notFound},
        {"callback path with a trailing slash", get("/callback/?code=c&state=" + kState), notFound},
        {"request line without target", "GET\r\n\r\n", notFound},
        {"wrong state", get("/callback?code=c&state=forged"), badRequest},
        {"missing state", get("/callback?code=c"), badRequest},
        {"state differs only in case", get("/callback?code=c&state=EXPECTED-STATE_0123456789abcdefgh"), badRequest},
        {"error without state", get("/callback?error=access_denied"), badRequest},
        {"POST to the callback", "POST /callback?code=c&state=" + kState + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         badRequest},
        {"malformed escape", get("/callback?code=c&state=" + kState + "%G1"), badRequest},
    };
    // All cases go to the same server one after another, and replies are compared byte for byte,
    // headers included.
    for (const Case& c : cases)
        EXPECT_EQ(roundTrip(port, c.request), c.expectedReply) << c.situation;

    // None of them ended the sign-in: the real callback still does.
    std::string reply = roundTrip(port, get("/callback?code=the%20code&state=" + kState));
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
    // The callback was answered before this call, so the result has been kept by the server. The
    // argument is a limit in seconds.
    LoopbackCallback callback = server.waitForCode(5);
    EXPECT_EQ(callback.code, "the code");
    EXPECT_EQ(callback.state, kState);
}

TEST(OAuthLoopbackServer, SuccessPageHasItsExactLength) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    // The state comes before the code here, so the parameters have to be found by name and not by
    // position.
    std::string reply = roundTrip(port, get("/callback?state=" + kState + "&code=a+b"));
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
    EXPECT_EQ(headerValue(reply, "Content-Type"), "text/html; charset=utf-8");
    // Counted in bytes, not characters: "✓" and each Chinese character take three bytes in UTF-8.
    // A change to the page's text changes this number and the one below.
    EXPECT_EQ(headerValue(reply, "Content-Length"), "677");
    EXPECT_EQ(headerValue(reply, "Connection"), "close");
    EXPECT_EQ(bodyOf(reply).size(), 677u);
    EXPECT_NE(bodyOf(reply).find("<h2>✓ 授权成功</h2>"), std::string::npos);
    // Arrived before anyone waited: returned from the buffer; "+" is not a space here.
    EXPECT_EQ(server.waitForCode(5).code, "a+b");
}

TEST(OAuthLoopbackServer, CallbackWithoutCodeIsADenialShownEscaped) {
    struct Case {
        const char* situation;
        std::string query;
        // The text carried by the error, decoded but not escaped.
        std::string message;
        // The same text as it stands in the HTML page, with markup characters escaped.
        std::string shown;
    };
    // The cases show the order of choice: a description with a value, else the error code, else a
    // fixed text. An empty code counts as no code.
    const Case cases[] = {
        {"description with markup", "error=access_denied&error_description=You%20said%20%3Cno%3E%20%26%20%22bye%22",
         "You said <no> & \"bye\"", "You said &lt;no&gt; &amp; &quot;bye&quot;"},
        {"error only", "error=access_denied", "access_denied", "access_denied"},
        {"description without value", "error_description&error=consent_required", "consent_required",
         "consent_required"},
        {"empty code", "code=", "用户取消或未返回授权码", "用户取消或未返回授权码"},
    };
    for (const Case& c : cases) {
        // A new server for each case, because a denial is a result and ends the wait of the server
        // that received it.
        LoopbackOAuthServer server(kState);
        std::uint16_t port = server.start();
        std::string reply = roundTrip(port, get("/callback?" + c.query + "&state=" + kState));
        // A denial is still answered with 200, as the page is meant for the person at the browser;
        // the waiter learns of it through the exception.
        EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK") << c.situation;
        std::string body = bodyOf(reply);
        EXPECT_EQ(headerValue(reply, "Content-Length"), std::to_string(body.size())) << c.situation;
        EXPECT_NE(body.find("<h3>授权未完成</h3><p>" + c.shown + "</p></body></html>"), std::string::npos)
            << c.situation << "\n" << body;
        try {
            server.waitForCode(5);
            ADD_FAILURE() << c.situation << ": no error";
        } catch (const OAuthError& error) {
            EXPECT_EQ(error, OAuthError::authorizationDenied(c.message)) << c.situation;
        }
    }
}

TEST(OAuthLoopbackServer, ReadsTheRequestHeadAcrossSeveralPackets) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    int fd = connectToLoopback(port);
    ASSERT_GE(fd, 0);
    // The cuts fall inside the path and inside the state: the first piece is "GET /call", the
    // second runs from "back?code=split" to "state=expected", and the third holds the rest.
    const std::string request = get("/callback?code=split&state=" + kState);
    // Pieces sent apart, each one read by the server before the next is written.
    sendAll(fd, request.substr(0, 9));
    // Without this wait the kernel could hand two pieces to the server in a single read, and the
    // test would no longer cover a split head.
    waitUntilServerRead(fd, port);
    sendAll(fd, request.substr(9, 30));
    waitUntilServerRead(fd, port);
    sendAll(fd, request.substr(39));
    EXPECT_EQ(statusLine(readAll(fd)), "HTTP/1.1 200 OK");
    ::close(fd);
    EXPECT_EQ(server.waitForCode(5).code, "split");
}

TEST(OAuthLoopbackServer, SilentOversizedOrBinaryConnectionsAreClosedWithoutEndingTheWait) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();

    int idle = connectToLoopback(port); // a browser's speculative pre-connection
    ASSERT_GE(idle, 0);
    ::close(idle);

    // An empty reply means that the connection was accepted and then closed without a word, unlike
    // the 400 for an oversized head below.
    EXPECT_EQ(roundTrip(port, std::string("GET /callback?code=\xff\xfe&state=") + kState + " HTTP/1.1\r\n\r\n"), "");
    // A head that never ends within the limit (exactly the limit, so nothing is left unread).
    std::string huge = "GET /callback?code=c&state=" + kState + " HTTP/1.1\r\nX-Filler: ";
    // Fills the request up to the limit without the blank line that would end the head. With bytes
    // left unread, closing could reset the connection, and the 400 might be lost before the client
    // reads it.
    huge += std::string(LoopbackOAuthServer::maxRequestBytes - huge.size(), 'a');
    EXPECT_EQ(statusLine(roundTrip(port, huge)), "HTTP/1.1 400 Bad Request");

    EXPECT_EQ(statusLine(roundTrip(port, get("/callback?code=after&state=" + kState))), "HTTP/1.1 200 OK");
    EXPECT_EQ(server.waitForCode(5).code, "after");
}

TEST(OAuthLoopbackServer, OnlyTheFirstResultReachesTheWaiter) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    EXPECT_EQ(statusLine(roundTrip(port, get("/callback?code=first&state=" + kState))), "HTTP/1.1 200 OK");
    // Still answered, but dropped.
    EXPECT_EQ(statusLine(roundTrip(port, get("/callback?code=second&state=" + kState))), "HTTP/1.1 200 OK");
    // Asked for after both callbacks were answered, so the second one had its chance to replace
    // the first.
    EXPECT_EQ(server.waitForCode(5).code, "first");
}

TEST(OAuthLoopbackServer, ServesIPv6LoopbackOnTheSamePort) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    if (!server.hasIPv6Listener())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    EXPECT_EQ(statusLine(roundTrip(port, get("/callback?code=v6&state=" + kState), true)), "HTTP/1.1 200 OK");
    EXPECT_EQ(server.waitForCode(5).code, "v6");
}

TEST(OAuthLoopbackServer, TimeoutAndStopCloseThePort) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    try {
        // No request was sent, so the wait runs its full 0.3 seconds and ends with the time-out
        // error.
        server.waitForCode(0.3);
        ADD_FAILURE() << "no time-out";
    } catch (const OAuthError& error) {
        EXPECT_EQ(error, OAuthError::timeout());
    }
    server.stop();
    EXPECT_EQ(connectToLoopback(port), -1);
    EXPECT_EQ(connectToLoopback(port, true), -1);
    // A wait after stop() reports cancellation at once, a different type of exception from the
    // time-out above.
    EXPECT_THROW(server.waitForCode(5), CancellationError);
    server.stop(); // harmless again
    try {
        server.start();
        ADD_FAILURE() << "started after stop";
    } catch (const OAuthError& error) {
        // A stopped server is finished: start() throws, so another sign-in needs a new object.
        EXPECT_EQ(error, OAuthError::listenerFailed("Listener unavailable"));
    }
}

TEST(OAuthLoopbackServer, TriggeredStopTokenEndsTheWaitAndClosesThePort) {
    LoopbackOAuthServer server(kState);
    std::uint16_t port = server.start();
    std::stop_source source;
    // Declared after the stop source, so it is destroyed first: its destructor joins the thread
    // while `source` still exists.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source.request_stop();
    });
    // The limit of 30 seconds is far beyond the 100 milliseconds of the canceller, so the
    // exception comes from the token and not from a time-out.
    EXPECT_THROW(server.waitForCode(30, source.get_token()), CancellationError);
    // stop() was not called here; the cancelled wait itself has to close the port.
    EXPECT_EQ(connectToLoopback(port), -1);
}

namespace {

// Takes every descriptor the process may still open (under a lowered soft limit) and gives them
// and the limit back when it goes.
class DescriptorsExhausted {
public:
    // Lowers the soft limit, then opens /dev/null until open() fails. exhausted() tells whether
    // that worked, so a test has to check it before relying on the shortage.
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &m_previous);
        // Starts at 2, the last of the three standard descriptors.
        int highest = 2;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = m_previous;
        // The limit bounds descriptor numbers, not their count: with 20 as the highest in use it
        // becomes 84, so 83 is the last number available. This keeps the loop below short, and the
        // minimum avoids raising the limit.
        lowered.rlim_cur = std::min<rlim_t>(m_previous.rlim_cur, static_cast<rlim_t>(highest) + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        // Read right after the failing open(), before another call can change errno. EMFILE is the
        // limit of this process; another error would mean that the loop ended for a different
        // reason.
        m_exhausted = errno == EMFILE;
    }
    ~DescriptorsExhausted() { release(); }
    // A copy would close the same descriptor numbers a second time, by when they may belong to
    // something else.
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

    bool exhausted() const { return m_exhausted; }
    // May run more than once: the list is emptied after closing, so the destructor finds nothing
    // left to close and just sets the same limit again.
    void release() {
        for (int fd : m_taken)
            ::close(fd);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_previous);
    }

private:
    rlimit m_previous{};
    std::vector<int> m_taken;
    bool m_exhausted = false;
};

// CPU seconds the whole process has used so far.
double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // System time counts as well, since a loop of failing accept calls spends much of its time in
    // the kernel.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

// Without a descriptor to accept it, the browser's redirect waits in the listener's queue: the
// server rests instead of spinning on the listener, and serves the redirect once descriptors are
// free again.
TEST(OAuthLoopbackServer, WithoutAFreeDescriptorTheServerRestsAndLaterServesThePendingRedirect) {
    LoopbackOAuthServer server(kState);
    const std::uint16_t port = server.start();
    // Created before the descriptors run out, because the client's socket needs one too;
    // connecting it later takes no further one.
    int browser = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(browser, 0);
    // Held in an optional so the descriptors can be given back in the middle of the test; if an
    // assertion leaves early, the destructor still does it.
    std::optional<DescriptorsExhausted> full;
    full.emplace();
    ASSERT_TRUE(full->exhausted());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Succeeds although the server cannot accept: the kernel completes the handshake for a
    // listening socket and keeps the connection and its bytes in the queue.
    ASSERT_EQ(::connect(browser, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sendAll(browser, get("/callback?code=held&state=" + kState));

    // A spinning server burns a whole core meanwhile; a resting one next to nothing.
    const double cpuBefore = processCPUSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = processCPUSeconds() - cpuBefore;
    // Measured instead of taken as one second, because the sleep may last longer on a busy
    // machine.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    full.reset();

    // For a wall time of 1.0 s the limit is 0.25 s of CPU; one spinning thread would use about 1.0
    // s.
    EXPECT_LT(cpu, 0.25 * wall) << cpu << " s of CPU in " << wall << " s";
    EXPECT_EQ(server.waitForCode(30).code, "held");
    const std::string reply = readAll(browser);
    ::close(browser);
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
}
