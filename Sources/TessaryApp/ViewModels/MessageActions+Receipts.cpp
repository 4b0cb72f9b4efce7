// Answering a sender's read-receipt request: sending the receipt or dismissing the request.
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/ReaderArea.h"

#include "Localization/L10n.h"
#include "Storage/MailStore.h"
#include "Sync/MailSyncEngine.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/PresentationArea.h"

#include <QPointer>

namespace tessary {

namespace {

const MessageMutationPatch answered{.readReceiptSent = true};

} // namespace

QCoro::Task<> MessageActions::sendReadReceipt(MailMessage message) {
    if (!m_context.engine()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    const auto owner = m_accounts.account(message.accountId);
    if (!owner) co_return;
    QPointer<MessageActions> self(this);
    try {
        auto work = [engine = m_context.engine(), message, owner = *owner] { engine->sendReadReceipt(message, owner); };
        co_await onWorker(work);
    } catch (const TessaryError& error) {
        if (self) m_presentation.showBanner(L10n::shared().t(QStringLiteral("发送已读回执失败：%1"), failureText(error)), true);
        co_return;
    }
    if (!self) co_return;
    // The row, and the visible list and the sections with it.
    applyAnnotation(message.id, answered);
    const std::string address = message.readReceiptTo ? *message.readReceiptTo : message.from.address;
    m_presentation.showBanner(L10n::shared().t(QStringLiteral("已向 %1 发送已读回执"), QString::fromStdString(address)));
}

QCoro::Task<> MessageActions::dismissReadReceipt(MailMessage message) {
    if (!m_context.store()) co_return;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return;
    // A request the store could not mark handled stays on screen, with the store's error.
    LocalChange change{
        .write = [store = m_context.store(), id = message.id] { store->markReadReceiptHandled(id); },
        .failureRow = QStringLiteral("忽略已读回执请求失败：%1"),
        .patchRows = [this, id = message.id] { applyAnnotation(id, answered); },
    };
    co_await runLocalChange(std::move(change));
}

} // namespace tessary
