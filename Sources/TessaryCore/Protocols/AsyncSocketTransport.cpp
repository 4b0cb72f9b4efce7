// POSIX sockets with poll-bounded operations and OpenSSL over memory BIOs, so every byte goes
// through our own send (MSG_NOSIGNAL) and receive, and one poll set also watches the wake pipe.
#include "Protocols/AsyncSocketTransport.h"

#include "Platform/Text.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessary {

namespace {

std::mutex& defaultCAMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& defaultCAFile() {
    static std::optional<std::string> path;
    return path;
}

std::string errnoText(int error) { return std::strerror(error); }

// The oldest queued OpenSSL error, or the fallback when the queue is empty.
std::string openSSLErrorText(const std::string& fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// One getaddrinfo on a thread of its own, which may outlive an impatient caller.
struct Resolution {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int status = 0;
    std::string error;
    addrinfo* addresses = nullptr;
    ~Resolution() {
        if (addresses)
            ::freeaddrinfo(addresses);
    }
};

std::shared_ptr<Resolution> resolve(const std::string& host, const std::string& service) {
    auto resolution = std::make_shared<Resolution>();
    std::thread([resolution, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* addresses = nullptr;
        int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
        if (status != 0) {
            hints.ai_flags = 0; // a loopback-only machine has no "configured" address family
            status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
        }
        std::string error = status == 0 ? std::string() : status == EAI_SYSTEM ? errnoText(errno) : gai_strerror(status);
        std::lock_guard lock(resolution->mutex);
        resolution->status = status;
        resolution->error = std::move(error);
        resolution->addresses = status == 0 ? addresses : nullptr;
        resolution->done = true;
        resolution->finished.notify_all();
    }).detach();
    return resolution;
}

bool isIPAddress(const std::string& host) {
    unsigned char scratch[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), scratch) == 1 || inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

} // namespace

// Brackets one public operation: refuses to start on a closed transport, and lets the last
// operation out release what a concurrent close() could not.
class AsyncSocketTransport::Operation {
public:
    // `refusal` makes the error thrown when the transport is closed already.
    explicit Operation(AsyncSocketTransport& transport, TransportError (*refusal)() = &TransportError::closed)
        : m_transport(transport) {
        std::lock_guard lock(transport.m_stateMutex);
        if (transport.m_closeRequested)
            throw refusal();
        ++transport.m_activeOperations;
    }
    ~Operation() {
        std::lock_guard lock(m_transport.m_stateMutex);
        if (--m_transport.m_activeOperations == 0 && m_transport.m_closeRequested)
            m_transport.releaseResources();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    AsyncSocketTransport& m_transport;
};

AsyncSocketTransport::AsyncSocketTransport(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds)
    : m_host(std::move(host)), m_port(port), m_security(security), m_timeoutSeconds(timeoutSeconds) {
    std::lock_guard lock(defaultCAMutex());
    m_extraCAFile = defaultCAFile();
}

AsyncSocketTransport::~AsyncSocketTransport() {
    std::lock_guard lock(m_stateMutex);
    m_closeRequested = true;
    m_connected = false;
    releaseResources();
}

void AsyncSocketTransport::setExtraCAFile(std::optional<std::string> path) { m_extraCAFile = std::move(path); }

void AsyncSocketTransport::setDefaultExtraCAFile(std::optional<std::string> path) {
    std::lock_guard lock(defaultCAMutex());
    defaultCAFile() = std::move(path);
}

AsyncSocketTransport::Clock::time_point AsyncSocketTransport::deadline() const {
    double seconds = std::isfinite(m_timeoutSeconds) ? std::max(m_timeoutSeconds, 0.001) : 3600.0 * 24;
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

void AsyncSocketTransport::connect() {
    if (m_host.empty() || m_port < 1 || m_port > 65535)
        throw TransportError::invalidEndpoint(m_host, m_port);
    Operation operation(*this);
    if (m_connected || m_fd >= 0)
        throw TransportError::connectionFailed("already connected");
    try {
        // One timeout for the whole connect, the TLS handshake of implicit TLS included.
        auto until = deadline();
        connectSocket(until);
        if (m_security == SecurityMode::implicitTLS)
            handshake(until);
    } catch (const TransportError& error) {
        std::lock_guard lock(m_stateMutex);
        bool closing = m_closeRequested;
        releaseResources();
        if (closing)
            throw TransportError::closed();
        // A TLS failure during the connect of implicit TLS is a failed connection.
        if (error.kind() == TransportError::Kind::tlsFailed)
            throw TransportError::connectionFailed(error.message());
        throw;
    }
    // A close() that came in after the handshake but before this point wins: the connection
    // must not be reported as open once close() has returned.
    std::lock_guard lock(m_stateMutex);
    if (m_closeRequested)
        throw TransportError::closed();
    m_connected = true;
}

void AsyncSocketTransport::connectSocket(Clock::time_point until) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw TransportError::connectionFailed(errnoText(errno));
    {
        std::lock_guard lock(m_stateMutex);
        m_wakeRead = pipeEnds[0];
        m_wakeWrite = pipeEnds[1];
    }

    auto resolution = resolve(m_host, std::to_string(m_port));
    // Name resolution has no timeout of its own: wait for it no longer than the connect may take.
    {
        std::unique_lock lock(resolution->mutex);
        while (!resolution->done) {
            auto now = Clock::now();
            if (now >= until)
                throw TransportError::timeout();
            resolution->finished.wait_until(lock, std::min(until, now + std::chrono::milliseconds(50)));
            std::lock_guard stateLock(m_stateMutex);
            if (m_closeRequested)
                throw TransportError::closed();
        }
    }
    if (resolution->status != 0)
        throw TransportError::connectionFailed(resolution->error);
    addrinfo* addresses = resolution->addresses;

    std::string lastError = "no address";
    for (addrinfo* address = addresses; address; address = address->ai_next) {
        int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            lastError = errnoText(errno);
            continue;
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_fd = fd;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            return;
        if (errno == EINPROGRESS) {
            waitFor(Wait::writable, until); // throws timeout or closed
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return;
            lastError = errnoText(error);
        } else {
            lastError = errnoText(errno);
        }
        std::lock_guard lock(m_stateMutex);
        ::close(fd);
        m_fd = -1;
    }
    throw TransportError::connectionFailed(lastError);
}

void AsyncSocketTransport::waitFor(Wait what, Clock::time_point until) {
    for (;;) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (remaining <= 0) {
            // A timed-out conversation cannot be resumed: a late reply would be read as the
            // answer to the next command. The connection is cancelled, as a close would.
            m_connected = false;
            ::shutdown(m_fd, SHUT_RDWR);
            throw TransportError::timeout();
        }
        pollfd fds[2] = {{m_fd, static_cast<short>(what == Wait::readable ? POLLIN : POLLOUT), 0},
                         {m_wakeRead, POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(remaining + 1, 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw TransportError::connectionFailed(errnoText(errno));
        }
        if (fds[1].revents != 0)
            throw TransportError::closed();
        if (fds[0].revents != 0)
            return; // readiness, hang-up or error: the next call reports which
    }
}

std::size_t AsyncSocketTransport::receiveRaw(std::uint8_t* destination, std::size_t capacity, Clock::time_point until) {
    for (;;) {
        ssize_t count = ::recv(m_fd, destination, capacity, 0);
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (count == 0)
            throw TransportError::closed();
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw TransportError::connectionFailed(errnoText(errno));
        waitFor(Wait::readable, until);
    }
}

void AsyncSocketTransport::sendRaw(const std::uint8_t* data, std::size_t size, Clock::time_point until) {
    while (size > 0) {
        ssize_t count = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (count > 0) {
            data += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw TransportError::connectionFailed(errnoText(errno));
        waitFor(Wait::writable, until);
    }
}

void AsyncSocketTransport::flushTLSOutput(Clock::time_point until) {
    std::uint8_t chunk[receiveChunkSize];
    while (BIO_ctrl_pending(m_tlsOut) > 0) {
        int count = BIO_read(m_tlsOut, chunk, sizeof chunk);
        if (count <= 0)
            break;
        sendRaw(chunk, static_cast<std::size_t>(count), until);
    }
}

void AsyncSocketTransport::pumpTLSInput(Clock::time_point until) {
    std::uint8_t chunk[receiveChunkSize];
    std::size_t count = receiveRaw(chunk, sizeof chunk, until);
    BIO_write(m_tlsIn, chunk, static_cast<int>(count));
}

namespace {

// Loading the system's CA store costs tens of milliseconds per context, more than the rest of a
// loopback connection: one configured context is shared by every transport with the same extra
// CA file (a context is safe to share between threads once it is set up).
//
// The holder is never destroyed: transports on other threads may still take a context while the
// process exits, and OpenSSL's own exit handler may already have run. Reached through a static
// pointer, the contexts stay reachable to the end, not leaked.
SSL_CTX* sharedClientContext(const std::optional<std::string>& extraCAFile) {
    struct Holder {
        std::mutex mutex;
        std::map<std::optional<std::string>, SSL_CTX*> contexts;
    };
    static Holder* const holder = new Holder;
    std::lock_guard lock(holder->mutex);
    SSL_CTX*& shared = holder->contexts[extraCAFile];
    if (!shared) {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        if (!context)
            throw TransportError::tlsFailed(openSSLErrorText("cannot create a TLS context"));
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(context) != 1)
            ERR_clear_error();
        if (extraCAFile && SSL_CTX_load_verify_locations(context, extraCAFile->c_str(), nullptr) != 1) {
            SSL_CTX_free(context);
            throw TransportError::tlsFailed(openSSLErrorText("cannot load the CA file " + *extraCAFile));
        }
        shared = context;
    }
    SSL_CTX_up_ref(shared);
    return shared;
}

} // namespace

void AsyncSocketTransport::handshake(Clock::time_point until) {
    SSL_CTX* context = sharedClientContext(m_extraCAFile);
    {
        std::lock_guard lock(m_stateMutex);
        m_sslContext = context;
    }

    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!ssl || !in || !out) {
        SSL_free(ssl);
        BIO_free(in);
        BIO_free(out);
        throw TransportError::tlsFailed(openSSLErrorText("cannot create a TLS session"));
    }
    SSL_set_bio(ssl, in, out);
    {
        std::lock_guard lock(m_stateMutex);
        m_ssl = ssl;
        m_tlsIn = in;
        m_tlsOut = out;
    }
    if (isIPAddress(m_host)) {
        // SNI carries names only; an address is checked against the certificate's IP entries.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), m_host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, m_host.c_str());
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl, m_host.c_str()) != 1)
            throw TransportError::tlsFailed(openSSLErrorText("invalid host name"));
    }
    SSL_set_connect_state(ssl);

