// Sync orchestration and the background loops: the sync of every account, of one, of the inbox
// fast and of a folder on demand (one sync per account at a time, with the new-mail banner and the
// reload after it), the automatic sync, the IDLE watchers and the sync after the computer wakes.
// The accounts' syncing and watched state it writes is AccountsArea's.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "Platform/Uuid.h"
#include "ViewModels/IdleWatcher.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary {

class AccountsArea;
class AreaContext;
class PreferencesArea;

class SyncArea : public QObject {
    Q_OBJECT

public:
    // Syncs through `context`'s engine and reloads through it; reads the accounts and marks them
    // syncing in `accounts`, and the sync preferences of `preferences`.
    SyncArea(AreaContext& context, AccountsArea& accounts, PreferencesArea& preferences);
    // The automatic sync's loop asleep between ticks ends on the next turn of the event loop.
    ~SyncArea() override;

    QCoro::Task<> syncAllAccounts(bool silent = false);
    QCoro::Task<> syncAccount(MailAccount account, bool silent = false, bool reloadAfterSync = true);
    QCoro::Task<> syncInboxFast(MailAccount account, bool silent = false);
    QCoro::Task<> syncFolderOnDemand(std::string folderId);

    // The background loops (SyncArea+Background.cpp), started again after their preference or the
    // accounts changed.
    void restartAutoSyncScheduler();
    void restartIMAPIdleWatchers();
    // The sync after the computer wakes; a second call keeps the first observer.
    void installWakeObserver();
    // The watchers, the automatic sync and the scheduled-send dispatcher stop.
    void stopBackgroundSyncTasks();

private:
    // Tests look at the loops and the busy counts, which no intent shows, and shorten the pauses.
    friend struct MailViewModelProbe;

    // The per-account guard: false (and nothing changes) while the account already syncs.
    bool beginAccountSync(const Uuid& accountId);
    void endAccountSync(const Uuid& accountId);
    // The notification (when enabled) and the banner for mail a sync brought.
    void announceNewMail(const MailAccount& account, const std::vector<MailMessage>& messages);
    // Full syncs of the accounts side by side without a reload each, then one reload.
    QCoro::Task<> syncAccountsTogether(std::vector<MailAccount> accounts, bool silent);

    QCoro::Task<> runAutoSyncLoop(TaskHandle handle, std::chrono::milliseconds period);
    QCoro::Task<> syncAfterWake();
    // Enabled accounts that are not demo accounts, in list order.
    std::vector<MailAccount> accountsForBackgroundWork() const;
    // The loop period and the wake pause; tests shorten them.
    std::chrono::milliseconds backgroundDelay(std::chrono::milliseconds delay) const;
    double m_backgroundTimeScale = 1.0;

    std::unordered_map<Uuid, std::int64_t> m_consecutiveOutlookBusyFailures;
    std::optional<TaskHandle> m_autoSyncTask;
    std::unordered_map<Uuid, IdleWatcher> m_idleTasksByAccount;
    std::shared_ptr<void> m_wakeObserver;

    AreaContext& m_context;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
};

} // namespace tessary
