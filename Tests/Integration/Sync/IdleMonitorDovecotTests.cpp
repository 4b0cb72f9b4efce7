// The IDLE inbox monitor against Dovecot: pushes, back-off after refused logins, the hour's pause
// on a server without IDLE, stopping, and a Microsoft-hosted account giving way to gated work.
#include "SyncRig.h"

#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;
using Probe = MailSyncEngineProbe;
using std::chrono::milliseconds;

// Generous bounds that only keep a broken monitor from hanging the suite.
constexpr auto patience = 60s;

// Pauses recorded and skipped, except those of at least `blockFrom`, which last until stopped;
// `afterEach` sees the count so far.
class ScriptedPauses {
public:
    milliseconds blockFrom = milliseconds::max();
    std::function<void(std::size_t)> afterEach;

    MailSyncEngine::Pause pause() {
        return [this](milliseconds duration, std::stop_token stop) {
            std::size_t count;
            {
                std::unique_lock lock(m_mutex);
                m_taken.push_back(duration);
                count = m_taken.size();
                m_changed.notify_all();
                if (duration >= blockFrom)
                    m_changed.wait(lock, stop, [] { return false; });
            }
            if (afterEach)
                afterEach(count);
            return !stop.stop_requested();
        };
    }

    std::vector<milliseconds> taken() {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }

    bool waitForCount(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return m_taken.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<milliseconds> m_taken;
};

// One monitor on a thread of its own, with what it reported.
class MonitorRun {
public:
    std::function<void()> onPush;

    void start(MailSyncEngine& engine, const MailAccount& account) {
        m_thread = std::jthread([this, &engine, account](std::stop_token stop) {
            engine.monitorInboxWithIDLE(
                account, stop,
                [this](bool watching) {
                    std::lock_guard lock(m_mutex);
                    m_states.push_back(watching);
                    m_changed.notify_all();
                },
                [this] {
                    if (onPush)
                        onPush();
                    std::lock_guard lock(m_mutex);
                    ++m_pushes;
                    m_states.push_back(std::nullopt); // marks where the push came
                    m_changed.notify_all();
                });
            std::lock_guard lock(m_mutex);
            m_returned = true;
            m_changed.notify_all();
        });
    }

    // Reports in order; nullopt marks a push.
    std::vector<std::optional<bool>> reports() {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

    bool waitForReports(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return m_states.size() >= count; });
    }

    bool waitForWatching(int times = 1) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return std::count(m_states.begin(), m_states.end(), true) >= times; });
    }

    bool waitForPushes(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return m_pushes >= count; });
    }

    void requestStop() { m_thread.request_stop(); }

    // Stops the monitor; true when it returned.
    bool stop() {
        m_thread.request_stop();
        return waitForReturn();
    }

    bool waitForReturn() {
        std::unique_lock lock(m_mutex);
        bool returned = m_changed.wait_for(lock, patience, [&] { return m_returned; });
        lock.unlock();
        if (returned)
            m_thread.join();
        return returned;
    }

    ~MonitorRun() {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<bool>> m_states;
    int m_pushes = 0;
    bool m_returned = false;
    std::jthread m_thread;
};

// Passes the server's lines through, and while `active` is set, words every refusal as the
// provider condition that asks for longer pauses (no real server here can be made to send it).
class NotConnectedWording final : public MailTransport {
public:
    NotConnectedWording(std::unique_ptr<MailTransport> inner, std::shared_ptr<std::atomic<bool>> active)
        : m_inner(std::move(inner)), m_active(std::move(active)) {}

    void connect() override { m_inner->connect(); }
    std::string readLine() override {
        std::string line = m_inner->readLine();
        std::size_t space = line.find(' ');
        if (*m_active && space != std::string::npos && line[0] != '*' && line.compare(space, 4, " NO ") == 0)
            return line.substr(0, space) + " NO User is authenticated but not connected.";
        return line;
    }
    Bytes readExact(std::size_t count) override { return m_inner->readExact(count); }
    using MailTransport::write;
    void write(std::string_view bytes) override { m_inner->write(bytes); }
    void upgradeToTLS() override { m_inner->upgradeToTLS(); }
    void close() noexcept override { m_inner->close(); }

private:
    std::unique_ptr<MailTransport> m_inner;
    std::shared_ptr<std::atomic<bool>> m_active;
};

// Ends the first IDLE of the first connection with a server BYE, as a server going away does.
class ByeDuringFirstIdle final : public MailTransport {
public:
    ByeDuringFirstIdle(std::unique_ptr<MailTransport> inner, std::shared_ptr<std::atomic<bool>> pending)
        : m_inner(std::move(inner)), m_pending(std::move(pending)) {}

