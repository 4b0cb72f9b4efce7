// The search side of the list: typing (debounced), the sender filter, the attachment centre's
// message search and the way back, correspondence, and saved searches.
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/WorkspaceArea.h"

#include <QPointer>

namespace tessary {

namespace {

constexpr std::chrono::milliseconds searchDebounce(160);

QString trimmedText(const QString& text) {
    return QString::fromStdString(text::trimmed(text.toStdString()));
}

} // namespace

// Each call cancels the wait of the one before, so several keystrokes less than 160 ms apart lead
// to a single reload, 160 ms after the last.
void MessageListArea::scheduleSearchReload() {
    cancelTask(m_searchDebounceTask);
    TaskHandle handle;
    // The member keeps a copy of the handle for the next call to cancel, while the coroutine
    // sleeps on its own.
    m_searchDebounceTask = handle;
    // The pointer and the handle are parameters, not captures. Parameters are copied into the
    // coroutine's frame, whereas captures live in the temporary lambda, which is gone once this
    // statement ends.
    [](QPointer<MessageListArea> self, TaskHandle handle) -> QCoro::Task<> {
        const bool slept = co_await handle.sleepFor(searchDebounce);
        if (!slept || handle.isCancelled() || !self) co_return;
        // The wait is over, so its handle is dropped before the reload starts and a later call
        // finds no pending wait.
        self->m_searchDebounceTask.reset();
        co_await self->reloadMessages();
    }(this, handle);
}

void MessageListArea::filterBySender(const QString& address) {
    const QString trimmed = trimmedText(address);
    if (trimmed.isEmpty()) return;
    // The whole query is replaced, not added to. A blank address returned above and leaves the
    // current search untouched.
    m_navigation.setSearchQuery(QStringLiteral("from:") + trimmed);
    reloadMessages();
}

void MessageListArea::searchMessagesWithAttachments(AttachmentCategory category, const QString& search,
                                                  std::optional<Uuid> accountId) {
    // The search text is kept as typed, and only the query uses the trimmed form, so the
    // attachment page gets back exactly what it had. Blank text searches for has:attachment alone.
    setAttachmentReturnContext(AttachmentReturnContext{category, search, accountId});
    const QString trimmed = trimmedText(search);
    m_navigation.searchUnifiedInbox(trimmed.isEmpty() ? QStringLiteral("has:attachment")
                                                       : QStringLiteral("has:attachment ") + trimmed,
                                     MessageQuickFilter::attachments, accountId);
    reloadMessages();
}

void MessageListArea::returnToAttachmentsFromSearch() {
    // The filter to restore is taken from the return context, so this must come before the context
    // is cleared.
    setRestoredAttachmentFilter(attachmentReturnContext());
    setAttachmentReturnContext(std::nullopt);
    m_navigation.setSearchQuery(QString());
    m_navigation.setQuickFilter(MessageQuickFilter::all);
    m_navigation.openTool(WorkspaceToolPage::attachments);
}

void MessageListArea::searchRelatedCorrespondence(const QString& term) {
    const QString trimmed = trimmedText(term);
    if (trimmed.isEmpty()) return;
    // This search did not start from the attachment page, so a way back left by an earlier one
    // must not remain.
    setAttachmentReturnContext(std::nullopt);
    m_navigation.searchUnifiedInbox(trimmed, MessageQuickFilter::all, std::nullopt);
    reloadMessages();
}

void MessageListArea::openCorrespondence(const MailMessage& message) {
    m_reader.setCorrespondenceHighlightedQuery(trimmedText(m_navigation.searchQuery()));
    // For the message already open nothing is loaded and the trigger is raised at once. For
    // another one it is raised after the selection has finished.
    if (m_reader.selectedMessageId() == message.id) {
        m_navigation.raiseExpandCorrespondenceTrigger();
        return;
    }
    // The id is copied into the coroutine, because the caller's message may be gone when it
    // resumes. Passing false below means that opening the correspondence does not mark the message
    // read.
    [](QPointer<MessageListArea> self, std::optional<std::string> id) -> QCoro::Task<> {
        co_await self->selectMessage(id, false);
        if (self) self->m_navigation.raiseExpandCorrespondenceTrigger();
    }(this, std::optional<std::string>(message.id));
}

QCoro::Task<> MessageListArea::saveCurrentSearch(QString name) {
    if (!m_context.store()) co_return;
    // Held in the coroutine's frame until it ends, so it also spans the work on the worker.
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const QString trimmedName = trimmedText(name);
    const QString trimmedQuery = trimmedText(m_navigation.searchQuery());
    if (trimmedName.isEmpty() || trimmedQuery.isEmpty()) co_return;
    QPointer<MessageListArea> self(this);
    const SavedSearchView search{
        .id = Uuid::random(),
        .name = trimmedName.toStdString(),
        .query = trimmedQuery.toStdString(),
        .icon = std::string(SavedSearchView::defaultIcon),
        .createdAt = Date::now(),
    };
    try {
        // The job has its own copies of the store pointer and the search and does not use this, as
        // the area may go away while it runs. Reading the list back in the same job gives the
        // workspace a list made after the save.
        auto work = [store = m_context.store(), search] {
            store->upsertSavedSearch(search);
            return store->fetchSavedSearches();
        };
        auto saved = co_await onWorker(work);
        if (!self) co_return;
        m_workspace.setSavedSearches(std::move(saved));
        m_context.showBanner(L10n::shared().t(QStringLiteral("已保存智能筛选「%1」"), trimmedName));
    } catch (const TessaryError& error) {
        // A TessaryError ends in a banner. Any other exception passes on to whoever awaits the
        // task.
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("保存智能筛选失败：%1"), failureText(error)), true);
    }
}

void MessageListArea::applySavedSearch(const SavedSearchView& search) {
    // The quick filter is reset so that only the saved query narrows the inbox.
    m_navigation.setQuickFilter(MessageQuickFilter::all);
    m_navigation.setSearchQuery(QString::fromStdString(search.query));
    m_navigation.show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), Navigation::AccountFilter::clear);
}

// The search is taken by value because its name is still needed for the banner after the wait.
QCoro::Task<> MessageListArea::deleteSavedSearch(SavedSearchView search) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    QPointer<MessageListArea> self(this);
    try {
        auto work = [store = m_context.store(), id = search.id] {
            store->deleteSavedSearch(id);
            return store->fetchSavedSearches();
        };
        auto saved = co_await onWorker(work);
        if (!self) co_return;
        m_workspace.setSavedSearches(std::move(saved));
        m_context.showBanner(L10n::shared().t(QStringLiteral("已移除智能筛选「%1」"), QString::fromStdString(search.name)));
    } catch (const TessaryError& error) {
        if (self) m_context.showBanner(L10n::shared().t(QStringLiteral("移除失败：%1"), failureText(error)), true);
    }
}

} // namespace tessary
