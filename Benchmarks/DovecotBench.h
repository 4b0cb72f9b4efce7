// The Dovecot rig for the benchmarks: its published values (starting a private rig when none
// runs) and the floor client, a minimal blocking OpenSSL client that sends raw IMAP lines and only
// looks for their tagged completions.
#pragma once

#include "Protocols/IMAPClient.h"

#include "TestSupport.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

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
    std::size_t readUntil(const std::string& lineStart) {
        // The stream seen so far starts with a line break, so the first line is found too.
        const std::string marker = "\n" + lineStart;
        std::string tail = "\n";
        std::size_t total = 0;
        char chunk[65536];
        for (;;) {
            int count = SSL_read(m_ssl, chunk, sizeof chunk);
            if (count <= 0)
                throw std::runtime_error("raw read failed");
            total += static_cast<std::size_t>(count);
            tail.append(chunk, static_cast<std::size_t>(count));
            std::size_t found = tail.rfind(marker);
            if (found != std::string::npos && tail.find("\r\n", found + 1) != std::string::npos)
                return total;
            if (tail.size() > 8192)
                tail.erase(0, tail.size() - 4096); // completion lines are far shorter
        }
    }

    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
};

// The header fields a sync fetches, as one FETCH item list.
inline constexpr const char* syncHeaderFields =
    "(UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE)])";

} // namespace tessary::bench
