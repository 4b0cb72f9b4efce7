// The engine's state: shutdown, pauses, the per-account gate, IDLE preemption and the account tests.
#include "Sync/MailSyncEngine.h"

#include "Platform/Cancellation.h"
#include "Platform/Crypto.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"

#include <array>
#include <string_view>
#include <thread>

namespace tessary {

namespace {

constexpr std::chrono::milliseconds idlePreemptionPause{350};

// Nobody notifies the condition variable and its predicate is always false, so the wait ends only
// by timeout or stop and wait_for returns false both ways. The final stop test tells the two
// apart: true means the full duration passed. The mutex is local, so pauses on several threads do
// not affect each other.
bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

} // namespace

// Prints message ids only, for example SyncAccountOutcome{folders=2, newUnread=[a, b]}.
std::ostream& operator<<(std::ostream& out, const SyncAccountOutcome& outcome) {
    out << "SyncAccountOutcome{folders=" << outcome.syncedFolderCount << ", newUnread=[";
    for (std::size_t i = 0; i < outcome.newUnreadInboxMessages.size(); ++i)
        out << (i ? ", " : "") << outcome.newUnreadInboxMessages[i].id;
    return out << "]}";
}

MailSyncEngine::MailSyncEngine(MailStore& store, SecretStore& secretStore)
    : MailSyncEngine(store, secretStore, Options{}) {}

MailSyncEngine::MailSyncEngine(MailStore& store, SecretStore& secretStore, Options options)
    : m_store(store), m_secretStore(secretStore), m_options(std::move(options)),
      m_identitySalt(crypto::randomBytes(32)) {
    // Calling an empty std::function throws, so these two are filled here and pause() and now()
    // can call them untested.
    if (!m_options.pause)
        m_options.pause = sleepUnlessStopped;
    if (!m_options.now)
        m_options.now = Date::now;
}

MailSyncEngine::~MailSyncEngine() {
    // Comes before the lock: an Operation constructed from now on sees the stop and throws, and
    // one that was counted earlier is waited for below.
    m_shutdown.request_stop();
    std::vector<std::shared_ptr<IMAPClient>> idle;
    {
        std::lock_guard lock(m_mutex);
        // The shared pointers are copied so that the clients can be closed without the lock and
        // stay alive even if their sessions end meanwhile.
        for (auto& [account, client] : m_activeIdleClients)
            idle.push_back(client);
    }
    // Closing interrupts blocked reads; the operations then unwind and return. Live clients are
    // closed under the lock: a session unregisters its client under it before deleting it.
    for (auto& client : idle)
        client->closeImmediately();
    std::unique_lock lock(m_mutex);
    for (auto& [key, connection] : m_liveConnections)
        connection.close();
    // Waiting releases m_mutex, which the unwinding operations need to unregister their
    // connections and to count themselves down.
    m_operationsChanged.wait(lock, [this] { return m_operationsInFlight == 0; });
    // The kept connections were closed with the live ones; the closer ends its LOGOUTs at once.
    auto kept = std::move(m_keptConnections);
    // A moved-from map has an unspecified content, so it is emptied explicitly before the closer
    // can look at it again.
    m_keptConnections.clear();
    // The kept sessions unregister themselves under m_mutex when destroyed; clearing them with the
    // lock still held would deadlock.
    lock.unlock();
    // The closer starts with the first kept connection, so there may be no thread to join.
    if (m_quietCloser.joinable()) {
        m_quietCloser.request_stop();
        m_quietCloser.join();
    }
    kept.clear();
}

bool MailSyncEngine::pause(std::chrono::milliseconds duration, std::stop_token stop) {
    // A default token can never be stopped, so the shutdown token alone is enough and nothing
    // needs linking.
    if (!stop.stop_possible())
        return m_options.pause(duration, shutdownToken());
    // Either token stops the linked source. A callback registered on an already stopped token runs
    // at once, so no earlier stop is missed. The callbacks are declared after `linked` and so
    // destroyed before it, which keeps their reference valid.
    std::stop_source linked;
    std::stop_callback fromShutdown(shutdownToken(), [&linked] { linked.request_stop(); });
    std::stop_callback fromCaller(stop, [&linked] { linked.request_stop(); });
    return m_options.pause(duration, linked.get_token());
}

// No caller's token is passed, so of the engine's own signals only the shutdown cuts this short;
// cancelling one account does not wake it.
void MailSyncEngine::pauseOrCancel(std::chrono::milliseconds duration) {
    if (!pause(duration))
        throw CancellationError();
}

bool MailSyncEngine::isAccountWorkCancelled(const Uuid& accountId) {
    std::lock_guard lock(m_mutex);
    return m_shutdown.stop_requested() || m_cancelledAccounts.contains(accountId);
}

// --- Operations under way.

MailSyncEngine::Operation::Operation(MailSyncEngine& engine) : m_engine(engine) {
    std::lock_guard lock(m_engine.m_mutex);
    // Tested and counted under one lock; otherwise the destructor could see zero operations
    // between the two steps and finish while this one starts.
    if (m_engine.m_shutdown.stop_requested())
        throw CancellationError();
    ++m_engine.m_operationsInFlight;
}

MailSyncEngine::Operation::~Operation() {
    std::lock_guard lock(m_engine.m_mutex);
    // Notified with the lock held, so the destructor cannot wake up and destroy the condition
    // variable while it is still in use here.
    if (--m_engine.m_operationsInFlight == 0)
        m_engine.m_operationsChanged.notify_all();
}

MailSyncEngine::AccountOperation::AccountOperation(MailSyncEngine& engine, const Uuid& accountId)
    : m_operation(engine), m_engine(engine), m_accountId(accountId) {
    // m_operation is already counted at this point; if the check throws, its destructor takes that
    // count back.
    std::lock_guard lock(m_engine.m_mutex);
    if (m_engine.m_cancelledAccounts.contains(accountId))
        throw CancellationError();
    ++m_engine.m_accountOperations[accountId];
}

MailSyncEngine::AccountOperation::~AccountOperation() {
    std::lock_guard lock(m_engine.m_mutex);
    auto found = m_engine.m_accountOperations.find(m_accountId);
    // The entry is erased at zero because removeAccount waits for the key to be gone. With two
    // syncs under way, the first to end leaves 1 and wakes nobody; the second erases the entry and
    // notifies.
    if (--found->second == 0) {
        m_engine.m_accountOperations.erase(found);
        m_engine.m_operationsChanged.notify_all();
    }
}

void MailSyncEngine::removeAccount(const Uuid& accountId) {
    // A plain Operation, because an AccountOperation would make the wait below wait for itself.
    Operation operation(*this);
    std::unique_ptr<KeptConnection> kept;
    {
        std::unique_lock lock(m_mutex);
        // Set before the wait so that the account's count can only fall: new AccountOperations
        // throw from here on.
        m_cancelledAccounts.insert(accountId);
        // Closing interrupts what the syncs wait for; they unwind and return. Under the lock: a
        // session unregisters its client under it before deleting it. The kept older-mail
        // connection is one of them.
        for (auto& [key, connection] : m_liveConnections)
            if (connection.accountId == accountId)
                connection.close();
        m_operationsChanged.wait(lock, [&] { return !m_accountOperations.contains(accountId); });
        if (auto found = m_keptConnections.find(accountId); found != m_keptConnections.end()) {
            // Moved out under the lock but destroyed after it, since the session's end takes
            // m_mutex again.
            kept = std::move(found->second);
            m_keptConnections.erase(found);
        }
    }
    kept.reset();
    try {
        m_store.deleteAccount(accountId);
    } catch (...) {
        // The account still exists after a failed delete, so the mark is lifted to let it sync
        // again.
        std::lock_guard lock(m_mutex);
        m_cancelledAccounts.erase(accountId);
        throw;
    }
    // Lifted only after the rows are gone; any earlier, a new sync could write mail for an account
    // being deleted.
    std::lock_guard lock(m_mutex);
    m_cancelledAccounts.erase(accountId);
}

// --- The gate.

void MailSyncEngine::acquireMicrosoftGate(const Uuid& accountId) { m_gate.acquire(accountId, shutdownToken()); }

void MailSyncEngine::releaseMicrosoftGate(const Uuid& accountId) { m_gate.release(accountId); }

void MailSyncEngine::waitUntilMicrosoftGateFree(const Uuid& accountId, std::stop_token stop) {
    std::stop_source linked;
    std::stop_callback fromShutdown(shutdownToken(), [&linked] { linked.request_stop(); });
    // Optional because a stop_callback can be neither moved nor assigned, and it is needed only
    // when the caller's token can be stopped.
    std::optional<std::stop_callback<std::function<void()>>> fromCaller;
    if (stop.stop_possible())
        fromCaller.emplace(stop, std::function<void()>([&linked] { linked.request_stop(); }));
    m_gate.waitUntilFree(accountId, linked.get_token());
}

void MailSyncEngine::preemptMicrosoftIdleIfActive(const Uuid& accountId) {
    std::shared_ptr<IMAPClient> client;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_activeIdleClients.find(accountId);
        // Without an active IDLE client there is nothing to close, so the caller is spared the
        // pause as well.
        if (found == m_activeIdleClients.end())
            return;
        client = std::move(found->second);
        m_activeIdleClients.erase(found);
        // Marked before the client is closed, so a monitor woken by the lost connection already
        // finds the mark through consumeIdlePreemption.
        m_preemptedIdleAccounts.insert(accountId);
    }
    client->closeImmediately();
    // Lets the server notice the closed session before the gated work signs in again.
    pause(idlePreemptionPause);
}

