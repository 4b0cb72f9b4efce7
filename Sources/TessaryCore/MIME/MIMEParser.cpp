// The message walk: header and body, unfolding, the multipart tree, transfer decodings, bodies,
// attachments and inline images.
#include "MIME/MIMEParser.h"

#include "Platform/Crypto.h"
#include "Platform/Text.h"
#include "Platform/Url.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

namespace tessary {

std::ostream& operator<<(std::ostream& out, const ParsedMIME& parsed) {
    auto optional = [&](const char* label, const std::optional<std::string>& value) {
        out << " " << label << "=" << (value ? "[" + *value + "]" : std::string("absent"));
    };
    out << "ParsedMIME{subject=[" << parsed.subject << "] from=" << parsed.from << " to=[";
    for (const EmailAddress& address : parsed.to)
        out << address << " ";
    out << "] cc=[";
    for (const EmailAddress& address : parsed.cc)
        out << address << " ";
    out << "] date=" << parsed.date.iso8601();
    optional("messageId", parsed.messageId);
    optional("inReplyTo", parsed.inReplyTo);
    optional("references", parsed.references);
    optional("textBody", parsed.textBody);
    optional("htmlBody", parsed.htmlBody);
    out << " snippet=[" << parsed.snippet << "]";
    optional("readReceiptTo", parsed.readReceiptTo);
    out << " attachments=[";
    for (const MailAttachment& attachment : parsed.attachments)
        out << attachment << " ";
    return out << "]}";
}

} // namespace tessary

namespace tessary::MIMEParser {

namespace {

struct ImageExtension {
    std::string_view extension;
    std::string_view mimeType;
};

// Generic attachments whose file name says they are an image, so they can show inline.
constexpr std::array imageExtensions{
    ImageExtension{"png", "image/png"},  ImageExtension{"jpg", "image/jpeg"},    ImageExtension{"jpeg", "image/jpeg"},
    ImageExtension{"gif", "image/gif"},  ImageExtension{"webp", "image/webp"},   ImageExtension{"svg", "image/svg+xml"},
};

// File-name extensions for nameless attachments.
constexpr std::array defaultExtensions{
    ImageExtension{"png", "image/png"}, ImageExtension{"jpg", "image/jpeg"},     ImageExtension{"gif", "image/gif"},
    ImageExtension{"pdf", "application/pdf"}, ImageExtension{"zip", "application/zip"},
};

// Characters that may continue a content id after "cid:", so "cid:img1" is never matched inside
// "cid:img10". Quotes, white space, brackets, "&", ";", ",", "?" and "#" end a reference.
constexpr std::string_view cidContinuingPunctuation = "-._~!$*+=@%/:^`{|}";

// Punctuation a URL path keeps unescaped besides "-._~" (";" is not among them); a content id is
// looked up in this encoded form too.
constexpr std::string_view urlPathKeptPunctuation = "!$&'()*+,/:=@";

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string trimmedSpacesAndTabs(std::string_view text) { return text::trimming(text, " \t"); }

std::string contentIdValue(std::string_view raw) { return text::trimming(raw, "<> \t\r\n"); }

std::optional<std::string> header(const HeaderMap& headers, const std::string& name) {
    auto it = headers.find(name);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

bool continuesContentId(char c) {
    return text::isAsciiAlphanumeric(c) || static_cast<unsigned char>(c) >= 0x80 ||
           cidContinuingPunctuation.find(c) != std::string_view::npos;
}

bool isDelimiterEnd(std::string_view body, std::size_t position) {
    return position == body.size() || body[position] == '\r' || body[position] == '\n';
}

struct DelimiterLine {
    std::size_t start = 0;     // first byte of the marker
    std::size_t afterMarker = 0;
    bool closing = false;
};

} // namespace

std::pair<std::string_view, std::string_view> splitHeaderAndBody(std::string_view view) {
    std::size_t crlf = view.find("\r\n\r\n");
    std::size_t lf = view.find("\n\n");
    std::size_t headerEnd = std::string_view::npos;
    std::size_t separator = 0;
    if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf)) {
        headerEnd = lf;
        separator = 2;
    } else if (crlf != std::string_view::npos) {
        headerEnd = crlf;
        separator = 4;
    }
    if (headerEnd == std::string_view::npos)
        return {view, std::string_view()};
    return {view.substr(0, headerEnd), view.substr(headerEnd + separator)};
}

