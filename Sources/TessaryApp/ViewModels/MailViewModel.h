// The owner of the store, the engine, the vault and the data folder: it makes the areas, which hold
// the observable state with their own change signals and run their own operations, and serves them
// as their AreaContext. What stays here is the start-up (MailViewModel+Startup.cpp), the full reload
// (+Reload.cpp) and the swap of the data folder (+Storage.cpp). Everything here lives on the GUI
// thread.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailContact.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/MailSignature.h"
#include "Models/MailTemplate.h"
#include "Models/OutgoingMessage.h"
#include "Models/SavedSearchView.h"
#include "Platform/Uuid.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/MailWorkspace.h"
#include "ViewModels/MessageRow.h"
#include "ViewModels/StoreWorkTracker.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessary {

class AccountsArea;
class MailStore;
class LockArea;
class MailSyncEngine;
class MessageActions;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class ReaderArea;
class SecretStore;
class SendingArea;
class StorageArea;
class SyncArea;
class Windows;
class WorkspaceArea;

class MailViewModel : public QObject, public AreaContext {
    Q_OBJECT

public:
    // Over the workspace given (the program's: `MailWorkspace::ofActiveDataFolder()`). Reads the
    // preferences and the storage configuration; opens no database, contacts no server, starts no
    // task. `bootstrap()` does the rest.
    explicit MailViewModel(MailWorkspace workspace, DesktopServices services = {}, QObject* parent = nullptr);
    // Over the active data folder's workspace, to be opened by bootstrap().
    explicit MailViewModel(DesktopServices services = {}, QObject* parent = nullptr);
    ~MailViewModel() override;

    MailViewModel(const MailViewModel&) = delete;
    MailViewModel& operator=(const MailViewModel&) = delete;

    // ---- Areas: preferences, lock, storage, presentation, workspace, accounts, sending
    // Each area owns its state and its `changed()` signal; views include the headers of those they read.
    PreferencesArea& preferences() { return *m_preferences; }
    const PreferencesArea& preferences() const { return *m_preferences; }
    StorageArea& storage() { return *m_storage; }
    const StorageArea& storage() const { return *m_storage; }
    WorkspaceArea& workspace() { return *m_workspace; }
    const WorkspaceArea& workspace() const { return *m_workspace; }
    LockArea& lock() { return *m_lock; }
    const LockArea& lock() const { return *m_lock; }
    PresentationArea& presentation() { return *m_presentation; }
    const PresentationArea& presentation() const { return *m_presentation; }
    // Not `accounts()`: the area's own state keeps that name.
    AccountsArea& accountsArea() { return *m_accountsArea; }
    const AccountsArea& accountsArea() const { return *m_accountsArea; }
    SendingArea& sending() { return *m_sending; }
    const SendingArea& sending() const { return *m_sending; }
    // The syncs and the background loops.
    SyncArea& sync() { return *m_sync; }
    const SyncArea& sync() const { return *m_sync; }
    // The compose and reader windows, and what is handed to the application.
    Windows& windows() { return *m_windows; }
    const Windows& windows() const { return *m_windows; }
    // What the user does to messages: flags, labels, removals with their undo, batches, drops,
    // blocking, export, receipts and the automatic mark-as-read.
    MessageActions& actions() { return *m_actions; }
    const MessageActions& actions() const { return *m_actions; }

private:
    std::unique_ptr<PreferencesArea> m_preferences;
    std::unique_ptr<StorageArea> m_storage;
    std::unique_ptr<WorkspaceArea> m_workspace;
    std::unique_ptr<LockArea> m_lock;
    std::unique_ptr<PresentationArea> m_presentation;
    std::unique_ptr<AccountsArea> m_accountsArea;
    std::unique_ptr<SendingArea> m_sending;
    std::unique_ptr<SyncArea> m_sync;
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<MessageActions> m_actions;

    // ---- Areas: navigation, list, reader
public:
    Navigation& navigation() { return *m_navigation; }
    const Navigation& navigation() const { return *m_navigation; }
    MessageListArea& list() { return *m_list; }
    const MessageListArea& list() const { return *m_list; }
    ReaderArea& reader() { return *m_reader; }
    const ReaderArea& reader() const { return *m_reader; }

private:
    std::unique_ptr<Navigation> m_navigation;
    std::unique_ptr<MessageListArea> m_list;
    std::unique_ptr<ReaderArea> m_reader;

public:
    // ---- Desktop ------------------------------------------------------------------------------

    // The desktop services the view model was given (never null members).
    const DesktopServices& desktop() const override { return m_desktop; }

    // ---- Full reload (MailViewModel+Reload.cpp) ------------------------------------------------
    // Re-reads accounts, folders, workspace data and counts from the store, then the message list.
    // The composition root's: it fills every area from one trip to the store.
    QCoro::Task<> reloadAll(bool refreshContacts = false) override;


    // ---- Replacing the data directory (MailViewModel+Storage.cpp) -----------------------------
    // The figures, compaction and the backup are StorageArea's; these replace the workspace.
    QCoro::Task<> switchStorageDirectory(std::filesystem::path target, bool migrateExisting);
    QCoro::Task<> restoreNowFromICloud();

