// Sending with an undo window: the message waits 5 or 10 s (or not at all) while the toast counts
// down, then goes out through the engine; undo reopens it, a failure reopens it with the error.
#include "ViewModels/MailViewModel.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>
#include <QSemaphore>

#include <memory>
#include <thread>

namespace tessary {

namespace {

constexpr int quitDraftLimitMs = 4000;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Who the toast names: the first To recipient's name, else its address.
QString toastRecipient(const OutgoingMessage& message) {
    if (message.to.empty()) return QStringLiteral("收件人");
    const EmailAddress& first = message.to.front();
    return qs(first.name && !first.name->empty() ? *first.name : first.address);
}

} // namespace

QCoro::Task<> MailViewModel::scheduleSendWithUndo(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    const auto sender = account(message.fromAccountId);
    if (!sender) throw HandOffError::noSendingAccount();
    QPointer<MailViewModel> self(this);
    if (m_preferences->undoSendDelay() == UndoSendDelay::off) {
        co_await sendOutgoingMessage(message); // an error reaches the compose window; the draft stays
        if (!self) co_return;
        co_await deleteDraftIfNeeded(std::move(existingDraftId));
        co_return;
    }
    const int seconds = rawValue(m_preferences->undoSendDelay());

    // A send still in its window goes out now; it fails like any send (banner, reopened window).
    if (m_pendingSendPayload) {
        cancelTask(m_pendingSendTask);
        m_presentation->setPendingSend(std::nullopt);
        PendingSendPayload earlier = std::move(*m_pendingSendPayload);
        m_pendingSendPayload.reset();
        deliverPendingSend(std::move(earlier));
    }

    m_presentation->setPendingSend(
        PendingScheduledSend{Uuid::random(), toastRecipient(message), qs(sender->displayName), seconds});
    m_pendingSendPayload = PendingSendPayload{std::move(message), std::move(existingDraftId)};
    TaskHandle countdown;
    m_pendingSendTask = countdown;
    [](QPointer<MailViewModel> self, TaskHandle countdown, int seconds, std::chrono::milliseconds step) -> QCoro::Task<> {
        for (int remaining = seconds; remaining >= 1; --remaining) {
            if (!self || countdown.isCancelled()) co_return;
            if (self->m_presentation->pendingSend()) {
                PendingScheduledSend shown = *self->m_presentation->pendingSend();
                shown.remainingSeconds = remaining;
                self->m_presentation->setPendingSend(std::move(shown));
            }
            if (!co_await countdown.sleepFor(step)) co_return;
        }
        if (!self || countdown.isCancelled() || !self->m_pendingSendPayload) co_return;
        PendingSendPayload payload = std::move(*self->m_pendingSendPayload);
        self->m_pendingSendPayload.reset();
        self->m_presentation->setPendingSend(std::nullopt);
        self->m_pendingSendTask.reset();
        co_await self->deliverPendingSend(std::move(payload));
    }(this, countdown, seconds, m_undoSendStep);
}

QCoro::Task<> MailViewModel::deliverPendingSend(PendingSendPayload payload) {
    QPointer<MailViewModel> self(this);
    std::optional<QString> failure;
    try {
        co_await sendOutgoingMessage(payload.draft);
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        // Last resort: whatever ended the send, the message reopens below.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (failure) {
        // The stored draft stays; the reopened window continues it.
        m_presentation->showBanner(QStringLiteral("发送失败：") + *failure, true);
        reopenComposeFromDraft(payload.draft, payload.existingDraftId, QStringLiteral("发送失败 · 重新编辑"));
        co_return;
    }
    co_await deleteDraftIfNeeded(std::move(payload.existingDraftId));
}

void MailViewModel::cancelPendingSendAndReopen() {
    cancelTask(m_pendingSendTask);
    m_presentation->setPendingSend(std::nullopt);
    if (!m_pendingSendPayload) return;
    PendingSendPayload payload = std::move(*m_pendingSendPayload);
    m_pendingSendPayload.reset();
    m_presentation->showBanner(QStringLiteral("已取消发送，邮件已重新打开编辑"));
    reopenComposeFromDraft(payload.draft, payload.existingDraftId,
                           L10n::shared().pick(QStringLiteral("已撤销发送 · 继续编辑"), QStringLiteral("Send Cancelled · Draft"),
                                               QStringLiteral("送信取消 · 下書き編集")));
}

void MailViewModel::sendPendingImmediately() {
    cancelTask(m_pendingSendTask);
    m_presentation->setPendingSend(std::nullopt);
    if (!m_pendingSendPayload) return;
    PendingSendPayload payload = std::move(*m_pendingSendPayload);
    m_pendingSendPayload.reset();
    deliverPendingSend(std::move(payload));
}

void MailViewModel::keepPendingSendAsDraftSynchronously() {
    cancelTask(m_pendingSendTask);
    m_presentation->setPendingSend(std::nullopt);
    if (!m_pendingSendPayload) return;
    PendingSendPayload payload = std::move(*m_pendingSendPayload);
    m_pendingSendPayload.reset();
    const auto sender = account(payload.draft.fromAccountId);
    auto storeWork = beginStoreWork();
    if (!m_engine || !sender || !storeWork) return; // nothing to keep it in; the draft it came from stays
    auto done = std::make_shared<QSemaphore>(0);
    // A thread of its own: the worker pool may be busy with syncs at quit. The save never needs the
    // GUI thread, so waiting for it cannot hold it up.
    std::thread([engine = m_engine, payload = std::move(payload), sender = *sender, done] {
        try {
            engine->saveLocalDraft(payload.draft, sender, payload.existingDraftId);
        } catch (...) {
        }
        done->release();
    }).detach();
    done->tryAcquire(1, quitDraftLimitMs);
}

QCoro::Task<> MailViewModel::sendOutgoingMessage(OutgoingMessage message) {
    auto storeWork = beginStoreWork();
    const auto sender = m_engine ? account(message.fromAccountId) : std::nullopt;
    if (!sender || !storeWork) throw HandOffError::noSendingAccount();
    QPointer<MailViewModel> self(this);
    auto work = [engine = m_engine, message = std::move(message), sender = *sender] {
        engine->sendMessage(message, sender);
    };
    co_await onWorker(work);
    if (!self) co_return;
    co_await reloadAll(true);
    if (!self) co_return;
    const QString name = qs(sender->displayName);
    m_presentation->showBanner(L10n::shared().pick(QStringLiteral("邮件已通过「") + name + QStringLiteral("」发送成功"),
                                   QStringLiteral("Sent via ") + name,
                                   QStringLiteral("「") + name + QStringLiteral("」から送信しました")));
}

QCoro::Task<> MailViewModel::deleteDraftIfNeeded(std::optional<std::string> draftId) {
    auto storeWork = beginStoreWork();
    if (!draftId || !m_store || !storeWork) co_return;
    try {
        auto work = [store = m_store, id = std::move(*draftId)] { store->deleteMessage(id); };
        co_await onWorker(work);
    } catch (const std::exception&) {
        // The message went out; the draft simply remains.
    }
}

} // namespace tessary
