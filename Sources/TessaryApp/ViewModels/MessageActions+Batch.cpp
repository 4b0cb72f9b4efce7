// Changing many messages at once: read and star flags of the checked rows, of the whole list or
// of one account, and deleting or archiving the checked rows with an undo window.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>

namespace tessary {

namespace {

// Caps how many unread messages one markAccountAllRead call asks the store for. With 620 unread,
// the query is limited to 500, and the banner then gives the number fetched rather than the
// account's total.
constexpr int accountReadLimit = 500;

std::vector<std::string> idsOf(const std::vector<MailMessage>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const MailMessage& row : rows) ids.push_back(row.id);
    return ids;
}

} // namespace

// Copies the checked rows in list order. A checked id with no row in the current list is left out,
// so the counts in the banners are of rows found, not of ids checked. Callers keep the copies
// across suspensions, when the list itself may change.
std::vector<MailMessage> MessageActions::checkedRows() const {
    std::vector<MailMessage> rows;
    for (const MailMessage& row : m_list.messages()) {
        if (m_list.checkedMessageIds().contains(row.id)) rows.push_back(row);
    }
    return rows;
}

// The in-memory side of a flag change, called from the patchRows step of the read and star
// changes. It records a patch for each id, then updates the list rows and the open message. The
// reach widens only those last two: patches are recorded for the given ids alone.
void MessageActions::applyStoredFlag(const std::vector<std::string>& ids, StoredFlag flag, bool value, FlagReach reach) {
    MessageMutationPatch change;
    (flag == StoredFlag::read ? change.isRead : change.isStarred) = value;
    for (const std::string& id : ids) recordMutationPatch(id, change);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    // With 30 rows of which 12 were unread, ids holds 12 entries, yet this reach applies the flag
    // to all 30 rows and to the open message, even if that one is not among the ids.
    const bool everything = reach == FlagReach::everyRowAndOpenMessage;
    m_list.patchRows([&](const MailMessage& row) { return everything || idSet.contains(row.id); },
                      [&](MailMessage& row) { change.applyTo(row); });
    // The reader holds its own copy of the open message, so patching the list rows does not reach
    // it. The change is made on a copy and handed back through the setter.
    if (m_reader.selectedMessageDetail() && (everything || idSet.contains(m_reader.selectedMessageDetail()->id))) {
        MailMessage detail = *m_reader.selectedMessageDetail();
        change.applyTo(detail);
        m_reader.setSelectedMessageDetail(std::move(detail));
    }
}

QCoro::Task<> MessageActions::batchMarkChecked(bool isRead) { return batchFlagChecked(StoredFlag::read, isRead); }

QCoro::Task<> MessageActions::batchStarChecked(bool isStarred) { return batchFlagChecked(StoredFlag::starred, isStarred); }

// Shared by the read and star batches; the flag picks the store call, the engine call and the
// banner text. An empty selection ends here without a banner.
QCoro::Task<> MessageActions::batchFlagChecked(StoredFlag flag, bool value) {
    if (!m_context.store() || !m_context.engine()) co_return;
    // The token must stay a named local: it lives in the coroutine frame until runLocalChange has
    // finished, and a replacement of the data directory waits for it. No token is given out while
    // such a replacement is under way.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    const std::vector<std::string> ids = idsOf(targets);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    const bool read = flag == StoredFlag::read;
    const QString count = QString::number(targets.size());
    // The write and the push hold the store or the engine by shared pointer, plus copies of their
    // data, and do not touch this object. patchRows and follow do capture it, as they work on the
    // areas' state.
    LocalChange change{
        .write = [store = m_context.store(), ids, read, value] {
            if (read)
                store->batchSetMessagesRead(ids, value);
            else
                store->batchSetMessagesStarred(ids, value);
        },
        .failureRow = QStringLiteral("批量操作失败：%1"),
        .patchRows = [this, ids, flag, value] {
            applyStoredFlag(ids, flag, value, FlagReach::changedMessages);
            m_list.setCheckedMessageIds({});
            m_list.setIsSelectionMode(false);
            // Comes after the flags are applied, so that the caches are derived from the new
            // values.
            m_context.rebuildMessageDerivedCaches();
        },
        .follow = [this] { return refreshSidebarCountsOnly(); },
        .banner = L10n::shared().t(read ? (value ? QStringLiteral("已将选中的 %1 封邮件标为已读")
                                                 : QStringLiteral("已将选中的 %1 封邮件标为未读"))
                                        : (value ? QStringLiteral("已将选中的 %1 封邮件添加星标")
                                                 : QStringLiteral("已将选中的 %1 封邮件取消星标")),
                                   count),
        .push = [engine = m_context.engine(), targets, read, value, maps] {
            if (read)
                engine->pushRemoteBatchRead(targets, value, maps.accountsById, maps.foldersById);
            else
                engine->pushRemoteBatchStarred(targets, value, maps.accountsById, maps.foldersById);
        },
    };
    co_await runLocalChange(std::move(change));
}

// Every unread row, or every unread message of an account: read in the store, the rows, the counts
// and the server.
QCoro::Task<> MessageActions::markRead(std::vector<MailMessage> targets, FlagReach reach, QString failureRow,
                                      QString banner) {
    // Takes no store token and checks neither the store nor the engine: both callers have done so,
    // hold their token across this call and pass a non-empty list.
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    // The ids are copied out before targets is moved into the push below.
    const std::vector<std::string> ids = idsOf(targets);
    LocalChange change{
        .write = [store = m_context.store(), ids] { store->batchSetMessagesRead(ids, true); },
        .failureRow = std::move(failureRow),
        .patchRows = [this, ids, reach] {
            applyStoredFlag(ids, StoredFlag::read, true, reach);
            m_context.rebuildMessageDerivedCaches();
        },
        .follow = [this] { return refreshSidebarCountsOnly(); },
        .banner = std::move(banner),
        .push = [engine = m_context.engine(), targets = std::move(targets), maps] {
            engine->pushRemoteBatchRead(targets, true, maps.accountsById, maps.foldersById);
        },
    };
    co_await runLocalChange(std::move(change));
}

