// Loading the message list of the current selection, keeping the reader in step with it, and
// paging older mail into the folder on screen.
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/LocalizedNames.h"

#include <QPointer>

namespace tessary {

namespace {

// Both the first page and the step by which the window grows. Queries ask for one row more than
// the window, so a fresh list asks for 201.
constexpr int listLimit = 200;
constexpr int relatedThreadLimit = 25;
constexpr std::int64_t olderMessagesPageSize = 35;

// `lowerNeedle` must already be in lower case, since only the haystack is lowered here. An empty
// needle matches everything, so callers check for that first.
bool contains(const std::string& haystack, const std::string& lowerNeedle) {
    return text::lowercased(haystack).find(lowerNeedle) != std::string::npos;
}

// The to-do view searches in memory: subject, sender, snippet, the label's Chinese name and the note.
bool matchesTodoSearch(const MailMessage& message, const std::string& query) {
    // Both branches are const lvalues of one type, so the reference binds to the message's own
    // string without a copy. A missing or empty name falls back to the address.
    const std::string& senderName = message.from.name && !message.from.name->empty() ? *message.from.name
                                                                                     : message.from.address;
    if (contains(message.subject, query) || contains(senderName, query) || contains(message.from.address, query) ||
        contains(message.snippet, query))
        return true;
    if (message.colorLabel && contains(std::string(displayName(*message.colorLabel)), query)) return true;
    return message.privateNote && contains(*message.privateNote, query);
}

// What a quick filter keeps, the one place it is written: the store's query asks for it, and the
// to-do view, which the store does not filter, applies it to its page.
struct QuickFilterNarrowing {
    // A flag that is false asks for nothing, so a default-made value keeps every message.
    bool unreadOnly = false;
    bool starredOnly = false;
    bool attachmentsOnly = false;

