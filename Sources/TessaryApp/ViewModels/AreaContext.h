// What an area may ask of the core that owns it: the workspace's store and engine for work on the
// worker pool, the user's calls and local changes with their error banners, banners of its own, and
// the few things the areas need the core to do again (reload the list or everything, rebuild what
// is derived from the loaded messages, restart the background watchers, reopen a message for
// editing, mark the message the reader shows read when the preference says so). MailViewModel
// implements it; an area holds this, never the view model.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MessageLocalState.h"
#include "Models/OutgoingMessage.h"
#include "ViewModels/StoreWorkTracker.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessary {

class MailStore;
class MailSyncEngine;
class SecretStore;
struct DesktopServices;

class AreaContext {
public:
    AreaContext() = default;
    AreaContext(const AreaContext&) = delete;
    AreaContext& operator=(const AreaContext&) = delete;

    // ---- Store work
    // The workspace's database and the engine over it; null until start-up has opened them, and
    // replaced only together when the data directory changes.
    virtual const std::shared_ptr<MailStore>& store() const = 0;
    virtual const std::shared_ptr<MailSyncEngine>& engine() const = 0;
    // The vault of the same workspace, replaced with the store.
    virtual const std::shared_ptr<SecretStore>& secretStore() const = 0;
    // Every operation that uses the store or the engine holds a token for as long as it runs:
    // `auto work = context.beginStoreWork(); if (!work) co_return;`. None is given out while the data
    // directory is being closed or replaced.
    virtual std::optional<StoreWorkTracker::Token> beginStoreWork() = 0;
    virtual const DesktopServices& desktop() const = 0;

    // ---- The user's calls and changes
    // A store or engine call the user asked for, run on the worker pool (UserCall.h): its result,
    // or nothing when it threw (after the error banner: the row `failureRow` with the error in its
    // place %1), when the core went away or `owner` was replaced meanwhile. The caller then stops
    // at once.
    enum class CallOwner { store, engine };
    template <typename Work>
    auto attemptUserCall(Work& work, const QString& failureRow, CallOwner owner)
        -> QCoro::Task<std::optional<UserCallResult<Work>>>;

    // A change the user makes to messages, local first (MessageActions+LocalChanges.cpp).
    struct LocalRemoval {
        UndoableAction undo;
        std::unordered_set<std::string> ids;
        std::optional<std::string> nextSelection;
    };
    struct LocalChange {
        // The store write, on the worker pool; what it throws is the failure.
        std::function<void()> write;
        // A refused write shows this row with the error's description in its place %1 (without a
        // row, the description alone), and changes nothing else.
        QString failureRow;
        // Once the store holds the change, on the GUI thread: the rows, the open message and the
        // patches take it on.
        std::function<void()> patchRows;
        // Then what follows on the store's side: the counts, or the lists that depend on the change.
        std::function<QCoro::Task<>()> follow;
        // A removal: the undo record, the rows leave the list and the push waits out the undo window.
        std::optional<LocalRemoval> removal;
        // The banner after the change; none when empty.
        QString banner;
        // The change on the server, run detached.
        std::function<void()> push;
    };
    // The one recipe of every local change: the store write, then the rows and counts, the undo
    // record, the banner and the push; a refused write shows its error banner and stops there.
    virtual QCoro::Task<> runLocalChange(LocalChange change) = 0;

    // The banner under the toolbar; an error stays until the next one.
    virtual void showBanner(const QString& message, bool isError = false) = 0;

    // ---- What the areas ask the core to do again
    // Re-reads accounts, folders, workspace data and counts from the store, then the message list
    // (after a sync).
    virtual QCoro::Task<> reloadAll(bool refreshContacts = false) = 0;
    // Re-queries the current selection's messages; the last reload started publishes (the list
    // area's).
    virtual QCoro::Task<> reloadMessages() = 0;
    // The list's derived rows (order, sections, thread counts, highlights) after an order or
    // grouping preference changed (the list area's).
    virtual void rebuildMessageDerivedCaches() = 0;
    // Makes the message the selected one and fills the reader with it, without marking it read
    // (after a removal or its undo); none clears the reader.
    virtual QCoro::Task<> selectMessageWithoutMarkingRead(std::optional<std::string> messageId) = 0;
    // The background loops after their preference changed.
    virtual void restartIMAPIdleWatchers() = 0;
    virtual void restartAutoSyncScheduler() = 0;
    // The scheduled-send dispatcher stops with the background loops.
    virtual void stopScheduledSendDispatcher() = 0;
    // The lock came on or went off: a pending automatic mark-as-read ends (when locking), and the
    // reader and compose windows and the notifications follow.
    virtual void followLock(bool locked) = 0;
    virtual void cancelDelayedMarkRead() = 0;
    // The message the reader now shows, loaded: the automatic mark-as-read the preference asks for
    // starts, unless the user has set its read mark by hand since it was selected.
    virtual QCoro::Task<> markReadAutomatically(MailMessage message, MailAccount account,
                                                std::optional<MailFolder> folder) = 0;
    // A message is being selected: a read mark set on it by hand earlier no longer holds the
    // automatic one back.
    virtual void forgetReadSetByHand(const std::string& messageId) = 0;
    // ---- What the windows beside the main one ask of the list and the reader
    // The message completed with its bodies (from the store, else the server); the message as
    // given when neither has them.
    virtual QCoro::Task<MailMessage> hydrateMessageIfNeeded(MailMessage message) = 0;
    // One message's flags in memory after the store holds them; absent flags stay as they are.
    virtual QCoro::Task<> refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                              std::optional<bool> isStarred) = 0;
    // The smart highlights the reader shows for a message.
    virtual std::vector<SmartHighlight> highlightsOf(const MailMessage& message) const = 0;
    // Reopens an unsent message for editing.
    virtual void reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                        const QString& title) = 0;
    // ---- What the workspace, accounts and sending areas ask of the list and the background work
    // The sidebar counters, the launcher badge and the folder caches from the store.
    virtual QCoro::Task<> refreshCounts() = 0;
    // A change of one message the store holds already, taken on by its list row, the open message
    // and its pending patch.
    virtual void applyMessagePatch(const std::string& messageId, const MessageMutationPatch& change) = 0;
    // What follows a saved account without holding its saver: the first sync, then the backup.
    virtual QCoro::Task<> followUpSavedAccount(MailAccount account) = 0;

protected:
    ~AreaContext() = default;

    // For attemptUserCall: whether the core is still there with the same `owner` as when this was
    // asked (called after the work, on the GUI thread).
    virtual std::function<bool()> callStillCurrent(CallOwner owner) const = 0;
};

} // namespace tessary
