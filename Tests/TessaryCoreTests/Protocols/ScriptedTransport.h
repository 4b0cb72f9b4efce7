// An in-memory MailTransport that plays a recorded server transcript and keeps every byte the
// client sent, for replies no real server can be made to send.
#pragma once

#include "Protocols/MailTransport.h"
#include "Protocols/TransportError.h"

#include <string>

namespace tessary::testing {

class ScriptedTransport final : public MailTransport {
public:
    // `serverBytes` is everything the server will send, in order. When it runs out, reads fail
    // with `closed` (or `timeout` when endsWithTimeout is set).
    explicit ScriptedTransport(std::string serverBytes, bool endsWithTimeout = false)
        : m_incoming(std::move(serverBytes)), m_endsWithTimeout(endsWithTimeout) {}

    void connect() override { m_connected = true; }
    std::string readLine() override {
        requireOpen();
        std::size_t lf = m_incoming.find('\n', m_position);
        if (lf == std::string::npos)
            exhausted();
        std::size_t end = lf > m_position && m_incoming[lf - 1] == '\r' ? lf - 1 : lf;
        std::string line = m_incoming.substr(m_position, end - m_position);
        m_position = lf + 1;
        m_conversation += "S: " + line + "\n";
        return line;
    }
    Bytes readExact(std::size_t count) override {
        if (count == 0)
            return {};
        requireOpen();
        if (m_incoming.size() - m_position < count)
            exhausted();
        Bytes bytes(m_incoming.begin() + static_cast<std::ptrdiff_t>(m_position),
                    m_incoming.begin() + static_cast<std::ptrdiff_t>(m_position + count));
        m_position += count;
        return bytes;
    }
    using MailTransport::write;
    void write(std::string_view bytes) override {
        requireOpen();
        m_sent.append(bytes);
        m_conversation += "C: " + std::string(bytes);
    }
    void upgradeToTLS() override {
        requireOpen();
        ++m_upgrades;
    }
    void close() noexcept override {
        m_connected = false;
        m_closed = true;
    }

    const std::string& sent() const { return m_sent; }
    // Both directions in the order they happened: "C: " before what the client wrote, "S: "
    // before each line it read.
    const std::string& conversation() const { return m_conversation; }
    bool isClosed() const { return m_closed; }
    int upgrades() const { return m_upgrades; }
    bool allConsumed() const { return m_position == m_incoming.size(); }

private:
    void requireOpen() const {
        if (!m_connected)
            throw TransportError::closed();
    }
    [[noreturn]] void exhausted() const {
        if (m_endsWithTimeout)
            throw TransportError::timeout();
        throw TransportError::closed();
    }

    std::string m_incoming;
    std::size_t m_position = 0;
    bool m_endsWithTimeout;
    std::string m_sent;
    std::string m_conversation;
    bool m_connected = false;
    bool m_closed = false;
    int m_upgrades = 0;
};

} // namespace tessary::testing