    for (;;) {
        ERR_clear_error();
        int result = SSL_do_handshake(ssl);
        flushTLSOutput(until);
        if (result == 1)
            return;
        int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ) {
            pumpTLSInput(until);
            continue;
        }
        long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK)
            throw TransportError::tlsFailed(std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify));
        throw TransportError::tlsFailed(openSSLErrorText("TLS handshake failed"));
    }
}

std::size_t AsyncSocketTransport::receiveInto(std::uint8_t* destination, std::size_t capacity, Clock::time_point until) {
    if (!m_connected)
        throw TransportError::closed();
    capacity = std::min(capacity, receiveChunkSize);
    if (!m_ssl) {
        waitFor(Wait::readable, until);
        return receiveRaw(destination, capacity, until);
    }
    for (;;) {
        ERR_clear_error();
        int count = SSL_read(m_ssl, destination, static_cast<int>(capacity));
        int error = count > 0 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, count);
        flushTLSOutput(until); // post-handshake replies (key updates)
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (error == SSL_ERROR_WANT_READ) {
            pumpTLSInput(until);
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN)
            throw TransportError::closed();
        throw TransportError::connectionFailed(openSSLErrorText("TLS read failed"));
    }
}

void AsyncSocketTransport::compactBuffer() {
    if (m_bufferStart == m_buffer.size()) {
        m_buffer.clear();
        m_bufferStart = 0;
        m_lineScanFrom = 0;
    } else if (m_bufferStart > (1u << 20) && m_bufferStart > m_buffer.size() / 2) {
        // Occasional, amortised: consumption itself only moves the offset.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_bufferStart));
        // readExact may have consumed past the scan mark; bytes before the start are gone anyway.
        m_lineScanFrom = m_lineScanFrom > m_bufferStart ? m_lineScanFrom - m_bufferStart : 0;
        m_bufferStart = 0;
    }
}

