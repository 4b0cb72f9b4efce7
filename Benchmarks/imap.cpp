// Header sync speed against the Dovecot rig over TLS: the client fetching 10,000 headers in
// batches of 50 UIDs, as a sync does, beside the floor of one raw "UID FETCH 1:*" of the same
// fields read by a minimal OpenSSL client that only looks for the tagged completion.
// Uses a running rig ($TESSARY_RIG_DIR/dovecot) or starts and stops one of its own.
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/IMAPClient.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <stdexcept>

using namespace tessary;

namespace {

constexpr std::size_t batchSize = 50;
const char* const headerFields =
    "(UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE)])";

struct Rig {
    std::string host = "localhost";
    std::int64_t port = 0;
    std::string caFile;
    std::string user;
    std::string password;
    std::size_t messages = 0;
};

Rig g_rig;
// Totals over every timed iteration, for the closing comparison line.
struct Rate {
    double messages = 0;
    double seconds = 0;
    double perSecond() const { return seconds > 0 ? messages / seconds : 0; }
};
Rate g_client;
Rate g_floor;

std::unique_ptr<IMAPClient> loggedInClient() {
    auto transport = std::make_unique<AsyncSocketTransport>(g_rig.host, g_rig.port, SecurityMode::implicitTLS, 60);
    transport->setExtraCAFile(g_rig.caFile);
    auto client = std::make_unique<IMAPClient>(std::move(transport), SecurityMode::implicitTLS);
    client->connect();
    client->login(g_rig.user, g_rig.password, false);
    client->examine("INBOX");
    return client;
}

void BM_ClientHeadersInBatchesOf50(benchmark::State& state) {
    auto client = loggedInClient();
    std::vector<std::uint32_t> uids = client->searchAllUIDs(0);
    std::size_t fetched = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fetched = 0;
        for (std::size_t offset = 0; offset < uids.size(); offset += batchSize) {
            std::vector<std::uint32_t> batch(uids.begin() + static_cast<std::ptrdiff_t>(offset),
                                             uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), offset + batchSize)));
            auto headers = client->fetchHeaders(batch);
            fetched += headers.size();
            benchmark::DoNotOptimize(headers.data());
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_client.messages += static_cast<double>(fetched);
        g_client.seconds += seconds;
    }
    if (fetched != g_rig.messages)
        state.SkipWithError("the client did not fetch every header");
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kIsIterationInvariantRate);
    client->logout();
}

// The floor: blocking OpenSSL, one command, bytes counted until the tagged completion.
class RawClient {
public:
    RawClient() {
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_context, g_rig.caFile.c_str(), nullptr);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(g_rig.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("raw connect failed");
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set1_host(m_ssl, "localhost");
        SSL_set_tlsext_host_name(m_ssl, "localhost");
        if (SSL_connect(m_ssl) != 1)
            throw std::runtime_error("raw TLS handshake failed");
        readUntil("* OK");
        command("a LOGIN " + IMAPClient::quote(g_rig.user) + " " + IMAPClient::quote(g_rig.password), "a ");
        command("b EXAMINE INBOX", "b ");
    }
    ~RawClient() {
        SSL_free(m_ssl);
        ::close(m_fd);
        SSL_CTX_free(m_context);
    }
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

void BM_FloorRawUIDFetchAll(benchmark::State& state) {
    RawClient raw;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bytes = raw.command(std::string("c UID FETCH 1:* ") + headerFields, "c ");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_floor.messages += static_cast<double>(g_rig.messages);
        g_floor.seconds += seconds;
    }
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(g_rig.messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_ClientHeadersInBatchesOf50)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FloorRawUIDFetchAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The rig's published values, starting a private rig when none runs.
class RigScope {
public:
    RigScope() {
        if (!tessary::testing::rigValue("dovecot", "IMAPS_PORT")) {
            m_own = std::filesystem::temp_directory_path() / ("tessary-bench-imap-" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_own);
            std::string command = std::string(TESSARY_SOURCE_DIR) + "/scripts/rigs/dovecot start " + (m_own / "dovecot").string();
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("cannot start the Dovecot rig");
            ::setenv("TESSARY_RIG_DIR", m_own.c_str(), 1);
        }
        auto value = [](const char* key) { return tessary::testing::requireRigValue("dovecot", key); };
        g_rig.port = std::stoll(value("IMAPS_PORT"));
        g_rig.caFile = value("CA_FILE");
        g_rig.user = value("BENCH_USER");
        g_rig.password = value("BENCH_PASSWORD");
        g_rig.messages = std::stoul(value("BENCH_MESSAGES"));
    }
    ~RigScope() {
        if (m_own.empty())
            return;
        std::string command = std::string(TESSARY_SOURCE_DIR) + "/scripts/rigs/dovecot stop " + (m_own / "dovecot").string();
        [[maybe_unused]] int ignored = std::system(command.c_str());
        std::error_code error;
        std::filesystem::remove_all(m_own, error);
    }

private:
    std::filesystem::path m_own;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RigScope rig;
    {
        // Dovecot indexes the benchmark mailbox on first use; keep that out of the timings.
        auto warm = loggedInClient();
        auto uids = warm->searchAllUIDs(0);
        warm->fetchHeaders(uids);
        warm->logout();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_client.perSecond() > 0 && g_floor.perSecond() > 0)
        std::printf("imap headers over TLS: client %.0f messages/s (batches of %zu UIDs), raw UID FETCH 1:* floor %.0f "
                    "messages/s, client/floor %.2f\n",
                    g_client.perSecond(), batchSize, g_floor.perSecond(), g_client.perSecond() / g_floor.perSecond());
    return 0;
}
