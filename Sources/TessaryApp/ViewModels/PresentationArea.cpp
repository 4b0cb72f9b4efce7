// The presentation's intents and the banner's timing.
#include "ViewModels/PresentationArea.h"

#include "Localization/L10n.h"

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

void PresentationArea::showAddAccount() { setShowingAddAccount(true); }

void PresentationArea::editAccount(MailAccount account) { setEditingAccount(std::move(account)); }

void PresentationArea::dismissAccountSheet() {
    setShowingAddAccount(false);
    setEditingAccount(std::nullopt);
}

void PresentationArea::showShortcutGuide(bool shown) { setShowingShortcutGuide(shown); }

void PresentationArea::showCommandPalette(bool shown) { setShowingCommandPalette(shown); }

void PresentationArea::previewEML(MailMessage message) { setPreviewingEMLMessage(std::move(message)); }

void PresentationArea::closeEMLPreview() { setPreviewingEMLMessage(std::nullopt); }

void PresentationArea::showBanner(const QString& message, bool isError, bool canUndoDelete) {
    BannerNotice notice = BannerNotice::make(isError, L10n::shared().t(message), canUndoDelete);
    const Uuid id = notice.id;
    setBannerNotice(std::move(notice));
    // Nothing cancels the timer: one whose banner was replaced finds another id and leaves it alone.
    // The area as context object stands for a weak hold: the timer dies with it.
    QTimer::singleShot(bannerDisplayTime(isError, canUndoDelete), Qt::PreciseTimer, this, [this, id] {
        if (m_bannerNotice && m_bannerNotice->id == id) setBannerNotice(std::nullopt);
    });
}

void PresentationArea::dismissBanner() { setBannerNotice(std::nullopt); }

void PresentationArea::copyToClipboard(const QString& text, const QString& label) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    showBanner(L10n::shared().t(QStringLiteral("已复制 %1 到剪贴板"), label));
}

} // namespace tessary