void AsyncSocketTransport::fillBuffer(Clock::time_point until) {
    compactBuffer();
    std::size_t old = m_buffer.size();
    m_buffer.resize(old + receiveChunkSize);
    std::size_t count = 0;
    try {
        count = receiveInto(m_buffer.data() + old, receiveChunkSize, until);
    } catch (...) {
        m_buffer.resize(old);
        throw;
    }
    m_buffer.resize(old + count);
}

std::string AsyncSocketTransport::readLine() {
    Operation operation(*this);
    if (!m_connected)
        throw TransportError::closed();
    // One deadline for the whole line: a peer that trickles bytes cannot hold the read open.
    const auto until = deadline();
    m_lineScanFrom = std::max(m_lineScanFrom, m_bufferStart);
    for (;;) {
        auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_lineScanFrom);
        auto lf = std::find(begin, m_buffer.end(), std::uint8_t('\n'));
        if (lf != m_buffer.end()) {
            std::size_t lfIndex = static_cast<std::size_t>(lf - m_buffer.begin());
            std::size_t end = lfIndex;
            if (end > m_bufferStart && m_buffer[end - 1] == '\r')
                --end;
            std::string_view raw(reinterpret_cast<const char*>(m_buffer.data()) + m_bufferStart, end - m_bufferStart);
            std::string line = text::isValidUtf8(raw) ? std::string(raw) : text::latin1ToUtf8(raw);
            m_bufferStart = lfIndex + 1;
            m_lineScanFrom = m_bufferStart;
            compactBuffer();
            return line;
        }
        m_lineScanFrom = m_buffer.size();
        if (buffered() > maxLineLength)
            throw TransportError::lineTooLong();
        fillBuffer(until);
    }
}

