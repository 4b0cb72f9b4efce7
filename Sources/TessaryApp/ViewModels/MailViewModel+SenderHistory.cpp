// How much mail the store holds from one sender, for the reader's sender card.
#include "ViewModels/MailViewModel.h"

#include "Storage/MailStore.h"

namespace tessary {

QCoro::Task<std::int64_t> MailViewModel::countMessagesFromSender(QString address) {
    if (!m_store)
        co_return 0;
    const auto storeWork = beginStoreWork();
    if (!storeWork)
        co_return 0;
    try {
        auto work = [store = m_store, sender = address.toStdString()] { return std::int64_t(store->countMessages(sender)); };
        const std::int64_t count = co_await onWorker(work);
        co_return count;
    } catch (const std::exception&) {
        co_return 0;
    }
}

} // namespace tessary