MailSyncEngine::GateHold::GateHold(MailSyncEngine& engine, const MailAccount& account, bool callerHoldsGate,
                                   OlderMailConnection olderMail)
    : m_engine(engine) {
    // m_heldAccount stays empty here, which is how the destructor knows that there is no gate to
    // release.
    if (callerHoldsGate || !isMicrosoftIMAPAccount(account))
        return;
    m_engine.acquireMicrosoftGate(account.id);
    m_heldAccount = account.id;
    try {
        m_engine.preemptMicrosoftIdleIfActive(account.id);
        // The gate lets one connection work at a time; the pages' kept one waits for no work.
        if (olderMail == OlderMailConnection::close)
            m_engine.closeOlderMailConnection(account.id);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the gate has to be given
        // back here.
        m_engine.releaseMicrosoftGate(account.id);
        throw;
    }
}

MailSyncEngine::GateHold::~GateHold() {
    if (m_heldAccount)
        m_engine.releaseMicrosoftGate(*m_heldAccount);
}

// --- IDLE clients.

void MailSyncEngine::registerIdleClient(const Uuid& accountId, std::shared_ptr<IMAPClient> client) {
    std::lock_guard lock(m_mutex);
    m_activeIdleClients[accountId] = std::move(client);
}

void MailSyncEngine::unregisterIdleClient(const Uuid& accountId, const IMAPClient* client) {
    std::lock_guard lock(m_mutex);
    auto found = m_activeIdleClients.find(accountId);
    // The pointer is compared so that a session ending late does not remove a newer client
    // registered for the same account.
    if (found != m_activeIdleClients.end() && found->second.get() == client)
        m_activeIdleClients.erase(found);
}