    // ---- Start-up (MailViewModel+Startup.cpp) --------------------------------------------------
    // The lock at launch, the store of a workspace to be opened (on the worker pool), the first
    // load, then the notifications and the background work. A call while one runs, or after one
    // that had a store, returns at once; one after a failed opening tries again.
    QCoro::Task<> bootstrap();

private:
    DesktopServices m_desktop;

    // Tests reach the private state through Tests/Support/MailViewModelProbe.h.
    friend struct MailViewModelProbe;

    // ---- Private state: only the view model's own operations use it --------------------------

    // The database, the engine over it and the vault of the workspace; replaced only together
    // (adoptWorkspace). The engine keeps the other two alive, and work running on the pool holds
    // its own references.
    std::shared_ptr<MailStore> m_store;
    std::shared_ptr<MailSyncEngine> m_engine;
    std::shared_ptr<SecretStore> m_secretStore;
    // Opens the store of a workspace given to be opened (bootstrap()).
    std::function<std::shared_ptr<MailStore>()> m_openStore;
    void adoptWorkspace(MailWorkspace workspace);


    // ---- Private members of the operation areas (each area adds its own below) ----------------

    // Full reload
    // Saved contacts, then recent correspondents, as the compose window's address suggestions.
    QCoro::Task<> refreshAddressSuggestions(std::vector<MailContact> savedContacts);

    // Sync and background loops (the SyncArea's, asked for through AreaContext)
    void restartAutoSyncScheduler() override;
    void restartIMAPIdleWatchers() override;
    void stopScheduledSendDispatcher() override;

    // Compose contexts (the Windows area's, asked for through AreaContext)
    void reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                const QString& title) override;

    // Accounts, workspace and scheduled sends (the areas', asked for through AreaContext)
    QCoro::Task<> followUpSavedAccount(MailAccount account) override;
    QCoro::Task<> refreshCounts() override;
    void applyMessagePatch(const std::string& messageId, const MessageMutationPatch& change) override;

    // Privacy lock (the state and the intents are LockArea's)
    // What a change of the lock does beyond the lock's state: locking ends a pending automatic
    // mark-as-read, and the reader and compose windows and the notifications follow.
    void followLock(bool locked) override;
    void cancelDelayedMarkRead() override;

    // Storage location
    // Every operation that uses the store or the engine holds a token of this tracker for as long
    // as it runs: `auto work = beginStoreWork(); if (!work) co_return;`. While the data directory
    // is being closed or replaced no token is given out, and the replacement waits for the tokens
    // already given out.
    StoreWorkTracker m_storeWork;
    std::optional<StoreWorkTracker::Token> beginStoreWork() override { return m_storeWork.begin(); }
    // The areas' way to the store and the engine, to banners and to the user's calls (AreaContext).
    const std::shared_ptr<MailStore>& store() const override { return m_store; }
    const std::shared_ptr<MailSyncEngine>& engine() const override { return m_engine; }
    const std::shared_ptr<SecretStore>& secretStore() const override { return m_secretStore; }
    void showBanner(const QString& message, bool isError = false) override;
    std::function<bool()> callStillCurrent(CallOwner owner) const override;
    // Stops new store work and waits until the work already under way has let go of the store
    // and the engine (see waitForStoreWorkToEnd).
    QCoro::Task<> drainStoreWork();
    struct OpenedDataDirectory;
    // Opens the store and the vault of the directory the configuration now names (blocking).
    static OpenedDataDirectory openActiveDataDirectory();
    QCoro::Task<> closeDataDirectory();
    void adoptDataDirectory(OpenedDataDirectory opened);
    void restartBackgroundLoops();
    // Puts back the data directory a failed switch or restore left; true when it is open again.
    QCoro::Task<bool> reopenPreviousDataDirectory(TessaryStorageConfig previousConfig);

    // Start-up
    // The store is being opened by bootstrap().
    bool m_isBootstrapping = false;
    // bootstrap() has had a store to load from; a later call returns at once while one is open.
    bool m_hasStartedUp = false;

    // List pipeline and reading (the list area's, asked for through AreaContext and by the
    // operations still here)
    QCoro::Task<> reloadMessages() override;
    void rebuildMessageDerivedCaches() override;
    QCoro::Task<MailMessage> hydrateMessageIfNeeded(MailMessage message) override;
    std::vector<SmartHighlight> highlightsOf(const MailMessage& message) const override;
    QCoro::Task<> selectMessage(std::optional<std::string> messageId, bool autoMarkRead = true);
    // Automatic mark-as-read of what the list area selected (AreaContext).
    QCoro::Task<> markReadAutomatically(MailMessage message, MailAccount account,
                                        std::optional<MailFolder> folder) override;
    void forgetReadSetByHand(const std::string& messageId) override;

    // Message actions (the MessageActions area's, asked for through AreaContext; the selection,
    // the drafts and the scheduled sends still reach the last three by these names)
    QCoro::Task<> runLocalChange(LocalChange change) override;
    QCoro::Task<> refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                      std::optional<bool> isStarred) override;
    QCoro::Task<> selectMessageWithoutMarkingRead(std::optional<std::string> messageId) override;
    QCoro::Task<> triggerAutoMarkReadIfConfigured(MailMessage message, MailAccount account,
                                                  std::optional<MailFolder> folder);
    QCoro::Task<> refreshSidebarCountsOnly();
    void recordMutationPatch(const std::string& messageId, const MessageMutationPatch& change);

};

} // namespace tessary
