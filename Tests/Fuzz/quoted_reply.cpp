// The quoted-reply splitter: never throws; UTF-8 in gives UTF-8 parts.
#include "FuzzSupport.h"
#include "Content/QuotedReplySplitter.h"

// Runs the input through the splitter's functions, first as plain text and then as both the HTML
// body and the snippet of one message, so an escaping exception ends the run even where the result
// is discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace qrs = tessary::QuotedReplySplitter;
    std::string_view text = fuzz::textOf(data, size);
    tessary::SplitReplyContent split = qrs::splitPlainText(text);
    // Input that is not valid UTF-8 is still split, but its parts are not checked.
    if (tessary::text::isValidUtf8(text)) {
        fuzz::requireUtf8("latestReply", split.latestReply);
        if (split.quotedHistory)
            fuzz::requireUtf8("quotedHistory", *split.quotedHistory);
    }
    (void)qrs::hasHTMLQuotedHistory(text);
    (void)qrs::isPredominantlyChinese(text);
    tessary::MailMessage message;
    message.htmlBody = std::string(text);
    message.snippet = std::string(text);
    (void)qrs::latestReplyPlainText(message);
    return 0;
}
