// Changing mailbox, the list header's filters, the tool pages and the focus triggers.
#include "ViewModels/Navigation.h"

#include "Models/MailFolder.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/ReaderArea.h"

namespace tessary {

// Context and reader are kept as references and must outlive this object. The hooks are called
// without a check for an empty function, so both must be set.
Navigation::Navigation(AreaContext& context, const ReaderArea& reader, ListHooks list)
    : m_context(context), m_reader(reader), m_list(std::move(list)) {}

QCoro::Task<> Navigation::show(SidebarSelection target, AccountFilter filter, Checked checked) {
    // Worked out before `target` is moved from below. Under `byTarget`, going to the unified inbox
    // drops the account filter, while going to a folder keeps it.
    const bool clearsFilter = filter == AccountFilter::clear ||
                              (filter == AccountFilter::byTarget &&
                               target.kind() == SidebarSelection::Kind::unifiedInbox);
    setSelection(std::move(target));
    if (checked == Checked::clear) m_list.endSelection();
    if (clearsFilter) setAccountFilterId(std::nullopt);
    // The reload comes last so that it reads the new selection and filter together.
    co_await m_context.reloadMessages();
}

// The quick filter is reset first, so the single reload on either path already sees it. Leaving
// the unread mailbox passes `keep`, because the default `byTarget` would clear the account filter
// on the way to the unified inbox. The returned task is not awaited; a QCoro task starts at once,
// so the selection has changed when this returns.
void Navigation::showAll() {
    setQuickFilter(MessageQuickFilter::all);
    if (m_selection.kind() == SidebarSelection::Kind::unread)
        show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), AccountFilter::keep, Checked::keep);
    else
        m_context.reloadMessages();
}

void Navigation::filterBy(MessageQuickFilter filter) {
    setQuickFilter(filter);
    m_context.reloadMessages();
}

void Navigation::filterByAccount(std::optional<Uuid> accountId) {
    setAccountFilterId(std::move(accountId));
    m_context.reloadMessages();
}

// The three values are reset before the one reload, so no list is loaded for a half-cleared state.
void Navigation::clearFilters() {
    setSearchQuery(QString());
    setQuickFilter(MessageQuickFilter::all);
    setAccountFilterId(std::nullopt);
    m_context.reloadMessages();
}

void Navigation::search(QString query) { setSearchQuery(std::move(query)); }

void Navigation::setZenFocus(bool enabled) { setIsZenFocusMode(enabled); }

void Navigation::openTool(WorkspaceToolPage page) {
    // The open message must not be marked read, nor a list load still in flight land, behind the page.
    m_context.cancelDelayedMarkRead();
    m_list.dropPendingReload();
    // Set directly and not through `show`, which would end by reloading messages for a page that
    // has no list.
    setSelection(SidebarSelection::tool(page));
    m_list.endSelection();
    setIsZenFocusMode(false);
}

// Without an open message here or a standalone reader window in front, the request is dropped, not
// kept for later: neither the counter nor the signal moves.
void Navigation::triggerInEmailFind() {
    if (!m_reader.selectedMessageDetail() && !m_context.desktop().readerWindows->isKeyWindowStandalone()) return;
    raiseFocusInEmailFindTrigger();
}

void Navigation::triggerQuickReplyFocus() {
    if (!m_reader.selectedMessageDetail() && !m_context.desktop().readerWindows->isKeyWindowStandalone()) return;
    raiseFocusQuickReplyTrigger();
}

void Navigation::returnToUnifiedInbox() {
    setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    setAccountFilterId(std::nullopt);
}

void Navigation::forgetAccount(const Uuid& accountId) {
    if (m_accountFilterId == accountId) setAccountFilterId(std::nullopt);
    // An identifier with an empty folder part serves as the prefix of the account's folder ids.
    // This relies on the identifier starting with the account, so a change of that format must
    // keep it in front.
    const std::string folderPrefix = MailFolder::identifier(accountId, "");
    const bool showsAccount = m_selection.kind() == SidebarSelection::Kind::account && m_selection.accountId() == accountId;
    const auto folderId = m_selection.folderId();
    const bool showsItsFolder = folderId && folderId->starts_with(folderPrefix);
    if (showsAccount || showsItsFolder) setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
}

// Acts only when this very folder is selected; any other selection stays as it is.
void Navigation::forgetFolder(const std::string& folderId, const Uuid& accountId) {
    if (m_selection == SidebarSelection::folder(folderId)) setSelection(SidebarSelection::account(accountId));
}

void Navigation::followFolderRenames(const std::vector<std::pair<std::string, std::string>>& renamedIds) {
    const auto selected = m_selection.folderId();
    // A selection of another kind is left alone even if it carries a folder id.
    if (!selected || m_selection.kind() != SidebarSelection::Kind::folder) return;
    for (const auto& [oldId, newId] : renamedIds) {
        if (*selected == oldId) setSelection(SidebarSelection::folder(newId));
    }
}

// Uses the setters because `show` with its default options would clear the account filter given
// here, the target being the unified inbox.
void Navigation::searchUnifiedInbox(QString query, MessageQuickFilter filter, std::optional<Uuid> accountId) {
    setAccountFilterId(std::move(accountId));
    setSelection(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox));
    setSearchQuery(std::move(query));
    setQuickFilter(filter);
}

} // namespace tessary
