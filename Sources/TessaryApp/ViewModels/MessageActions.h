// What the user does to messages, local first: read and star flags, colour labels, snoozes and
// notes, delete, archive and move with their undo window, the checked rows at once, drops onto the
// sidebar and emptying the trash, blocking a sender, .eml export, read receipts and the automatic
// mark-as-read of the open message. Every change goes to the store first, then to the rows, the
// reader and the counters, then to the server in the background.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/ViewModelRecords.h"
#include "ViewModels/ViewModelTasks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessary {

class AccountsArea;
class LockArea;
class MessageListArea;
class Navigation;
class PreferencesArea;
class PresentationArea;
class ReaderArea;
class WorkspaceArea;

// Where messages dragged from the list were dropped in the sidebar.
struct SidebarDropTarget {
    enum class Kind { folder, starred, archive, trash };
    Kind kind = Kind::starred;
    std::optional<MailFolder> folder; // the folder row, for `folder`
};

class MessageActions : public QObject {
    Q_OBJECT

public:
    // Changes messages through `context`'s store and engine. The rows, the checked rows and their
    // patches are `list`'s and the open message `reader`'s; the counters and folder caches it
    // refreshes are `accounts`', the rules a block adds `workspace`'s, and the banners
    // `presentation`'s. The automatic mark-as-read follows `navigation`'s selection, the lock and
    // the reading preferences.
    struct Areas {
        const Navigation& navigation;
        AccountsArea& accounts;
        const LockArea& lock;
        const PreferencesArea& preferences;
        PresentationArea& presentation;
        WorkspaceArea& workspace;
        MessageListArea& list;
        ReaderArea& reader;
    };
    MessageActions(AreaContext& context, Areas areas);
    // A removal still in its undo window goes to the server now, as when a later one replaces it.
    ~MessageActions() override;

    // The recipe of every change to messages (MessageActions+LocalChanges.cpp; the change's record
    // is AreaContext's): the store write, then the rows and counts, the undo record, the banner and
    // the push; a refused write shows its error banner and changes nothing else.
    using LocalChange = AreaContext::LocalChange;
    using LocalRemoval = AreaContext::LocalRemoval;
    QCoro::Task<> runLocalChange(LocalChange change);

    // Local-first read and star changes (MessageActions+ReadStar.cpp).
    QCoro::Task<> toggleRead(MailMessage message);
    QCoro::Task<> toggleStarred(MailMessage message);
    // One message's flags in memory after the store holds them; absent flags stay as they are.
    QCoro::Task<> refreshCountsAndRow(std::string messageId, std::optional<bool> isRead, std::optional<bool> isStarred);
    // The sidebar counters, the launcher badge and the folder caches from the store.
    QCoro::Task<> refreshSidebarCountsOnly();
    // Merges a local change of one message into its patch: the map is emptied first when it holds
    // more than 1000 entries and none for this id.
    void recordMutationPatch(const std::string& messageId, const MessageMutationPatch& change);

    // Delete, archive and move with an undo window (MessageActions+Removal.cpp).
    QCoro::Task<> deleteMessage(MailMessage message);
    QCoro::Task<> archiveMessage(MailMessage message);
    QCoro::Task<> moveMessage(MailMessage message, MailFolder to);
    QCoro::Task<> undoLastDelete();
    // Whether a removal can still be undone (the undo command's state).
    bool canUndoLastDelete() const { return m_lastUndoableAction.has_value(); }
    // At quit: sends the removal still in its undo window, waiting at most 4 s.
    void flushPendingRemoteMutationSynchronously();

    // Drops onto the sidebar and emptying the trash (MessageActions+DragDrop.cpp).
    // The message ids of a drag payload ("tessary-msg:" and ids separated by line feeds).
    static std::vector<std::string> decodeDragPayload(const QString& payload);
    QCoro::Task<> handleDroppedMessages(QString payload, SidebarDropTarget target);
    // One folder, or every Trash folder of every account when none is given.
    QCoro::Task<> emptyTrash(std::optional<MailFolder> folder);
    // The Trash folders the unified Trash shows: with an account filter only that account's, each
    // emptied as one folder (stopping at the first failure), else every account's.
    QCoro::Task<> emptyUnifiedTrash();

