// Changing many messages at once: read and star flags of the checked rows, of the whole list or
// of one account, and deleting or archiving the checked rows with an undo window.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include <QPointer>

namespace tessary {

namespace {

// Writes each change to the local store on a worker first, then updates the rows in memory, and
// hands the remote push to the engine last, so a failed store write leaves the list, the checks
// and the remote side untouched. Flag changes push through a detached job, whereas delete and
// archive pass their push to finishUndoableRemoval together with snapshots. The coroutines hold a
// QPointer to the view model and test it after a wait before touching members, because the object
// can be destroyed while they are suspended.
constexpr int accountReadLimit = 500;

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

std::vector<std::string> idsOf(const std::vector<MailMessage>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const MailMessage& row : rows) ids.push_back(row.id);
    return ids;
}

} // namespace

// Walks the loaded list rather than the set of ids, so the result keeps list order and a checked
// id with no loaded row is dropped. The rows are copies and stay valid when m_messages is replaced
// during a wait.
std::vector<MailMessage> MailViewModel::checkedRows() const {
    std::vector<MailMessage> rows;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) rows.push_back(row);
    }
    return rows;
}

// Brings the in-memory state in line with a store write that has already succeeded. The patches
// cover just the given ids, while the reach decides which rows and whether the open message
// change.
void MailViewModel::applyStoredFlag(const std::vector<std::string>& ids, StoredFlag flag, bool value, FlagReach reach) {
    // Both branches name a bool member, so the conditional yields the member itself and the
    // assignment writes through it.
    const auto set = [flag, value](MailMessage& message) {
        (flag == StoredFlag::read ? message.isRead : message.isStarred) = value;
    };
    for (const std::string& id : ids) {
        recordMutationPatch(id, [&](MessageMutationPatch& patch) {
            (flag == StoredFlag::read ? patch.isRead : patch.isStarred) = value;
        });
    }
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    const bool everything = reach == FlagReach::everyRowAndOpenMessage;
    // The edit is made on a copy and goes back through setMessages, so the list is replaced in one
    // step and not altered row by row.
    std::vector<MailMessage> rows = m_messages;
    for (MailMessage& row : rows) {
        if (everything || idSet.contains(row.id)) set(row);
    }
    setMessages(std::move(rows));
    // The open message is a separate copy from its row, so it needs its own update. Under
    // everyRowAndOpenMessage it changes even when its id is not among the ids.
    if (m_reader->selectedMessageDetail() && (everything || idSet.contains(m_reader->selectedMessageDetail()->id))) {
        MailMessage detail = *m_reader->selectedMessageDetail();
        set(detail);
        m_reader->setSelectedMessageDetail(std::move(detail));
    }
}

QCoro::Task<> MailViewModel::batchMarkChecked(bool isRead) { return batchFlagChecked(StoredFlag::read, isRead); }

QCoro::Task<> MailViewModel::batchStarChecked(bool isStarred) { return batchFlagChecked(StoredFlag::starred, isStarred); }

