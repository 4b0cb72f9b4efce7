// Look-ups over the accounts and folders.
#include "ViewModels/AccountsArea.h"

#include <algorithm>
#include <utility>

namespace tessary {

AccountsArea::AccountsArea(AreaContext& context, Navigation& navigation)
    : m_context(context), m_navigation(navigation) {}

// The list is walked only when the index misses, which can happen because the two are separate
// states with their own setters. The result is a copy, so it stays valid after a reload.
std::optional<MailAccount> AccountsArea::account(const Uuid& id) const {
    if (const auto found = m_accountsById.find(id); found != m_accountsById.end()) return found->second;
    for (const MailAccount& candidate : m_accounts) {
        if (candidate.id == id) return candidate;
    }
    return std::nullopt;
}

std::optional<MailFolder> AccountsArea::folder(const std::string& id) const {
    if (const auto found = m_foldersById.find(id); found != m_foldersById.end()) return found->second;
    return std::nullopt;
}

// Labels are worked out over the whole list, since uniqueness depends on the other accounts. An
// account not in the list, such as one just removed, falls back to its plain display name.
QString AccountsArea::disambiguatedLabel(const MailAccount& account) const {
    const auto labels = MailAccount::disambiguatedLabels(m_accounts);
    const auto found = labels.find(account.id);
    return QString::fromStdString(found != labels.end() ? found->second : account.displayName);
}

bool AccountsArea::hasDemoAccounts() const { return std::ranges::any_of(m_accounts, &MailAccount::isDemo); }

// Both maps are filled locally and then handed over whole. With a repeated folder id the last one
// wins in `byId`, while `byAccount` keeps both.
void AccountsArea::setFolders(const std::vector<MailFolder>& folders) {
    FoldersByAccount byAccount;
    FolderIndex byId;
    byId.reserve(folders.size());
    for (const MailFolder& folder : folders) {
        byAccount[folder.accountId].push_back(folder);
        byId.insert_or_assign(folder.id, folder);
    }
    setFoldersByAccount(std::move(byAccount));
    setFoldersById(std::move(byId));
}

} // namespace tessary
