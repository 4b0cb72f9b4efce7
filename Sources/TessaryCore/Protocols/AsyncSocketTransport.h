// The one MailTransport: POSIX TCP with OpenSSL 3 for implicit TLS and in-place STARTTLS.
// Connects, lines, literal receives and sends are bounded by the one timeout as MailTransport
// describes (poll), and a close() from another thread wakes a blocked read through a wake pipe.
#pragma once

#include "Models/MailAccount.h"
#include "Protocols/MailTransport.h"
#include "Protocols/TransportError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace tessary {

class AsyncSocketTransport final : public MailTransport {
public:
    // A server line longer than this is a protocol failure (TransportError lineTooLong).
    static constexpr std::size_t maxLineLength = 64u * 1024u * 1024u;
    // Largest single receive.
    static constexpr std::size_t receiveChunkSize = 65536;

    // Stores the values; no check, no I/O.
    AsyncSocketTransport(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds);
    ~AsyncSocketTransport() override;
    AsyncSocketTransport(const AsyncSocketTransport&) = delete;
    AsyncSocketTransport& operator=(const AsyncSocketTransport&) = delete;

    // A PEM file of CA certificates trusted in addition to the system store (the test CA).
    // Verification of the peer and its host name is never switched off.
    void setExtraCAFile(std::optional<std::string> path);
    // The same for every transport made afterwards that has no setting of its own.
    static void setDefaultExtraCAFile(std::optional<std::string> path);

    const std::string& host() const { return m_host; }
    std::int64_t port() const { return m_port; }
    SecurityMode security() const { return m_security; }
    double timeoutSeconds() const { return m_timeoutSeconds; }
    bool isConnected() const { return m_connected.load(); }

    void connect() override;
    std::string readLine() override;
    Bytes readExact(std::size_t count) override;
    using MailTransport::write;
    void write(std::string_view bytes) override;
    void upgradeToTLS() override;
    void close() noexcept override;

private:
    class Operation;
    enum class Wait { readable, writable };
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadline() const;
    void fillBuffer(Clock::time_point deadline);
    std::size_t receiveInto(std::uint8_t* destination, std::size_t capacity, Clock::time_point deadline);
    std::size_t receiveRaw(std::uint8_t* destination, std::size_t capacity, Clock::time_point deadline);
    void sendRaw(const std::uint8_t* data, std::size_t size, Clock::time_point deadline);
    void waitFor(Wait what, Clock::time_point deadline);
    void connectSocket(Clock::time_point deadline);
    void handshake(Clock::time_point deadline);
    void flushTLSOutput(Clock::time_point deadline);
    void pumpTLSInput(Clock::time_point deadline);
    void releaseResources() noexcept;
    std::size_t buffered() const { return m_buffer.size() - m_bufferStart; }
    void compactBuffer();

    const std::string m_host;
    const std::int64_t m_port;
    const SecurityMode m_security;
    const double m_timeoutSeconds;
    std::optional<std::string> m_extraCAFile;

    int m_fd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    SSL_CTX* m_sslContext = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_tlsIn = nullptr;  // network -> OpenSSL (owned by m_ssl)
    BIO* m_tlsOut = nullptr; // OpenSSL -> network (owned by m_ssl)

    // Received and not yet consumed bytes are m_buffer[m_bufferStart...].
    Bytes m_buffer;
    std::size_t m_bufferStart = 0;
    std::size_t m_lineScanFrom = 0;

    std::atomic<bool> m_connected{false};
    // Guards the close protocol: an operation in flight keeps the descriptors alive; close()
    // only wakes it, and the last operation out releases them.
    std::mutex m_stateMutex;
    bool m_closeRequested = false;
    int m_activeOperations = 0;
};

} // namespace tessary
