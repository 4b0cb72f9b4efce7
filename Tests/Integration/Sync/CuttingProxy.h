// A loopback TCP relay to the rig's plain IMAP port that drops a connection at a chosen point:
// when the client has sent its Nth command containing a given word. The server stays real; only
// the network fails, exactly where a test wants it to: what the client sent before that command
// is answered in full, whatever the timing, and nothing after it. It counts the connections it
// relays and keeps the commands it forwarded, so a test sees what reached the server through it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessary::testing {

class CuttingProxy {
public:
    // Relays to 127.0.0.1:targetPort; each connection is cut once the client has sent `count`
    // commands holding `word` (the last of them is not forwarded) and the server has answered the
    // command forwarded before it.
    CuttingProxy(std::int64_t targetPort, std::string word, int count)
        : m_targetPort(static_cast<std::uint16_t>(targetPort)), m_word(std::move(word)), m_count(count) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    // Relays without ever cutting.
    explicit CuttingProxy(std::int64_t targetPort) : CuttingProxy(targetPort, {}, 0) {}
    ~CuttingProxy() {
        m_stopped = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        for (auto& relay : m_relays)
            relay.join();
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    std::int64_t port() const { return m_port; }
    int cuts() const { return m_cuts; }
    // Connections relayed so far, and those of them still open.
    int connections() const { return m_connections; }
    int openConnections() const { return m_open; }
    // Commands forwarded to the server that hold `text`, over every connection.
    int forwarded(std::string_view text) const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_forwarded.begin(), m_forwarded.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    void acceptLoop() {
        for (;;) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            if (m_stopped) {
                ::close(client);
                return;
            }
            ++m_connections;
            ++m_open;
            m_relays.emplace_back([this, client] {
                relay(client);
                --m_open;
            });
        }
    }

    void relay(int client) {
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_targetPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        std::string pending; // the client's unfinished line
        std::string answering; // the server's unfinished line
        std::string lastTag;   // of the last command forwarded
        bool answered = true;  // whether the server has answered it
        bool cut = false;      // then only that answer is still relayed
        int seen = 0;
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        while (!m_stopped) {
            if (::poll(fds, 2, 200) < 0)
                break;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t count = ::read(server, buffer, sizeof buffer);
                if (count <= 0 || !writeAll(client, buffer, count))
                    break;
                if (answers(answering, std::string_view(buffer, static_cast<std::size_t>(count)), lastTag))
                    answered = true;
                if (cut && answered)
                    break;
            }
            if (!cut && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t count = ::read(client, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                pending.append(buffer, static_cast<std::size_t>(count));
                std::size_t end;
                while ((end = pending.find("\r\n")) != std::string::npos) {
                    std::string line = pending.substr(0, end + 2);
                    pending.erase(0, end + 2);
                    if (m_count > 0 && line.find(m_word) != std::string::npos && ++seen >= m_count) {
                        cut = true;
                        ++m_cuts;
                        break;
                    }
                    if (!writeAll(server, line.data(), static_cast<ssize_t>(line.size())))
                        break;
                    {
                        std::lock_guard lock(m_mutex);
                        m_forwarded.push_back(line);
                    }
                    if (const std::size_t space = line.find(' '); space != std::string::npos && space > 0) {
                        lastTag = line.substr(0, space);
                        answered = false;
                    }
                }
                if (cut && answered)
                    break;
                // The client's later commands are never read: the server's answers are all that moves.
                if (cut)
                    fds[0].fd = -1;
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    // Whether `data`, after what `partial` holds of the server's last unfinished line, completes the
    // tagged answer to `tag`.
    static bool answers(std::string& partial, std::string_view data, const std::string& tag) {
        partial.append(data);
        std::size_t end;
        while ((end = partial.find("\r\n")) != std::string::npos) {
            const bool tagged = partial.compare(0, tag.size() + 1, tag + ' ') == 0;
            partial.erase(0, end + 2);
            if (tagged)
                return true;
        }
        return false;
    }

    static bool writeAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }

    std::uint16_t m_targetPort;
    std::string m_word;
    int m_count;
    int m_listener = -1;
    std::int64_t m_port = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_cuts{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_open{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_forwarded;
    std::thread m_thread;
    std::vector<std::thread> m_relays; // touched by the accept thread only, joined after it
};

} // namespace tessary::testing
