/*
 * Hands a list of loaded messages over to shared, immutable rows, one per message in the same
 * order.
 */
#include "ViewModels/MessageRow.h"

namespace tessary {

std::vector<MessageRow> messageRows(std::vector<MailMessage> messages) {
    std::vector<MessageRow> rows;
    rows.reserve(messages.size());
    for (MailMessage& message : messages)
        rows.emplace_back(std::move(message));
    return rows;
}

} // namespace tessary
