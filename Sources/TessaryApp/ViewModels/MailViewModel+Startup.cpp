// Start-up: the store, the engine, the first load and the background work.
#include "ViewModels/MailViewModel.h"

#include "Storage/MailStore.h"
#include "Storage/SecretStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"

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

std::shared_ptr<MailSyncEngine> MailViewModel::makeSyncEngine(std::shared_ptr<MailStore> store,
                                                              std::shared_ptr<SecretStore> secretStore) {
    // The engine holds references; the holder keeps what they refer to alive for as long as
    // anyone (a sync still running on the pool) holds the engine.
    struct Holder {
        std::shared_ptr<MailStore> store;
        std::shared_ptr<SecretStore> secretStore;
        MailSyncEngine engine;
        Holder(std::shared_ptr<MailStore> s, std::shared_ptr<SecretStore> v)
            : store(std::move(s)), secretStore(std::move(v)), engine(*store, *secretStore) {}
    };
    auto holder = std::make_shared<Holder>(std::move(store), std::move(secretStore));
    return std::shared_ptr<MailSyncEngine>(holder, &holder->engine);
}

QCoro::Task<> MailViewModel::bootstrap() {
    // The store opens on the pool; a call that arrives meanwhile returns like one after it.
    if (m_store || m_isBootstrapping) co_return;
    QPointer<MailViewModel> self(this);
    m_isBootstrapping = true;

    // Lock before any mail is loaded, also when the store then fails to open.
    if (m_preferences->isAppLockEnabled() && m_preferences->lockOnLaunch()) m_lock->setIsLocked(true);

    std::shared_ptr<MailStore> store;
    QString failure;
    try {
        auto open = [] { return std::make_shared<MailStore>(); };
        store = co_await onWorker(open);
    } catch (const std::exception& error) {
        // Not only the store's errors: creating the data folder fails with std::filesystem's.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    m_isBootstrapping = false;
    if (!store) {
        m_presentation->showBanner(failure, true);
        m_accountsArea->setHasBootstrapped(true);
        co_return;
    }
    m_store = store;
    m_engine = makeSyncEngine(store, m_secretStore);

    co_await reloadAll(true);
    if (!self) co_return;
    m_accountsArea->setHasBootstrapped(true);

    if (m_preferences->enableNewMailNotifications()) m_desktop.notifications->requestAuthorizationIfNeeded();
    m_desktop.notifications->installClickHandler([self](const QString& messageId) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [self, id = messageId.toStdString()] {
                if (self) self->jumpToMessage(id);
            },
            Qt::QueuedConnection);
    });
    restartAutoSyncScheduler();
    restartIMAPIdleWatchers();
    startScheduledSendDispatcher();
    installWakeObserver();

    const std::vector<MailAccount>& accounts = m_accountsArea->accounts();
    const bool hasSyncableAccount =
        std::any_of(accounts.begin(), accounts.end(),
                    [](const MailAccount& account) { return account.isEnabled && !account.isDemo; });
    if (m_preferences->autoSyncInterval() != AutoSyncInterval::manual && hasSyncableAccount) {
        // Not stored and never cancelled; the view model as context object makes the hold weak.
        QTimer::singleShot(startupSyncDelay, Qt::PreciseTimer, this, [this] { syncAllAccounts(true); });
    }
}

} // namespace tessary
