// The owner of the store, the engine, the vault and the data folder. It hands the views its areas,
// which hold the observable state with their own change signals, and runs the operations; everything
// here lives on the GUI thread. The operations are spread over MailViewModel+*.cpp by the area they
// belong to.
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

#include <QColor>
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
class MessageListArea;
class Navigation;
struct PaginationTarget;
class PreferencesArea;
class PresentationArea;
class ReaderArea;
class SecretStore;
class SendingArea;
class StorageArea;
class SyncArea;
class Windows;
class WorkspaceArea;

// Where messages dragged from the list were dropped in the sidebar.
struct SidebarDropTarget {
    enum class Kind { folder, starred, archive, trash };
    Kind kind = Kind::starred;
    std::optional<MailFolder> folder; // the folder row, for `folder`
};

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

signals:
    // Triggers: each asks a view to act once.
    void focusInEmailFindTriggered();
    void focusQuickReplyTriggered();
    void focusSearchTriggered();
    void keyboardScrollTriggered();
    void expandCorrespondenceTriggered();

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

    // Triggers
public:
    std::int64_t focusInEmailFindTrigger() const { return m_focusInEmailFindTrigger; }
    std::int64_t focusQuickReplyTrigger() const { return m_focusQuickReplyTrigger; }
    std::int64_t focusSearchTrigger() const { return m_focusSearchTrigger; }
    std::int64_t keyboardScrollTrigger() const { return m_keyboardScrollTrigger; }
    std::int64_t expandCorrespondenceTrigger() const { return m_expandCorrespondenceTrigger; }
    void raiseFocusInEmailFindTrigger() { ++m_focusInEmailFindTrigger; emit focusInEmailFindTriggered(); }
    void raiseFocusQuickReplyTrigger() { ++m_focusQuickReplyTrigger; emit focusQuickReplyTriggered(); }
    void raiseFocusSearchTrigger() { ++m_focusSearchTrigger; emit focusSearchTriggered(); }
    void raiseKeyboardScrollTrigger() { ++m_keyboardScrollTrigger; emit keyboardScrollTriggered(); }
    void raiseExpandCorrespondenceTrigger() { ++m_expandCorrespondenceTrigger; emit expandCorrespondenceTriggered(); }

private:
    std::int64_t m_focusInEmailFindTrigger = 0;
    std::int64_t m_focusQuickReplyTrigger = 0;
    std::int64_t m_focusSearchTrigger = 0;
    std::int64_t m_keyboardScrollTrigger = 0;
    std::int64_t m_expandCorrespondenceTrigger = 0;

