// The IDLE inbox monitor: one connection watching an account's INBOX, reconnecting with back-off,
// and on Microsoft-hosted accounts giving way to the work that holds the account's gate.
#include "Sync/MailSyncEngine.h"

#include "Platform/Cancellation.h"
#include "Protocols/IMAPError.h"

#include <algorithm>

namespace tessary {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds initialBackoff{5};
constexpr seconds ordinaryBackoffCap{60};
// A provider condition that clears slowly: longer pauses, a higher cap.
constexpr seconds notConnectedBackoffFloor{30};
constexpr seconds notConnectedBackoffCap{180};
constexpr seconds noIdleRecheck{3600};
constexpr seconds afterPreemption{3};
// Lets the logout of the given-up connection settle before the push starts gated work.
constexpr milliseconds beforeMicrosoftPush{300};

// The server said the mailbox is not ready yet; the IMAP client tells that answer apart.
bool saysNotConnected(const std::exception& error) {
    const auto* refusal = dynamic_cast<const IMAPError*>(&error);
    return refusal && refusal->kind() == IMAPError::Kind::serverBusy;
}

} // namespace

class MailSyncEngine::IdleMonitor {
public:
    IdleMonitor(MailSyncEngine& engine, const MailAccount& account, std::stop_token stop,
                const std::function<void(bool)>& onStateChange, const std::function<void()>& onServerPush)
        : m_engine(engine), m_account(account), m_stop(std::move(stop)), m_onStateChange(onStateChange),
          m_onServerPush(onServerPush), m_microsoft(isMicrosoftIMAPAccount(account)) {}

    void run() {
        bool waitForGate = m_microsoft;
        while (!stopped()) {
            if (waitForGate) {
                m_engine.waitUntilMicrosoftGateFree(m_account.id, m_stop);
                if (stopped())
                    break;
            }
            std::optional<Next> next = cycle();
            if (!next)
                break;
            waitForGate = m_microsoft && *next == Next::reconnect;
        }
        finish();
    }

private:
    // Where a cycle leaves the monitor: connect again (after the gate, on Microsoft-hosted
    // accounts). Finishing is nullopt.
    enum class Next { reconnect };

    bool stopped() const { return m_stop.stop_requested(); }

    void report(bool isWatching) {
        if (m_onStateChange)
            m_onStateChange(isWatching);
    }

    void push() {
        if (m_onServerPush)
            m_onServerPush();
    }

    void unregister() {
        if (m_microsoft && m_client)
            m_engine.unregisterIdleClient(m_account.id, m_client.get());
    }

    std::optional<Next> cycle() {
        m_client.reset();
        std::optional<IMAPSession> session;
        try {
            session.emplace(m_engine.connectAndAuthenticateIMAP(m_account, std::nullopt, idleTimeout));
        } catch (const std::exception& error) {
            return failure(error, session);
        }
        m_client = session->shared();
        if (m_microsoft) {
            // Registered before the gate is looked at: gate work that begins after the look finds
            // the client and takes it away, gate work that began before is seen here.
            m_engine.registerIdleClient(m_account.id, m_client);
            if (m_engine.m_gate.isHeld(m_account.id)) {
                unregister();
                m_engine.consumeIdlePreemption(m_account.id);
                session->closeImmediately();
                m_client.reset();
                return stopped() ? std::nullopt : std::optional(Next::reconnect);
            }
        }
        try {
            // A stop closes the connection, which ends whatever read is pending on it.
            std::shared_ptr<IMAPClient> client = m_client;
            std::stop_callback closeOnStop(m_stop, [client] { client->closeImmediately(); });
            watch(*session);
        } catch (const std::exception& error) {
            return failure(error, session);
        }
        if (stopped())
            return std::nullopt;
        return Next::reconnect;
    }

    // One connection's watch; an error ends it by propagating.
    void watch(IMAPSession& session) {
        IMAPClient& client = session.client();
        if (!client.supportsIDLE()) {
            unregister();
            session.logout();
            report(false);
            if (!m_engine.pause(noIdleRecheck, m_stop))
                throw CancellationError();
            return;
        }
        client.examine("INBOX");
        m_backoff = initialBackoff;
        report(true);
        for (;;) {
            if (stopped()) {
                unregister();
                session.logout();
                return;
            }
            if (!client.idleWaitForChange(m_stop)) {
                // A quiet IDLE ended (or was stopped): a fresh connection re-examines the inbox.
                unregister();
                session.logout();
                return;
            }
            if (!m_microsoft) {
                push();
                continue;
            }
            // The push starts gated work; the connection goes first so that work need not take it.
            unregister();
            session.logout();
            m_client.reset();
            report(false);
            m_engine.pause(beforeMicrosoftPush, m_stop);
            push();
            return;
        }
    }

    std::optional<Next> failure(const std::exception& error, std::optional<IMAPSession>& session) {
        unregister();
        if (session)
            session->closeImmediately();
        m_client.reset();
        report(false);
        if (stopped())
            return std::nullopt;
        if (m_microsoft && m_engine.consumeIdlePreemption(m_account.id)) {
            // Gate work took the connection: no back-off, reconnect shortly after it is done.
            m_engine.waitUntilMicrosoftGateFree(m_account.id, m_stop);
            if (!m_engine.pause(afterPreemption, m_stop) || stopped())
                return std::nullopt;
            return Next::reconnect;
        }
        seconds pause = m_backoff;
        const bool notConnected = saysNotConnected(error);
        if (notConnected) {
            pause = std::max(pause, notConnectedBackoffFloor);
            m_backoff = pause;
        }
        const bool slept = m_engine.pause(pause, m_stop);
        m_backoff = std::min(pause * 2, notConnected ? notConnectedBackoffCap : ordinaryBackoffCap);
        if (!slept || stopped())
            return std::nullopt;
        return Next::reconnect;
    }

    void finish() {
        unregister();
        report(false);
    }

    MailSyncEngine& m_engine;
    const MailAccount& m_account;
    const std::stop_token m_stop;
    const std::function<void(bool)>& m_onStateChange;
    const std::function<void()>& m_onServerPush;
    const bool m_microsoft;
    seconds m_backoff = initialBackoff;
    // The current cycle's client, shared with the engine's IDLE registry while it is watched.
    std::shared_ptr<IMAPClient> m_client;
};

void MailSyncEngine::monitorInboxWithIDLE(const MailAccount& account, std::stop_token stop,
                                          const std::function<void(bool isWatching)>& onStateChange,
                                          const std::function<void()>& onServerPush) {
    if (account.isDemo || !account.isEnabled)
        return;
    std::optional<Operation> operation;
    try {
        operation.emplace(*this);
    } catch (const CancellationError&) {
        return;
    }
    // The caller's stop and the engine's shutdown end the monitor alike.
    std::stop_source stopped;
    std::stop_callback fromCaller(stop, [&stopped] { stopped.request_stop(); });
    std::stop_callback fromShutdown(shutdownToken(), [&stopped] { stopped.request_stop(); });
    IdleMonitor(*this, account, stopped.get_token(), onStateChange, onServerPush).run();
}

} // namespace tessary