std::pair<Bytes, Bytes> splitHeaderAndBody(const Bytes& data) {
    auto [header, body] = splitHeaderAndBody(stringViewFromBytes(data));
    return {bytesFromString(header), bytesFromString(body)};
}

HeaderMap parseHeaders(const Bytes& headerData) { return parseHeaders(stringViewFromBytes(headerData)); }

HeaderMap parseHeaders(std::string_view raw) {
    std::string decoded = text::removingCharacters(text::isValidUtf8(raw) ? std::string(raw) : text::latin1ToUtf8(raw),
                                                   std::string_view("\0", 1));

    // Unfold: a line starting with a space or tab continues the one before it.
    std::vector<std::string> logicalLines;
    std::size_t position = 0;
    while (position <= decoded.size()) {
        std::size_t newline = decoded.find('\n', position);
        std::size_t end = newline == std::string::npos ? decoded.size() : newline;
        std::string_view line(decoded.data() + position, end - position);
        if (!line.empty() && line.back() == '\r' && newline != std::string::npos)
            line.remove_suffix(1);
        if (!line.empty()) {
            if (isSpaceOrTab(line.front()) && !logicalLines.empty()) {
                logicalLines.back() += ' ';
                logicalLines.back() += trimmedSpacesAndTabs(line);
            } else {
                logicalLines.emplace_back(line);
            }
        }
        if (newline == std::string::npos)
            break;
        position = newline + 1;
    }

    HeaderMap headers;
    for (const std::string& line : logicalLines) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = text::lowercased(trimmedSpacesAndTabs(std::string_view(line).substr(0, colon)));
        std::string value(trimmedSpacesAndTabs(std::string_view(line).substr(colon + 1)));
        auto [it, inserted] = headers.try_emplace(std::move(name), value);
        if (!inserted)
            it->second += ", " + value;
    }
    return headers;
}

Bytes decodeTransferEncoding(const Bytes& data, std::string_view encoding) {
    return decodeTransferEncoding(stringViewFromBytes(data), encoding);
}

Bytes decodeTransferEncoding(std::string_view data, std::string_view encoding) {
    if (encoding == "base64") {
        static const std::array<bool, 256> kept = [] {
            std::array<bool, 256> table{};
            for (int c = 0; c < 256; ++c)
                table[c] = text::isAsciiAlphanumeric(static_cast<char>(c)) || c == '+' || c == '/' || c == '=';
            return table;
        }();
        std::size_t keptCount = 0;
        for (char byte : data)
            keptCount += kept[static_cast<unsigned char>(byte)];
        Bytes decoded;
        if (keptCount % 4 == 1) {
            // A dangling last character is dropped before decoding.
            std::string filtered;
            filtered.reserve(keptCount);
            for (char byte : data)
                if (kept[static_cast<unsigned char>(byte)])
                    filtered += byte;
            filtered.pop_back();
            decoded = crypto::base64DecodeLenient(filtered);
        } else {
            // The lenient decoder skips everything outside the alphabet itself, and completes a
            // short final group exactly as the missing padding would.
            decoded = crypto::base64DecodeLenient(data);
        }
        if (decoded.empty() && keptCount > 1)
            return bytesFromString(data);
        return decoded;
    }
    if (encoding == "quoted-printable")
        return decodeQuotedPrintableBody(data);
    return bytesFromString(data);
}

Bytes decodeQuotedPrintableBody(const Bytes& data) { return decodeQuotedPrintableBody(stringViewFromBytes(data)); }

