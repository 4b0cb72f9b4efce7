// The background loops: automatic sync, IDLE watchers and the wake-from-sleep sync.
#include "ViewModels/SyncArea.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tessary {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds wakeSyncDelay = 3s;

// Shared by the automatic sync, the IDLE watchers and the wake check, so a disabled or demo
// account is left out of all three.
bool isEligibleForBackgroundWork(const MailAccount& account) { return account.isEnabled && !account.isDemo; }

// None means no automatic sync at all. Otherwise the raw value counts as seconds: 300 would give
// 300000 ms.
std::optional<std::chrono::milliseconds> autoSyncPeriod(AutoSyncInterval interval) {
    if (interval == AutoSyncInterval::manual) return std::nullopt;
    return std::chrono::seconds(rawValue(interval));
}

} // namespace

// Returns copies, which a caller can keep across an await while the account list changes.
std::vector<MailAccount> SyncArea::accountsForBackgroundWork() const {
    std::vector<MailAccount> eligible;
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    std::copy_if(accounts.begin(), accounts.end(), std::back_inserter(eligible), isEligibleForBackgroundWork);
    return eligible;
}

// Rounds down to whole milliseconds: 3000 ms at a scale of 0.01 becomes 30 ms, and a small enough
// scale gives 0.
std::chrono::milliseconds SyncArea::backgroundDelay(std::chrono::milliseconds delay) const {
    return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(delay.count()) * m_backgroundTimeScale));
}

// The period is read once here, so a changed interval takes effect only when this runs again. With
// manual sync the old loop is cancelled and none replaces it.
void SyncArea::restartAutoSyncScheduler() {
    cancelTask(m_autoSyncTask);
    const auto period = autoSyncPeriod(m_preferences.autoSyncInterval());
    if (!period) return;
    TaskHandle handle;
    m_autoSyncTask = handle;
    // Not awaited: the coroutine runs up to its first sleep, then continues from the event loop.
    runAutoSyncLoop(handle, backgroundDelay(*period));
}

QCoro::Task<> SyncArea::runAutoSyncLoop(TaskHandle handle, std::chrono::milliseconds period) {
    QPointer<SyncArea> self(this);
    // The period runs from the end of a tick's work, so ticks never overlap.
    while (!handle.isCancelled()) {
        // Sleeping comes first, so a restart does not sync at once but one full period later.
        const bool slept = co_await handle.sleepFor(period);
        // The area may have been destroyed during the sleep, so self is tested before any member
        // is touched.
        if (!slept || !self || handle.isCancelled()) co_return;
        // Any sync under way skips the whole tick, not only its account.
        if (!m_accounts.syncingAccountIds().empty()) continue;
        std::vector<MailAccount> eligible = accountsForBackgroundWork();
        // With no eligible account the loop keeps running, so one enabled later is picked up at a
        // later tick.
        if (eligible.empty()) continue;
        co_await syncAccountsTogether(std::move(eligible), true);
        if (!self) co_return;
    }
}

void SyncArea::restartIMAPIdleWatchers() {
    // Destroying a watcher stops it.
    m_idleTasksByAccount.clear();
    m_accounts.setIdleConnectedAccountIds({});
    if (!m_preferences.enableIMAPIdlePush() || !m_context.engine()) return;
    QPointer<SyncArea> self(this);
    for (const MailAccount& watched : accountsForBackgroundWork()) {
        // Copied because the callbacks outlive the temporary list that the loop walks.
        const Uuid id = watched.id;
        IdleWatcher::Callbacks callbacks{
            .stateChanged =
                [self, id](bool connected) {
                    if (!self) return;
                    auto ids = self->m_accounts.idleConnectedAccountIds();
                    if (connected) {
                        ids.insert(id);
                    } else {
                        ids.erase(id);
                    }
                    self->m_accounts.setIdleConnectedAccountIds(std::move(ids));
                },
            // The account as it is now, not as it was when the watch began.
            .serverPushed =
                [self, id] {
                    if (!self) return;
                    // An account removed meanwhile is ignored. A push during a running sync of the
                    // same account starts nothing, as beginAccountSync refuses a second one.
                    if (const auto current = self->m_accounts.account(id))
                        self->syncInboxFast(*current, true);
                },
        };
        m_idleTasksByAccount.try_emplace(id, m_context.engine(), watched, this, std::move(callbacks));
    }
}

// A sync already under way is not interrupted, and the wake observer stays installed.
void SyncArea::stopBackgroundSyncTasks() {
    m_idleTasksByAccount.clear();
    m_accounts.setIdleConnectedAccountIds({});
    cancelTask(m_autoSyncTask);
    m_context.stopScheduledSendDispatcher();
}

void SyncArea::installWakeObserver() {
    if (m_wakeObserver) return;
    QPointer<SyncArea> self(this);
    m_wakeObserver = m_context.desktop().wake->observeWake([self] {
        if (self) self->syncAfterWake();
    });
}

QCoro::Task<> SyncArea::syncAfterWake() {
    QPointer<SyncArea> self(this);
    // Decided when the computer wakes, not after the pause.
    if (m_preferences.autoSyncInterval() == AutoSyncInterval::manual || accountsForBackgroundWork().empty()) co_return;
    // Gives the network a moment to come back; nothing cancels this pause.
    const TaskHandle pause;
    co_await pause.sleepFor(backgroundDelay(wakeSyncDelay));
    if (!self) co_return;
    // Reads the account list afresh, so changes made during the pause count.
    co_await syncAllAccounts(true);
}

} // namespace tessary
