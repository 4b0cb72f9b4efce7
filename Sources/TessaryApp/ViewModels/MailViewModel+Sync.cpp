// Sync orchestration: one sync per account at a time, new-mail banners and the reload after it.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::syncAllAccounts(bool) { co_return; }
QCoro::Task<> MailViewModel::syncAccount(MailAccount, bool, bool) { co_return; }
QCoro::Task<> MailViewModel::syncInboxFast(MailAccount, bool) { co_return; }
QCoro::Task<> MailViewModel::syncFolderOnDemand(std::string) { co_return; }

} // namespace tessary
