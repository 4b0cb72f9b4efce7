// The view model's construction and the derived members.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace tessary {

// Puts the view model together and joins its areas. Construction fills the gaps in the desktop
// services, takes over the workspace and then makes the areas, each handed references to the
// earlier ones it reads. After that most methods here pass a call on to the area that holds the
// logic, so an area that knows just the view model can reach the others through it. The store, the
// secret store and the engine are shared state, replaced together by adoptWorkspace. Work that
// spans an await therefore compares the store or engine it began with against the present one
// before going on.
DesktopServices DesktopServices::completed() const {
    // Used when the platform brings no lock service: authenticate finishes at once with a default
    // Outcome, without asking the user, and the label is empty.
    struct NoLockService final : PrivacyLockService {
        QCoro::Task<Outcome> authenticate(QString) override { co_return Outcome{}; }
        QString biometryLabel() const override { return {}; }
    };
    // Drops the callback and returns a null handle, so the wake callback is never called.
    struct NoWakeObserver final : WakeObserver {
        std::shared_ptr<void> observeWake(std::function<void()>) override { return {}; }
    };
    // The gaps are filled in a copy, as the method is const. Afterwards the members handled below
    // can be used without a null test, as followLock and bootstrap do.
    DesktopServices services = *this;
    if (!services.notifications) services.notifications = std::make_shared<DesktopNotificationService>();
    // Reader and compose windows get a manager each, so that they are tracked apart.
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
    // Has to come after the openComposeWindow default: it copies that function as it is now, and
    // an earlier copy could be empty.
    if (!services.reopenComposeWindow) services.reopenComposeWindow = services.openComposeWindow;
    if (!services.openSettings) services.openSettings = [] {};
    // From here on, a chooser that was left out answers with no choice: an empty optional or an
    // empty list.
    if (!services.chooseFileToOpen)
        services.chooseFileToOpen = [](const QString&, const QStringList&) { return std::optional<QString>(); };
    if (!services.chooseFilesToOpen) services.chooseFilesToOpen = [] { return QStringList(); };
    if (!services.chooseImageToOpen)
        services.chooseImageToOpen = [](const QString&) { return std::optional<QString>(); };
    if (!services.chooseSaveLocation) services.chooseSaveLocation = [](const QString&) { return std::optional<QString>(); };
    if (!services.chooseFolder)
        services.chooseFolder = [](const QString&, const QString&) { return std::optional<QString>(); };
    // Falls back to chooseFolder and drops the third argument. The function is captured by value,
    // so chooseFolder must already have its default; calling an empty std::function would throw.
    if (!services.chooseFolderAt)
        services.chooseFolderAt = [plain = services.chooseFolder](const QString& title, const QString& buttonText,
                                                                  const QString&) { return plain(title, buttonText); };
    return services;
}

// Goes through the constructor below. If the workspace brings just a way to open the store, the
// store stays null until bootstrap opens it on a worker.
MailViewModel::MailViewModel(DesktopServices services, QObject* parent)
    : MailViewModel(MailWorkspace::ofActiveDataFolder(), std::move(services), parent) {}