Bytes decodeQuotedPrintableBody(std::string_view data) {
    Bytes out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(data[i]);
        if (byte != '=') {
            out.push_back(byte);
        } else if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') {
            i += 2; // soft line break
        } else if (i + 1 < data.size() && data[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < data.size() && text::hexDigitValue(data[i + 1]) >= 0 && text::hexDigitValue(data[i + 2]) >= 0) {
            out.push_back(static_cast<std::uint8_t>(text::hexDigitValue(data[i + 1]) * 16 + text::hexDigitValue(data[i + 2])));
            i += 2;
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

std::vector<Bytes> splitMultipart(const Bytes& bodyData, std::string_view boundary) {
    std::vector<Bytes> parts;
    for (std::string_view part : splitMultipart(stringViewFromBytes(bodyData), boundary))
        parts.push_back(bytesFromString(part));
    return parts;
}

std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary) {
    std::string marker = "--" + std::string(boundary);

    std::vector<DelimiterLine> lines;
    for (std::size_t hit = body.find(marker); hit != std::string_view::npos; hit = body.find(marker, hit + 1)) {
        if (hit != 0 && body[hit - 1] != '\n')
            continue;
        std::size_t cursor = hit + marker.size();
        bool closing = body.substr(cursor, 2) == "--";
        if (closing)
            cursor += 2;
        while (cursor < body.size() && isSpaceOrTab(body[cursor]))
            ++cursor;
        if (!isDelimiterEnd(body, cursor))
            continue;
        lines.push_back({hit, hit + marker.size(), closing});
    }
    if (lines.size() < 2)
        return {};

    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].closing)
            break;
        std::size_t start = lines[i].afterMarker;
        std::size_t end = lines[i + 1].start;
        while (start < end && isSpaceOrTab(body[start]))
            ++start;
        if (end - start >= 2 && body[start] == '\r' && body[start + 1] == '\n')
            start += 2;
        else if (start < end && body[start] == '\n')
            start += 1;
        if (end - start >= 2 && body[end - 2] == '\r' && body[end - 1] == '\n')
            end -= 2;
        else if (end > start && body[end - 1] == '\n')
            end -= 1;
        if (end > start)
            parts.push_back(body.substr(start, end - start));
    }
    return parts;
}

std::string inferImageMimeIfNeeded(std::string_view mimeType, const std::optional<std::string>& filename) {
    if ((mimeType != "application/octet-stream" && !mimeType.empty()) || !filename)
        return std::string(mimeType);
    std::string extension = text::lowercased(text::pathExtension(*filename));
    for (const ImageExtension& entry : imageExtensions)
        if (entry.extension == extension)
            return std::string(entry.mimeType);
    return std::string(mimeType);
}

std::string defaultExtension(std::string_view mimeType) {
    for (const ImageExtension& entry : defaultExtensions)
        if (entry.mimeType == mimeType)
            return std::string(entry.extension);
    return "bin";
}