    void connect() override { m_inner->connect(); }
    std::string readLine() override {
        if (m_idling && m_pending->exchange(false)) {
            m_inner->close(); // the server goes away after its BYE
            return "* BYE Server shutting down.";
        }
        std::string line = m_inner->readLine();
        if (!line.empty() && line.front() == '+')
            m_idling = true;
        return line;
    }
    Bytes readExact(std::size_t count) override { return m_inner->readExact(count); }
    using MailTransport::write;
    void write(std::string_view bytes) override { m_inner->write(bytes); }
    void upgradeToTLS() override { m_inner->upgradeToTLS(); }
    void close() noexcept override { m_inner->close(); }

private:
    std::unique_ptr<MailTransport> m_inner;
    std::shared_ptr<std::atomic<bool>> m_pending;
    bool m_idling = false;
};

void deliverToInbox(const std::string& user, const std::string& subject) {
    auto client = DovecotRig::loggedIn(user);
    client->appendMessage("INBOX", bytesFromString(DovecotRig::message(subject)), {});
    client->logout();
}

struct IdleMonitor : ::testing::Test {
    MailStore store{MailStore::InMemory{}};
    InMemorySecretStore secrets;
    ScriptedPauses pauses;
    // Declared after what it uses: destroyed (and its operations ended) first.
    std::unique_ptr<MailSyncEngine> engine =
        std::make_unique<MailSyncEngine>(store, secrets, MailSyncEngine::Options{.pause = pauses.pause()});
    MonitorRun run;

    MailAccount accountOf(const std::string& user, const std::string& providerId = "custom") {
        MailAccount account = dovecotAccount(user, providerId);
        secrets.savePassword(DovecotRig::password(user), account.id);
        return account;
    }
};

TEST_F(IdleMonitor, DeliveryToTheInboxReachesThePushCallback) {
    MailAccount account = accountOf("u88");
    run.start(*engine, account);
    ASSERT_TRUE(run.waitForWatching());
    deliverToInbox("u88", "idle-push-" + Uuid::random().string());
    ASSERT_TRUE(run.waitForPushes(1));
    // The same connection watches on: a second delivery is pushed without reconnecting.
    deliverToInbox("u88", "idle-push-" + Uuid::random().string());
    ASSERT_TRUE(run.waitForPushes(2));
    // Stopped in the middle of an IDLE, the monitor returns and says it no longer watches.
    ASSERT_TRUE(run.stop());
    std::vector<std::optional<bool>> reports = run.reports();
    EXPECT_EQ(reports.front(), true);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), std::nullopt), 2);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), true), 1);
    EXPECT_EQ(reports.back(), false);
    EXPECT_TRUE(pauses.taken().empty());
}

TEST_F(IdleMonitor, ServerEndingTheIdleMeansAQuietReconnect) {
    auto pending = std::make_shared<std::atomic<bool>>(true);
    MailSyncEngine byeOnce(store, secrets,
                           MailSyncEngine::Options{.pause = pauses.pause(),
                                                   .makeIMAPClient = [pending](const MailAccount&, double timeout) {
                                                       return std::make_unique<IMAPClient>(
                                                           std::make_unique<ByeDuringFirstIdle>(
                                                               DovecotRig::transport(SecurityMode::implicitTLS, timeout),
                                                               pending),
                                                           SecurityMode::implicitTLS);
                                                   }});
    MailAccount account = accountOf("u93");
    run.start(byeOnce, account);
    // Watching again on a fresh connection, with no pause and no report in between.
    ASSERT_TRUE(run.waitForWatching(2));
    ASSERT_TRUE(run.stop());
    EXPECT_FALSE(*pending);
    EXPECT_EQ(run.reports(), (std::vector<std::optional<bool>>{true, true, false}));
    EXPECT_TRUE(pauses.taken().empty());
}

TEST_F(IdleMonitor, RefusedLoginBacksOffUpToAMinute) {
    MailAccount account = dovecotAccount("u89");
    secrets.savePassword("wrong-password", account.id);
    pauses.afterEach = [this](std::size_t count) {
        if (count == 7)
            run.requestStop();
    };
    run.start(*engine, account);
    ASSERT_TRUE(run.waitForReturn());
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{5s, 10s, 20s, 40s, 60s, 60s, 60s}));
    for (const auto& report : run.reports())
        EXPECT_EQ(report, false);
    EXPECT_GE(run.reports().size(), 7u);
}

