// Automatic mark-as-read of the message open in the reader.
#include "ViewModels/MailViewModel.h"

namespace tessary {

bool MailViewModel::canAutoMarkReadMainWindow() const { return false; }

QCoro::Task<> MailViewModel::triggerAutoMarkReadIfConfigured(MailMessage, MailAccount, std::optional<MailFolder>) {
    co_return;
}

} // namespace tessary
