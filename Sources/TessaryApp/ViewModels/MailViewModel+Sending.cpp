// Sending with an undo window: the message waits 5 or 10 s (or not at all) while the toast counts
// down (SendingArea), then goes out through the engine; undo reopens it, a failure reopens it with
// the error.
#include "ViewModels/MailViewModel.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/HandOffError.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/SendingArea.h"

#include <QPointer>
#include <QSemaphore>

#include <memory>
#include <thread>

namespace tessary {

namespace {

constexpr int quitDraftLimitMs = 4000;

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

QCoro::Task<> MailViewModel::scheduleSendWithUndo(OutgoingMessage message, std::optional<std::string> existingDraftId) {
    const auto sender = m_accountsArea->account(message.fromAccountId);
    if (!sender) throw HandOffError::noSendingAccount();
    QPointer<MailViewModel> self(this);
    if (m_preferences->undoSendDelay() == UndoSendDelay::off) {
        co_await sendOutgoingMessage(message); // an error reaches the compose window; the draft stays
        if (!self) co_return;
        co_await deleteDraftIfNeeded(std::move(existingDraftId));
        co_return;
    }
    const int seconds = rawValue(m_preferences->undoSendDelay());
    m_sending->beginUndoWindow({std::move(message), std::move(existingDraftId)}, qs(sender->displayName),
                               seconds);
}

QCoro::Task<> MailViewModel::deliverPendingSend(OutgoingMessage draft,
                                                std::optional<std::string> existingDraftId) {
    QPointer<MailViewModel> self(this);
    std::optional<QString> failure;
    try {
        co_await sendOutgoingMessage(draft);
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        // Last resort: whatever ended the send, the message reopens below.
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (failure) {
        // The stored draft stays; the reopened window continues it.
        m_presentation->showBanner(L10n::shared().t(QStringLiteral("发送失败：%1"), *failure), true);
        reopenComposeFromDraft(draft, existingDraftId, L10n::shared().t(QStringLiteral("发送失败 · 重新编辑")));
        co_return;
    }
    co_await deleteDraftIfNeeded(std::move(existingDraftId));
}

void MailViewModel::keepPendingSendAsDraftSynchronously() {
    std::optional<SendingArea::Payload> payload = m_sending->takePending();
    if (!payload) return;
    const auto sender = m_accountsArea->account(payload->draft.fromAccountId);
    auto storeWork = beginStoreWork();
    if (!m_engine || !sender || !storeWork) return; // nothing to keep it in; the draft it came from stays
    auto done = std::make_shared<QSemaphore>(0);
    // A thread of its own: the worker pool may be busy with syncs at quit. The save never needs the
    // GUI thread, so waiting for it cannot hold it up.
    std::thread([engine = m_engine, payload = std::move(*payload), sender = *sender, done] {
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
    const auto sender = m_engine ? m_accountsArea->account(message.fromAccountId) : std::nullopt;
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
    m_presentation->showBanner(L10n::shared().t(QStringLiteral("邮件已通过「%1」发送成功"), name));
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