void extractParts(const HeaderMap& headers, std::string_view bodyData, std::string_view messageId,
                  std::vector<std::string>& textParts, std::vector<std::string>& htmlParts,
                  std::vector<MailAttachment>& attachments, InlineImageMap& inlineCIDMap, int depth) {
    HeaderParameters contentType =
        parseHeaderParameters(header(headers, "content-type").value_or("text/plain; charset=utf-8"));
    std::string mimeType = text::lowercased(contentType.value);
    const auto& parameters = contentType.parameters;
    bool isMultipart = text::startsWith(mimeType, "multipart/");

    auto boundary = parameters.find("boundary");
    bool splittable = isMultipart && boundary != parameters.end() && !boundary->second.empty();
    if (splittable && depth < maximumMultipartDepth) {
        for (std::string_view part : splitMultipart(bodyData, boundary->second)) {
            auto [partHeader, partBody] = splitHeaderAndBody(part);
            extractParts(parseHeaders(partHeader), partBody, messageId, textParts, htmlParts, attachments,
                         inlineCIDMap, depth + 1);
        }
        return;
    }
    // Nested too deep to walk: keep the whole container as one opaque attachment.
    bool opaque = splittable;

    std::string transferEncoding = text::lowercased(text::trimmed(header(headers, "content-transfer-encoding").value_or("7bit")));
    Bytes decoded = decodeTransferEncoding(bodyData, transferEncoding);

    HeaderParameters disposition = parseHeaderParameters(header(headers, "content-disposition").value_or(""));
    std::string dispositionType = text::lowercased(disposition.value);

    std::optional<std::string> filename = extractFilename(disposition.parameters, "filename");
    if (!filename)
        filename = extractFilename(parameters, "name");
    if (filename)
        filename = decodeParameterValue(*filename);

    std::optional<std::string> contentId;
    if (auto raw = header(headers, "content-id"))
        contentId = contentIdValue(*raw);

    bool isText = text::startsWith(mimeType, "text/");
    bool isAttachment = opaque || dispositionType == "attachment" || (filename && !isText) || (!isText && !isMultipart);
    if (isAttachment) {
        std::string attachmentType = inferImageMimeIfNeeded(mimeType, filename);
        bool hasContentId = contentId && !contentId->empty();
        bool isInline = dispositionType == "inline" || (hasContentId && text::startsWith(attachmentType, "image/"));
        if (hasContentId)
            inlineCIDMap[*contentId] = InlineImage{attachmentType, decoded};
        MailAttachment attachment;
        attachment.id = Uuid::random().string();
        attachment.messageId = std::string(messageId);
        attachment.filename = filename ? *filename : "attachment." + defaultExtension(attachmentType);
        attachment.mimeType = attachmentType;
        attachment.size = static_cast<decltype(attachment.size)>(decoded.size());
        attachment.contentId = contentId;
        attachment.isInline = isInline;
        attachment.data = std::move(decoded);
        attachments.push_back(std::move(attachment));
        return;
    }

    auto charsetParameter = parameters.find("charset");
    std::string text = decodeString(decoded, charsetParameter == parameters.end() ? "utf-8" : charsetParameter->second);
    if (mimeType == "text/html")
        htmlParts.push_back(std::move(text));
    else
        textParts.push_back(std::move(text));
}

std::string substituteInlineImages(std::string html, const InlineImageMap& inlineCIDMap) {
    // Every "cid:" in the HTML, with the run of content-id characters that follows it. A whole
    // reference to an id is a "cid:" whose run is exactly the id's leading content-id characters,
    // so each id is looked up by that run instead of scanning the HTML once per image.
    std::vector<std::size_t> references;
    for (std::size_t i = 0; i + 4 <= html.size(); ++i)
        if (text::asciiCaseInsensitiveStartsWith(std::string_view(html).substr(i), "cid:"))
            references.push_back(i);
    if (references.empty() || inlineCIDMap.empty())
        return html;
    std::unordered_map<std::string, std::vector<std::size_t>> referencesByRun;
    for (std::size_t start : references) {
        std::size_t end = start + 4;
        while (end < html.size() && continuesContentId(html[end]))
            ++end;
        referencesByRun[text::asciiLowercased(std::string_view(html).substr(start + 4, end - start - 4))].push_back(start);
    }

    // Longest content id first, so one id that begins another never takes its references.
    std::vector<const InlineImageMap::value_type*> entries;
    for (const auto& entry : inlineCIDMap)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });

    std::map<std::size_t, std::pair<std::size_t, std::size_t>> claimed; // start -> (end, entry index)
    auto overlapsClaimed = [&](std::size_t begin, std::size_t end) {
        auto next = claimed.lower_bound(begin);
        if (next != claimed.end() && next->first < end)
            return true;
        return next != claimed.begin() && std::prev(next)->second.first > begin;
    };
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::string& contentId = entries[index]->first;
        // The sender's type goes into the URI only when it cannot break out of the attribute.
        if (!isMIMETypeToken(entries[index]->second.mimeType))
            continue;
        std::vector<std::string> forms{contentId};
        if (std::string encoded = percentEncoded(contentId, urlPathKeptPunctuation); encoded != contentId)
            forms.push_back(std::move(encoded));
        for (const std::string& form : forms) {
            std::size_t lead = 0;
            while (lead < form.size() && continuesContentId(form[lead]))
                ++lead;
            auto candidates = referencesByRun.find(text::asciiLowercased(std::string_view(form).substr(0, lead)));
            if (candidates == referencesByRun.end())
                continue;
            for (std::size_t start : candidates->second) {
                std::size_t end = start + 4 + form.size();
                if (lead < form.size()) {
                    if (end > html.size() || !text::asciiCaseInsensitiveEquals(std::string_view(html).substr(start + 4, form.size()), form) ||
                        (end < html.size() && continuesContentId(html[end])))
                        continue;
                }
                if (!overlapsClaimed(start, end))
                    claimed.emplace(start, std::make_pair(end, index));
            }
        }
    }
    if (claimed.empty())
        return html;

    std::vector<std::string> uris(entries.size());
    std::string out;
    std::size_t copied = 0;
    std::size_t repeatedBytes = 0;
    for (const auto& [start, claim] : claimed) {
        const auto& [end, index] = claim;
        std::string& uri = uris[index];
        if (uri.empty()) {
            uri = "data:" + entries[index]->second.mimeType + ";base64," + crypto::base64Encode(entries[index]->second.data);
        } else {
            // Past the budget a repeated reference keeps its cid: form, so the result stays
            // within a bound of the message's own size.
            repeatedBytes += uri.size();
            if (repeatedBytes > maximumRepeatedInlineImageBytes)
                continue;
        }
        out.append(html, copied, start - copied);
        out += uri;
        copied = end;
    }
    out.append(html, copied, std::string::npos);
    return out;
}

