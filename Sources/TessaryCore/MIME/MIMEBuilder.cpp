// Writing messages: headers, the text/HTML alternative, related inline images and attachments.
#include "MIME/MIMEBuilder.h"

#include "Models/TessaryVersion.h"
#include "Platform/Crypto.h"
#include "Platform/Date.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "MIME/MIMEHeaderDecoding.h"
#include "MIME/HTMLText.h"

#include <algorithm>

namespace tessary::MIMEBuilder {

namespace {

// Turns an outgoing message into the raw bytes of a MIME message. build gathers the header lines,
// takes the text or HTML body from bodyPart and writes it either directly under those headers or
// as the first part of a multipart/mixed body with the regular attachments after it. exportEML
// maps a stored message to an outgoing one and sends it down the same path. The pieces fit
// together because each content ends with CR LF, so a boundary line can follow at once, while each
// header line is kept without one and joined later.
constexpr std::string_view crlf = "\r\n";
// 45 bytes become exactly 60 base64 characters without padding; with the 10 characters of the
// prefix and the 2 of the suffix an encoded word is 72 long, under the limit of 75 in RFC 2047.
constexpr std::size_t maximumEncodedWordBytes = 45;
// The longest base64 line MIME allows, not counting its CR LF.
constexpr std::size_t base64LineLength = 76;
// Written in place of a MIME type that is not a plain type/subtype token.
constexpr std::string_view fallbackMimeType = "application/octet-stream";

// The thirteen characters that force a display name into a quoted string.
constexpr std::string_view nameSpecials = "()<>@,;:\\\".[]";

// A header value made of one line: CR and LF removed, then trimmed.
std::string cleanedValue(std::string_view text) { return text::trimmed(text::removingCharacters(text, "\r\n")); }

// Bytes above 126 fail whether char is signed (negative) or unsigned. Tab and other control
// characters fail too; empty text passes.
bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}


// The kind and the random part keep nested boundaries distinct. The value contains "=", so it has
// to stand in quotes in the Content-Type header, as its users write it.
std::string boundary(std::string_view kind) {
    return "=_Tessary_" + std::string(kind) + "_" + Uuid::random().string().substr(0, 12);
}

std::string safeMimeType(std::string_view mimeType) {
    return MIMEParser::isMIMETypeToken(mimeType) ? std::string(mimeType) : std::string(fallbackMimeType);
}

// A file name for a quoted parameter value.
std::string quotedFileName(std::string_view filename) { return text::backslashQuoted(encodeRFC2047(filename)); }

// One finished MIME entity. The content must end with CR LF, because the enclosing level appends
// its boundary line directly after it.
struct Part {
    std::string header; // its header lines joined by CR LF, without a final CR LF
    std::string content;
};

constexpr std::string_view textHeader = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64";
constexpr std::string_view htmlHeader = "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64";

// Without HTML the result is a single text part. Otherwise it is multipart/alternative holding
// text and HTML, and with inline attachments the HTML branch is itself a multipart/related of the
// HTML and its images.
Part bodyPart(const OutgoingMessage& message, const std::vector<const OutgoingAttachment*>& inlineAttachments) {
    if (!message.htmlBody || message.htmlBody->empty())
        return {std::string(textHeader), base64Lines(message.textBody)};

    Part html{std::string(htmlHeader), base64Lines(*message.htmlBody)};
    if (!inlineAttachments.empty()) {
        std::string related = boundary("Rel");
        std::string content = "--" + related + "\r\n" + std::string(htmlHeader) + "\r\n\r\n" + base64Lines(*message.htmlBody);
        for (const OutgoingAttachment* attachment : inlineAttachments) {
            std::string name = quotedFileName(attachment->filename);
            // The angle brackets are added below, so the id is expected without them. build lists
            // an attachment as inline only if it has a contentId.
            std::string contentId = cleanedValue(attachment->contentId.value_or(Uuid::random().string()));
            content += "--" + related + "\r\n";
            content += "Content-Type: " + safeMimeType(attachment->mimeType) + "; name=" + name + "\r\n";
            content += "Content-ID: <" + contentId + ">\r\n";
            content += "Content-Disposition: inline; filename=" + name + "\r\n";
            content += "Content-Transfer-Encoding: base64\r\n\r\n";
            content += base64Lines(attachment->data);
        }
        content += "--" + related + "--\r\n";
        html = {"Content-Type: multipart/related; boundary=\"" + related + "\"", std::move(content)};
    }

    // Plain text goes first and HTML last, because readers of multipart/alternative prefer the
    // last version they can display.
    std::string alternative = boundary("Alt");
    std::string content = "--" + alternative + "\r\n" + std::string(textHeader) + "\r\n\r\n" + base64Lines(message.textBody);
    content += "--" + alternative + "\r\n" + html.header + "\r\n\r\n" + html.content;
    content += "--" + alternative + "--\r\n";
    return {"Content-Type: multipart/alternative; boundary=\"" + alternative + "\"", std::move(content)};
}

// Gives the right-hand side of the Message-ID: "user@host" and "user@host@" both give "host", and
// an empty address gives the fallback domain.
std::string messageIdDomain(std::string_view address) {
    std::string cleaned = cleanedValue(address);
    // The last non-empty piece between "@"s.
    std::string_view domain;
    for (std::string_view piece : text::split(cleaned, '@'))
        if (!piece.empty())
            domain = piece;
    return std::string(domain.empty() ? messageIdFallbackDomain : domain);
}

std::string joinedAddresses(const std::vector<EmailAddress>& addresses) {
    std::string out;
    for (const EmailAddress& address : addresses) {
        if (!out.empty())
            out += ", ";
        out += formatAddress(address);
    }
    return out;
}

} // namespace