MailViewModel::MailViewModel(MailWorkspace workspace, DesktopServices services, QObject* parent)
    : QObject(parent), m_desktop(services.completed()) {
    m_presentation = std::make_unique<PresentationArea>();
    // Taken out first because adoptWorkspace consumes the workspace and does not keep openStore.
    // Without this line bootstrap would find neither a store nor a way to open one, and would
    // return early.
    m_openStore = std::move(workspace.openStore);
    adoptWorkspace(std::move(workspace));
    // Each area is made after those it reads.
    m_reader = std::make_unique<ReaderArea>();
    // Navigation and the list need each other, and the hooks break the circle: they look up m_list
    // when called, not now. Neither hook may run before m_list is made further down.
    m_navigation = std::make_unique<Navigation>(*this, *m_reader,
                                                Navigation::ListHooks{
                                                    .endSelection = [this] { m_list->endSelection(); },
                                                    .dropPendingReload = [this] { m_list->dropPendingReload(); },
                                                });
    m_accountsArea = std::make_unique<AccountsArea>(*this, *m_navigation);
    m_preferences = std::make_unique<PreferencesArea>(*this, *m_accountsArea);
    m_storage = std::make_unique<StorageArea>(*this);
    m_lock = std::make_unique<LockArea>(*this, *m_preferences);
    m_workspace = std::make_unique<WorkspaceArea>(*this, *m_accountsArea, *m_navigation, *m_reader);
    // Reads the accounts, preferences and workspace areas, so it cannot move above any of them;
    // dereferencing a pointer not yet set is undefined behaviour.
    m_sending = std::make_unique<SendingArea>(*this, *m_accountsArea, *m_preferences, *m_workspace);
    m_sync = std::make_unique<SyncArea>(*this, *m_accountsArea, *m_preferences);
    m_list = std::make_unique<MessageListArea>(*this, MessageListArea::Areas{
                                                          .navigation = *m_navigation,
                                                          .preferences = *m_preferences,
                                                          .accounts = *m_accountsArea,
                                                          .reader = *m_reader,
                                                          .workspace = *m_workspace,
                                                      });
    m_windows = std::make_unique<Windows>(*this, Windows::Areas{
                                                     .navigation = *m_navigation,
                                                     .accounts = *m_accountsArea,
                                                     .lock = *m_lock,
                                                     .preferences = *m_preferences,
                                                     .presentation = *m_presentation,
                                                     .list = *m_list,
                                                     .reader = *m_reader,
                                                 });
    // Made last, as it takes references to most of the others. The methods that forward to
    // m_actions, and followLock(true), must not be called before this point.
    m_actions = std::make_unique<MessageActions>(*this, MessageActions::Areas{
                                                            .navigation = *m_navigation,
                                                            .accounts = *m_accountsArea,
                                                            .lock = *m_lock,
                                                            .preferences = *m_preferences,
                                                            .presentation = *m_presentation,
                                                            .workspace = *m_workspace,
                                                            .list = *m_list,
                                                            .reader = *m_reader,
                                                        });
}

// The coroutines hold the view model weakly and end on their own once it is gone; those asleep on a
// timer (the background loops between their ticks, the undo window; the areas cancel their own)
// are cancelled so they end on the next turn of the event loop instead of keeping their frames. A
// change still in its undo window goes to the server as the message actions go.
MailViewModel::~MailViewModel() {
    // Called in the destructor's body because the areas are still alive here; the members are
    // destroyed only after the body ends.
    m_sending->stopScheduledSendDispatcher();
}

// Replaces all three together, so that the engine and the store belong to the same workspace. The
// old references are let go on the calling thread, which is why a directory switch first runs
// closeDataDirectory to release the old engine on a worker.
void MailViewModel::adoptWorkspace(MailWorkspace workspace) {
    m_store = std::move(workspace.store);
    m_secretStore = std::move(workspace.secretStore);
    m_engine = std::move(workspace.engine);
}

// Passes on locking and unlocking alike. Unlocking does not bring back a mark-as-read that locking
// cancelled.
void MailViewModel::followLock(bool locked) {
    // A pending automatic mark-as-read must not fire behind the lock.
    if (locked) m_actions->cancelDelayedMarkRead();
    m_desktop.readerWindows->setPrivacyLocked(locked);
    m_desktop.composeWindows->setPrivacyLocked(locked);
    m_desktop.notifications->setPrivacyLocked(locked);
}

void MailViewModel::cancelDelayedMarkRead() { m_actions->cancelDelayedMarkRead(); }

// Not a coroutine itself: it returns the area's task as it is. Nothing here runs after a
// suspension, so no QPointer guard is needed; the other forwards that return a task work the same
// way.
QCoro::Task<> MailViewModel::runLocalChange(LocalChange change) { return m_actions->runLocalChange(std::move(change)); }

QCoro::Task<> MailViewModel::refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                                 std::optional<bool> isStarred) {
    return m_actions->refreshCountsAndRow(std::move(messageId), isRead, isStarred);
}

QCoro::Task<> MailViewModel::selectMessageWithoutMarkingRead(std::optional<std::string> messageId) {
    return selectMessage(std::move(messageId), false);
}

QCoro::Task<> MailViewModel::triggerAutoMarkReadIfConfigured(MailMessage message, MailAccount account,
                                                             std::optional<MailFolder> folder) {
    return m_actions->triggerAutoMarkReadIfConfigured(std::move(message), std::move(account), std::move(folder));
}

QCoro::Task<> MailViewModel::refreshSidebarCountsOnly() { return m_actions->refreshSidebarCountsOnly(); }

