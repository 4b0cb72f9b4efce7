// Header sync speed against the Dovecot rig over TLS: the client fetching 10,000 headers in
// batches of 50 UIDs, as a sync does, beside the floor of one raw "UID FETCH 1:*" of the same
// fields read by a minimal OpenSSL client that only reads the bytes until the tagged completion.
// Uses a running rig ($TESSARY_RIG_DIR/dovecot) or starts and stops one of its own.
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/IMAPClient.h"

#include "BenchReport.h"
#include "DovecotBench.h"

#include <benchmark/benchmark.h>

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
        fetched = 0;
        for (std::size_t offset = 0; offset < uids.size(); offset += batchSize) {
            std::vector<std::uint32_t> batch(uids.begin() + static_cast<std::ptrdiff_t>(offset),
                                             uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), offset + batchSize)));
            auto headers = client->fetchHeaders(batch);
            fetched += headers.size();
            benchmark::DoNotOptimize(headers.data());
        }
    }
    if (fetched != g_rig.messages)
        state.SkipWithError("the client did not fetch every header");
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kIsIterationInvariantRate);
    client->logout();
}

// The floor: blocking OpenSSL, one command, the reply read into one buffer until the tagged
// completion; its CPU time is what reading the bytes costs.
void BM_FloorRawUIDFetchAll(benchmark::State& state) {
    bench::RawIMAPClient raw(g_rig);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = raw.command(std::string("c UID FETCH 1:* ") + bench::syncHeaderFields, "c ");
    }
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(g_rig.messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_ClientHeadersInBatchesOf50)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FloorRawUIDFetchAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    bench::BenchmarkSession session(argc, argv);
    bench::DovecotRigScope rig;
    g_rig = rig.values();
    {
        // Dovecot indexes the benchmark mailbox on first use; keep that out of the timings.
        auto warm = loggedInClient();
        auto uids = warm->searchAllUIDs(0);
        warm->fetchHeaders(uids);
        warm->logout();
    }
    const bench::RepetitionReporter& reporter = session.run();
    std::string clientName = reporter.named("BM_ClientHeadersInBatchesOf50");
    std::string floorName = reporter.named("BM_FloorRawUIDFetchAll");
    bench::BestAndMedian client = reporter.figures(clientName);
    bench::BestAndMedian floor = reporter.figures(floorName);
    if (client.runs > 0 && floor.runs > 0) {
        bench::BestAndMedian floorCPU = reporter.cpuFigures(floorName);
        std::printf("imap headers over TLS, %zu messages: client (batches of %zu UIDs) best %.1f ms, median %.1f ms; "
                    "raw UID FETCH 1:* floor best %.1f ms, median %.1f ms (CPU median %.1f ms)\n",
                    g_rig.messages, batchSize, client.best * 1e3, client.median * 1e3, floor.best * 1e3,
                    floor.median * 1e3, floorCPU.median * 1e3);
        std::printf("client time / floor time: best %.2fx, median %.2fx (%zu and %zu runs)\n", client.best / floor.best,
                    client.median / floor.median, client.runs, floor.runs);
    }
    return 0;
}