TEST_F(IdleMonitor, NotConnectedRefusalsPauseLongerAndAnOrdinaryOneAfterThemCapsAtAMinute) {
    auto wording = std::make_shared<std::atomic<bool>>(true);
    MailSyncEngine worded(store, secrets,
                          MailSyncEngine::Options{.pause = pauses.pause(),
                                                  .makeIMAPClient = [wording](const MailAccount&, double timeout) {
                                                      return std::make_unique<IMAPClient>(
                                                          std::make_unique<NotConnectedWording>(
                                                              DovecotRig::transport(SecurityMode::implicitTLS, timeout),
                                                              wording),
                                                          SecurityMode::implicitTLS);
                                                  }});
    MailAccount account = dovecotAccount("u89");
    secrets.savePassword("wrong-password", account.id);
    pauses.afterEach = [&](std::size_t count) {
        if (count == 5)
            *wording = false;
        if (count == 7)
            run.requestStop();
    };
    run.start(worded, account);
    ASSERT_TRUE(run.waitForReturn());
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{30s, 60s, 120s, 180s, 180s, 180s, 60s}));
}

// The longer pauses follow the server's answer, not the words: a failure whose text merely carries
// them (here the address in the missing-credentials error) backs off like any other.
TEST_F(IdleMonitor, AFailureThatOnlyQuotesTheNotConnectedWordsBacksOffAsUsual) {
    MailAccount account = dovecotAccount("u15");
    account.emailAddress = "user is authenticated but not connected@example.com";
    pauses.afterEach = [this](std::size_t count) {
        if (count == 3)
            run.requestStop();
    };
    run.start(*engine, account);
    ASSERT_TRUE(run.waitForReturn());
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{5s, 10s, 20s}));
}

TEST_F(IdleMonitor, ServerWithoutIdleIsCheckedOnceAnHourAndStopsDuringThePause) {
    MailAccount account = accountOf("u90");
    account.imapPort = DovecotRig::port("LIMITED_PORT");
    account.imapSecurity = SecurityMode::none;
    pauses.blockFrom = 3600s;
    run.start(*engine, account);
    ASSERT_TRUE(pauses.waitForCount(1));
    EXPECT_EQ(pauses.taken(), std::vector<milliseconds>{3600s});
    EXPECT_EQ(run.reports(), std::vector<std::optional<bool>>{false});
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(pauses.taken(), std::vector<milliseconds>{3600s});
    for (const auto& report : run.reports())
        EXPECT_EQ(report, false);
}

TEST_F(IdleMonitor, MicrosoftIdleGivesWayToGatedWorkAndResumesAfterIt) {
    MailAccount account = accountOf("u91", "outlook");
    run.start(*engine, account);
    ASSERT_TRUE(run.waitForWatching());
    ASSERT_TRUE(Probe::hasIdleClient(*engine, account.id));
    {
        // What every sync of the account does first: take the gate, which takes the connection.
        Probe::GateHold sync(*engine, account);
        ASSERT_TRUE(run.waitForReports(2));
        EXPECT_EQ(run.reports()[1], false);
        EXPECT_FALSE(Probe::hasIdleClient(*engine, account.id));
    }
    ASSERT_TRUE(run.waitForWatching(2));
    EXPECT_TRUE(Probe::hasIdleClient(*engine, account.id));
    // The preemption's own pause, then 3 s after the gate was free: no back-off.
    EXPECT_EQ(pauses.taken(), (std::vector<milliseconds>{350ms, 3s}));
    ASSERT_TRUE(run.stop());
    EXPECT_FALSE(Probe::hasIdleClient(*engine, account.id));
    EXPECT_EQ(run.reports(), (std::vector<std::optional<bool>>{true, false, true, false}));
}

TEST_F(IdleMonitor, MicrosoftPushComesAfterTheConnectionIsGivenUp) {
    MailAccount account = accountOf("u92", "outlook");
    bool heldIdleClientAtPush = true;
    run.onPush = [&] {
        heldIdleClientAtPush = Probe::hasIdleClient(*engine, account.id);
        // The fast inbox sync the push starts holds the gate; the monitor waits for it.
        Probe::GateHold sync(*engine, account);
    };
    run.start(*engine, account);
    ASSERT_TRUE(run.waitForWatching());
    deliverToInbox("u92", "idle-push-" + Uuid::random().string());
    ASSERT_TRUE(run.waitForPushes(1));
    ASSERT_TRUE(run.waitForWatching(2));
    ASSERT_TRUE(run.stop());
    EXPECT_FALSE(heldIdleClientAtPush);
    EXPECT_EQ(run.reports(), (std::vector<std::optional<bool>>{true, false, std::nullopt, true, false}));
    EXPECT_EQ(pauses.taken(), std::vector<milliseconds>{300ms});
}

TEST_F(IdleMonitor, DemoAndDisabledAccountsReturnAtOnce) {
    for (bool demo : {true, false}) {
        MailAccount account = accountOf("u93");
        account.isDemo = demo;
        account.isEnabled = demo;
        int calls = 0;
        engine->monitorInboxWithIDLE(account, {}, [&](bool) { ++calls; }, [&] { ++calls; });
        EXPECT_EQ(calls, 0);
    }
}

} // namespace
} // namespace tessary::testing
