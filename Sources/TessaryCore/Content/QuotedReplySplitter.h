// Separates the newest reply of a message from the quoted history below it, and tells whether
// HTML carries quoted history and whether a text is mainly Chinese.
#pragma once

#include "Models/MailMessage.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

struct SplitReplyContent {
    std::string latestReply;                  // trimmed
    std::optional<std::string> quotedHistory; // present only when a split happened; trimmed

    bool hasQuotedHistory() const;

    bool operator==(const SplitReplyContent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SplitReplyContent& content);

namespace QuotedReplySplitter {

// Cuts before the first quote header ("On ... wrote:", "在 ... 写道：", an Original Message
// line, ...) or the first run of two ">" lines that follows some own text, whichever is first.
SplitReplyContent splitPlainText(std::string_view text);

// The split of the message's text body, else of its HTML as text, else of its snippet.
SplitReplyContent latestReplyPlainText(const MailMessage& message);

bool hasHTMLQuotedHistory(std::string_view html);

// At least one CJK ideograph, and twice as many ideographs as ASCII letters or more.
bool isPredominantlyChinese(std::string_view text);

} // namespace QuotedReplySplitter

} // namespace tessary
