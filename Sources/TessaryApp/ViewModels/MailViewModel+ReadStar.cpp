// Read and star changes, local first: the store, then the rows, the reader, the counters and the
// message's patch, then the server in the background.
#include "ViewModels/MailViewModel.h"

#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

namespace tessary {

namespace {
// Applies read and star changes to the store first, then to the copies held in memory, and last to
// the server. toggleRead and toggleStarred write the flag on a worker, await refreshCountsAndRow
// and then start a detached push. refreshCountsAndRow updates the loaded row, the lists derived
// from it and the open detail, records a patch for the message and ends with
// refreshSidebarCountsOnly. Published state is changed by copying it, editing the copy and passing
// that to a setter.
constexpr std::size_t patchMapLimit = 1000;
} // namespace

// Merges a change into the message's patch, so marking a message read and then starring it leaves
// both fields set.
void MailViewModel::recordMutationPatch(const std::string& messageId,
                                        const std::function<void(MessageMutationPatch&)>& change) {
    PatchByMessageId patches = m_messageMutationPatches;
    MessageMutationPatch patch;
    if (const auto found = patches.find(messageId); found != patches.end()) {
        // Only a new id can trigger the clearing. The map may grow to 1001 entries; the next new
        // id then empties it and is left as the single entry.
        patch = found->second;
    } else if (patches.size() > patchMapLimit) {
        patches.clear();
    }
    change(patch);
    patches[messageId] = std::move(patch);
    setMessageMutationPatches(std::move(patches));
}

QCoro::Task<> MailViewModel::toggleRead(MailMessage message) {
    cancelTask(m_delayedMarkReadTask);
    // Recorded before the checks below, so the user's own choice is remembered even when the
    // change cannot be stored.
    m_manualReadOverrideIds.insert(message.id);
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = account(message.accountId);
    if (!owner) co_return;
    QPointer<MailViewModel> self(this);
    // Owner and folder are looked up before the first await, since the push at the end may run
    // after the view model is gone.
    const std::optional<MailFolder> place = folder(message.folderId);
    // The new value is the opposite of the flag in the message passed in, not of the row now in
    // the list.
    const bool newRead = !message.isRead;
    try {
        auto work = [store = m_store, id = message.id, newRead] { store->setMessageRead(id, newRead); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        // A failed write stops here: rows, counters and patch stay as they were and nothing is
        // sent to the server.
        if (self) showBanner(QString::fromUtf8(error.what()), true);
        co_return;
    }
    if (!self) co_return;
    // The engine is taken first: the view model may be gone once the refresh is done, and the
    // change still goes to the server.
    std::shared_ptr<MailSyncEngine> engine = m_engine;
    co_await refreshCountsAndRow(message.id, newRead, std::nullopt);
    // The job holds its own copies and does not capture this, because it can outlive the view
    // model. The message copy still has the old flag, so the new value is passed separately.
    runDetached([engine, message, newRead, owner = *owner, place] {
        engine->pushRemoteRead(message, newRead, owner, place);
    });
}

QCoro::Task<> MailViewModel::toggleStarred(MailMessage message) {
    if (!m_store || !m_engine) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = account(message.accountId);
    if (!owner) co_return;
    QPointer<MailViewModel> self(this);
    const std::optional<MailFolder> place = folder(message.folderId);
    const bool newStarred = !message.isStarred;
    try {
        auto work = [store = m_store, id = message.id, newStarred] { store->setMessageStarred(id, newStarred); };
        co_await onWorker(work);
    } catch (const std::exception& error) {
        if (self) showBanner(QString::fromUtf8(error.what()), true);
        co_return;
    }
    if (!self) co_return;
    // The engine is taken first: the view model may be gone once the refresh is done, and the
    // change still goes to the server.
    std::shared_ptr<MailSyncEngine> engine = m_engine;
    co_await refreshCountsAndRow(message.id, std::nullopt, newStarred);
    // As with the read flag, the job works on copies alone and gets the new star value beside the
    // unchanged message.
    runDetached([engine, message, newStarred, owner = *owner, place] {
        engine->pushRemoteStarred(message, newStarred, owner, place);
    });
}

// An empty optional leaves that flag as it is, so one method serves both read and star changes.
QCoro::Task<> MailViewModel::refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                                 std::optional<bool> isStarred) {
    const auto row = std::find_if(m_messages.begin(), m_messages.end(),
                                  [&](const MailMessage& message) { return message.id == messageId; });
    if (row != m_messages.end()) {
        std::vector<MailMessage> rows = m_messages;
        // The position is taken from the iterator before setMessages replaces the vector that it
        // points into.
        MailMessage& changed = rows[static_cast<std::size_t>(row - m_messages.begin())];
        const bool wasRead = changed.isRead;
        if (isRead) changed.isRead = *isRead;
        if (isStarred) changed.isStarred = *isStarred;
        // Copied out before rows is moved away, because the visible list and the sections below
        // need the changed message too.
        const MailMessage copy = changed;
        setMessages(std::move(rows));
        // The counter moves only if the flag really changed, so applying the same value twice does
        // not count twice. Marking one of 5 read gives 4, and a count of 0 stays at 0.
        if (copy.isRead != wasRead)
            setUnreadInCurrentList(copy.isRead ? std::max<std::int64_t>(0, m_unreadInCurrentList - 1)
                                               : m_unreadInCurrentList + 1);
        // A changed flag can move a row when unread messages come first, and grouping by
        // conversation also needs the derived lists rebuilt. In other cases the message is
        // replaced where it stands and the order is kept.
        if (m_preferences->sortOrder() == MessageSortOrder::unreadFirst || m_preferences->groupByConversation()) {
            rebuildMessageDerivedCaches();
        } else {
            std::vector<MailMessage> visible = m_visibleMessages;
            if (auto found = std::find_if(visible.begin(), visible.end(),
                                          [&](const MailMessage& message) { return message.id == messageId; });
                found != visible.end()) {
                *found = copy;
                setVisibleMessages(std::move(visible));
            }
            std::vector<MessageSection> sections = m_groupedMessages;
            for (MessageSection& section : sections) {
                auto found = std::find_if(section.items.begin(), section.items.end(),
                                          [&](const MailMessage& message) { return message.id == messageId; });
                if (found == section.items.end()) continue;
                *found = copy;
                setGroupedMessages(std::move(sections));
                // The loop has to end here, because the vector it walks over has just been moved
                // away.
                break;
            }
        }
    }
    // The open message is updated even when it is not in the loaded list.
    if (m_selectedMessageDetail && m_selectedMessageDetail->id == messageId) {
        MailMessage detail = *m_selectedMessageDetail;
        if (isRead) detail.isRead = *isRead;
        if (isStarred) detail.isStarred = *isStarred;
        setSelectedMessageDetail(std::move(detail));
    }
    recordMutationPatch(messageId, [&](MessageMutationPatch& patch) {
        if (isRead) patch.isRead = *isRead;
        if (isStarred) patch.isStarred = *isStarred;
    });
    co_await refreshSidebarCountsOnly();
}

// Makes three separate reads so that one failure does not stop the others. If the unread counts or
// the folders fail, the old values stay, while a failed reminder count becomes 0.
QCoro::Task<> MailViewModel::refreshSidebarCountsOnly() {
    if (!m_store) co_return;
    const auto storeWork = beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MailViewModel> self(this);
    // The three reads share this pointer, so they use the same store even if m_store is replaced
    // between awaits.
    const auto store = m_store;
    try {
        auto work = [store] { return store->unreadCounts(); };
        const auto counts = co_await onWorker(work);
        if (!self) co_return;
        setUnifiedInboxUnread(counts.inbox);
        setTotalUnread(counts.totalUnread);
        setTotalStarred(counts.starred);
        // The badge gets the inbox count, not the total of unread messages.
        m_desktop.notifications->updateDockBadge(counts.inbox, m_preferences->showDockUnreadBadge());
    } catch (const std::exception&) {
        if (!self) co_return;
    }
    try {
        auto work = [store] { return store->todoAndLabeledCount(); };
        const int todo = co_await onWorker(work);
        if (!self) co_return;
        setTodoReminderCount(todo);
    } catch (const std::exception&) {
        if (!self) co_return;
        setTodoReminderCount(0);
    }
    try {
        auto work = [store] { return store->fetchFolders(std::nullopt); };
        const auto folders = co_await onWorker(work);
        if (!self) co_return;
        updateFoldersCache(folders);
    } catch (const std::exception&) {
    }
}

} // namespace tessary
