// How much mail the store holds from one sender, for the reader's sender card.
#include "ViewModels/WorkspaceArea.h"

#include "ViewModels/AreaContext.h"

#include "Storage/MailStore.h"

namespace tessary {

QCoro::Task<std::int64_t> WorkspaceArea::countMessagesFromSender(QString address) {
    if (!m_context.store())
        co_return 0;
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork)
        co_return 0;
    try {
        auto work = [store = m_context.store(), sender = address.toStdString()] { return std::int64_t(store->countMessages(sender)); };
        const std::int64_t count = co_await onWorker(work);
        co_return count;
    } catch (const std::exception&) {
        co_return 0;
    }
}

} // namespace tessary