    // Batch operations on the checked messages (MessageActions+Batch.cpp).
    QCoro::Task<> markAllVisibleUnreadAsRead();
    QCoro::Task<> markAccountAllRead(MailAccount account);
    QCoro::Task<> batchMarkChecked(bool isRead);
    QCoro::Task<> batchStarChecked(bool isStarred);
    QCoro::Task<> batchDeleteChecked();
    QCoro::Task<> batchArchiveChecked();

    // Colour labels, snooze times and private notes, local only (MessageActions+Labels.cpp).
    QCoro::Task<> setLabel(std::optional<MailLabelColor> label, MailMessage message);
    QCoro::Task<> snoozeMessage(MailMessage message, std::optional<Date> until);
    QCoro::Task<> saveNote(std::optional<QString> note, MailMessage message);
    QCoro::Task<> batchSetLabelChecked(std::optional<MailLabelColor> label);

    // Blocking a sender or domain, and .eml export (MessageActions+Blocking.cpp).
    QCoro::Task<> blockSender(MailMessage message, bool entireDomain);
    void exportMessageToEML(const MailMessage& message);
    void batchExportCheckedToEML();
    // The file names of an export: one message, and one of a batch (without the clash suffix).
    static QString suggestedExportFileName(const std::string& subject);
    static QString batchExportFileName(const MailMessage& message);

    // Read receipts (MessageActions+Receipts.cpp).
    QCoro::Task<> sendReadReceipt(MailMessage message);
    QCoro::Task<> dismissReadReceipt(MailMessage message);

    // Automatic mark-as-read of the message open in the main window (MessageActions+AutoRead.cpp).
    bool canAutoMarkReadMainWindow() const;
    QCoro::Task<> triggerAutoMarkReadIfConfigured(MailMessage message, MailAccount account,
                                                  std::optional<MailFolder> folder);
    QCoro::Task<> commitAutoMarkRead(MailMessage message, MailAccount account, std::optional<MailFolder> folder);
    // A pending delayed mark ends without marking (another message, a tool page, the lock).
    void cancelDelayedMarkRead() { cancelTask(m_delayedMarkReadTask); }
    // A message the user marked read or unread by hand while it was open is not marked read
    // automatically, until the list opens it anew.
    bool isReadSetByHand(const std::string& messageId) const { return m_manualReadOverrideIds.contains(messageId); }
    void forgetReadSetByHand(const std::string& messageId) { m_manualReadOverrideIds.erase(messageId); }
    // One message's local change taken on by the list rows and the open message (a snooze the
    // scheduled dispatcher cleared, as well as this area's own changes).
    void applyAnnotation(const std::string& messageId, const MessageMutationPatch& change);

private:
    struct AccountsAndFolders {
        std::unordered_map<Uuid, MailAccount> accountsById;
        std::unordered_map<std::string, MailFolder> foldersById;
    };
    // Built fresh on every call from `accounts` and `foldersByAccount` (a later folder with the
    // same id replaces an earlier one).
    AccountsAndFolders accountsAndFoldersMaps() const;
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

    std::optional<TaskHandle> m_delayedMarkReadTask;
    std::unordered_set<std::string> m_manualReadOverrideIds;
    std::optional<UndoableAction> m_lastUndoableAction;
    std::optional<TaskHandle> m_pendingRemoteMutationTask;
    // The server change of the removal in its undo window: blocking, run off the GUI thread.
    std::function<void()> m_pendingRemoteMutationFlush;

    AreaContext& m_context;
    const Navigation& m_navigation;
    AccountsArea& m_accounts;
    const LockArea& m_lock;
    const PreferencesArea& m_preferences;
    PresentationArea& m_presentation;
    WorkspaceArea& m_workspace;
    MessageListArea& m_list;
    ReaderArea& m_reader;
};

} // namespace tessary
