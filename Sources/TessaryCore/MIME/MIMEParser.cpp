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

// The plain parameter, or else the RFC 2231 forms ("boundary*=utf-8''...", "boundary*0=...")
// read the same way as file names.
std::optional<std::string> multipartBoundary(const std::map<std::string, std::string>& parameters) {
    if (auto plain = parameters.find("boundary"); plain != parameters.end() && !plain->second.empty())
        return plain->second;
    if (auto extended = extractFilename(parameters, "boundary"))
        return decodeParameterValue(*extended);
    return std::nullopt;
}

// True when the text is empty after trimming white space and line breaks.
bool isBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!text::isWhitespaceOrNewline(text::nextCodePoint(text, i)))
            return false;
    }
    return true;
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
    std::string decoded = text::isValidUtf8(raw) ? std::string(raw) : text::latin1ToUtf8(raw);
    if (decoded.find('\0') != std::string::npos)
        decoded = text::removingCharacters(decoded, std::string_view("\0", 1));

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
        std::string name = trimmedSpacesAndTabs(std::string_view(line).substr(0, colon));
        // Names are nearly always ASCII, which lowercases the same without the Unicode tables.
        name = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })
                   ? text::asciiLowercased(name)
                   : text::lowercased(name);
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
        // The lenient decoder skips everything outside the alphabet itself, and completes a
        // short final group exactly as the missing padding would.
        std::size_t keptCount = 0;
        Bytes decoded = crypto::base64DecodeLenient(data, &keptCount);
        if (keptCount % 4 == 1) {
            // A dangling last character is dropped before decoding.
            std::string filtered;
            filtered.reserve(keptCount);
            for (char byte : data)
                if (kept[static_cast<unsigned char>(byte)])
                    filtered += byte;
            filtered.pop_back();
            decoded = crypto::base64DecodeLenient(filtered);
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

namespace {

constexpr std::array<signed char, 256> hexValues = [] {
    std::array<signed char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                              : -1);
    return table;
}();

// "=" CR LF and "=" LF are soft line breaks, "=XX" a byte, everything else itself; written by index
// into a buffer of the input's size, trimmed at the end.
template <typename Output> void decodeQuotedPrintableInto(std::string_view data, Output& out) {
    out.resize(data.size());
    auto* o = reinterpret_cast<char*>(out.data());
    const char* in = data.data();
    const std::size_t size = data.size();
    auto hex = [](char c) { return hexValues[static_cast<unsigned char>(c)]; };
    for (std::size_t i = 0; i < size; ++i) {
        char c = in[i];
        if (c != '=') {
            *o++ = c;
        } else if (i + 2 < size && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2; // soft line break
        } else if (i + 1 < size && in[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < size && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            *o++ = static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            *o++ = c;
        }
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<char*>(out.data())));
}

} // namespace

Bytes decodeQuotedPrintableBody(std::string_view data) {
    Bytes out;
    decodeQuotedPrintableInto(data, out);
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
                  std::vector<MailAttachment>& attachments, InlineImageReferences& inlineCIDMap, int depth) {
    HeaderParameters contentType =
        parseHeaderParameters(header(headers, "content-type").value_or("text/plain; charset=utf-8"));
    std::string mimeType = text::lowercased(contentType.value);
    const auto& parameters = contentType.parameters;
    bool isMultipart = text::startsWith(mimeType, "multipart/");

    std::optional<std::string> boundary = isMultipart ? multipartBoundary(parameters) : std::nullopt;
    bool splittable = boundary && !boundary->empty();
    if (splittable && depth < maximumMultipartDepth) {
        for (std::string_view part : splitMultipart(bodyData, *boundary)) {
            auto [partHeader, partBody] = splitHeaderAndBody(part);
            extractParts(parseHeaders(partHeader), partBody, messageId, textParts, htmlParts, attachments,
                         inlineCIDMap, depth + 1);
        }
        return;
    }
    // Nested too deep to walk: keep the whole container as one opaque attachment.
    bool opaque = splittable;

    std::string transferEncoding = text::lowercased(text::trimmed(header(headers, "content-transfer-encoding").value_or("7bit")));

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
        Bytes decoded = decodeTransferEncoding(bodyData, transferEncoding);
        std::string attachmentType = inferImageMimeIfNeeded(mimeType, filename);
        bool hasContentId = contentId && !contentId->empty();
        bool isInline = dispositionType == "inline" || (hasContentId && text::startsWith(attachmentType, "image/"));
        if (hasContentId)
            inlineCIDMap[*contentId] = InlineImageReference{attachmentType, attachments.size()};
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

    // Text is decoded into a buffer of its own that becomes the text when it is UTF-8 already.
    std::string raw;
    if (transferEncoding == "quoted-printable") {
        decodeQuotedPrintableInto(bodyData, raw);
    } else if (transferEncoding == "base64") {
        Bytes decoded = decodeTransferEncoding(bodyData, transferEncoding);
        raw.assign(decoded.begin(), decoded.end());
    } else {
        raw.assign(bodyData);
    }
    auto charsetParameter = parameters.find("charset");
    std::string text = decodeString(std::move(raw), charsetParameter == parameters.end() ? "utf-8" : charsetParameter->second);
    if (mimeType == "text/html")
        htmlParts.push_back(std::move(text));
    else
        textParts.push_back(std::move(text));
}

