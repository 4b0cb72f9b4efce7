// Opening a tool page, the focus triggers and copying to the clipboard.
#include "Localization/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tessary {

void MailViewModel::openTool(WorkspaceToolPage page) {
    // The open message must not be marked read, nor a list load still in flight land, behind the page.
    cancelDelayedMarkRead();
    cancelTask(m_searchDebounceTask);
    ++m_reloadGeneration;
    m_navigation->showTool(page);
}

void MailViewModel::triggerInEmailFind() {
    if (!m_reader->selectedMessageDetail() && !m_desktop.readerWindows->isKeyWindowStandalone()) return;
    raiseFocusInEmailFindTrigger();
}

void MailViewModel::triggerQuickReplyFocus() {
    if (!m_reader->selectedMessageDetail() && !m_desktop.readerWindows->isKeyWindowStandalone()) return;
    raiseFocusQuickReplyTrigger();
}

void MailViewModel::copyToClipboard(const QString& text, const QString& label) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("已复制 %1 到剪贴板"), label));
}

} // namespace tessary
