// TEMPORARY until the compose openers land.
#include "ViewModels/MailViewModel.h"
namespace tessary {
// Turns a stored draft back into a compose context and opens its window, and picks the account to
// fall back on.
void MailViewModel::reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                           const QString& title) {
    ComposeContext context;
    context.id = Uuid::random();
    context.title = title;
    context.defaultAccountId = draft.fromAccountId;
    context.initialSubject = QString::fromStdString(draft.subject);
    context.initialBody = QString::fromStdString(draft.textBody);
    context.existingDraftId = std::move(existingDraftId);
    // While locked the context is dropped and no window opens.
    if (!m_isLocked) m_desktop.openComposeWindow(context);
}
// The filtered account wins, then the first in the list; without accounts the result is empty.
std::optional<Uuid> MailViewModel::defaultAccountByFilter() const {
    if (m_accountFilterId) return m_accountFilterId;
    if (!m_accounts.empty()) return m_accounts.front().id;
    return std::nullopt;
}
}