namespace {

// One image that "cid:" references may name, with views of its type and bytes.
struct InlineImageSource {
    std::string_view contentId;
    std::string_view mimeType;
    std::string_view data;
};

// Which stretches of the HTML become which image's data URI.
struct InlineImagePlan {
    std::vector<InlineImageSource> images; // longest content id first
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> claims; // start -> (end, image), in order
};

std::size_t dataURISize(const InlineImageSource& image) {
    return 5 + image.mimeType.size() + 8 + (image.data.size() + 2) / 3 * 4;
}

void appendDataURI(std::string& out, const InlineImageSource& image) {
    out.append("data:").append(image.mimeType).append(";base64,");
    crypto::appendBase64(out, image.data);
}

InlineImagePlan planInlineImages(std::string_view html, std::vector<InlineImageSource> images) {
    InlineImagePlan plan;
    // Every "cid:" in the HTML, with the run of content-id characters that follows it. A whole
    // reference to an id is a "cid:" whose run is exactly the id's leading content-id characters,
    // so each id is looked up by that run instead of scanning the HTML once per image.
    std::vector<std::size_t> references;
    for (std::size_t colon = html.find(':', 3); colon != std::string_view::npos; colon = html.find(':', colon + 1))
        if (text::asciiCaseInsensitiveEquals(html.substr(colon - 3, 3), "cid"))
            references.push_back(colon - 3);
    if (references.empty() || images.empty())
        return plan;
    std::unordered_map<std::string, std::vector<std::size_t>> referencesByRun;
    for (std::size_t start : references) {
        std::size_t end = start + 4;
        while (end < html.size() && continuesContentId(html[end]))
            ++end;
        referencesByRun[text::asciiLowercased(html.substr(start + 4, end - start - 4))].push_back(start);
    }

    // Longest content id first, so one id that begins another never takes its references.
    std::stable_sort(images.begin(), images.end(),
                     [](const auto& a, const auto& b) { return a.contentId.size() > b.contentId.size(); });
    plan.images = std::move(images);

    std::map<std::size_t, std::pair<std::size_t, std::size_t>> claimed; // start -> (end, image index)
    auto overlapsClaimed = [&](std::size_t begin, std::size_t end) {
        auto next = claimed.lower_bound(begin);
        if (next != claimed.end() && next->first < end)
            return true;
        return next != claimed.begin() && std::prev(next)->second.first > begin;
    };
    for (std::size_t index = 0; index < plan.images.size(); ++index) {
        std::string_view contentId = plan.images[index].contentId;
        // The sender's type goes into the URI only when it cannot break out of the attribute.
        if (!isMIMETypeToken(plan.images[index].mimeType))
            continue;
        std::vector<std::string> forms{std::string(contentId)};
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
                    if (end > html.size() || !text::asciiCaseInsensitiveEquals(html.substr(start + 4, form.size()), form) ||
                        (end < html.size() && continuesContentId(html[end])))
                        continue;
                }
                if (!overlapsClaimed(start, end))
                    claimed.emplace(start, std::make_pair(end, index));
            }
        }
    }

    // Past the budget a repeated reference keeps its cid: form, so the result stays within a
    // bound of the message's own size.
    std::vector<bool> embedded(plan.images.size());
    std::size_t repeatedBytes = 0;
    for (const auto& claim : claimed) {
        std::size_t index = claim.second.second;
        if (embedded[index]) {
            repeatedBytes += dataURISize(plan.images[index]);
            if (repeatedBytes > maximumRepeatedInlineImageBytes)
                continue;
        }
        embedded[index] = true;
        plan.claims.push_back(claim);
    }
    return plan;
}

