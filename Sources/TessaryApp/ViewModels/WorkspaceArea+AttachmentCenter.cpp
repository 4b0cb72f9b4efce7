// The attachment centre's catalogue, read on the worker pool under a store-work token.
#include "ViewModels/WorkspaceArea.h"

#include "ViewModels/AreaContext.h"

#include "Storage/MailStore.h"

#include <algorithm>

namespace tessary {

QCoro::Task<WorkspaceArea::AttachmentCatalogue> WorkspaceArea::loadAttachmentCatalogue(
    QString search, AttachmentCategory category, std::optional<Uuid> accountId) {
    if (!m_context.store()) co_return AttachmentCatalogue{};
    const auto storeWork = m_context.beginStoreWork();
    if (!storeWork) co_return AttachmentCatalogue{};
    auto work = [store = m_context.store(), search = search.toStdString(), category, accountId] {
        AttachmentCatalogue catalogue;
        try {
            catalogue.items = store->fetchAllAttachments(search, category, accountId, attachmentCatalogueLimit);
        } catch (const std::exception&) {
            catalogue.items.clear();
        }
        // The unfiltered catalogue's length within the limit, counted rather than read: reading it
        // would hash the bytes of up to as many attachments again.
        try {
            catalogue.totalInScope = std::min(store->totalAttachmentCount(accountId), attachmentCatalogueLimit);
        } catch (const std::exception&) {
            catalogue.totalInScope = 0;
        }
        return catalogue;
    };
    co_return co_await onWorker(work);
}

} // namespace tessary