Bytes AsyncSocketTransport::readExact(std::size_t count) {
    if (count == 0)
        return {};
    Operation operation(*this);
    if (!m_connected)
        throw TransportError::closed();
    Bytes result(count);
    std::size_t filled = std::min(count, buffered());
    std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_bufferStart), filled, result.begin());
    m_bufferStart += filled;
    compactBuffer();
    try {
        // The rest goes straight into the result: a big literal is received once, not copied.
        // Each receive has the whole timeout, so a large literal on a slow link still arrives.
        while (filled < count)
            filled += receiveInto(result.data() + filled, count - filled, deadline());
    } catch (...) {
        // Keep what arrived, as a failed read does.
        m_buffer.insert(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_bufferStart), result.begin(),
                        result.begin() + static_cast<std::ptrdiff_t>(filled));
        throw;
    }
    return result;
}

void AsyncSocketTransport::write(std::string_view bytes) {
    Operation operation(*this);
    if (!m_connected)
        throw TransportError::closed();
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!m_ssl) {
        sendRaw(data, bytes.size(), deadline());
        return;
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // Encrypt a piece at a time, so a big APPEND never doubles in memory.
        auto until = deadline();
        int piece = static_cast<int>(std::min(bytes.size() - offset, receiveChunkSize));
        ERR_clear_error();
        int written = SSL_write(m_ssl, data + offset, piece);
        if (written <= 0)
            throw TransportError::connectionFailed(openSSLErrorText("TLS write failed"));
        offset += static_cast<std::size_t>(written);
        flushTLSOutput(until);
    }
}

void AsyncSocketTransport::upgradeToTLS() {
    if (m_security != SecurityMode::startTLS)
        throw TransportError::tlsUpgradeUnsupported();
    // Socket, buffer and TLS state are read only under the guard: a close() from another
    // thread may release them at any moment otherwise.
    Operation operation(*this, &TransportError::tlsUpgradeUnsupported);
    if (!m_connected || m_ssl)
        throw TransportError::tlsUpgradeUnsupported();
    bool pending = buffered() > 0;
    if (!pending) {
        // Bytes already waiting in the socket were sent before our handshake: injected plain text.
        std::uint8_t probe;
        ssize_t count = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        pending = count > 0;
    }
    if (pending) {
        close();
        throw TransportError::tlsFailed("STARTTLS 升级前检测到未消费的明文缓冲数据");
    }
    try {
        handshake(deadline());
    } catch (...) {
        close(); // a half-made TLS session is not usable in either direction
        throw;
    }
}

void AsyncSocketTransport::close() noexcept {
    std::lock_guard lock(m_stateMutex);
    m_closeRequested = true;
    m_connected = false;
    if (m_activeOperations > 0) {
        // Wake the blocked operation; it releases everything on its way out.
        if (m_wakeWrite >= 0) {
            char byte = 1;
            [[maybe_unused]] auto ignored = ::write(m_wakeWrite, &byte, 1);
        }
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        return;
    }
    releaseResources();
}

// Called with m_stateMutex held.
void AsyncSocketTransport::releaseResources() noexcept {
    if (m_ssl) {
        SSL_free(m_ssl); // frees both BIOs
        m_ssl = nullptr;
        m_tlsIn = nullptr;
        m_tlsOut = nullptr;
    }
    if (m_sslContext) {
        SSL_CTX_free(m_sslContext);
        m_sslContext = nullptr;
    }
    for (int* fd : {&m_fd, &m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    Bytes().swap(m_buffer);
    m_bufferStart = 0;
    m_lineScanFrom = 0;
}

} // namespace tessary