std::string base64Lines(const Bytes& data) {
    std::string encoded = crypto::base64Encode(data);
    std::string out;
    // Two extra bytes for each full line and two for a shorter last one. For example, 58 input
    // bytes give 80 characters, written as lines of 76 and 4, which takes 84 bytes, just what is
    // reserved.
    out.reserve(encoded.size() + encoded.size() / base64LineLength * 2 + 2);
    for (std::size_t position = 0; position < encoded.size(); position += base64LineLength) {
        out.append(encoded, position, base64LineLength);
        out += crlf;
    }
    // Empty data still yields one line end, so the next boundary starts on its own line.
    if (encoded.empty())
        out += crlf;
    return out;
}

std::string base64Lines(std::string_view text) { return base64Lines(bytesFromString(text)); }

// Printable ASCII comes back unchanged after cleaning; anything else becomes one or more base64
// encoded words. Sanitizing comes first because the chunking below reads character lengths from
// the UTF-8 lead bytes.
std::string encodeRFC2047(std::string_view input) {
    std::string text = cleanedValue(text::sanitizedUtf8(input));
    if (isPrintableAscii(text))
        return text;

    // Chunks of at most 45 UTF-8 bytes that never split one character.
    std::vector<std::string> chunks;
    std::string chunk;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // Length from the lead byte: 0xC3 starts 2 bytes, 0xE2 starts 3 and 0xF0 starts 4. The
        // next line keeps the length within the text.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        length = std::min(length, text.size() - i);
        // With 44 bytes in the chunk a 1-byte character still fits, but a 2-byte one would make 46
        // and starts a new chunk. So 23 two-byte characters split into chunks of 44 and 2 bytes.
        if (!chunk.empty() && chunk.size() + length > maximumEncodedWordBytes) {
            chunks.push_back(std::move(chunk));
            // A moved-from string has an unspecified value, so it must be cleared before reuse.
            chunk.clear();
        }
        chunk.append(text, i, length);
        i += length;
    }
    if (!chunk.empty())
        chunks.push_back(std::move(chunk));

    std::string out;
    for (const std::string& piece : chunks) {
        // Folds the header. Readers ignore white space between adjacent encoded words, so the
        // pieces decode without a gap.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + crypto::base64Encode(piece) + "?=";
    }
    return out;
}

// An empty name gives the bare mailbox, a plain ASCII name stands as it is, one with special
// characters is quoted, and a non-ASCII name is encoded. Without quotes, the comma in "Team,
// Sales" would read as the separator of two addresses.
std::string formatAddress(const EmailAddress& address) {
    std::string mailbox = cleanedValue(address.address);
    std::string name = address.name ? cleanedValue(*address.name) : std::string();
    if (name.empty())
        return mailbox;
    if (isPrintableAscii(name)) {
        if (name.find_first_of(nameSpecials) == std::string::npos)
            return name + " <" + mailbox + ">";
        return EmailAddress{name, mailbox}.formattedRFC5322();
    }
    return encodeRFC2047(name) + " <" + mailbox + ">";
}

