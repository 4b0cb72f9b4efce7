// Start-up: the store, the engine, the first load and the background work.
#include "ViewModels/MailViewModel.h"

#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/SyncArea.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tessary {

namespace {

using namespace std::chrono_literals;

// The first silent sync waits a moment so the window shows the stored mail first.
constexpr auto startupSyncDelay = 1500ms;

} // namespace

QCoro::Task<> MailViewModel::bootstrap() {
    // The store opens on the pool; a call that arrives meanwhile returns like one after it.
    if (m_isBootstrapping || (m_hasStartedUp && m_store)) co_return;
    // A workspace with neither a store nor a way to open one has nothing to load.
    if (!m_store && !m_openStore) co_return;
    QPointer<MailViewModel> self(this);
    m_isBootstrapping = true;

    // Lock before any mail is loaded, also when the store then fails to open. A lock that was in
    // force when the program ended stays in force, whatever "lock at launch" says.
    if (LockArea::wasInForceAtExit() || (m_preferences->isAppLockEnabled() && m_preferences->lockOnLaunch()))
        m_lock->lockAtLaunch();

    if (!m_store) {
        std::shared_ptr<MailStore> store;
        QString failure;
        try {
            auto open = m_openStore;
            store = co_await onWorker(open);
        } catch (const std::exception& error) {
            // Not only the store's errors: creating the data folder fails with std::filesystem's.
            failure = QString::fromUtf8(error.what());
        }
        if (!self) co_return;
        if (!store) {
            m_isBootstrapping = false;
            m_presentation->showBanner(failure, true);
            m_accountsArea->setHasBootstrapped(true);
            co_return;
        }
        adoptWorkspace(MailWorkspace::over(std::move(store), m_secretStore));
    }
    m_isBootstrapping = false;
    m_hasStartedUp = true;

    co_await reloadAll(true);
    if (!self) co_return;
    m_accountsArea->setHasBootstrapped(true);

    if (m_preferences->enableNewMailNotifications()) m_desktop.notifications->requestAuthorizationIfNeeded();
    m_desktop.notifications->installClickHandler([self](const QString& messageId) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [self, id = messageId.toStdString()] {
                if (self) self->m_list->jumpToMessage(id);
            },
            Qt::QueuedConnection);
    });
    restartAutoSyncScheduler();
    restartIMAPIdleWatchers();
    m_sending->startScheduledSendDispatcher();
    m_sync->installWakeObserver();

    const std::vector<MailAccount>& accounts = m_accountsArea->accounts();
    const bool hasSyncableAccount =
        std::any_of(accounts.begin(), accounts.end(),
                    [](const MailAccount& account) { return account.isEnabled && !account.isDemo; });
    if (m_preferences->autoSyncInterval() != AutoSyncInterval::manual && hasSyncableAccount) {
        // Not stored and never cancelled; the view model as context object makes the hold weak.
        QTimer::singleShot(startupSyncDelay, Qt::PreciseTimer, this, [this] { m_sync->syncAllAccounts(true); });
    }
}

} // namespace tessary
