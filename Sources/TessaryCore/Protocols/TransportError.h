// Connection-level failures of the socket transport. The protocol clients pass them through
// unchanged, and the sync engine tests for them to end a whole run.
#pragma once

#include "Platform/TessaryError.h"

#include <cstdint>
#include <string>

namespace tessary {

class TransportError : public TessaryErrorBase<TransportError> {
public:
    enum class Kind {
        invalidEndpoint,       // host, port
        connectionFailed,      // message
        tlsFailed,             // message
        closed,
        timeout,
        tlsUpgradeUnsupported,
        lineTooLong,           // the peer sent a line above AsyncSocketTransport::maxLineLength
    };

    static TransportError invalidEndpoint(std::string host, std::int64_t port);
    static TransportError connectionFailed(std::string message);
    static TransportError tlsFailed(std::string message);
    static TransportError closed();
    static TransportError timeout();
    static TransportError tlsUpgradeUnsupported();
    static TransportError lineTooLong();

    Kind kind() const { return m_kind; }
    // Payloads: host and port of invalidEndpoint, message of connectionFailed and tlsFailed.
    const std::string& host() const { return m_host; }
    std::int64_t port() const { return m_port; }
    const std::string& message() const { return m_message; }

    bool operator==(const TransportError& other) const {
        return m_kind == other.m_kind && m_host == other.m_host && m_port == other.m_port
            && m_message == other.m_message;
    }

private:
    TransportError(Kind kind, std::string host, std::int64_t port, std::string message);

    Kind m_kind;
    std::string m_host;
    std::int64_t m_port = 0;
    std::string m_message;
};

// The case's name.
std::string toString(TransportError::Kind kind);

} // namespace tessary
