// The short-lived HTTP server on the loopback interface that receives the browser's redirect
// after an OAuth sign-in. One thread polls both listeners and every open connection.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace tessary {

struct LoopbackCallback {
    std::string code;
    std::optional<std::string> state;

    bool operator==(const LoopbackCallback&) const = default;
};

class LoopbackOAuthServer {
public:
    using Result = std::variant<LoopbackCallback, std::exception_ptr>;

    // What the server does with the bytes one connection has sent so far.
    struct RequestOutcome {
        enum class Action { waitForMore, close, reply };
        Action action = Action::waitForMore;
        // reply: the whole HTTP response.
        std::string response;
        // reply to our redirect: what the waiter gets once the response is out.
        std::optional<Result> result;
    };

    // Largest request head (request line and headers) read from one connection.
    static constexpr std::size_t maxRequestBytes = 8192;
    // A connection that sends no complete request head within this time is closed.
    static constexpr int connectionIdleMilliseconds = 15000;

    // Only a GET of "/callback" carrying this state ends the wait. Creates the IPv4 socket;
    // throws std::system_error when it cannot.
    explicit LoopbackOAuthServer(std::string expectedState);
    ~LoopbackOAuthServer();
    LoopbackOAuthServer(const LoopbackOAuthServer&) = delete;
    LoopbackOAuthServer& operator=(const LoopbackOAuthServer&) = delete;

    // Listens on 127.0.0.1 on a free port, and on ::1 with the same port when that is possible.
    std::uint16_t start();
    // The first callback, also one that arrived before this call. Throws OAuthError::timeout
    // after the time limit, the callback's OAuthError::authorizationDenied, or CancellationError
    // when the server was stopped or the token was triggered (which stops the server).
    LoopbackCallback waitForCode(double timeoutSeconds, std::stop_token stopToken = {});
    // Closes both listeners and every connection and ends a pending wait. Harmless when repeated.
    void stop();

    bool hasIPv6Listener() const { return m_ipv6Listener >= 0; }

    // The request reader: pure, over everything received so far (at most maxRequestBytes).
    static RequestOutcome readRequest(std::string_view input, std::string_view expectedState);

private:
    struct Connection;

    void run();
    void finish(Result result);
    void closeListeners();

    const std::string m_expectedState;
    int m_listener = -1;
    int m_ipv6Listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable_any m_resultReady;
    std::optional<Result> m_bufferedResult;
    bool m_stopped = false;
};

} // namespace tessary
