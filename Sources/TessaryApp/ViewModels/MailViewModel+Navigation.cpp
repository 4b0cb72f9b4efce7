// Banners, navigation between mailboxes and tool pages, and the focus triggers.
#include "ViewModels/MailViewModel.h"

namespace tessary {

void MailViewModel::showBanner(const QString&, bool, bool) {}
void MailViewModel::navigate(const SidebarSelection&) {}
void MailViewModel::openTool(WorkspaceToolPage) {}
void MailViewModel::triggerInEmailFind() {}
void MailViewModel::triggerQuickReplyFocus() {}
void MailViewModel::copyToClipboard(const QString&, const QString&) {}

} // namespace tessary
