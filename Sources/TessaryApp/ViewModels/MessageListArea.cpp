// The message list's intents.
#include "ViewModels/MessageListArea.h"

namespace tessary {

void MessageListArea::startSelectionWith(const std::string& messageId) {
    setIsSelectionMode(true);
    auto checked = m_checkedMessageIds;
    checked.insert(messageId);
    setCheckedMessageIds(std::move(checked));
}

void MessageListArea::dismissAttachmentReturn() { setAttachmentReturnContext(std::nullopt); }

std::optional<AttachmentReturnContext> MessageListArea::takeRestoredAttachmentFilter() {
    std::optional<AttachmentReturnContext> restored = m_restoredAttachmentFilter;
    if (restored) setRestoredAttachmentFilter(std::nullopt);
    return restored;
}

} // namespace tessary