// Shared body of the read and star variants; the flag selects the store call, the banner and the
// push.
QCoro::Task<> MailViewModel::batchFlagChecked(StoredFlag flag, bool value) {
    if (!m_store || !m_engine) co_return;
    // The token lives in the coroutine frame, so it is held across the waits below until the
    // coroutine returns. Without one, nothing is started.
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    // Taken before the first wait, so the push at the end uses the accounts and folders as they
    // were when the user acted.
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    try {
        // The job captures copies and not the view model, since it runs on another thread and may
        // outlast it.
        auto work = [store = m_store, ids, flag, value] {
            if (flag == StoredFlag::read)
                store->batchSetMessagesRead(ids, value);
            else
                store->batchSetMessagesStarred(ids, value);
        };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("批量操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    applyStoredFlag(ids, flag, value, FlagReach::changedMessages);
    // Reached only after the store write succeeded; on failure the checks and selection mode stay,
    // and the user can try again.
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    // Counts the checked rows, including those that already had the value: with five checked and
    // two already read, the banner says 5.
    const QString count = QString::number(targets.size());
    if (flag == StoredFlag::read) {
        showBanner(QStringLiteral("已将选中的 ") + count + QStringLiteral(" 封邮件标为") +
                   (value ? QStringLiteral("已读") : QStringLiteral("未读")));
        // The rows in targets still carry their old flags, which is why the new value travels as
        // an argument of its own.
        runDetached([engine = m_engine, targets, value, maps] {
            engine->pushRemoteBatchRead(targets, value, maps.accountsById, maps.foldersById);
        });
    } else {
        showBanner(QStringLiteral("已将选中的 ") + count + QStringLiteral(" 封邮件") +
                   (value ? QStringLiteral("添加星标") : QStringLiteral("取消星标")));
        runDetached([engine = m_engine, targets, value, maps] {
            engine->pushRemoteBatchStarred(targets, value, maps.accountsById, maps.foldersById);
        });
    }
}

// Works on the unread rows of the loaded list, whatever is checked, and leaves the checks alone.
// With nothing unread it shows a banner and neither writes nor pushes.
QCoro::Task<> MailViewModel::markAllVisibleUnreadAsRead() {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_messages) {
        if (!row.isRead) targets.push_back(row);
    }
    const L10n& l10n = L10n::shared();
    if (targets.empty()) {
        showBanner(QStringLiteral("当前列表已全部是已读状态"));
        co_return;
    }
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    try {
        auto work = [store = m_store, ids] { store->batchSetMessagesRead(ids, true); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (!self) co_return;
        const QString description = describe(error);
        showBanner(l10n.pick(QStringLiteral("批量已读失败：") + description, QStringLiteral("Failed to mark read: ") + description,
                             QStringLiteral("既読設定に失敗：") + description),
                   true);
        co_return;
    }
    if (!self) co_return;
    // The wider reach also marks the open message as read when it is not among the targets.
    applyStoredFlag(ids, StoredFlag::read, true, FlagReach::everyRowAndOpenMessage);
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    const QString n = QString::number(targets.size());
    showBanner(l10n.pick(QStringLiteral("已将 ") + n + QStringLiteral(" 封未读邮件全部标为已读"),
                         QStringLiteral("Marked ") + n + QStringLiteral(" messages as read"),
                         n + QStringLiteral(" 件を既読にしました")));
    runDetached([engine = m_engine, targets, maps] {
        engine->pushRemoteBatchRead(targets, true, maps.accountsById, maps.foldersById);
    });
}

// Takes its targets from the store and not from the loaded list, so unread mail of the account
// that is not on display is reached too. The account is passed by value because the coroutine
// needs it past its first suspension.
QCoro::Task<> MailViewModel::markAccountAllRead(MailAccount account) {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MailViewModel> self(this);
    const QString name = QString::fromStdString(account.displayName);
    std::vector<MailMessage> targets;
    try {
        MailStore::MessageQuery query;
        query.accountId = account.id;
        query.unreadOnly = true;
        // Caps one call at 500 messages: with 1200 unread, three calls handle 500, 500 and 200.
        query.limit = accountReadLimit;
        // Marking and pushing work from rows without bodies, so up to 500 bodies are not loaded.
        query.includeBodies = false;
        auto work = [store = m_store, query] { return store->fetchMessages(query); };
        targets = co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    if (targets.empty()) {
        showBanner(QStringLiteral("「") + name + QStringLiteral("」没有未读邮件"));
        co_return;
    }
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    const std::vector<std::string> ids = idsOf(targets);
    try {
        auto work = [store = m_store, ids] { store->batchSetMessagesRead(ids, true); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    // Only rows whose ids were fetched change here, because the loaded list may also show mail of
    // other accounts.
    applyStoredFlag(ids, StoredFlag::read, true, FlagReach::changedMessages);
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已将「") + name + QStringLiteral("」的 ") + QString::number(targets.size()) +
               QStringLiteral(" 封未读邮件标为已读"));
    runDetached([engine = m_engine, targets, maps] {
        engine->pushRemoteBatchRead(targets, true, maps.accountsById, maps.foldersById);
    });
}

// Deletes locally at once but leaves the remote deletion to finishUndoableRemoval, which receives
// everything needed to finish or undo it.
QCoro::Task<> MailViewModel::batchDeleteChecked() {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    // Must come before the store deletion, as the snapshots are what an undo has to restore from.
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
    // Worked out while the removed rows are still in the list; afterwards their place in it could
    // no longer be found.
    const auto next = nextMessageIdAfterRemoving(idSet);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    try {
        auto work = [store = m_store, ids] { store->batchDeleteMessages(ids); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        // The earlier removal keeps its undo record and its pending push.
        if (self) showBanner(QStringLiteral("批量删除失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    UndoableAction action{UndoableAction::Kind::deleted, std::move(snapshots)};
    QString banner = QStringLiteral("已批量删除 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件");
    // Captures everything by value, so it can run after this coroutine and its locals are gone. It
    // is only built here, not called.
    std::function<void()> push = [engine = m_engine, targets, maps] {
        engine->pushRemoteBatchDelete(targets, maps.accountsById, maps.foldersById);
    };
    co_await finishUndoableRemoval(std::move(action), idSet, next, std::move(banner), std::move(push));
}

// Follows the same steps as batchDeleteChecked, except that the engine commits the local change
// and reports the archive folders it used.
QCoro::Task<> MailViewModel::batchArchiveChecked() {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    const auto next = nextMessageIdAfterRemoving(idSet);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
    // Declared outside the try block because the push below needs it: the remote move then goes to
    // the same folders as the local one.
    MailSyncEngine::ArchiveFoldersByAccount archives;
    try {
        auto work = [engine = m_engine, targets, accounts = maps.accountsById] {
            return engine->commitLocalBatchArchive(targets, accounts);
        };
        archives = co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("批量归档失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    // Cleared before finishUndoableRemoval takes the rows out, so no checked id refers to an
    // archived row.
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    UndoableAction action{UndoableAction::Kind::archived, std::move(snapshots)};
    QString banner = QStringLiteral("已归档选中的 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件");
    std::function<void()> push = [engine = m_engine, targets, maps, archives] {
        engine->pushRemoteBatchArchive(targets, maps.accountsById, maps.foldersById, archives);
    };
    co_await finishUndoableRemoval(std::move(action), idSet, next, std::move(banner), std::move(push));
}

} // namespace tessary
