// Compose contexts: new mail, replies, forwards, templates, contacts and drafts.
#include "ViewModels/MailViewModel.h"

namespace tessary {

QCoro::Task<> MailViewModel::openDraft(MailMessage) { co_return; }

} // namespace tessary
