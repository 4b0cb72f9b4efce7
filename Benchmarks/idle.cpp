// The IDLE monitor's push delay against the Dovecot rig over TLS: from the start of an APPEND to
// the watched INBOX (the delivery) to the monitor's push callback, beside a bare client's IDLE
// answering the same delivery (the floor) and the APPEND's own round trip. Uses a running rig or
// starts and stops one of its own.
#include "BenchReport.h"
#include "Protocols/AsyncSocketTransport.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include "DovecotBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tessary;

namespace {

// A rig user no test uses, so the deliveries here disturb nothing.
const char* const idleUser = "u96";

bench::DovecotRigValues g_rig;
double g_pushSeconds = 0;
double g_pushRuns = 0;
double g_appendSeconds = 0;
double g_appendRuns = 0;
double g_floorSeconds = 0;
double g_floorRuns = 0;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string password() { return tessary::testing::requireRigValue("dovecot", "PASSWORD_PREFIX") + idleUser; }

std::unique_ptr<IMAPClient> deliverer() {
    auto client = std::make_unique<IMAPClient>(g_rig.host, g_rig.port, SecurityMode::implicitTLS, 30);
    client->connect();
    client->login(idleUser, password(), false);
    return client;
}

Bytes deliveredMessage(std::int64_t n) {
    return bytesFromString("From: Bench <bench@example.com>\r\nTo: Idle <idle@example.com>\r\nSubject: push " +
                           std::to_string(n) + "\r\nMessage-ID: <idle-push-" + std::to_string(n) + "-" +
                           Uuid::random().string() + "@example.com>\r\n\r\nHello.\r\n");
}

// A monitor watching the user's INBOX on a thread of its own, counting pushes.
class WatchedInbox {
public:
    WatchedInbox() {
        AsyncSocketTransport::setDefaultExtraCAFile(g_rig.caFile);
        m_account = MailAccount{.id = Uuid::random(),
                                .displayName = "Idle",
                                .emailAddress = "idle@example.com",
                                .username = idleUser,
                                .imapHost = g_rig.host,
                                .imapPort = g_rig.port,
                                .imapSecurity = SecurityMode::implicitTLS};
        m_secrets.savePassword(password(), m_account.id);
        m_thread = std::jthread([this](std::stop_token stop) {
            m_engine.monitorInboxWithIDLE(
                m_account, stop,
                [this](bool watching) {
                    std::lock_guard lock(m_mutex);
                    m_watching = watching;
                    m_changed.notify_all();
                },
                [this] {
                    std::lock_guard lock(m_mutex);
                    ++m_pushes;
                    m_changed.notify_all();
                });
        });
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_watching; }))
            throw std::runtime_error("the monitor never started watching");
    }

    std::int64_t pushes() {
        std::lock_guard lock(m_mutex);
        return m_pushes;
    }

    // Waits for the push after `seen` pushes, and then for the monitor to watch again.
    void waitForPushAfter(std::int64_t seen) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_pushes > seen; }))
            throw std::runtime_error("no push came");
    }

private:
    MailStore m_store{MailStore::InMemory{}};
    InMemorySecretStore m_secrets;
    MailSyncEngine m_engine{m_store, m_secrets};
    MailAccount m_account;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_watching = false;
    std::int64_t m_pushes = 0;
    std::jthread m_thread;
};

void BM_DeliveryToPushCallback(benchmark::State& state) {
    WatchedInbox inbox;
    auto client = deliverer();
    std::int64_t n = 0;
    for (auto _ : state) {
        std::int64_t seen = inbox.pushes();
        Bytes message = deliveredMessage(++n);
        auto start = std::chrono::steady_clock::now();
        client->appendMessage("INBOX", message, {});
        inbox.waitForPushAfter(seen);
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_pushSeconds += seconds;
        g_pushRuns += 1;
        // The IDLE that reported the change has ended; let the next one begin before delivering.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    client->logout();
}

// The floor: a bare client's IDLE on the same INBOX, answering the same delivery.
void BM_FloorBareIdle(benchmark::State& state) {
    auto watcher = deliverer();
    watcher->examine("INBOX");
    auto client = deliverer();
    std::int64_t n = 2000000;
    for (auto _ : state) {
        Bytes message = deliveredMessage(++n);
        std::mutex mutex;
        std::condition_variable started;
        bool idling = false;
        std::chrono::steady_clock::time_point start;
        std::jthread idle([&] {
            {
                std::lock_guard lock(mutex);
                idling = true;
                started.notify_all();
            }
            if (!watcher->idleWaitForChange())
                throw std::runtime_error("IDLE ended without a change");
        });
        {
            std::unique_lock lock(mutex);
            started.wait(lock, [&] { return idling; });
        }
        // Let the IDLE command reach the server first, as it has in the monitor's case.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        start = std::chrono::steady_clock::now();
        client->appendMessage("INBOX", message, {});
        idle.join();
        state.SetIterationTime(since(start));
        g_floorSeconds += since(start);
        g_floorRuns += 1;
    }
    watcher->logout();
    client->logout();
}

void BM_FloorAppendRoundTrip(benchmark::State& state) {
    auto client = deliverer();
    std::int64_t n = 1000000;
    for (auto _ : state) {
        Bytes message = deliveredMessage(++n);
        auto start = std::chrono::steady_clock::now();
        client->appendMessage("INBOX", message, {});
        double seconds = since(start);
        state.SetIterationTime(seconds);
        g_appendSeconds += seconds;
        g_appendRuns += 1;
    }
    client->logout();
}

BENCHMARK(BM_DeliveryToPushCallback)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();
BENCHMARK(BM_FloorBareIdle)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();
BENCHMARK(BM_FloorAppendRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    bench::BenchmarkSession session(argc, argv);
    bench::DovecotRigScope rig;
    g_rig = rig.values();
    session.run();
    if (g_pushRuns > 0 && g_floorRuns > 0 && g_appendRuns > 0)
        std::printf("IDLE push: delivery (APPEND start) to push callback %.2f ms; floor: a bare client's IDLE "
                    "%.2f ms; APPEND round trip alone %.2f ms\n",
                    g_pushSeconds / g_pushRuns * 1e3, g_floorSeconds / g_floorRuns * 1e3,
                    g_appendSeconds / g_appendRuns * 1e3);
    return 0;
}