Bytes build(const EmailAddress& from, const OutgoingMessage& message) {
    EmailAddress sender = from;
    // An alias without "@" is ignored and the account address stays. The display name is the
    // account's in both cases, while the Message-ID domain and the receipt headers follow the
    // chosen address.
    if (message.fromAliasAddress) {
        std::string alias = text::trimmed(*message.fromAliasAddress);
        if (alias.find('@') != std::string::npos)
            sender = EmailAddress{.name = from.name, .address = alias}.normalized();
    }

    // Both lists point into message.attachments, which must stay unchanged while they are used. An
    // attachment marked inline but lacking a contentId counts as regular, since the HTML has no id
    // to refer to it by.
    std::vector<const OutgoingAttachment*> inlineAttachments;
    std::vector<const OutgoingAttachment*> regularAttachments;
    for (const OutgoingAttachment& attachment : message.attachments)
        (attachment.isInline && attachment.contentId ? inlineAttachments : regularAttachments).push_back(&attachment);

    std::vector<std::string> lines;
    lines.push_back("From: " + formatAddress(sender));
    // A To header may not be empty, so an empty group stands in for missing recipients.
    lines.push_back("To: " + (message.to.empty() ? std::string("undisclosed-recipients:;") : joinedAddresses(message.to)));
    lines.push_back("Subject: " + encodeRFC2047(message.subject));
    // The fixed locale keeps day and month names in English, as the mail date format requires,
    // whatever the user's language.
    lines.push_back("Date: " + formatDate(Date::now(), "EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX"));
    lines.push_back("Message-ID: <" + text::lowercased(Uuid::random().string()) + "@" + messageIdDomain(sender.address) + ">");
    lines.push_back("MIME-Version: 1.0");
    lines.push_back("X-Mailer: Tessary " + std::string(mailerPlatform) + " " + std::string(TessaryVersion::current));
    if (message.replyTo && !message.replyTo->address.empty())
        lines.push_back("Reply-To: " + formatAddress(*message.replyTo));
    if (!message.cc.empty())
        lines.push_back("Cc: " + joinedAddresses(message.cc));
    // Unlike Message-ID, this value and References are written without adding angle brackets, so
    // the stored text must already contain them.
    if (message.inReplyTo && !message.inReplyTo->empty())
        lines.push_back("In-Reply-To: " + cleanedValue(*message.inReplyTo));
    if (message.references && !message.references->empty())
        lines.push_back("References: " + cleanedValue(*message.references));
    if (message.priority == MailPriority::high) {
        lines.push_back("X-Priority: 1 (Highest)");
        lines.push_back("Importance: High");
    } else if (message.priority == MailPriority::low) {
        lines.push_back("X-Priority: 5 (Lowest)");
        lines.push_back("Importance: Low");
    }
    if (message.requestReadReceipt) {
        std::string receipt = cleanedValue(sender.address);
        lines.push_back("Disposition-Notification-To: <" + receipt + ">");
        lines.push_back("Return-Receipt-To: <" + receipt + ">");
    }

    Part body = bodyPart(message, inlineAttachments);
    std::string out;
    // Captures lines by reference, so it must run only after the Content-Type line has been added.
    // The final double CR LF makes the blank line that ends the headers.
    auto appendHeaderBlock = [&] {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out += crlf;
            out += lines[i];
        }
        out += "\r\n\r\n";
    };

    // With no regular attachments the body's own Content-Type becomes that of the whole message,
    // which saves the multipart/mixed level.
    if (regularAttachments.empty()) {
        lines.push_back(body.header);
        appendHeaderBlock();
        out += body.content;
        return bytesFromString(out);
    }

    std::string mixed = boundary("Mix");
    lines.push_back("Content-Type: multipart/mixed; boundary=\"" + mixed + "\"");
    appendHeaderBlock();
    out += "--" + mixed + "\r\n" + body.header + "\r\n\r\n" + body.content;
    for (const OutgoingAttachment* attachment : regularAttachments) {
        std::string name = quotedFileName(attachment->filename);
        out += "--" + mixed + "\r\n";
        out += "Content-Type: " + safeMimeType(attachment->mimeType) + "; name=" + name + "\r\n";
        out += "Content-Disposition: attachment; filename=" + name + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(attachment->data);
    }
    out += "--" + mixed + "--\r\n";
    return bytesFromString(out);
}

Bytes exportEML(const MailMessage& message) {
    OutgoingMessage outgoing;
    outgoing.fromAccountId = message.accountId;
    outgoing.to = message.to;
    // Without this, build would write the undisclosed-recipients group.
    if (outgoing.to.empty())
        outgoing.to.push_back(EmailAddress{.address = std::string(exportPlaceholderRecipient)}.normalized());
    outgoing.cc = message.cc;
    outgoing.subject = message.subject;
    // Only a missing text body is replaced, not an empty one. The replacement is the stripped HTML
    // or, if there is none, the snippet.
    if (message.textBody)
        outgoing.textBody = *message.textBody;
    else
        outgoing.textBody = MIMEParser::stripHTML(message.htmlBody ? *message.htmlBody : message.snippet);
    outgoing.htmlBody = message.htmlBody;
    outgoing.inReplyTo = message.inReplyTo;
    outgoing.references = message.references;
    // Inline images already live in the stored HTML as data: URIs.
    for (const MailAttachment& attachment : message.attachments) {
        if (attachment.isInline || !attachment.data)
            continue;
        // No contentId and not inline, so build puts each of these under multipart/mixed and
        // leaves the HTML without a related wrapper.
        outgoing.attachments.push_back(
            OutgoingAttachment{Uuid::random(), attachment.filename, attachment.mimeType, *attachment.data, std::nullopt, false});
    }
    return build(message.from, outgoing);
}

} // namespace tessary::MIMEBuilder
