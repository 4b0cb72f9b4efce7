// Changing many messages at once: read and star flags of the checked rows, of the whole list or
// of one account, and deleting or archiving the checked rows with an undo window.
#include "ViewModels/MailViewModel.h"

#include "Services/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"

#include <QPointer>

namespace tessary {

namespace {

constexpr int accountReadLimit = 500;

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

std::vector<std::string> idsOf(const std::vector<MailMessage>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const MailMessage& row : rows) ids.push_back(row.id);
    return ids;
}

} // namespace

QCoro::Task<> MailViewModel::batchMarkChecked(bool isRead) {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) targets.push_back(row);
    }
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    try {
        auto work = [store = m_store, ids, isRead] { store->batchSetMessagesRead(ids, isRead); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("批量操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    for (const std::string& id : ids) recordMutationPatch(id, [&](MessageMutationPatch& patch) { patch.isRead = isRead; });
    std::vector<MailMessage> rows = m_messages;
    for (MailMessage& row : rows) {
        if (idSet.contains(row.id)) row.isRead = isRead;
    }
    setMessages(std::move(rows));
    if (m_selectedMessageDetail && idSet.contains(m_selectedMessageDetail->id)) {
        MailMessage detail = *m_selectedMessageDetail;
        detail.isRead = isRead;
        setSelectedMessageDetail(std::move(detail));
    }
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已将选中的 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件标为") +
               (isRead ? QStringLiteral("已读") : QStringLiteral("未读")));
    runDetached([engine = m_engine, targets, isRead, maps] {
        engine->pushRemoteBatchRead(targets, isRead, maps.accountsById, maps.foldersById);
    });
}

QCoro::Task<> MailViewModel::batchStarChecked(bool isStarred) {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) targets.push_back(row);
    }
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    try {
        auto work = [store = m_store, ids, isStarred] { store->batchSetMessagesStarred(ids, isStarred); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("批量操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    for (const std::string& id : ids)
        recordMutationPatch(id, [&](MessageMutationPatch& patch) { patch.isStarred = isStarred; });
    std::vector<MailMessage> rows = m_messages;
    for (MailMessage& row : rows) {
        if (idSet.contains(row.id)) row.isStarred = isStarred;
    }
    setMessages(std::move(rows));
    if (m_selectedMessageDetail && idSet.contains(m_selectedMessageDetail->id)) {
        MailMessage detail = *m_selectedMessageDetail;
        detail.isStarred = isStarred;
        setSelectedMessageDetail(std::move(detail));
    }
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已将选中的 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件") +
               (isStarred ? QStringLiteral("添加星标") : QStringLiteral("取消星标")));
    runDetached([engine = m_engine, targets, isStarred, maps] {
        engine->pushRemoteBatchStarred(targets, isStarred, maps.accountsById, maps.foldersById);
    });
}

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
    for (const std::string& id : ids) recordMutationPatch(id, [](MessageMutationPatch& patch) { patch.isRead = true; });
    std::vector<MailMessage> rows = m_messages;
    for (MailMessage& row : rows) row.isRead = true;
    setMessages(std::move(rows));
    if (m_selectedMessageDetail) {
        MailMessage detail = *m_selectedMessageDetail;
        detail.isRead = true;
        setSelectedMessageDetail(std::move(detail));
    }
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
        query.limit = accountReadLimit;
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
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    try {
        auto work = [store = m_store, ids] { store->batchSetMessagesRead(ids, true); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QStringLiteral("操作失败：") + describe(error), true);
        co_return;
    }
    if (!self) co_return;
    for (const std::string& id : ids) recordMutationPatch(id, [](MessageMutationPatch& patch) { patch.isRead = true; });
    std::vector<MailMessage> rows = m_messages;
    for (MailMessage& row : rows) {
        if (idSet.contains(row.id)) row.isRead = true;
    }
    setMessages(std::move(rows));
    if (m_selectedMessageDetail && idSet.contains(m_selectedMessageDetail->id)) {
        MailMessage detail = *m_selectedMessageDetail;
        detail.isRead = true;
        setSelectedMessageDetail(std::move(detail));
    }
    rebuildMessageDerivedCaches();
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已将「") + name + QStringLiteral("」的 ") + QString::number(targets.size()) +
               QStringLiteral(" 封未读邮件标为已读"));
    runDetached([engine = m_engine, targets, maps] {
        engine->pushRemoteBatchRead(targets, true, maps.accountsById, maps.foldersById);
    });
}

QCoro::Task<> MailViewModel::batchDeleteChecked() {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) targets.push_back(row);
    }
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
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
    m_lastUndoableAction = UndoableAction{UndoableAction::Kind::deleted, std::move(snapshots)};
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    removeMessagesLocally(idSet, next);
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已批量删除 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件"), false, true);
    scheduleUndoableRemoteMutation([engine = m_engine, targets, maps] {
        engine->pushRemoteBatchDelete(targets, maps.accountsById, maps.foldersById);
    });
}

QCoro::Task<> MailViewModel::batchArchiveChecked() {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    std::vector<MailMessage> targets;
    for (const MailMessage& row : m_messages) {
        if (m_checkedMessageIds.contains(row.id)) targets.push_back(row);
    }
    if (targets.empty()) co_return;
    QPointer<MailViewModel> self(this);
    const std::vector<std::string> ids = idsOf(targets);
    const std::unordered_set<std::string> idSet(ids.begin(), ids.end());
    const auto next = nextMessageIdAfterRemoving(idSet);
    const AccountsAndFolders maps = accountsAndFoldersMaps();
    std::vector<MailMessage> snapshots = co_await undoSnapshots(targets);
    if (!self) co_return;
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
    m_lastUndoableAction = UndoableAction{UndoableAction::Kind::archived, std::move(snapshots)};
    setCheckedMessageIds({});
    setIsSelectionMode(false);
    removeMessagesLocally(idSet, next);
    co_await refreshSidebarCountsOnly();
    if (!self) co_return;
    showBanner(QStringLiteral("已归档选中的 ") + QString::number(targets.size()) + QStringLiteral(" 封邮件"), false, true);
    scheduleUndoableRemoteMutation([engine = m_engine, targets, maps, archives] {
        engine->pushRemoteBatchArchive(targets, maps.accountsById, maps.foldersById, archives);
    });
}

} // namespace tessary