bool MailSyncEngine::consumeIdlePreemption(const Uuid& accountId) {
    std::lock_guard lock(m_mutex);
    // Erasing makes the mark count once: a second call returns false until the next preemption.
    return m_preemptedIdleAccounts.erase(accountId) > 0;
}

// --- Account tests.

bool MailSyncEngine::isMicrosoftIMAPAccount(const MailAccount& account) {
    static constexpr std::array<std::string_view, 5> providers = {"outlook", "office365", "microsoft", "hotmail", "live"};
    // Business and consumer mail services.
    static constexpr std::array<std::string_view, 4> hostFragments = {"office365.com", "outlook.com", "hotmail.com",
                                                                      "live.com"};
    // The provider id has to match as a whole; the host below needs only to contain a fragment, as
    // "outlook.office365.com" contains "office365.com".
    std::string provider = text::lowercased(account.providerId);
    for (auto known : providers)
        if (provider == known)
            return true;
    std::string host = text::lowercased(account.imapHost);
    for (auto fragment : hostFragments)
        if (host.find(fragment) != std::string::npos)
            return true;
    return false;
}

bool MailSyncEngine::isRetryableXOAuth2Error(const std::exception& error) {
    // Judges by the error text alone, ignoring case, so a server reply such as "AUTHENTICATE
    // failed" counts as retryable.
    std::string description = text::lowercased(error.what());
    return text::containsAny(description,
                             {"user is authenticated but not connected", "xoauth2", "authenticate failed", "not connected"});
}

} // namespace tessary
