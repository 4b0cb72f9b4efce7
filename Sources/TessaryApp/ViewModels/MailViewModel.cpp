// The view model's construction and the derived members.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPalette>

#include <algorithm>

namespace tessary {

DesktopServices DesktopServices::completed() const {
    struct NoLockService final : PrivacyLockService {
        QCoro::Task<Outcome> authenticate(QString) override { co_return Outcome{}; }
        QString biometryLabel() const override { return {}; }
    };
    struct NoWakeObserver final : WakeObserver {
        std::shared_ptr<void> observeWake(std::function<void()>) override { return {}; }
    };
    DesktopServices services = *this;
    if (!services.notifications) services.notifications = std::make_shared<DesktopNotificationService>();
    if (!services.readerWindows) services.readerWindows = std::make_shared<StandaloneWindowManager>();
    if (!services.composeWindows) services.composeWindows = std::make_shared<StandaloneWindowManager>();
    if (!services.privacyLock) services.privacyLock = std::make_shared<NoLockService>();
    if (!services.wake) services.wake = std::make_shared<NoWakeObserver>();
    if (!services.activateApplication) services.activateApplication = [] {};
    if (!services.quitApplication) services.quitApplication = [] { QCoreApplication::quit(); };
    if (!services.isApplicationActive)
        services.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    if (!services.isMainWindowVisible) services.isMainWindowVisible = [] { return false; };
    if (!services.openReaderWindow) services.openReaderWindow = [](const MailMessage&) {};
    if (!services.openComposeWindow) services.openComposeWindow = [](const ComposeContext&) {};
    if (!services.reopenComposeWindow) services.reopenComposeWindow = services.openComposeWindow;
    if (!services.openSettings) services.openSettings = [] {};
    if (!services.chooseFileToOpen)
        services.chooseFileToOpen = [](const QString&, const QStringList&) { return std::optional<QString>(); };
    if (!services.chooseFilesToOpen) services.chooseFilesToOpen = [] { return QStringList(); };
    if (!services.chooseImageToOpen)
        services.chooseImageToOpen = [](const QString&) { return std::optional<QString>(); };
    if (!services.chooseSaveLocation) services.chooseSaveLocation = [](const QString&) { return std::optional<QString>(); };
    if (!services.chooseFolder)
        services.chooseFolder = [](const QString&, const QString&) { return std::optional<QString>(); };
    if (!services.chooseFolderAt)
        services.chooseFolderAt = [plain = services.chooseFolder](const QString& title, const QString& buttonText,
                                                                  const QString&) { return plain(title, buttonText); };
    return services;
}

MailViewModel::MailViewModel(DesktopServices services, QObject* parent)
    : MailViewModel(MailWorkspace::ofActiveDataFolder(), std::move(services), parent) {}

MailViewModel::MailViewModel(MailWorkspace workspace, DesktopServices services, QObject* parent)
    : QObject(parent), m_desktop(services.completed()) {
    m_presentation = std::make_unique<PresentationArea>();
    m_openStore = std::move(workspace.openStore);
    adoptWorkspace(std::move(workspace));
    // Each area is made after those it reads.
    m_navigation = std::make_unique<Navigation>(*this, [this] { m_list->endSelection(); });
    m_accountsArea = std::make_unique<AccountsArea>(*this, *m_navigation);
    m_preferences = std::make_unique<PreferencesArea>(*this, *m_accountsArea);
    m_storage = std::make_unique<StorageArea>(*this);
    m_lock = std::make_unique<LockArea>(*this, *m_preferences);
    m_reader = std::make_unique<ReaderArea>();
    m_workspace = std::make_unique<WorkspaceArea>(*this, *m_accountsArea, *m_navigation, *m_reader);
    m_sending = std::make_unique<SendingArea>(*this, *m_accountsArea, *m_preferences, *m_workspace);
    m_sync = std::make_unique<SyncArea>(*this, *m_accountsArea, *m_preferences);
    m_list = std::make_unique<MessageListArea>(*m_navigation, *m_preferences, *m_accountsArea, *m_reader);
    m_windows = std::make_unique<Windows>(*this, Windows::Areas{
                                                     .navigation = *m_navigation,
                                                     .accounts = *m_accountsArea,
                                                     .lock = *m_lock,
                                                     .preferences = *m_preferences,
                                                     .presentation = *m_presentation,
                                                     .list = *m_list,
                                                     .reader = *m_reader,
                                                 });
}

// The coroutines hold the view model weakly and end on their own once it is gone; those asleep on a
// timer (the background loops between their ticks, the search debounce, the undo window) are
// cancelled so they end on the next turn of the event loop instead of keeping their frames.
MailViewModel::~MailViewModel() {
    m_sending->stopScheduledSendDispatcher();
    cancelTask(m_searchDebounceTask);
    // A change still in its undo window goes to the server now, as when a later change replaces
    // it, and its timer ends with the rest.
    if (m_pendingRemoteMutationFlush) runDetached(std::exchange(m_pendingRemoteMutationFlush, nullptr));
    cancelTask(m_pendingRemoteMutationTask);
}

void MailViewModel::adoptWorkspace(MailWorkspace workspace) {
    m_store = std::move(workspace.store);
    m_secretStore = std::move(workspace.secretStore);
    m_engine = std::move(workspace.engine);
}

void MailViewModel::followLock(bool locked) {
    // A pending automatic mark-as-read must not fire behind the lock.
    if (locked) cancelTask(m_delayedMarkReadTask);
    m_desktop.readerWindows->setPrivacyLocked(locked);
    m_desktop.composeWindows->setPrivacyLocked(locked);
    m_desktop.notifications->setPrivacyLocked(locked);
}

void MailViewModel::cancelDelayedMarkRead() { cancelTask(m_delayedMarkReadTask); }

void MailViewModel::restartAutoSyncScheduler() { m_sync->restartAutoSyncScheduler(); }

void MailViewModel::restartIMAPIdleWatchers() { m_sync->restartIMAPIdleWatchers(); }

void MailViewModel::stopScheduledSendDispatcher() { m_sending->stopScheduledSendDispatcher(); }

QCoro::Task<> MailViewModel::refreshCounts() { return refreshSidebarCountsOnly(); }

void MailViewModel::applyMessagePatch(const std::string& messageId, const MessageMutationPatch& change) {
    applyAnnotation(messageId, change);
}

QCoro::Task<> MailViewModel::followUpSavedAccount(MailAccount account) {
    QPointer<MailViewModel> self(this);
    const auto store = m_store;
    co_await m_sync->syncAccount(account, false, true);
    if (!self || m_store != store || !m_storage->autoBackupToICloud()) co_return;

    auto probeDrive = [folder = m_storage->backupFolder()] {
        std::error_code error;
        return folder && std::filesystem::is_directory(*folder, error);
    };
    const bool driveAvailable = co_await onWorker(probeDrive);
    if (!self || m_store != store || !driveAvailable) co_return;
    co_await m_storage->backupNowToICloud(true);
}

void MailViewModel::reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                           const QString& title) {
    m_windows->reopenComposeFromDraft(draft, std::move(existingDraftId), title);
}

void MailViewModel::showBanner(const QString& message, bool isError) { m_presentation->showBanner(message, isError); }

std::function<bool()> MailViewModel::callStillCurrent(CallOwner owner) const {
    QPointer<const MailViewModel> self(this);
    return [self, owner, store = m_store, engine = m_engine] {
        return self && (owner == CallOwner::store ? self->m_store == store : self->m_engine == engine);
    };
}

std::optional<AccountColor> MailViewModel::activeAuraAccountColor() const {
    if (const auto selected = m_navigation->selection().accountId()) {
        if (const auto found = m_accountsArea->account(*selected)) return found->color;
    }
    if (m_navigation->accountFilterId()) {
        if (const auto found = m_accountsArea->account(*m_navigation->accountFilterId())) return found->color;
    }
    if (m_reader->selectedMessageDetail()) {
        if (const auto found = m_accountsArea->account(m_reader->selectedMessageDetail()->accountId))
            return found->color;
    }
    return std::nullopt;
}

QColor MailViewModel::activeAuraColor() const {
    if (const auto color = activeAuraAccountColor()) return swiftUIColor(*color);
    return QGuiApplication::palette().color(QPalette::Highlight);
}

} // namespace tessary
