// The full reload: accounts, folders, workspace data and counts from the store, then the list.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::reloadAll(bool) { co_return; }

void MailViewModel::updateFoldersCache(const std::vector<MailFolder>&) {}

} // namespace tessary