// The HTML with every claimed reference replaced by the data URI; `firstURI` gets where each
// image's first URI went, and repeats copy it from there.
std::string renderInlineImages(std::string_view html, const InlineImagePlan& plan,
                               std::vector<std::pair<std::size_t, std::size_t>>& firstURI) {
    std::size_t size = html.size();
    for (const auto& [start, claim] : plan.claims)
        size += dataURISize(plan.images[claim.second]) - (claim.first - start);
    std::string out;
    out.reserve(size);
    firstURI.assign(plan.images.size(), {std::string::npos, 0});
    std::size_t copied = 0;
    for (const auto& [start, claim] : plan.claims) {
        const auto& [end, index] = claim;
        out.append(html.substr(copied, start - copied));
        if (firstURI[index].first == std::string::npos) {
            std::size_t at = out.size();
            appendDataURI(out, plan.images[index]);
            firstURI[index] = {at, out.size() - at};
        } else {
            out.append(out, firstURI[index].first, firstURI[index].second);
        }
        copied = end;
    }
    out.append(html.substr(copied));
    return out;
}

// Stands for the middle of a long data URI in the HTML the preview is made from. Any run of
// Base64 characters in that place is inert to every HTML-to-text pass (they look at tags, quotes,
// entities, brackets and the words of a hidden style, none of which the run can hold or end), so
// as long as this marker does not reach the text, the text is the one the full HTML gives.
constexpr std::string_view previewURIMarker = "Tq7ZxInlineImageBody9Kw2PvR4mYs";

// The same HTML with each long data URI cut to its type, the marker and its last characters.
std::string previewHTML(std::string_view html, const InlineImagePlan& plan, const std::string& rendered,
                        const std::vector<std::pair<std::size_t, std::size_t>>& firstURI) {
    constexpr std::size_t keptTail = 8;
    std::string out;
    std::size_t copied = 0;
    for (const auto& [start, claim] : plan.claims) {
        const auto& [end, index] = claim;
        out.append(html.substr(copied, start - copied));
        std::string_view uri = std::string_view(rendered).substr(firstURI[index].first, firstURI[index].second);
        std::size_t head = 5 + plan.images[index].mimeType.size() + 8;
        if (uri.size() <= head + previewURIMarker.size() + keptTail)
            out.append(uri);
        else
            out.append(uri.substr(0, head)).append(previewURIMarker).append(uri.substr(uri.size() - keptTail));
        copied = end;
    }
    out.append(html.substr(copied));
    return out;
}

} // namespace

std::string substituteInlineImages(std::string html, const InlineImageMap& inlineCIDMap) {
    std::vector<InlineImageSource> images;
    for (const auto& [contentId, image] : inlineCIDMap)
        images.push_back({contentId, image.mimeType, stringViewFromBytes(image.data)});
    InlineImagePlan plan = planInlineImages(html, std::move(images));
    if (plan.claims.empty())
        return html;
    std::vector<std::pair<std::size_t, std::size_t>> firstURI;
    return renderInlineImages(html, plan, firstURI);
}

ParsedMIME parse(const Bytes& rawData, std::string_view messageId, HeaderMap* headersOut) {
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
    InlineImageReferences inlineImages;
    extractParts(headers, bodyData, messageId, textParts, htmlParts, result.attachments, inlineImages);

    auto joined = [](std::vector<std::string>& parts, std::string_view separator) {
        if (parts.size() == 1)
            return std::move(parts.front());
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

    std::string previewSource;
    bool textPreview = result.textBody && !isBlank(*result.textBody);
    if (!htmlParts.empty()) {
        std::string html = joined(htmlParts, "\n");
        std::vector<InlineImageSource> images;
        for (const auto& [contentId, image] : inlineImages)
            images.push_back({contentId, image.mimeType, stringViewFromBytes(*result.attachments[image.attachmentIndex].data)});
        InlineImagePlan plan = planInlineImages(html, std::move(images));
        if (plan.claims.empty()) {
            result.htmlBody = std::move(html);
            if (!textPreview)
                previewSource = stripHTML(*result.htmlBody);
        } else {
            std::vector<std::pair<std::size_t, std::size_t>> firstURI;
            result.htmlBody = renderInlineImages(html, plan, firstURI);
            // The preview needs only the text, which is worked out from the HTML with each data
            // URI cut short (as it comes out the same) unless a URI is part of the text.
            if (!textPreview) {
                previewSource = stripHTML(previewHTML(html, plan, *result.htmlBody, firstURI));
                if (previewSource.find(previewURIMarker) != std::string::npos)
                    previewSource = stripHTML(*result.htmlBody);
            }
        }
    }
    result.snippet = makeSnippet(textPreview ? std::string_view(*result.textBody) : std::string_view(previewSource), snippetLength);
    if (headersOut)
        *headersOut = std::move(headers);
    return result;
}

} // namespace tessary::MIMEParser
