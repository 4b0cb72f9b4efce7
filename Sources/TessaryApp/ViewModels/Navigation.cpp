// Changing mailbox and the list header's filters.
#include "ViewModels/Navigation.h"

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"

namespace tessary {

Navigation::Navigation(MailViewModel& owner) : m_owner(owner) {}

QCoro::Task<> Navigation::show(SidebarSelection target, AccountFilter filter, Checked checked) {
    const bool clearsFilter = filter == AccountFilter::clear ||
                              (filter == AccountFilter::byTarget &&
                               target.kind() == SidebarSelection::Kind::unifiedInbox);
    setSelection(std::move(target));
    if (checked == Checked::clear) {
        m_owner.list().setIsSelectionMode(false);
        m_owner.list().setCheckedMessageIds({});
    }
    if (clearsFilter) setAccountFilterId(std::nullopt);
    co_await m_owner.reloadMessages();
}

void Navigation::showAll() {
    setQuickFilter(MessageQuickFilter::all);
    if (m_selection.kind() == SidebarSelection::Kind::unread)
        show(SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox), AccountFilter::keep, Checked::keep);
    else
        m_owner.reloadMessages();
}

void Navigation::filterBy(MessageQuickFilter filter) {
    setQuickFilter(filter);
    m_owner.reloadMessages();
}

void Navigation::filterByAccount(std::optional<Uuid> accountId) {
    setAccountFilterId(std::move(accountId));
    m_owner.reloadMessages();
}

void Navigation::clearFilters() {
    setSearchQuery(QString());
    setQuickFilter(MessageQuickFilter::all);
    setAccountFilterId(std::nullopt);
    m_owner.reloadMessages();
}

void Navigation::search(QString query) { setSearchQuery(std::move(query)); }

void Navigation::setZenFocus(bool enabled) { setIsZenFocusMode(enabled); }

} // namespace tessary
