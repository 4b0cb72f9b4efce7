// Read and star changes, local first: the store, then the rows, the reader, the counters and the
// message's patch, then the server in the background.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"

#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/PreferencesArea.h"

#include <QPointer>

namespace tessary {

namespace {
// Flips the read and star flags and carries the result to the list, the reader, the counters and
// the server. toggleRead and toggleStarred each describe a local change whose follow step is
// refreshCountsAndRow and whose push informs the server afterwards. That step records the flags in
// the list's patch map and ends by reading the sidebar's counts from the store again. The patch
// map and the count refresh also serve the label, snooze and note changes.
constexpr std::size_t patchMapLimit = 1000;

} // namespace

void MessageActions::recordMutationPatch(const std::string& messageId, const MessageMutationPatch& change) {
    PatchByMessageId patches = m_list.messageMutationPatches();
    MessageMutationPatch patch;
    if (const auto found = patches.find(messageId); found != patches.end()) {
        patch = found->second;
    } else if (patches.size() > patchMapLimit) {
        // Only an id not yet in the map can empty it, and the size is compared before inserting.
        // At 1000 entries a new id still goes in and makes 1001; the next new one clears the map
        // and starts again at 1.
        patches.clear();
    }
    // Merged into the patch found for this id, not put in its place, so earlier changes to the
    // same message are taken into account.
    patch.merge(change);
    patches[messageId] = std::move(patch);
    m_list.setMessageMutationPatches(std::move(patches));
}

QCoro::Task<> MessageActions::toggleRead(MailMessage message) {
    // This and the next line come before the early returns: the user's own choice stops the
    // delayed marking even when nothing can be stored.
    cancelTask(m_delayedMarkReadTask);
    m_manualReadOverrideIds.insert(message.id);
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = m_accounts.account(message.accountId);
    // The push needs the owning account, so without one the change is given up before the store is
    // written.
    if (!owner) co_return;
    const std::optional<MailFolder> place = m_accounts.folder(message.folderId);
    // Taken from the message passed in, not from the store: two calls with the same copy write the
    // same value twice instead of flipping back.
    const bool newRead = !message.isRead;
    // With no banner and no failure row, success stays silent and a failure shows the error's own
    // text.
    LocalChange change{
        .write = [store = m_context.store(), id = message.id, newRead] { store->setMessageRead(id, newRead); },
        .follow = [this, id = message.id, newRead] { return refreshCountsAndRow(id, newRead, std::nullopt); },
        .push = [engine = m_context.engine(), message, newRead, owner = *owner, place] {
            // The message still carries its old flag here; the new value travels beside it. The
            // engine is captured by value, because the push may run after the area is gone.
            engine->pushRemoteRead(message, newRead, owner, place);
        },
    };
    co_await runLocalChange(std::move(change));
}

// Works as toggleRead does, but leaves the delayed marking as read alone.
QCoro::Task<> MessageActions::toggleStarred(MailMessage message) {
    if (!m_context.store() || !m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = m_accounts.account(message.accountId);
    if (!owner) co_return;
    const std::optional<MailFolder> place = m_accounts.folder(message.folderId);
    const bool newStarred = !message.isStarred;
    LocalChange change{
        .write = [store = m_context.store(), id = message.id, newStarred] { store->setMessageStarred(id, newStarred); },
        .follow = [this, id = message.id, newStarred] { return refreshCountsAndRow(id, std::nullopt, newStarred); },
        .push = [engine = m_context.engine(), message, newStarred, owner = *owner, place] {
            engine->pushRemoteStarred(message, newStarred, owner, place);
        },
    };
    co_await runLocalChange(std::move(change));
}

// A flag passed as nullopt is one that did not change; each toggle passes just its own.
QCoro::Task<> MessageActions::refreshCountsAndRow(std::string messageId, std::optional<bool> isRead,
                                                 std::optional<bool> isStarred) {
    const MessageMutationPatch flags{.isRead = isRead, .isStarred = isStarred};
    const auto row = std::find_if(m_list.messages().begin(), m_list.messages().end(),
                                  [&](const MailMessage& message) { return message.id == messageId; });
    if (row != m_list.messages().end()) {
        // Read before the row is patched, since afterwards the old state is lost and the counter
        // could not tell whether anything changed.
        const bool wasRead = (*row)->isRead;
        const bool nowRead = isRead.value_or(wasRead);
        // The visible list and the sections follow the row's new object.
        m_list.patchRow(messageId, [&](MailMessage& message) { flags.applyTo(message); });
        // With 3 unread, marking one read gives 2 and marking it unread gives 4; a count already
        // at 0 stays there. A star change leaves nowRead equal to wasRead, so the counter does not
        // move.
        if (nowRead != wasRead)
            m_list.setUnreadInCurrentList(nowRead
                                               ? std::max<std::int64_t>(0, m_list.unreadInCurrentList() - 1)
                                               : m_list.unreadInCurrentList() + 1);
        if (m_preferences.sortOrder() == MessageSortOrder::unreadFirst ||
            m_preferences.groupByConversation())
            m_context.rebuildMessageDerivedCaches();
    }
    // Outside the row check, so a message open in the reader is updated even when the list no
    // longer holds it.
    if (m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == messageId) {
        MailMessage detail = *m_reader.selectedMessageDetail();
        flags.applyTo(detail);
        m_reader.setSelectedMessageDetail(std::move(detail));
    }
    recordMutationPatch(messageId, flags);
    co_await refreshSidebarCountsOnly();
}

// Three separate reads, each with its own catch, so one that fails does not hold back the next.
// After a failure the unread and starred totals and the folders keep their old values, while the
// to-do count falls to 0.
QCoro::Task<> MessageActions::refreshSidebarCountsOnly() {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageActions> self(this);
    const auto store = m_context.store();
    try {
        auto work = [store] { return store->unreadCounts(); };
        const auto counts = co_await onWorker(work);
        if (!self) co_return;
        m_accounts.setUnifiedInboxUnread(counts.inbox);
        m_accounts.setTotalUnread(counts.totalUnread);
        m_accounts.setTotalStarred(counts.starred);
        m_context.desktop().notifications->updateDockBadge(counts.inbox, m_preferences.showDockUnreadBadge());
    } catch (const std::exception&) {
        if (!self) co_return;
    }
    try {
        auto work = [store] { return store->todoAndLabeledCount(); };
        const int todo = co_await onWorker(work);
        if (!self) co_return;
        m_accounts.setTodoReminderCount(todo);
    } catch (const std::exception&) {
        if (!self) co_return;
        m_accounts.setTodoReminderCount(0);
    }
    try {
        auto work = [store] { return store->fetchFolders(std::nullopt); };
        const auto folders = co_await onWorker(work);
        if (!self) co_return;
        m_accounts.setFolders(folders);
    } catch (const std::exception&) {
    }
}

} // namespace tessary
