// The Dovecot rig for the benchmarks: its published values (starting a private rig when none
// runs) and the floor client, a minimal blocking OpenSSL client that sends raw IMAP lines and only
// reads until their tagged completions, so it costs no more than reading the bytes.
#pragma once

#include "Protocols/IMAPClient.h"

#include "TestSupport.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::bench {

struct DovecotRigValues {
    std::string host = "localhost";
    std::int64_t port = 0;
    std::string caFile;
    std::string user;
    std::string password;
    std::size_t messages = 0;
};

// The rig's published values, starting a private rig when none runs; a private rig is stopped again.
class DovecotRigScope {
public:
    DovecotRigScope() {
        if (!tessary::testing::rigValue("dovecot", "IMAPS_PORT")) {
            m_own = std::filesystem::temp_directory_path() / ("tessary-bench-dovecot-" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_own);
            std::string command = std::string(TESSARY_SOURCE_DIR) + "/scripts/rigs/dovecot start " + (m_own / "dovecot").string();
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("cannot start the Dovecot rig");
            ::setenv("TESSARY_RIG_DIR", m_own.c_str(), 1);
        }
        auto value = [](const char* key) { return tessary::testing::requireRigValue("dovecot", key); };
        m_values.port = std::stoll(value("IMAPS_PORT"));
        m_values.caFile = value("CA_FILE");
        m_values.user = value("BENCH_USER");
        m_values.password = value("BENCH_PASSWORD");
        m_values.messages = std::stoul(value("BENCH_MESSAGES"));
    }
    ~DovecotRigScope() {
        if (m_own.empty())
            return;
        std::string command = std::string(TESSARY_SOURCE_DIR) + "/scripts/rigs/dovecot stop " + (m_own / "dovecot").string();
        [[maybe_unused]] int ignored = std::system(command.c_str());
        std::error_code error;
        std::filesystem::remove_all(m_own, error);
    }
    DovecotRigScope(const DovecotRigScope&) = delete;
    DovecotRigScope& operator=(const DovecotRigScope&) = delete;

    const DovecotRigValues& values() const { return m_values; }

private:
    std::filesystem::path m_own;
    DovecotRigValues m_values;
};

// Connects over TLS, reads the greeting and logs in; `examine` opens a mailbox read-only.
class RawIMAPClient {
public:
    explicit RawIMAPClient(const DovecotRigValues& rig, const char* examine = "INBOX") {
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_context, rig.caFile.c_str(), nullptr);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(rig.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("raw connect failed");
        // Whole socket reads, not a header and a body read per TLS record.
        SSL_CTX_set_read_ahead(m_context, 1);
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set1_host(m_ssl, rig.host.c_str());
        SSL_set_tlsext_host_name(m_ssl, rig.host.c_str());
        if (SSL_connect(m_ssl) != 1)
            throw std::runtime_error("raw TLS handshake failed");
        readUntil("* OK");
        command("a LOGIN " + IMAPClient::quote(rig.user) + " " + IMAPClient::quote(rig.password), "a ");
        if (examine)
            command(std::string("b EXAMINE ") + examine, "b ");
    }
    ~RawIMAPClient() {
        SSL_free(m_ssl);
        ::close(m_fd);
        SSL_CTX_free(m_context);
    }
    RawIMAPClient(const RawIMAPClient&) = delete;
    RawIMAPClient& operator=(const RawIMAPClient&) = delete;

    // Sends the line and reads until a line starting with `completion`; returns the bytes read.
    std::size_t command(const std::string& line, const std::string& completion) {
        std::string wire = line + "\r\n";
        SSL_write(m_ssl, wire.data(), static_cast<int>(wire.size()));
        return readUntil(completion);
    }

private:
    // The floor only reads: records go straight into one large buffer, and since the server sends
    // nothing after the completion, only the last line of what has arrived is looked at, and only
    // when a read ends a line.
    std::size_t readUntil(const std::string& lineStart) {
        std::size_t total = 0;
        std::size_t filled = 0;
        for (;;) {
            if (m_buffer.size() - filled < 16 * 1024) {
                // Keep the unfinished last line (completion lines are short) and start over.
                std::size_t kept = std::min<std::size_t>(filled, 1024);
                std::memmove(m_buffer.data(), m_buffer.data() + filled - kept, kept);
                filled = kept;
            }
            int count = SSL_read(m_ssl, m_buffer.data() + filled, static_cast<int>(m_buffer.size() - filled));
            if (count <= 0)
                throw std::runtime_error("raw read failed");
            total += static_cast<std::size_t>(count);
            filled += static_cast<std::size_t>(count);
            if (filled < 2 || m_buffer[filled - 2] != '\r' || m_buffer[filled - 1] != '\n')
                continue;
            const char* end = m_buffer.data() + filled - 2;
            const void* newline = filled > 2 ? ::memrchr(m_buffer.data(), '\n', filled - 2) : nullptr;
            const char* line = newline ? static_cast<const char*>(newline) + 1 : m_buffer.data();
            if (static_cast<std::size_t>(end - line) >= lineStart.size() &&
                std::memcmp(line, lineStart.data(), lineStart.size()) == 0)
                return total;
        }
    }

    std::vector<char> m_buffer = std::vector<char>(4 * 1024 * 1024);
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
};

// The header fields a sync fetches, as one FETCH item list.
inline constexpr const char* syncHeaderFields =
    "(UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE)])";

} // namespace tessary::bench
