// A scripted peer on a loopback port, for replies no real server can be made to send: it
// accepts one connection and runs the script on it in its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tessary::testing {

class LoopbackPeer {
public:
    // `script` runs with the accepted socket; without one the peer accepts and stays silent
    // until it is destroyed.
    explicit LoopbackPeer(std::function<void(int fd)> script = {}) : m_script(std::move(script)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 4) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (::pipe(m_stop) != 0)
            throw std::runtime_error("pipe");
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackPeer() {
        char byte = 1;
        [[maybe_unused]] auto ignored = ::write(m_stop[1], &byte, 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return m_port; }

    static void send(int fd, const std::string& bytes) {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            ssize_t count = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            offset += static_cast<std::size_t>(count);
        }
    }
    // One line from the client without CR LF ("" when the client went away).
    static std::string readLine(int fd) {
        std::string line;
        char c;
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c == '\n')
                break;
            line.push_back(c);
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    // Waits until the test ends the peer (or at most `seconds`).
    void waitForStop(double seconds = 30) const {
        pollfd fd{m_stop[0], POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(seconds * 1000));
    }

private:
    void run() {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, 30000) <= 0 || fds[1].revents)
            return;
        int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        if (m_script)
            m_script(fd);
        else
            waitForStop();
        ::close(fd);
    }

    std::function<void(int)> m_script;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace tessary::testing