    bool keeps(const MailMessage& message) const {
        // Set flags combine with "and". Under starredOnly an unstarred message turns the second
        // term into !(true && true) and is dropped, while a starred one passes.
        return !(unreadOnly && message.isRead) && !(starredOnly && !message.isStarred) &&
               !(attachmentsOnly && !message.hasAttachments);
    }
};

QuickFilterNarrowing narrowing(MessageQuickFilter filter) {
    // There is no default label, so compilers that check switches over enums can point out a
    // filter added later. The return at the end covers a value outside the enum.
    switch (filter) {
    case MessageQuickFilter::all: return {};
    case MessageQuickFilter::unread: return {.unreadOnly = true};
    case MessageQuickFilter::starred: return {.starredOnly = true};
    case MessageQuickFilter::attachments: return {.attachmentsOnly = true};
    }
    return {};
}

} // namespace

// Works in stages: the query is put together from the navigation, the store is read on a worker,
// then rows, patches, caches and selection are brought up to date in that order. What the worker
// needs is copied before the wait, because the user can move on meanwhile.
QCoro::Task<> MessageListArea::reloadMessages() {
    // Comes before the checks, so a search still waiting is dropped even when a tool page leaves
    // nothing to load.
    cancelTask(m_searchDebounceTask);
    if (!m_context.store() || m_navigation.selection().kind() == SidebarSelection::Kind::tool) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageListArea> self(this);
    // Each run takes the next number, and after the wait a run that no longer holds the latest one
    // drops its rows. If runs 4 and 5 overlap and 4 finishes last, the list of 5 stays.
    const std::uint64_t generation = ++m_reloadGeneration;

    using Kind = SidebarSelection::Kind;
    const Kind kind = m_navigation.selection().kind();
    const std::string search = m_navigation.searchQuery().toStdString();
    // Another list starts again at one page; the same list keeps the older pages it was given.
    const ListWindowKey windowKey = currentListWindowKey();
    if (m_listWindowKey != windowKey) {
        m_listWindowKey = windowKey;
        m_listRowLimit = listLimit;
    }
    // A copy for this run: paging can raise m_listRowLimit while the worker reads, and the query
    // and the cut have to use the same number.
    const int limit = m_listRowLimit;
    // One row more than is shown tells whether the store holds older ones.
    const auto keepShown = [limit](std::vector<MailMessage>& rows) {
        // With a limit of 200, 201 returned rows give true and are cut to 200; exactly 200 give
        // false.
        const bool more = rows.size() > std::size_t(limit);
        if (more) rows.resize(std::size_t(limit));
        return more;
    };
    std::vector<MailMessage> loaded;
    bool moreStored = false;
    try {
        if (kind == Kind::todoReminders) {
            const QuickFilterNarrowing quick = narrowing(m_navigation.quickFilter());
            auto work = [store = m_context.store(), accountId = m_navigation.accountFilterId(), quick, search, limit, keepShown] {
                std::vector<MailMessage> rows = store->fetchTodoAndLabeledMessages(accountId, limit + 1);
                // Judged before the filters below, which thin out the page, not the store.
                const bool more = keepShown(rows);
                // Trimmed and lowered once for all rows. A search of blanks becomes empty and
                // filters nothing.
                const std::string query = text::lowercased(text::trimmed(search));
                // The page can shrink far below the limit here while `more` stays true: 201 stored
                // rows of which 12 match show 12 and still offer older ones.
                std::erase_if(rows, [&](const MailMessage& message) {
                    return !quick.keeps(message) || (!query.empty() && !matchesTodoSearch(message, query));
                });
                return std::pair{std::move(rows), more};
            };
            std::tie(loaded, moreStored) = co_await onWorker(work);
        } else {
            MailStore::MessageQuery query;
            query.accountId = m_navigation.accountFilterId();
            // Kinds without a case get no folder role; unread and starred narrow through the flags
            // below instead.
            switch (kind) {
            case Kind::unifiedInbox: query.folderRole = FolderRole::inbox; break;
            case Kind::unifiedSent: query.folderRole = FolderRole::sent; break;
            case Kind::unifiedDrafts: query.folderRole = FolderRole::drafts; break;
            case Kind::unifiedArchive: query.folderRole = FolderRole::archive; break;
            case Kind::unifiedTrash: query.folderRole = FolderRole::trash; break;
            case Kind::account:
                // An account's row shows that account's inbox, and its own id replaces the account
                // filter.
                query.folderRole = FolderRole::inbox;
                query.accountId = m_navigation.selection().accountId();
                break;
            case Kind::folder:
                query.folderId = m_navigation.selection().folderId();
                // The folder id alone decides, so an account filter left on cannot hide the
                // folder's mail.
                query.accountId = std::nullopt;
                break;
            default: break;
            }
            const QuickFilterNarrowing quick = narrowing(m_navigation.quickFilter());
            // The sidebar view and the quick filter add up: the starred view with the unread
            // filter asks for messages that are both.
            query.unreadOnly = kind == Kind::unread || quick.unreadOnly;
            query.starredOnly = kind == Kind::starred || quick.starredOnly;
            query.attachmentsOnly = quick.attachmentsOnly;
            query.searchQuery = search; // as typed: the store reads its words and operators
            query.limit = limit + 1;
            query.includeBodies = false;
            auto work = [store = m_context.store(), query] { return store->fetchMessages(query); };
            loaded = co_await onWorker(work);
            moreStored = keepShown(loaded);
        }
    } catch (const TessaryError& error) {
        // Shown even when a newer reload has started meanwhile.
        if (self) m_context.showBanner(failureText(error), true);
        co_return;
    }
    // Either the area is gone, or a newer reload or dropPendingReload has moved the generation on.
    // These rows are then out of date and must not replace the list.
    if (!self || m_reloadGeneration != generation) co_return;

    setLoadedMessages(std::move(loaded));
    setHasOlderStoredMessages(moreStored);
    // Patches of loaded messages are rewritten from the rows just read, so an older local value
    // does not outlast what the store returned. Patches of messages outside this page stay as they
    // are.
    if (!messageMutationPatches().empty()) {
        PatchByMessageId patches = messageMutationPatches();
        for (const MailMessage& message : messages()) {
            if (auto found = patches.find(message.id); found != patches.end())
                found->second = MessageMutationPatch::of(message);
        }
        setMessageMutationPatches(std::move(patches));
    }
    rebuildMessageDerivedCaches();

    // Keep the selection when its message is still loaded (also inside a collapsed conversation).
    const std::optional<std::string> previous = m_reader.selectedMessageId();
    const bool stillListed = previous && std::any_of(messages().begin(), messages().end(),
                                                     [&](const MailMessage& message) { return message.id == *previous; });
    if (!stillListed) {
        // The first visible row takes over, or nothing is selected when the list shows no rows.
        const auto& visible = visibleMessages();
        m_reader.setSelectedMessageId(visible.empty() ? std::nullopt
                                                       : std::optional<std::string>(visible.front()->id));
    }
    const std::optional<std::string> current = m_reader.selectedMessageId();
    if (!current) {
        m_reader.setSelectedMessageDetail(std::nullopt);
        m_reader.setSelectedMessageHighlights({});
        m_reader.setRelatedThreadMessages({});
        co_return;
    }
    if (m_loadingDetailMessageId == current) co_return; // that load fills the reader
    // The same message stays open with its body already loaded, so only the row's local state and
    // attachment flag are merged in. A changed selection or a missing body goes on to
    // selectMessage below.
    if (previous == current && m_reader.selectedMessageDetail() && m_reader.selectedMessageDetail()->id == *current &&
        m_reader.selectedMessageDetail()->isBodyLoaded) {
        const auto row = std::find_if(messages().begin(), messages().end(),
                                      [&](const MailMessage& message) { return message.id == *current; });
        if (row != messages().end()) {
            MailMessage detail = *m_reader.selectedMessageDetail();
            const MessageLocalState stored = MessageLocalState::of(*row);
            // Compared first, so the reader's detail is set again only when something differs.
            if (MessageLocalState::of(detail) != stored || detail.hasAttachments != (*row)->hasAttachments) {
                stored.applyTo(detail);
                detail.hasAttachments = (*row)->hasAttachments;
                m_reader.setSelectedMessageDetail(std::move(detail));
            }
        }
        // The thread is queried again even when the detail is unchanged, since the conversation
        // may have gained or lost messages.
        co_await refreshRelatedThread(*current);
        co_return;
    }
    const std::optional<std::string> target = current;
    co_await selectMessage(target, false);
}

// Stops a reload at either stage: a search still waiting for its delay is cancelled, and a reload
// already reading finds its generation outdated when it returns. An error from the latter still
// shows its banner.
void MessageListArea::dropPendingReload() {
    cancelTask(m_searchDebounceTask);
    ++m_reloadGeneration;
}

QCoro::Task<> MessageListArea::refreshRelatedThread(std::string messageId) {
    if (!m_context.store() || !m_reader.selectedMessageDetail()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageListArea> self(this);
    std::vector<MailMessage> thread;
    try {
        // The detail is copied into the work, so the worker does not read the reader's own object
        // while the GUI thread may replace it.
        auto work = [store = m_context.store(), detail = *m_reader.selectedMessageDetail()] {
            return store->fetchRelatedThreadMessages(detail, relatedThreadLimit, false); // the reader's list needs no bodies
        };
        thread = co_await onWorker(work);
    } catch (const std::exception&) {
        thread.clear(); // a failed thread query shows no thread
    }
    // Another message may have been opened during the query, and its thread must not be
    // overwritten with this one's.
    if (!self || m_reader.selectedMessageId() != messageId) co_return;
    // A single message makes no conversation, so fewer than two rows count as none.
    if (thread.size() < 2) thread.clear();
    // With both ends given, std::equal also compares lengths, so a, b against a, b, c differs.
    // Only ids and their order count; changed flags alone do not replace the reader's list.
    const bool sameIds = std::equal(thread.begin(), thread.end(), m_reader.relatedThreadMessages().begin(),
                                    m_reader.relatedThreadMessages().end(),
                                    [](const MailMessage& a, const MailMessage& b) { return a.id == b.id; });
    if (!sameIds) m_reader.setRelatedThreadMessages(std::move(thread));
}

MessageListArea::ListWindowKey MessageListArea::currentListWindowKey() const {
    return ListWindowKey{.selection = m_navigation.selection(),
                         .quickFilter = m_navigation.quickFilter(),
                         .accountFilterId = m_navigation.accountFilterId(),
                         .searchQuery = m_navigation.searchQuery()};
}

QCoro::Task<> MessageListArea::loadOlderMessagesInCurrentFolder() {
    // Keeps a second request from starting while one is waiting. Both paths below raise the flag
    // before their first co_await and lower it at their end.
    if (isLoadingOlderMessages()) co_return;
    QPointer<MessageListArea> self(this);
    // Rows the store already holds come first, in every view; the server is asked only past them.
    if (hasOlderStoredMessages() && m_listWindowKey == currentListWindowKey()) {
        setIsLoadingOlderMessages(true);
        // Taken before the reload to tell how many rows came in: 200 before and 320 after announce
        // 120.
        const std::size_t shown = messages().size();
        // Raising the limit is enough to page: the window key is unchanged, so reloadMessages
        // keeps the new limit and asks for 401 rows instead of 201.
        m_listRowLimit += listLimit;
        co_await reloadMessages();
        if (!self) co_return;
        if (messages().size() > shown)
            m_context.showBanner(L10n::shared().t(QStringLiteral("已加载 %1 封更早的历史邮件"), messages().size() - shown));
        setIsLoadingOlderMessages(false);
        co_return;
    }
    if (!m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto target = activeFolderForPagination();
    // This exit and the ones above it come before the loading flag is raised, so none of them has
    // to lower it.
    if (!target) co_return;
    setIsLoadingOlderMessages(true);
    // Kept to tell after the wait whether the list is still the one that asked. If so, the limit
    // grows to cover the fetched rows and does not shrink: 200 listed and 35 stored give 235,
    // while 120 listed and 35 stored leave it at 200.
    const ListWindowKey windowKey = currentListWindowKey();
    try {
        auto work = [engine = m_context.engine(), folder = target->folder,
                                                       owner = target->account] {
            return engine->loadOlderMessages(folder, owner, olderMessagesPageSize);
        };
        const std::int64_t stored = co_await onWorker(work);
        if (!self) co_return;
        // The list reaches down to the fetched rows (unless it shows something else by now).
        if (m_listWindowKey == windowKey)
            m_listRowLimit =
                int(std::max<std::int64_t>(m_listRowLimit, std::int64_t(messages().size()) + stored));
        // Comes after the limit is raised, so a list query it leads to already reaches down to the
        // fetched rows.
        co_await m_context.reloadAll(true);
        if (!self) co_return;
        if (stored > 0) {
            m_context.showBanner(L10n::shared().t(QStringLiteral("已加载 %1 封更早的历史邮件"), stored));
        } else {
            m_context.showBanner(L10n::shared().t(QStringLiteral("已到达「%1」最早的邮件"), shownFolderName(target->folder)));
        }
    } catch (const TessaryError& error) {
        if (!self) co_return;
        m_context.showBanner(L10n::shared().t(QStringLiteral("加载更早邮件失败：%1"), failureText(error)), true);
    } catch (const std::exception& error) {
        // Last resort: whatever ended the load, the list leaves its loading state below.
        if (!self) co_return;
        m_context.showBanner(L10n::shared().t(QStringLiteral("加载更早邮件失败：%1"), QString::fromUtf8(error.what())), true);
    }
    // Reached after success and after both handlers. Only a destroyed area skips it, and then
    // there is no flag left to lower.
    setIsLoadingOlderMessages(false);
}

} // namespace tessary
