// The system's one MIME reader: raw RFC 5322 / MIME bytes to a ParsedMIME value. Pure functions
// that never throw; malformed input yields the documented defaults.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Bytes.h"
#include "Platform/Date.h"
#include "MIME/MIMEHeaderDecoding.h"
#include "MIME/HTMLText.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary {

struct ParsedMIME {
    std::optional<std::string> messageId;
    std::optional<std::string> inReplyTo;
    std::optional<std::string> references;
    std::string subject;
    EmailAddress from;
    std::vector<EmailAddress> to;
    std::vector<EmailAddress> cc;
    Date date;
    std::optional<std::string> textBody;
    std::optional<std::string> htmlBody;
    std::string snippet;
    std::vector<MailAttachment> attachments;
    std::optional<std::string> readReceiptTo;

    bool operator==(const ParsedMIME&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ParsedMIME& parsed);

namespace MIMEParser {

// Lower-cased header name -> unfolded value; repeated headers joined with ", ".
using HeaderMap = std::map<std::string, std::string>;

// Inline images of one message, keyed by content id without angle brackets.
struct InlineImage {
    std::string mimeType;
    Bytes data;
};
using InlineImageMap = std::map<std::string, InlineImage>;
// What the walk records of them: the type and the attachment that holds the bytes.
struct InlineImageReference {
    std::string mimeType;
    std::size_t attachmentIndex = 0;
};
using InlineImageReferences = std::map<std::string, InlineImageReference>;

// Multipart containers nest at most this deep; a deeper one is kept as an opaque attachment.
inline constexpr int maximumMultipartDepth = 64;
// Sender of a message without any usable From address (a reserved domain, never a mailbox).
inline constexpr std::string_view placeholderSenderAddress = "unknown-sender@tessary.invalid";
inline constexpr std::string_view noSubjectText = "（无主题）";
inline constexpr std::size_t snippetLength = 180;
// Data URIs of second and later references to an image add at most this much to one HTML body:
// a small message that names one image thousands of times would otherwise expand to gigabytes.
// The first reference to every image is always embedded.
inline constexpr std::size_t maximumRepeatedInlineImageBytes = 64 * 1024 * 1024;

// `messageId` is the caller's id of the stored message, copied into every attachment. When
// `headers` is given it receives the parsed top-level header block.
ParsedMIME parse(const Bytes& rawData, std::string_view messageId, HeaderMap* headers = nullptr);

// Splits at the first blank line ("\r\n\r\n", or an earlier "\n\n").
std::pair<Bytes, Bytes> splitHeaderAndBody(const Bytes& data);
HeaderMap parseHeaders(const Bytes& headerData);

Bytes decodeTransferEncoding(const Bytes& data, std::string_view encoding);
Bytes decodeQuotedPrintableBody(const Bytes& data);

// The walk works on views into the one message buffer, so nested parts are never copied; only
// decoded leaves get buffers of their own. These are the same operations over such views.
std::pair<std::string_view, std::string_view> splitHeaderAndBody(std::string_view data);
HeaderMap parseHeaders(std::string_view headerData);
Bytes decodeTransferEncoding(std::string_view data, std::string_view encoding);
Bytes decodeQuotedPrintableBody(std::string_view data);
std::vector<Bytes> splitMultipart(const Bytes& bodyData, std::string_view boundary);
std::vector<std::string_view> splitMultipart(std::string_view bodyData, std::string_view boundary);

// The recursive walk; the last four are accumulators. `depth` counts enclosing multiparts.
void extractParts(const HeaderMap& headers, std::string_view bodyData, std::string_view messageId,
                  std::vector<std::string>& textParts, std::vector<std::string>& htmlParts,
                  std::vector<MailAttachment>& attachments, InlineImageReferences& inlineCIDMap, int depth = 0);
std::string inferImageMimeIfNeeded(std::string_view mimeType, const std::optional<std::string>& filename);
std::string defaultExtension(std::string_view mimeType);
// Replaces "cid:" references to the given images by data: URIs, repeated ones within
// maximumRepeatedInlineImageBytes.
std::string substituteInlineImages(std::string html, const InlineImageMap& inlineCIDMap);

} // namespace MIMEParser
} // namespace tessary
