// Sending with an undo window: the toast's countdown and its buttons, then the send through the
// engine; undo reopens the message, a failure reopens it with the error.
#include "ViewModels/SendingArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/PreferencesArea.h"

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
    return QString::fromStdString(first.name && !first.name->empty() ? *first.name : first.address);
}

} // namespace

SendingArea::SendingArea(AreaContext& context, AccountsArea& accounts, PreferencesArea& preferences,
                         WorkspaceArea& workspace)
    : m_context(context), m_accounts(accounts), m_preferences(preferences), m_workspace(workspace) {}

SendingArea::~SendingArea() { cancelTask(m_scheduledSendPollTask); }

void SendingArea::beginUndoWindow(Payload payload, QString accountName, int seconds) {
    // A send still in its window goes out now; it fails like any send (banner, reopened window).
    if (auto earlier = takePending())
        deliverPendingSend(std::move(earlier->draft), std::move(earlier->existingDraftId));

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
        co_await self->deliverPendingSend(std::move(due.draft), std::move(due.existingDraftId));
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
                                     L10n::shared().t(QStringLiteral("已撤销发送 · 继续编辑")));
}

void SendingArea::sendPendingImmediately() {
    auto payload = takePending();
    if (!payload) return;
    deliverPendingSend(std::move(payload->draft), std::move(payload->existingDraftId));
}

QCoro::Task<> SendingArea::scheduleSendWithUndo(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    const auto sender = m_accounts.account(message.fromAccountId);
    if (!sender) throw HandOffError::noSendingAccount();
    QPointer<SendingArea> self(this);
    if (m_preferences.undoSendDelay() == UndoSendDelay::off) {
        co_await sendOutgoingMessage(message); // an error reaches the compose window; the draft stays
        if (!self) co_return;
        co_await deleteDraftIfNeeded(std::move(existingDraftId));
        co_return;
    }
    const int seconds = rawValue(m_preferences.undoSendDelay());
    beginUndoWindow({std::move(message), std::move(existingDraftId)}, qs(sender->displayName), seconds);
}

QCoro::Task<> SendingArea::deliverPendingSend(OutgoingMessage draft, std::optional<std::string> existingDraftId) {
    QPointer<SendingArea> self(this);
    const std::optional<QString> failure = co_await sendOutgoingMessageOrFailure(draft);
    if (!self) co_return;
    if (failure) {
        // The stored draft stays; the reopened window continues it.
        m_context.showBanner(L10n::shared().t(QStringLiteral("发送失败：%1"), *failure), true);
        m_context.reopenComposeFromDraft(draft, existingDraftId, L10n::shared().t(QStringLiteral("发送失败 · 重新编辑")));
        co_return;
    }
    co_await deleteDraftIfNeeded(std::move(existingDraftId));
}

void SendingArea::keepPendingSendAsDraftSynchronously() {
    std::optional<SendingArea::Payload> payload = takePending();
    if (!payload) return;
    const auto sender = m_accounts.account(payload->draft.fromAccountId);
    auto storeWork = m_context.beginStoreWork();
    if (!m_context.engine() || !sender || !storeWork) return; // nothing to keep it in; the draft it came from stays
    auto done = std::make_shared<QSemaphore>(0);
    // A thread of its own: the worker pool may be busy with syncs at quit. The save never needs the
    // GUI thread, so waiting for it cannot hold it up.
    std::thread([engine = m_context.engine(), payload = std::move(*payload), sender = *sender, done] {
        try {
            engine->saveLocalDraft(payload.draft, sender, payload.existingDraftId);
        } catch (...) {
        }
        done->release();
    }).detach();
    done->tryAcquire(1, quitDraftLimitMs);
}

QCoro::Task<> SendingArea::sendOutgoingMessage(OutgoingMessage message) {
    auto storeWork = m_context.beginStoreWork();
    const auto sender = m_context.engine() ? m_accounts.account(message.fromAccountId) : std::nullopt;
    if (!sender || !storeWork) throw HandOffError::noSendingAccount();
    QPointer<SendingArea> self(this);
    auto work = [engine = m_context.engine(), message = std::move(message), sender = *sender] {
        engine->sendMessage(message, sender);
    };
    co_await onWorker(work);
    if (!self) co_return;
    co_await m_context.reloadAll(true);
    if (!self) co_return;
    const QString name = qs(sender->displayName);
    m_context.showBanner(L10n::shared().t(QStringLiteral("邮件已通过「%1」发送成功"), name));
}

QCoro::Task<std::optional<QString>> SendingArea::sendOutgoingMessageOrFailure(OutgoingMessage message) {
    try {
        co_await sendOutgoingMessage(std::move(message));
    } catch (const TessaryError& error) {
        co_return failureText(error);
    } catch (const std::exception& error) {
        // Last resort: whatever ended the send is its failure, and the caller keeps the message.
        co_return QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> SendingArea::deleteDraftIfNeeded(std::optional<std::string> draftId) {
    auto storeWork = m_context.beginStoreWork();
    if (!draftId || !m_context.store() || !storeWork) co_return;
    try {
        auto work = [store = m_context.store(), id = std::move(*draftId)] { store->deleteMessage(id); };
        co_await onWorker(work);
    } catch (const std::exception&) {
        // The message went out; the draft simply remains.
    }
}

} // namespace tessary
