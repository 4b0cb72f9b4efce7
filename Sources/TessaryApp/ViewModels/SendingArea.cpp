// The undo-send window: the toast's countdown and its buttons.
#include "ViewModels/SendingArea.h"

#include "Localization/L10n.h"
#include "ViewModels/AreaContext.h"

#include <QPointer>

namespace tessary {

namespace {

// Who the toast names: the first To recipient's name, else its address.
QString toastRecipient(const OutgoingMessage& message) {
    if (message.to.empty()) return QStringLiteral("收件人");
    const EmailAddress& first = message.to.front();
    return QString::fromStdString(first.name && !first.name->empty() ? *first.name : first.address);
}

} // namespace

SendingArea::SendingArea(AreaContext& context) : m_context(context) {}

void SendingArea::beginUndoWindow(Payload payload, QString accountName, int seconds) {
    // A send still in its window goes out now; it fails like any send (banner, reopened window).
    if (auto earlier = takePending())
        m_context.deliverPendingSend(std::move(earlier->draft), std::move(earlier->existingDraftId));

    setPendingSend(
        PendingScheduledSend{Uuid::random(), toastRecipient(payload.draft), std::move(accountName), seconds});
    m_payload = std::move(payload);
    TaskHandle countdown;
    m_countdown = countdown;
    [](QPointer<SendingArea> self, TaskHandle countdown, int seconds,
       std::chrono::milliseconds step) -> QCoro::Task<> {
        for (int remaining = seconds; remaining >= 1; --remaining) {
            if (!self || countdown.isCancelled()) co_return;
            if (self->m_pendingSend) {
                PendingScheduledSend shown = *self->m_pendingSend;
                shown.remainingSeconds = remaining;
                self->setPendingSend(std::move(shown));
            }
            if (!co_await countdown.sleepFor(step)) co_return;
        }
        if (!self || countdown.isCancelled() || !self->m_payload) co_return;
        Payload due = std::move(*self->m_payload);
        self->m_payload.reset();
        self->setPendingSend(std::nullopt);
        self->m_countdown.reset();
        co_await self->m_context.deliverPendingSend(std::move(due.draft), std::move(due.existingDraftId));
    }(this, countdown, seconds, m_step);
}

std::optional<SendingArea::Payload> SendingArea::takePending() {
    cancelTask(m_countdown);
    setPendingSend(std::nullopt);
    return std::exchange(m_payload, std::nullopt);
}

void SendingArea::cancelPendingSendAndReopen() {
    auto payload = takePending();
    if (!payload) return;
    m_context.showBanner(QStringLiteral("已取消发送，邮件已重新打开编辑"));
    m_context.reopenComposeFromDraft(payload->draft, payload->existingDraftId,
                                   L10n::shared().pick(QStringLiteral("已撤销发送 · 继续编辑"),
                                                       QStringLiteral("Send Cancelled · Draft"),
                                                       QStringLiteral("送信取消 · 下書き編集")));
}

void SendingArea::sendPendingImmediately() {
    auto payload = takePending();
    if (!payload) return;
    m_context.deliverPendingSend(std::move(payload->draft), std::move(payload->existingDraftId));
}

} // namespace tessary
