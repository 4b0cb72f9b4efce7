// The quick-reply drafts' intents.
#include "ViewModels/ReaderArea.h"

namespace tessary {

void ReaderArea::keepQuickReplyDraft(const std::string& messageId, const QString& text) {
    // Edited as a copy, because the map is replaced whole through its setter, the one tied to
    // quickReplyDraftsChanged.
    TextByMessageId drafts = m_quickReplyDrafts;
    if (text.isEmpty()) drafts.erase(messageId);
    else drafts[messageId] = text;
    setQuickReplyDrafts(std::move(drafts));
}

void ReaderArea::dropSentQuickReplyDraft(const std::string& messageId, const QString& sentText) {
    const auto draft = m_quickReplyDrafts.find(messageId);
    // With "Yes" sent and "Yes, but" typed since, the texts differ, so this returns before the
    // setter runs.
    if (draft == m_quickReplyDrafts.end() || draft->second != sentText) return;
    TextByMessageId drafts = m_quickReplyDrafts;
    drafts.erase(messageId);
    setQuickReplyDrafts(std::move(drafts));
}

} // namespace tessary
