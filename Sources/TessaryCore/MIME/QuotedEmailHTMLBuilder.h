// The quoted part of replies and forwards (HTML and plain text), the full outgoing HTML
// document around the user's text, embeddable HTML, and attachments carried into a new message.
// The class names tessary-quote-container, tessary-forward-container, tessary-quoted-body and
// tessary-reply-body are what the reader's style sheet and the quoted-reply splitter look for.
#pragma once

#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::QuotedEmailHTMLBuilder {

enum class QuoteStyle { reply, forward };

// Header box (sender, time, recipients, subject) and the quoted body.
std::string buildQuotedBlockHTML(const MailMessage& original, QuoteStyle style, std::string_view formattedDate);

// "在 <date>，<sender> 写道：" and "> " lines for a reply; the forward header and the body unchanged
// for a forward.
std::string buildQuotedPlainText(const MailMessage& original, QuoteStyle style, std::string_view formattedDate);

// The complete outgoing document: the user's part, then the quote block.
std::string composeFullHTML(const std::optional<std::string>& userHTML, std::string_view userPlainText,
                            std::string_view quotedBlockHTML);

// A fragment that can sit inside another document: the body's content (its bgcolor and style
// carried over on a div) and the head's style blocks.
std::string extractEmbeddableHTML(std::string_view html);

// Inline parts with their bytes, keeping their Content-IDs so cid: references still resolve.
std::vector<OutgoingAttachment> extractInlineAttachments(const MailMessage& message);

// Regular attachments whose bytes were downloaded.
std::vector<OutgoingAttachment> extractRegularAttachments(const MailMessage& message);

} // namespace tessary::QuotedEmailHTMLBuilder
