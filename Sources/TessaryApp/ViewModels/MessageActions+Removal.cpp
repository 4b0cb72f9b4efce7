// Delete, archive and move: out of the list at once, on the server only after a 6 s undo window.
// Only the newest removal can be undone; a newer one sends the older one's server change at once.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>
#include <QSemaphore>

#include <memory>
#include <thread>

namespace tessary {

namespace {

constexpr std::chrono::seconds undoWindow(6);
// In milliseconds, as QSemaphore::tryAcquire takes it. A server change slower than this does not
// hold up quitting any further.
constexpr int quitFlushLimitMs = 4000;

QString subjectOf(const MailMessage& message) { return QString::fromStdString(message.subject); }

} // namespace

// Returns copies, not references: a push runs on a worker seconds after the removal, and the
// GUI-side lists may have changed by then. archiveMessage and moveMessage carry what they need of
// these maps by value into that push.
MessageActions::AccountsAndFolders MessageActions::accountsAndFoldersMaps() const {
    AccountsAndFolders maps;
    for (const MailAccount& each : m_accounts.accounts()) maps.accountsById[each.id] = each;
    for (const auto& [accountId, folders] : m_accounts.foldersByAccount()) {
        for (const MailFolder& each : folders) maps.foldersById[each.id] = each;
    }
    return maps;
}

// The list loads its rows without bodies, so undo needs the stored copy to put a whole message
// back. This has to run before the store write that removes the message. Without a store, or when
// store work is refused, the rows come back as they were given.
QCoro::Task<std::vector<MailMessage>> MessageActions::undoSnapshots(std::vector<MailMessage> rows) {
    if (!m_context.store()) co_return rows;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return rows;
    auto work = [store = m_context.store(), rows = std::move(rows)] {
        std::vector<MailMessage> snapshots;
        snapshots.reserve(rows.size());
        for (const MailMessage& row : rows) {
            std::optional<MailMessage> stored;
            // A failed read costs only that message its stored copy. The row stands in for it, so
            // the result keeps the size and order of the input: three rows with the second
            // unreadable give stored, row, stored.
            try {
                stored = store->fetchMessageDetail(row.id);
            } catch (const std::exception&) {
            }
            snapshots.push_back(stored ? std::move(*stored) : row);
        }
        return snapshots;
    };
    co_return co_await onWorker(work);
}

// Picks the message to open once `ids` have left the list. Call it while the rows are still
// listed, since it searches outwards from the selected row's position. A selection that is not
// being removed is returned unchanged, and a removed one that the list does not hold gives
// nullopt.
std::optional<std::string> MessageActions::nextMessageIdAfterRemoving(const std::unordered_set<std::string>& ids) const {
    if (!m_reader.selectedMessageId() || !ids.contains(*m_reader.selectedMessageId())) return m_reader.selectedMessageId();
    const auto selected = std::find_if(m_list.messages().begin(), m_list.messages().end(),
                                       [&](const MailMessage& row) { return row.id == *m_reader.selectedMessageId(); });
    if (selected == m_list.messages().end()) return std::nullopt;
    // Rows after the selected one are tried first. With A B C D listed, B selected and B and C
    // going, this skips C and returns D.
    for (auto it = selected + 1; it != m_list.messages().end(); ++it) {
        if (!ids.contains((*it)->id)) return (*it)->id;
    }
    // Nothing is left below, so the search turns upwards, nearest row first. The decrement comes
    // before the read, which skips the selected row itself: with A B C listed, C selected and B
    // and C going, it returns A.
    for (auto it = selected; it != m_list.messages().begin();) {
        --it;
        if (!ids.contains((*it)->id)) return (*it)->id;
    }
    // Reached only when every listed row is in `ids`; removeMessagesLocally then empties the
    // reader.
    return std::nullopt;
}

void MessageActions::removeMessagesLocally(const std::unordered_set<std::string>& ids,
                                          std::optional<std::string> nextSelection) {
    // Works on a copy and hands it back whole. The derived caches are rebuilt after the new rows
    // are in place, so they are computed from the shortened list.
    std::vector<MessageRow> rows = m_list.messages();
    std::erase_if(rows, [&](const MessageRow& row) { return ids.contains(row->id); });
    m_list.setMessages(std::move(rows));
    m_context.rebuildMessageDerivedCaches();
    // The reader is touched only when the open message is among the removed ones.
    if (!m_reader.selectedMessageId() || !ids.contains(*m_reader.selectedMessageId())) return;
    m_reader.setSelectedMessageId(nextSelection);
    // With nothing to open next, the detail and the related thread have to be cleared here, or the
    // reader would still hold the removed message.
    if (!nextSelection) {
        m_reader.setSelectedMessageDetail(std::nullopt);
        m_reader.setRelatedThreadMessages({});
        return;
    }
    m_context.selectMessageWithoutMarkingRead(nextSelection);
}

// Keeps one change pending at a time, in two copies: the member's is for sending it early, the
// coroutine's for sending it when the window ends. A non-null member is what marks a removal as
// still pending.
void MessageActions::scheduleUndoableRemoteMutation(std::function<void()> change) {
    // A second removal closes the first one's window. The timer is cancelled as well, or the first
    // change would go out twice. Delete one message at 0 s and another at 2 s: the first is sent
    // at about 2 s, the second at about 8 s.
    if (m_pendingRemoteMutationFlush) {
        cancelTask(m_pendingRemoteMutationTask);
        runDetached(std::exchange(m_pendingRemoteMutationFlush, nullptr));
    }
    m_pendingRemoteMutationFlush = change;
    TaskHandle timer;
    m_pendingRemoteMutationTask = timer;
    // State goes in as parameters, not captures: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement, long before
    // the sleep is over.
    [](QPointer<MessageActions> self, TaskHandle timer, std::function<void()> change) -> QCoro::Task<> {
        // A cancelled handle ends the coroutine here, so a change that was undone, or already sent
        // early, is not sent by the timer.
        if (!co_await timer.sleepFor(undoWindow) || timer.isCancelled()) co_return;
        if (self) {
            // From here the removal is final. The pending state and the undo record go before the
            // change starts, so neither an undo nor a flush can pick it up while it is being sent.
            self->m_pendingRemoteMutationTask.reset();
            self->m_pendingRemoteMutationFlush = nullptr;
            self->m_lastUndoableAction.reset();
            const std::optional<BannerNotice>& banner = self->m_presentation.bannerNotice();
            // Only a banner that still offers undo is taken down; a later notice without the
            // button stays.
            if (banner && banner->canUndoDelete) self->m_presentation.dismissBanner();
        }
        co_await onWorker(change);
    }(this, timer, std::move(change));
}

QCoro::Task<> MessageActions::finishUndoableRemoval(UndoableAction action, std::unordered_set<std::string> ids,
                                                   std::optional<std::string> nextSelection, QString banner,
                                                   std::function<void()> push) {
    QPointer<MessageActions> self(this);
    m_lastUndoableAction = std::move(action);
    removeMessagesLocally(ids, nextSelection);
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    m_presentation.showBanner(banner, false, true);
    // The window opens only now, so the wait for the counts does not eat into the 6 s the user has
    // for undoing.
    scheduleUndoableRemoteMutation(std::move(push));
}

QCoro::Task<> MessageActions::deleteMessage(MailMessage message) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = m_accounts.account(message.accountId);
    if (!owner) co_return;
    // The object can be destroyed while the coroutine is suspended. `self` is null then, so it is
    // checked after a co_await before members are used again.
    QPointer<MessageActions> self(this);
    // Looked up now and captured by value, since the push runs after the undo window. An unknown
    // folder goes along as an empty optional.
    const std::optional<MailFolder> place = m_accounts.folder(message.folderId);
    const std::vector<MailMessage> rows(1, message);
    std::vector<MailMessage> snapshots = co_await undoSnapshots(rows);
    if (!self) co_return;
    const std::unordered_set<std::string> ids{message.id};
    const QString subject = subjectOf(message);
    LocalChange change{
        .write = [store = m_context.store(), id = message.id] { store->deleteMessage(id); },
        .failureRow = QStringLiteral("删除失败：%1"),
        .removal = LocalRemoval{{UndoableAction::Kind::deleted, std::move(snapshots)}, ids, nextMessageIdAfterRemoving(ids)},
        .banner = L10n::shared().t(QStringLiteral("已移出「%1」"), subject),
        .push = [engine = m_context.engine(), message, owner = *owner, place] { engine->pushRemoteDelete(message, owner, place); },
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::archiveMessage(MailMessage message) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageActions> self(this);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    const std::unordered_set<std::string> ids{message.id};
    const auto next = nextMessageIdAfterRemoving(ids);
    const std::vector<MailMessage> rows(1, message);
    std::vector<MailMessage> snapshots = co_await undoSnapshots(rows);
    if (!self) co_return;
    // Written by the store write, read by the push that runs after it.
    auto archives = std::make_shared<MailSyncEngine::ArchiveFoldersByAccount>();
    LocalChange change{
        .write = [engine = m_context.engine(), message, accounts = maps.accountsById, archives] {
            *archives = engine->commitLocalBatchArchive({message}, accounts);
        },
        .failureRow = QStringLiteral("归档失败：%1"),
        .removal = LocalRemoval{{UndoableAction::Kind::archived, std::move(snapshots)}, ids, next},
        .banner = L10n::shared().t(QStringLiteral("已归档「%1」"), subjectOf(message)),
        .push = [engine = m_context.engine(), message, maps, archives] {
            // Dereferenced when the push runs, not when the lambda is built: at that earlier point
            // the map is still empty, and commitLocalBatchArchive fills it during the write.
            engine->pushRemoteBatchArchive({message}, maps.accountsById, maps.foldersById, *archives);
        },
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::moveMessage(MailMessage message, MailFolder to) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = m_accounts.account(message.accountId);
    // Moving a message to the folder it is already in ends here, before any store write, undo
    // record or banner.
    if (!owner || to.id == message.folderId) co_return;
    QPointer<MessageActions> self(this);
    const std::vector<MailMessage> rows(1, message);
    std::vector<MailMessage> snapshots = co_await undoSnapshots(rows);
    if (!self) co_return;
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    const std::unordered_set<std::string> ids{message.id};
    LocalChange change{
        .write = [engine = m_context.engine(), message, to] { engine->commitLocalMove({message}, to); },
        .failureRow = QStringLiteral("移动邮件失败：%1"),
        // Undoing a move is undoing an archive: the message goes back where it was.
        .removal = LocalRemoval{{UndoableAction::Kind::archived, std::move(snapshots)}, ids, nextMessageIdAfterRemoving(ids)},
        .banner = L10n::shared().t(QStringLiteral("已移动至「%1」"), shownFolderName(to)),
        .push = [engine = m_context.engine(), message, to, owner = *owner, folders = maps.foldersById] {
            engine->pushRemoteMove({message}, to, owner, folders);
        },
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::undoLastDelete() {
    if (!m_context.store() || !m_lastUndoableAction) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageActions> self(this);
    // The timer is stopped before the first co_await; left running, it could expire during the
    // restore and send the very removal that is being undone.
    cancelTask(m_pendingRemoteMutationTask);
    m_pendingRemoteMutationFlush = nullptr; // dropped: the server never hears of the removal
    // Taken out of the member before anything is awaited, so a second undo during the restore
    // finds no record and returns at once.
    const UndoableAction action = std::move(*m_lastUndoableAction);
    m_lastUndoableAction.reset();
    try {
        auto work = [store = m_context.store(), snapshots = action.messages] { store->restoreMessages(snapshots); };
        co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation.showBanner(L10n::shared().t(QStringLiteral("撤销失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    // Has to come before the selection below, so that the list is read again with the restored
    // messages in the store.
    co_await m_context.reloadAll(false);
    if (!self) co_return;
    if (!action.messages.empty()) {
        // A batch opens its first message; an action without messages leaves the selection to the
        // reload.
        const std::optional<std::string> restored = action.messages.front().id;
        co_await m_context.selectMessageWithoutMarkingRead(restored);
        if (!self) co_return;
    }
    const bool one = action.messages.size() == 1;
    const QString count = QString::number(action.messages.size());
    if (action.kind == UndoableAction::Kind::deleted) {
        m_presentation.showBanner(one ? L10n::shared().t(QStringLiteral("已撤销删除，恢复邮件「%1」"), subjectOf(action.messages.front()))
                                       : L10n::shared().t(QStringLiteral("已撤销批量删除，恢复 %1 封邮件"), count));
    } else {
        m_presentation.showBanner(one ? QStringLiteral("已撤销归档，邮件已移回原文件夹")
                       : L10n::shared().t(QStringLiteral("已撤销批量归档，恢复 %1 封邮件"), count));
    }
}

void MessageActions::flushPendingRemoteMutationSynchronously() {
    if (!m_pendingRemoteMutationFlush) return;
    cancelTask(m_pendingRemoteMutationTask);
    // Exchanged for null, so a second call returns at the top. The undo record goes too, because
    // the server is about to be told.
    std::function<void()> change = std::exchange(m_pendingRemoteMutationFlush, nullptr);
    m_lastUndoableAction.reset();
    // The change never needs the GUI thread, so waiting here cannot hold it up; a change that
    // takes longer than the limit is left to end with the process.
    auto done = std::make_shared<QSemaphore>(0);
    // A thread of its own: the worker pool may be busy with syncs at quit.
    std::thread([change = std::move(change), done] {
        // An exception leaving a std::thread ends the process through std::terminate. Swallowing
        // it also lets the release below run, so a failed change does not make the caller wait out
        // the full 4 s.
        try {
            change();
        } catch (...) {
        }
        done->release();
    }).detach();
    // The semaphore is shared with the detached thread: if the wait times out and this function
    // returns, the thread's later release still finds it alive.
    done->tryAcquire(1, quitFlushLimitMs);
}

} // namespace tessary