ParsedMIME parse(const Bytes& rawData, std::string_view messageId) {
    auto [headerData, bodyData] = splitHeaderAndBody(stringViewFromBytes(rawData));
    HeaderMap headers = parseHeaders(headerData);

    ParsedMIME result;
    result.subject = text::trimmed(decodeRFC2047(header(headers, "subject").value_or("")));
    if (result.subject.empty())
        result.subject = std::string(noSubjectText);

    std::vector<EmailAddress> senders = parseAddressList(header(headers, "from").value_or(""));
    result.from = senders.empty()
                      ? EmailAddress{.address = std::string(placeholderSenderAddress)}.normalized()
                      : senders.front();
    result.to = parseAddressList(header(headers, "to").value_or(""));
    result.cc = parseAddressList(header(headers, "cc").value_or(""));
    result.date = parseRFC2822Date(header(headers, "date")).value_or(Date::now());

    auto trimmedHeader = [&](const std::string& name) -> std::optional<std::string> {
        if (auto value = header(headers, name))
            return text::trimmed(*value);
        return std::nullopt;
    };
    result.messageId = trimmedHeader("message-id");
    result.inReplyTo = trimmedHeader("in-reply-to");
    result.references = trimmedHeader("references");

    // Disposition-Notification-To wins even when it holds nothing usable.
    std::optional<std::string> receiptHeader = header(headers, "disposition-notification-to");
    if (!receiptHeader)
        receiptHeader = header(headers, "return-receipt-to");
    if (receiptHeader) {
        std::vector<EmailAddress> receipt = parseAddressList(*receiptHeader);
        if (!receipt.empty() && receipt.front().address.find('@') != std::string::npos)
            result.readReceiptTo = receipt.front().address;
    }

    std::vector<std::string> textParts;
    std::vector<std::string> htmlParts;
    InlineImageMap inlineImages;
    extractParts(headers, bodyData, messageId, textParts, htmlParts, result.attachments, inlineImages);

    auto joined = [](const std::vector<std::string>& parts, std::string_view separator) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                out += separator;
            out += parts[i];
        }
        return out;
    };
    if (!textParts.empty())
        result.textBody = joined(textParts, "\n\n");
    if (!htmlParts.empty())
        result.htmlBody = substituteInlineImages(joined(htmlParts, "\n"), inlineImages);

    std::string previewSource;
    if (result.textBody && !text::trimmed(*result.textBody).empty())
        previewSource = *result.textBody;
    else if (result.htmlBody)
        previewSource = stripHTML(*result.htmlBody);
    result.snippet = makeSnippet(previewSource, snippetLength);
    return result;
}

} // namespace tessary::MIMEParser