public:
    // ---- Derived members ---------------------------------------------------------------------

    // The account colour the list, reader and palette tint themselves with; none means the
    // platform's accent colour.
    std::optional<AccountColor> activeAuraAccountColor() const;
    QColor activeAuraColor() const;

    // The desktop services the view model was given (never null members).
    const DesktopServices& desktop() const override { return m_desktop; }

    // ---- Full reload (MailViewModel+Reload.cpp) ------------------------------------------------
    // Re-reads accounts, folders, workspace data and counts from the store, then the message list.
    QCoro::Task<> reloadAll(bool refreshContacts = false) override;


    // ---- Replacing the data directory (MailViewModel+Storage.cpp) -----------------------------
    // The figures, compaction and the backup are StorageArea's; these replace the workspace.
    QCoro::Task<> switchStorageDirectory(std::filesystem::path target, bool migrateExisting);
    QCoro::Task<> restoreNowFromICloud();

    // ---- Tool pages, focus triggers and the clipboard (MailViewModel+Navigation.cpp) ------------
    void openTool(WorkspaceToolPage page);
    void triggerInEmailFind();
    void triggerQuickReplyFocus();
    void copyToClipboard(const QString& text, const QString& label);


    // ---- Start-up (MailViewModel+Startup.cpp) --------------------------------------------------
    // The lock at launch, the store of a workspace to be opened (on the worker pool), the first
    // load, then the notifications and the background work. A call while one runs, or after one
    // that had a store, returns at once; one after a failed opening tries again.
    QCoro::Task<> bootstrap();


    // ---- List pipeline and reading (MailViewModel+List*.cpp) ------------------------------------
    // Re-queries the current selection's messages; the last reload started publishes.
    QCoro::Task<> reloadMessages() override;
    // visibleMessages, groupedMessages, thread counts, row highlights and the unread count from
    // `messages` under the sort order and conversation grouping.
    void rebuildMessageDerivedCaches() override;
    QCoro::Task<> jumpToMessage(std::string messageId);
    // Makes the message the selected one and fills the reader with it.
    // None clears the reader.
    QCoro::Task<> selectMessage(std::optional<std::string> messageId, bool autoMarkRead = true);
    // The rows in the order the user sees them (sections concatenated when grouped by date).
    std::vector<MessageRow> orderedListMessages() const;
    // The header text of a section key of `groupedMessages`.
    QString localizedSectionTitle(const QString& key, std::int64_t count) const;
    // The folder older mail can be fetched into from the server for the current selection.
    std::optional<PaginationTarget> activeFolderForPagination() const;
    // The next page of older rows of the list: from the store while it holds more, else (for a
    // pageable folder) from the server.
    QCoro::Task<> loadOlderMessagesInCurrentFolder();

    // Search: the debounced reload behind the search field, the sender filter, the attachment
    // centre's search and the way back, correspondence, saved searches.
    void scheduleSearchReload();
    void filterBySender(const QString& address);
    void searchMessagesWithAttachments(AttachmentCategory category, const QString& search,
                                       std::optional<Uuid> accountId);
    void returnToAttachmentsFromSearch();
    void searchRelatedCorrespondence(const QString& term);
    void openCorrespondence(const MailMessage& message);
    QCoro::Task<> saveCurrentSearch(QString name);
    void applySavedSearch(const SavedSearchView& search);
    QCoro::Task<> deleteSavedSearch(SavedSearchView search);

    // Single and multi-selection: clicks with Shift and Ctrl (the platform's Command), the check
    // boxes, keyboard ranges and moving to the previous or next message.
    void toggleSelectionMode();
    void toggleChecked(const std::string& messageId);
    void handleMessageClick(const MailMessage& message, Qt::KeyboardModifiers modifiers);
    void extendSelectionByKeyboard(int offset);
    void selectAllVisibleMessages();
    void clearCheckedMessages();
    bool canSelectPreviousMessage() const;
    bool canSelectNextMessage() const;
    QCoro::Task<> selectAdjacentMessage(int offset);

    // Reading: a message completed with its bodies, one attachment's bytes, the standalone
    // reader's thread and correspondence, and the smart highlights of a message.
    QCoro::Task<MailMessage> hydrateMessageIfNeeded(MailMessage message) override;
    QCoro::Task<std::optional<MailAttachment>> loadAttachmentBlob(std::string attachmentId);
    struct ThreadAndCorrespondence {
        std::vector<MailMessage> thread;
        std::vector<MailMessage> correspondence;
    };
    QCoro::Task<ThreadAndCorrespondence> fetchThreadAndCorrespondence(MailMessage message);
    static std::vector<SmartHighlight> computeHighlights(const MailMessage& message);
    std::vector<SmartHighlight> highlightsOf(const MailMessage& message) const override {
        return computeHighlights(message);
    }

    // Automatic mark-as-read (MailViewModel+AutoRead.cpp).
    bool canAutoMarkReadMainWindow() const;
    QCoro::Task<> triggerAutoMarkReadIfConfigured(MailMessage message, MailAccount account,
                                                  std::optional<MailFolder> folder);
    QCoro::Task<> commitAutoMarkRead(MailMessage message, MailAccount account, std::optional<MailFolder> folder);

    // Read receipts (MailViewModel+Receipts.cpp).
    QCoro::Task<> sendReadReceipt(MailMessage message);
    QCoro::Task<> dismissReadReceipt(MailMessage message);


    // ---- Actions, compose and send (MailViewModel+Actions*.cpp) ---------------------------------
    // Local-first read and star changes (MailViewModel+ReadStar.cpp).
    QCoro::Task<> toggleRead(MailMessage message);
    QCoro::Task<> toggleStarred(MailMessage message);
    // One message's flags in memory after the store holds them; absent flags stay as they are.
    QCoro::Task<> refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                      std::optional<bool> isStarred) override;
    // The sidebar counters, the launcher badge and the folder caches from the store.
    QCoro::Task<> refreshSidebarCountsOnly();
    // Merges a local change of one message into its patch: the map is emptied first when it holds
    // more than 1000 entries and none for this id.
    void recordMutationPatch(const std::string& messageId, const MessageMutationPatch& change);

    // Delete, archive and move with an undo window (MailViewModel+Removal.cpp).
    QCoro::Task<> deleteMessage(MailMessage message);
    QCoro::Task<> archiveMessage(MailMessage message);
    QCoro::Task<> moveMessage(MailMessage message, MailFolder to);
    // Whether a removal can still be undone (the undo command's state).
    bool canUndoLastDelete() const { return m_lastUndoableAction.has_value(); }
    // At quit: sends the removal still in its undo window, waiting at most 4 s.
    void flushPendingRemoteMutationSynchronously();

    // Drops onto the sidebar and emptying the trash (MailViewModel+DragDrop.cpp).
    // The message ids of a drag payload ("tessary-msg:" and ids separated by line feeds).
    static std::vector<std::string> decodeDragPayload(const QString& payload);
    QCoro::Task<> handleDroppedMessages(QString payload, SidebarDropTarget target);
    // One folder, or every Trash folder of every account when none is given.
    QCoro::Task<> emptyTrash(std::optional<MailFolder> folder);
    // The Trash folders the unified Trash shows: with an account filter only that account's, each
    // emptied as one folder (stopping at the first failure), else every account's.
    QCoro::Task<> emptyUnifiedTrash();

    // Batch operations on the checked messages (MailViewModel+Batch.cpp).
    QCoro::Task<> markAllVisibleUnreadAsRead();
    QCoro::Task<> markAccountAllRead(MailAccount account);
    QCoro::Task<> batchMarkChecked(bool isRead);
    QCoro::Task<> batchStarChecked(bool isStarred);
    QCoro::Task<> batchDeleteChecked();
    QCoro::Task<> batchArchiveChecked();

    // Colour labels, snooze times and private notes, local only (MailViewModel+Labels.cpp).
    QCoro::Task<> setLabel(std::optional<MailLabelColor> label, MailMessage message);
    QCoro::Task<> snoozeMessage(MailMessage message, std::optional<Date> until);
    QCoro::Task<> saveNote(std::optional<QString> note, MailMessage message);
    QCoro::Task<> batchSetLabelChecked(std::optional<MailLabelColor> label);

    // Blocking a sender or domain, and .eml export (MailViewModel+Blocking.cpp).
    QCoro::Task<> blockSender(MailMessage message, bool entireDomain);
    void exportMessageToEML(const MailMessage& message);
    void batchExportCheckedToEML();
    // The file names of an export: one message, and one of a batch (without the clash suffix).
    static QString suggestedExportFileName(const std::string& subject);
    static QString batchExportFileName(const MailMessage& message);

    QCoro::Task<> undoLastDelete();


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

    std::optional<TaskHandle> m_delayedMarkReadTask;
    std::optional<std::string> m_loadingDetailMessageId;
    std::unordered_set<std::string> m_manualReadOverrideIds;
    std::optional<TaskHandle> m_searchDebounceTask;
    std::optional<UndoableAction> m_lastUndoableAction;
    std::optional<TaskHandle> m_pendingRemoteMutationTask;
    // The server change of the removal in its undo window: blocking, run off the GUI thread.
    std::function<void()> m_pendingRemoteMutationFlush;
    std::uint64_t m_reloadGeneration = 0;

    // ---- Private members of the operation areas (each area adds its own below) ----------------

    // Full reload
    void updateFoldersCache(const std::vector<MailFolder>& folders);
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

    // Tool pages, focus triggers and the clipboard

    // Start-up
    // The store is being opened by bootstrap().
    bool m_isBootstrapping = false;
    // bootstrap() has had a store to load from; a later call returns at once while one is open.
    bool m_hasStartedUp = false;

    // List pipeline and reading
    QCoro::Task<> refreshRelatedThread(std::string messageId);
    // What the list shows; another list starts again at one page of rows.
    struct ListWindowKey {
        SidebarSelection selection = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
        MessageQuickFilter quickFilter = MessageQuickFilter::all;
        std::optional<Uuid> accountFilterId;
        QString searchQuery;
        bool operator==(const ListWindowKey&) const = default;
    };
    ListWindowKey currentListWindowKey() const;
    std::optional<ListWindowKey> m_listWindowKey;
    // How many rows of the store's order the list loads: a page more for every store page of
    // older mail.
    int m_listRowLimit = 0;

    // Actions, compose and send
    struct AccountsAndFolders {
        std::unordered_map<Uuid, MailAccount> accountsById;
        std::unordered_map<std::string, MailFolder> foldersById;
    };
    // Built fresh on every call from `accounts` and `foldersByAccount` (a later folder with the
    // same id replaces an earlier one).
    AccountsAndFolders accountsAndFoldersMaps() const;
    void applyAnnotation(const std::string& messageId, const MessageMutationPatch& change);
    QCoro::Task<> followAnnotationChange();
    void scheduleUndoableRemoteMutation(std::function<void()> change);
    // The checked rows of the list, in list order.
    std::vector<MailMessage> checkedRows() const;
    // A read or star flag the store now holds for `ids`, taken on by their pending-mutation patches
    // (in the order of `ids`), the list rows and the open message: the changed ones, or (mark all
    // read) every row and the open message whatever it is.
    enum class StoredFlag { read, starred };
    enum class FlagReach { changedMessages, everyRowAndOpenMessage };
    void applyStoredFlag(const std::vector<std::string>& ids, StoredFlag flag, bool value, FlagReach reach);
    // Marks the checked rows read or unread, or stars or unstars them.
    QCoro::Task<> batchFlagChecked(StoredFlag flag, bool value);
    // Marks `targets` read (their ids, or every row when `reach` says so).
    QCoro::Task<> markRead(std::vector<MailMessage> targets, FlagReach reach, QString failureRow, QString banner);
    std::optional<std::string> nextMessageIdAfterRemoving(const std::unordered_set<std::string>& ids) const;
    void removeMessagesLocally(const std::unordered_set<std::string>& ids, std::optional<std::string> nextSelection);
    // What follows a removal the store has taken: the undo record, the rows leave the list (the
    // selection moves to `nextSelection`), the counts follow, then the banner with its undo button,
    // and the push to the server once the undo window is over.
    QCoro::Task<> finishUndoableRemoval(UndoableAction action, std::unordered_set<std::string> ids,
                                        std::optional<std::string> nextSelection, QString banner,
                                        std::function<void()> push);
    // The stored copy of each message for the undo record, the row itself where the store has none.
    QCoro::Task<std::vector<MailMessage>> undoSnapshots(std::vector<MailMessage> rows);
    // A change the user makes to messages, local first (MailViewModel+LocalChanges.cpp; the
    // change's record is AreaContext's).
    QCoro::Task<> runLocalChange(LocalChange change) override;
};

} // namespace tessary