void MailViewModel::recordMutationPatch(const std::string& messageId, const MessageMutationPatch& change) {
    m_actions->recordMutationPatch(messageId, change);
}

// The check runs once, before the message is moved away. A message whose read state was set by
// hand is left alone, so the automatic change does not override the user.
QCoro::Task<> MailViewModel::markReadAutomatically(MailMessage message, MailAccount account,
                                                   std::optional<MailFolder> folder) {
    if (m_actions->isReadSetByHand(message.id)) co_return;
    co_await triggerAutoMarkReadIfConfigured(std::move(message), std::move(account), std::move(folder));
}

void MailViewModel::forgetReadSetByHand(const std::string& messageId) { m_actions->forgetReadSetByHand(messageId); }

QCoro::Task<> MailViewModel::reloadMessages() { return m_list->reloadMessages(); }

void MailViewModel::rebuildMessageDerivedCaches() { m_list->rebuildMessageDerivedCaches(); }

QCoro::Task<MailMessage> MailViewModel::hydrateMessageIfNeeded(MailMessage message) {
    return m_list->hydrateMessageIfNeeded(std::move(message));
}

// Computed anew from the message on each call, without touching m_list or its caches.
std::vector<SmartHighlight> MailViewModel::highlightsOf(const MailMessage& message) const {
    return MessageListArea::computeHighlights(message);
}

QCoro::Task<> MailViewModel::selectMessage(std::optional<std::string> messageId, bool autoMarkRead) {
    return m_list->selectMessage(std::move(messageId), autoMarkRead);
}

void MailViewModel::restartAutoSyncScheduler() { m_sync->restartAutoSyncScheduler(); }

void MailViewModel::restartIMAPIdleWatchers() { m_sync->restartIMAPIdleWatchers(); }

void MailViewModel::stopScheduledSendDispatcher() { m_sending->stopScheduledSendDispatcher(); }

QCoro::Task<> MailViewModel::refreshCounts() { return refreshSidebarCountsOnly(); }

void MailViewModel::applyMessagePatch(const std::string& messageId, const MessageMutationPatch& change) {
    m_actions->applyAnnotation(messageId, change);
}

// Syncs the account first and then backs up, so the backup can include the newly fetched mail. It
// has no try block: an exception from the sync reaches the caller and the backup is skipped.
QCoro::Task<> MailViewModel::followUpSavedAccount(MailAccount account) {
    QPointer<MailViewModel> self(this);
    // Holding the pointer keeps the old store's address from being reused, so the comparisons
    // below reliably show a replacement.
    const auto store = m_store;
    co_await m_sync->syncAccount(account, false, true);
    if (!self || m_store != store || !m_storage->autoBackupToICloud()) co_return;

    // The folder is read here, on the view model's thread, and only the disk check goes to the
    // worker, since a slow or absent drive can block. With the error_code overload a failed check
    // gives false instead of throwing; no chosen folder gives false too.
    auto probeDrive = [folder = m_storage->backupFolder()] {
        std::error_code error;
        return folder && std::filesystem::is_directory(*folder, error);
    };
    const bool driveAvailable = co_await onWorker(probeDrive);
    // Tested again because the directory may have been switched during the second await. An
    // unreachable folder ends the follow-up without a banner.
    if (!self || m_store != store || !driveAvailable) co_return;
    co_await m_storage->backupNowToICloud(true);
}

void MailViewModel::reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                           const QString& title) {
    m_windows->reopenComposeFromDraft(draft, std::move(existingDraftId), title);
}

void MailViewModel::showBanner(const QString& message, bool isError) { m_presentation->showBanner(message, isError); }

// Returns a test to run after an await. If it is taken with store A and a directory switch then
// adopts store B, it gives false from the moment A is let go. If it is taken while no store is
// open, it holds until one is adopted.
std::function<bool()> MailViewModel::callStillCurrent(CallOwner owner) const {
    QPointer<const MailViewModel> self(this);
    // The view model is tested first, since the members are read through it. The captured pointers
    // count as use in drainStoreWork, so a function kept for long makes a directory switch wait,
    // up to its limit.
    return [self, owner, store = m_store, engine = m_engine] {
        return self && (owner == CallOwner::store ? self->m_store == store : self->m_engine == engine);
    };
}

} // namespace tessary
