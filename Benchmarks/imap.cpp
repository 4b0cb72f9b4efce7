// Header sync speed against the Dovecot rig over TLS: the client fetching 10,000 headers in
// batches of 50 UIDs, as a sync does, beside the floor of one raw "UID FETCH 1:*" of the same
// fields read by a minimal OpenSSL client that only looks for the tagged completion.
// Uses a running rig ($TESSARY_RIG_DIR/dovecot) or starts and stops one of its own.
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/IMAPClient.h"

#include "DovecotBench.h"

#include <benchmark/benchmark.h>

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

bench::DovecotRigValues g_rig;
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
void BM_FloorRawUIDFetchAll(benchmark::State& state) {
    bench::RawIMAPClient raw(g_rig);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bytes = raw.command(std::string("c UID FETCH 1:* ") + bench::syncHeaderFields, "c ");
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::DovecotRigScope rig;
    g_rig = rig.values();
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
