// Banners, navigation between mailboxes and tool pages, and the focus triggers.
#include "Localization/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/ReaderArea.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>

namespace tessary {

namespace {

using namespace std::chrono_literals;

// Failures stay longest; a banner that offers undo stays about as long as the undo window.
std::chrono::milliseconds bannerDisplayTime(bool isError, bool canUndoDelete) {
    if (isError) return 6000ms;
    return canUndoDelete ? 5500ms : 3200ms;
}

} // namespace

void MailViewModel::showBanner(const QString& message, bool isError, bool canUndoDelete) {
    BannerNotice notice = BannerNotice::make(isError, L10n::shared().t(message), canUndoDelete);
    const Uuid id = notice.id;
    setBannerNotice(std::move(notice));
    // Nothing cancels the timer: one whose banner was replaced finds another id and leaves it alone.
    // The view model as context object stands for a weak hold: the timer dies with it.
    QTimer::singleShot(bannerDisplayTime(isError, canUndoDelete), Qt::PreciseTimer, this, [this, id] {
        if (m_bannerNotice && m_bannerNotice->id == id) setBannerNotice(std::nullopt);
    });
}

void MailViewModel::openTool(WorkspaceToolPage page) {
    // The open message must not be marked read, nor a list load still in flight land, behind the page.
    cancelTask(m_delayedMarkReadTask);
    cancelTask(m_searchDebounceTask);
    ++m_reloadGeneration;
    m_navigation->setSelection(SidebarSelection::tool(page));
    setIsSelectionMode(false);
    setCheckedMessageIds({});
    m_navigation->setIsZenFocusMode(false);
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
    showBanner(L10n::shared().pick(QStringLiteral("已复制 ") + label + QStringLiteral(" 到剪贴板"),
                                   QStringLiteral("Copied ") + label + QStringLiteral(" to clipboard"),
                                   label + QStringLiteral(" をクリップボードにコピーしました")));
}

} // namespace tessary