// Works on the unread rows of the current list, whichever account they belong to. If there are
// none, a banner says so and nothing is written or pushed.
QCoro::Task<> MessageActions::markAllVisibleUnreadAsRead() {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_list.messages()) {
        if (!row.isRead) targets.push_back(row);
    }
    const L10n& l10n = L10n::shared();
    if (targets.empty()) {
        m_presentation.showBanner(QStringLiteral("当前列表已全部是已读状态"));
        co_return;
    }
    // Counted before targets is moved into markRead.
    const QString n = QString::number(targets.size());
    QString banner = l10n.t(QStringLiteral("已将 %1 封未读邮件全部标为已读"), n);
    QString failureRow = QStringLiteral("批量已读失败：%1");
    co_await markRead(std::move(targets), FlagReach::everyRowAndOpenMessage, std::move(failureRow), std::move(banner));
}

// Asks the store instead of the list, so it also reaches unread messages of the account that have
// no row on screen.
QCoro::Task<> MessageActions::markAccountAllRead(MailAccount account) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    // This object may be destroyed while the fetch is awaited, so the pointer is checked before
    // any member is used again, on the failure path too.
    QPointer<MessageActions> self(this);
    const QString name = QString::fromStdString(account.displayName);
    const QString failureRow = QStringLiteral("操作失败：%1");
    std::vector<MailMessage> targets;
    try {
        MailStore::MessageQuery query;
        query.accountId = account.id;
        query.unreadOnly = true;
        query.limit = accountReadLimit;
        // The local change needs only the ids, so the bodies are not loaded.
        query.includeBodies = false;
        auto work = [store = m_context.store(), query] { return store->fetchMessages(query); };
        targets = co_await onWorker(work);
    } catch (const TessaryError& error) {
        // Only a TessaryError becomes a banner; any other exception passes on to whoever awaits
        // this task.
        if (self) m_presentation.showBanner(L10n::shared().t(failureRow, failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    if (targets.empty()) {
        m_presentation.showBanner(L10n::shared().t(QStringLiteral("「%1」没有未读邮件"), name));
        co_return;
    }
    QString banner = L10n::shared().t(QStringLiteral("已将「%1」的 %2 封未读邮件标为已读"), name, targets.size());
    // The list may show other accounts' rows as well, so only the fetched messages are patched,
    // not every row.
    co_await markRead(std::move(targets), FlagReach::changedMessages, failureRow, std::move(banner));
}

QCoro::Task<> MessageActions::batchDeleteChecked() {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    QPointer<MessageActions> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    // Collected before the delete is run, since undo needs the messages as they were.
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    LocalChange change{
        .write = [store = m_context.store(), ids] { store->batchDeleteMessages(ids); },
        .failureRow = QStringLiteral("批量删除失败：%1"),
        .patchRows =
            [this] {
                // Only the selection is reset here. The rows to take out, the undo snapshots and
                // the message to select next travel in removal.
                m_list.setCheckedMessageIds({});
                m_list.setIsSelectionMode(false);
            },
        .removal = LocalRemoval{{UndoableAction::Kind::deleted, std::move(snapshots)}, idSet, nextMessageIdAfterRemoving(idSet)},
        .banner = L10n::shared().t(QStringLiteral("已批量删除 %1 封邮件"), targets.size()),
        .push = [engine = m_context.engine(), targets, maps] {
            engine->pushRemoteBatchDelete(targets, maps.accountsById, maps.foldersById);
        },
    };
    co_await runLocalChange(std::move(change));
}

QCoro::Task<> MessageActions::batchArchiveChecked() {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const std::vector<MailMessage> targets = checkedRows();
    if (targets.empty()) co_return;
    QPointer<MessageActions> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    // Worked out before the snapshots are awaited, so it reflects the state at the call;
    // batchDeleteChecked does this after its wait.
    const auto next = nextMessageIdAfterRemoving(idSet);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
    // Written by the store write, read by the push that runs after it.
    auto archives = std::make_shared<MailSyncEngine::ArchiveFoldersByAccount>();
    // The local write goes through the engine, not the store directly, because it yields the
    // archive folders by account that the push needs.
    LocalChange change{
        .write = [engine = m_context.engine(), targets, accounts = maps.accountsById, archives] {
            *archives = engine->commitLocalBatchArchive(targets, accounts);
        },
        .failureRow = QStringLiteral("批量归档失败：%1"),
        .patchRows =
            [this] {
                m_list.setCheckedMessageIds({});
                m_list.setIsSelectionMode(false);
            },
        .removal = LocalRemoval{{UndoableAction::Kind::archived, std::move(snapshots)}, idSet, next},
        .banner = L10n::shared().t(QStringLiteral("已归档选中的 %1 封邮件"), targets.size()),
        .push = [engine = m_context.engine(), targets, maps, archives] {
            // archives is dereferenced when the push runs, not when the change is built; copying
            // the value earlier would pass on the empty object made above.
            engine->pushRemoteBatchArchive(targets, maps.accountsById, maps.foldersById, *archives);
        },
    };
    co_await runLocalChange(std::move(change));
}

} // namespace tessary
