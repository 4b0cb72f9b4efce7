// The MIME writer: header block, address and encoded-word forms, the container structure, header
// injection, and export of stored messages. Structure is read back with our own parser here; the
// integration suite checks the same bytes with an independent one.
#include "MIME/MIMEBuilder.h"

#include "Platform/Crypto.h"
#include "Platform/Regex.h"
#include "MIME/MIMEParser.h"

#include "MailModelBuilders.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::testing::address;
using tessary::testing::outgoingAttachment;
using namespace std::string_literals;

namespace {

const EmailAddress sender = address("Li Lei", "lilei@example.cn");

// The smallest message: one recipient without a display name, a text body, no HTML and no
// attachments, so it is written as a single base64 part. Tests start from it and set the fields
// they are about.
OutgoingMessage message(std::string subject = "Hello", std::string text = "Body text") {
    OutgoingMessage out;
    out.to = {address(std::nullopt, "to@example.com")};
    out.subject = std::move(subject);
    out.textBody = std::move(text);
    return out;
}

std::string built(const OutgoingMessage& outgoing, const EmailAddress& from = sender) {
    return stringFromBytes(MIMEBuilder::build(from, outgoing));
}

// Cuts before the first empty line, so the line break of the last header is left out and code that
// wants the body must skip four more characters, CR LF CR LF. Without an empty line the whole
// string comes back.
std::string headerBlock(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }

std::vector<std::string> headerLines(const std::string& raw) {
    std::vector<std::string> lines;
    std::string block = headerBlock(raw);
    std::size_t start = 0;
    // The last line has no line break after it, so end falls back to the block size and start then
    // jumps past it, which ends the loop. For a block of two four-character lines joined by CR LF,
    // ten characters in all, start takes the values 0, 6 and 12.
    while (start <= block.size()) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string::npos)
            end = block.size();
        lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Keeps order and repeats, so comparing the result with a full list catches a header that is
// missing, added, doubled or moved. Continuation lines are told apart by their leading space; one
// folded with a tab would be taken for a name.
std::vector<std::string> headerNames(const std::string& raw) {
    std::vector<std::string> names;
    for (const std::string& line : headerLines(raw))
        if (!line.empty() && line[0] != ' ')
            names.push_back(line.substr(0, line.find(':')));
    return names;
}

std::size_t count(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(MIMEBuilder, PlainTextMessage) {
    // 200 bytes become 268 base64 characters: three full lines of 76 and one of 40. That gives the
    // four line breaks counted below, as the short last line ends in CR LF too.
    std::string longText(200, 'x');
    std::string raw = built(message("Hello", longText));
    EXPECT_EQ(headerNames(raw), (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                                          "X-Mailer", "Content-Type", "Content-Transfer-Encoding"}));
    std::string header = headerBlock(raw);
    EXPECT_NE(header.find("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64"), std::string::npos);
    EXPECT_EQ(count(header, "Content-Type:"), 1u);
    EXPECT_NE(header.find("From: Li Lei <lilei@example.cn>\r\nTo: to@example.com\r\nSubject: Hello\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nMIME-Version: 1.0\r\nX-Mailer: Tessary Linux 4.2.0\r\n"), std::string::npos);

    std::string body = raw.substr(header.size() + 4);
    std::string encoded = crypto::base64Encode(longText);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        lines += encoded.substr(at, 76) + "\r\n";
    EXPECT_EQ(body, lines);
    EXPECT_EQ(count(body, "\r\n"), 4u);
    EXPECT_EQ(MIMEParser::parse(bytesFromString(raw), "x").textBody, longText);
}

// Base64 of nothing is nothing, yet the closing line break of the body is still written after the
// empty line that ends the header.
TEST(MIMEBuilder, EmptyTextBodyIsOneLineBreak) {
    std::string raw = built(message("s", ""));
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "\r\n");
}

TEST(MIMEBuilder, DateAndMessageId) {
    // The header holds whole seconds while now() may carry a fraction. A message built at
    // 10:00:00.7 says 10:00:00, which would compare as earlier than a start time taken just
    // before; moving that start back one second absorbs the lost fraction.
    Date before = Date::now().addingSeconds(-1);
    auto headers = MIMEParser::parseHeaders(bytesFromString(headerBlock(built(message()))));
    auto date = MIMEParser::parseRFC2822Date(headers["date"]);
    ASSERT_TRUE(date.has_value()) << headers["date"];
    EXPECT_GE(*date, before);
    static const Regex dateForm(R"(^[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4}$)");
    EXPECT_TRUE(dateForm.matches(headers["date"])) << headers["date"];

    // The left side is a version 4 UUID in lower case, hence the fixed 4 that opens the third
    // group. The right side is the domain of the sender constant, so the two must change together.
    static const Regex idForm(R"(^<[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}@example\.cn>$)");
    EXPECT_TRUE(idForm.matches(headers["message-id"])) << headers["message-id"];

    struct Case {
        const char* situation;
        std::string senderAddress;
        std::string domain;
    };
    const Case cases[] = {
        {"address without @ is the domain", "localuser", "localuser"},
        {"only @ signs", "@@", std::string(MIMEBuilder::messageIdFallbackDomain)},
        {"empty address", "", std::string(MIMEBuilder::messageIdFallbackDomain)},
        {"trailing @ is dropped", "a@b.example@", "b.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto h = MIMEParser::parseHeaders(bytesFromString(headerBlock(built(message(), address(std::nullopt, c.senderAddress)))));
        std::string id = h["message-id"];
        EXPECT_EQ(id.substr(id.find('@') + 1), c.domain + ">");
    }
}

TEST(MIMEBuilder, EncodedWords) {
    std::string longAscii(100, 'a');
    EXPECT_EQ(MIMEBuilder::encodeRFC2047(longAscii), longAscii);
    EXPECT_EQ(MIMEBuilder::encodeRFC2047("  Re: hi \r\n"), "Re: hi");

    // Each character takes 3 bytes in UTF-8, so 20 of them are 60 bytes. The first word carries 15
    // characters, or 45 bytes: 60 base64 characters plus 12 for the wrapper make 72, within the 75
    // that RFC 2047 allows. One more character would give 64 plus 12, which is 76. The other five
    // go into a second word on a folded line.
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "中";
    std::string encoded = MIMEBuilder::encodeRFC2047(chinese);
    std::string first, second;
    for (int i = 0; i < 15; ++i)
        first += "中";
    for (int i = 0; i < 5; ++i)
        second += "中";
    EXPECT_EQ(encoded, "=?UTF-8?B?" + crypto::base64Encode(first) + "?=\r\n =?UTF-8?B?" + crypto::base64Encode(second) + "?=");
    EXPECT_EQ(MIMEParser::decodeRFC2047(encoded), chinese);

    // A four-byte character is never split: 44 ASCII bytes leave no room for it in the first word.
    std::string mixed = std::string(44, 'a') + "😀";
    // 44 plus 4 bytes would be 48, over the 45 that fit. The ASCII part is encoded as well,
    // because one non-ASCII character puts the whole text into encoded words.
    EXPECT_EQ(MIMEBuilder::encodeRFC2047(mixed),
              "=?UTF-8?B?" + crypto::base64Encode(std::string(44, 'a')) + "?=\r\n =?UTF-8?B?" + crypto::base64Encode("😀"s) + "?=");
}

TEST(MIMEBuilder, AddressForms) {
    struct Case {
        const char* situation;
        EmailAddress input;
        std::string expected;
    };
    // The characters of the name decide its form: a comma or dot calls for quotes, and a quote or
    // backslash inside them is escaped, while a non-ASCII name becomes encoded words without
    // quotes. Two rows build EmailAddress directly, so the raw spaces and line breaks are still in
    // the fields when formatAddress gets them. In the last row, dropping CR LF joins the two lines
    // into one display name.
    const Case cases[] = {
        {"plain name", address("John Smith", "john@example.com"), "John Smith <john@example.com>"},
        {"no name", address(std::nullopt, "john@example.com"), "john@example.com"},
        {"name of spaces only", EmailAddress{"   ", "john@example.com"}, "john@example.com"},
        {"comma is quoted", address("Smith, John", "john@example.com"), "\"Smith, John\" <john@example.com>"},
        {"dot is quoted", address("J. Smith", "j@example.com"), "\"J. Smith\" <j@example.com>"},
        {"quote and backslash escaped", address("Say \"hi\" \\o/", "s@example.com"), R"("Say \"hi\" \\o/" <s@example.com>)"},
        {"Chinese name as encoded words", address("张三", "z@example.cn"), "=?UTF-8?B?5byg5LiJ?= <z@example.cn>"},
        {"line breaks removed from name and address", EmailAddress{"Evil\r\nBcc: x@example.com", " e@example.com\r\n"},
         "\"EvilBcc: x@example.com\" <e@example.com>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(MIMEBuilder::formatAddress(c.input), c.expected);
    }
}

TEST(MIMEBuilder, OptionalHeadersInOrder) {
    OutgoingMessage outgoing = message();
    outgoing.cc = {address("C", "c@example.com")};
    outgoing.bcc = {address(std::nullopt, "hidden@example.com")};
    outgoing.replyTo = address(std::nullopt, "reply@example.com");
    outgoing.inReplyTo = " <parent@example.com>\r\n";
    outgoing.references = "<root@example.com> <parent@example.com>";
    outgoing.priority = MailPriority::low;
    outgoing.requestReadReceipt = true;
    std::string raw = built(outgoing);
    // The optional headers go between X-Mailer and Content-Type, whatever order the fields were
    // set in. Bcc is absent from the list although the message has a bcc recipient.
    EXPECT_EQ(headerNames(raw),
              (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "X-Mailer", "Reply-To",
                                        "Cc", "In-Reply-To", "References", "X-Priority", "Importance",
                                        "Disposition-Notification-To", "Return-Receipt-To", "Content-Type",
                                        "Content-Transfer-Encoding"}));
    std::string header = headerBlock(raw);
    EXPECT_NE(header.find("\r\nIn-Reply-To: <parent@example.com>\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nX-Priority: 5 (Lowest)\r\nImportance: Low\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nDisposition-Notification-To: <lilei@example.cn>\r\nReturn-Receipt-To: <lilei@example.cn>\r\n"),
              std::string::npos);
    EXPECT_EQ(raw.find("hidden@example.com"), std::string::npos);

    outgoing.priority = MailPriority::high;
    EXPECT_NE(built(outgoing).find("\r\nX-Priority: 1 (Highest)\r\nImportance: High\r\n"), std::string::npos);
}

TEST(MIMEBuilder, OnlyBccRecipients) {
    OutgoingMessage outgoing = message();
    // With To and Cc both empty, the To header is written as an empty group, which
    // parseAddressList reads back as no recipients at all.
    outgoing.to.clear();
    outgoing.bcc = {address(std::nullopt, "secret@example.com")};
    std::string raw = built(outgoing);
    EXPECT_NE(raw.find("\r\nTo: undisclosed-recipients:;\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("Bcc"), std::string::npos);
    EXPECT_EQ(raw.find("secret@example.com"), std::string::npos);
}

TEST(MIMEBuilder, SenderAlias) {
    OutgoingMessage outgoing = message();
    // An alias without @ is ignored and the account address is used. The second check leans on the
    // header order: Message-ID comes right before MIME-Version, so the text in front of
    // MIME-Version is the domain of the id. A usable alias, trimmed first, changes the address,
    // that domain and the receipt header, but not the display name.
    outgoing.fromAliasAddress = "noatsign";
    std::string raw = built(outgoing);
    EXPECT_NE(raw.find("From: Li Lei <lilei@example.cn>\r\n"), std::string::npos);
    EXPECT_NE(raw.find("@example.cn>\r\nMIME-Version"), std::string::npos);

    outgoing.fromAliasAddress = "  sales@shop.example \r\n";
    outgoing.requestReadReceipt = true;
    raw = built(outgoing);
    EXPECT_NE(raw.find("From: Li Lei <sales@shop.example>\r\n"), std::string::npos);
    EXPECT_NE(raw.find("@shop.example>\r\nMIME-Version"), std::string::npos);
    EXPECT_NE(raw.find("Disposition-Notification-To: <sales@shop.example>"), std::string::npos);
}

TEST(MIMEBuilder, HtmlWithInlineImageAndAttachment) {
    OutgoingMessage outgoing = message("Report", "See the chart");
    outgoing.htmlBody = "<p>See the chart</p><img src=\"cid:chart1\">";
    outgoing.attachments = {outgoingAttachment("report.pdf", "application/pdf", "%PDF-1.7"),
                            outgoingAttachment("chart.png", "image/png", "\x89PNG", "chart1", true)};
    std::string raw = built(outgoing);

    // Group 1 is the whole boundary and group 2 the kind of container. The backslash before the
    // last quote matters to C++, not to the pattern: a closing parenthesis directly followed by a
    // quote would end the raw string early.
    static const Regex boundaryParameter(R"(boundary="(=_Tessary_(Mix|Alt|Rel)_[0-9A-F]{8}-[0-9A-F]{3})\")");
    auto boundaries = boundaryParameter.allMatches(raw);
    ASSERT_EQ(boundaries.size(), 3u);
    EXPECT_EQ(boundaries[0].group(2), "Mix");
    EXPECT_EQ(boundaries[1].group(2), "Alt");
    EXPECT_EQ(boundaries[2].group(2), "Rel");
    // The boundaries must differ pairwise, because a nested container that shared the boundary of
    // an outer one would end the outer one at its own closing line.
    EXPECT_NE(boundaries[0].group(1), boundaries[1].group(1));
    EXPECT_NE(boundaries[1].group(1), boundaries[2].group(1));
    EXPECT_NE(boundaries[0].group(1), boundaries[2].group(1));
    EXPECT_EQ(headerBlock(raw).find("Content-Transfer-Encoding"), std::string::npos);
    EXPECT_NE(raw.find("Content-Type: image/png; name=\"chart.png\"\r\nContent-ID: <chart1>\r\n"
                       "Content-Disposition: inline; filename=\"chart.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(raw.find("Content-Type: application/pdf; name=\"report.pdf\"\r\n"
                       "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"),
              std::string::npos);
    // The six extra characters are the two dashes on either side of the boundary and the final CR
    // LF. The outermost container closes last, with nothing after it.
    EXPECT_EQ(raw.substr(raw.size() - boundaries[0].group(1).size() - 6), "--" + boundaries[0].group(1) + "--\r\n");

    ParsedMIME parsed = MIMEParser::parse(bytesFromString(raw), "m");
    EXPECT_EQ(parsed.textBody, "See the chart");
    // The parser replaces the cid reference with the image itself as a data URL, so the HTML read
    // back differs from what was sent. The image is also listed as an attachment, and comes first
    // although it was added second: its part lies in the Rel container, ahead of the PDF.
    EXPECT_EQ(parsed.htmlBody, "<p>See the chart</p><img src=\"data:image/png;base64," + crypto::base64Encode("\x89PNG"s) + "\">");
    ASSERT_EQ(parsed.attachments.size(), 2u);
    EXPECT_EQ(parsed.attachments[0].filename, "chart.png");
    EXPECT_TRUE(parsed.attachments[0].isInline);
    EXPECT_EQ(parsed.attachments[1].filename, "report.pdf");
    EXPECT_EQ(parsed.attachments[1].data, bytesFromString("%PDF-1.7"));
}

TEST(MIMEBuilder, InlineAttachmentNeedsHtml) {
    OutgoingMessage outgoing = message();
    // An inline part is there to be referenced from HTML. With no HTML body it is left out, and
    // the message stays a single part instead of becoming a multipart one.
    outgoing.attachments = {outgoingAttachment("dot.png", "image/png", "img", "dot", true)};
    std::string raw = built(outgoing);
    EXPECT_EQ(raw.find("dot.png"), std::string::npos);
    EXPECT_EQ(raw.find("multipart"), std::string::npos);

    // Marked inline but without a content id it is a regular attachment.
    outgoing.attachments = {outgoingAttachment("dot.png", "image/png", "img", std::nullopt, true)};
    raw = built(outgoing);
    EXPECT_NE(raw.find("Content-Disposition: attachment; filename=\"dot.png\""), std::string::npos);
}

TEST(MIMEBuilder, LongNonAsciiFileNameIsFoldedInsideTheQuotes) {
    OutgoingMessage outgoing = message();
    std::string name = "二零二五年第三季度财务报告最终版.xlsx"; // 16 CJK characters: 48 bytes before the extension
    outgoing.attachments = {outgoingAttachment(name, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xl")};
    std::string raw = built(outgoing);
    std::string encoded = MIMEBuilder::encodeRFC2047(name);
    // Makes sure the name is long enough to need two encoded words: 45 of its 48 CJK bytes fill
    // the first. With a shorter name the checks below would pass without touching folding.
    ASSERT_NE(encoded.find("?=\r\n =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(raw.find("; name=\"" + encoded + "\"\r\n"), std::string::npos);
    EXPECT_NE(raw.find("Content-Disposition: attachment; filename=\"" + encoded + "\"\r\n"), std::string::npos);
    ParsedMIME parsed = MIMEParser::parse(bytesFromString(raw), "m");
    ASSERT_EQ(parsed.attachments.size(), 1u);
    EXPECT_EQ(parsed.attachments[0].filename, name);
}

TEST(MIMEBuilder, HeaderInjectionIsNeutralised) {
    // Each text field that reaches a header gets a line break followed by what looks like another
    // header. The numbers after X-Injected tell which field a failure came from. The text itself
    // may stay in the value; what must not happen is that it begins a line of its own.
    OutgoingMessage outgoing = message("Hi\r\nBcc: victim@example.com");
    outgoing.htmlBody = "<p>x</p>";
    outgoing.inReplyTo = "<a@x>\r\nX-Injected: 1";
    outgoing.references = "<a@x>\nX-Injected: 2";
    outgoing.attachments = {outgoingAttachment("evil\".txt\r\nX-Injected: 3", "text/plain\r\nX-Injected: 4", "a"),
                            outgoingAttachment("back\\slash.txt", "text/plain; charset=\"x\"", "b"),
                            outgoingAttachment("i.png", "image/png", "c", "id\r\nX-Injected: 5", true)};
    outgoing.requestReadReceipt = true;
    outgoing.replyTo = address("R\r\nX-Injected: 6", "r@example.com\r\nX-Injected: 7");
    std::string raw = built(outgoing, EmailAddress{"Me\nX-Injected: 8", "me@example.com\r\nX-Injected: 9"});
    for (std::size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 1))
        EXPECT_NE(raw.compare(at + 1, 4, "Bcc:"), 0) << raw.substr(at + 1, 20);
    EXPECT_EQ(raw.find("\nX-Injected"), std::string::npos);
    EXPECT_NE(raw.find("Subject: HiBcc: victim@example.com\r\n"), std::string::npos);
    EXPECT_NE(raw.find("filename=\"evil\\\".txtX-Injected: 3\""), std::string::npos);
    EXPECT_NE(raw.find("filename=\"back\\\\slash.txt\""), std::string::npos);
    // Two of the three declared types are more than a bare type/subtype, one through a line break
    // and one through a parameter, and both are replaced by the generic type. image/png passes
    // unchanged, hence 2 and not 3.
    EXPECT_EQ(count(raw, "Content-Type: application/octet-stream; name="), 2u);
    EXPECT_NE(raw.find("Content-ID: <idX-Injected: 5>\r\n"), std::string::npos);

    ParsedMIME parsed = MIMEParser::parse(bytesFromString(raw), "m");
    ASSERT_EQ(parsed.attachments.size(), 3u);
    EXPECT_EQ(parsed.attachments[0].filename, "i.png");
    EXPECT_EQ(parsed.attachments[1].filename, "evil\".txtX-Injected: 3");
    EXPECT_EQ(parsed.attachments[2].filename, "back\\slash.txt");
}

TEST(MIMEBuilder, ExportOfAStoredMessage) {
    MailMessage stored;
    stored.subject = "Stored 主题";
    stored.from = address("Wang", "wang@example.cn");
    stored.snippet = "Snippet &amp; more";
    stored.htmlBody = "<p>Fish &amp; chips</p><img src=\"data:image/png;base64,AAAA\">";
    stored.inReplyTo = "<p@example.cn>";
    // One row for each outcome. The first is loaded and regular, so it is exported. The second is
    // inline and left out. The third has a size but no data, which means its bytes are not at
    // hand, and it is left out instead of being written empty.
    stored.attachments = {
        MailAttachment{"1", "m", "kept.pdf", "application/pdf", 4, std::nullopt, false, bytesFromString("%PDF")},
        MailAttachment{"2", "m", "inline.png", "image/png", 4, "cid1", true, bytesFromString("\x89PNG")},
        MailAttachment{"3", "m", "notloaded.zip", "application/zip", 100, std::nullopt, false, std::nullopt},
    };
    std::string raw = stringFromBytes(MIMEBuilder::exportEML(stored));
    auto headers = MIMEParser::parseHeaders(bytesFromString(headerBlock(raw)));
    EXPECT_EQ(headers["to"], std::string(MIMEBuilder::exportPlaceholderRecipient));
    EXPECT_EQ(headers["from"], "Wang <wang@example.cn>");
    EXPECT_EQ(headers["in-reply-to"], "<p@example.cn>");

    ParsedMIME parsed = MIMEParser::parse(bytesFromString(raw), "m");
    EXPECT_EQ(parsed.subject, "Stored 主题");
    // The stored message has no text body, so one is derived from the HTML: tags and image are
    // gone, the entity is decoded, and the text starts with a line break.
    EXPECT_EQ(parsed.textBody, "\nFish & chips");
    EXPECT_EQ(parsed.htmlBody, stored.htmlBody);
    ASSERT_EQ(parsed.attachments.size(), 1u);
    EXPECT_EQ(parsed.attachments[0].filename, "kept.pdf");
    EXPECT_EQ(parsed.attachments[0].data, bytesFromString("%PDF"));

    // No HTML: the text comes from the snippet; a stored empty text body is kept as it is.
    stored.htmlBody.reset();
    EXPECT_EQ(MIMEParser::parse(MIMEBuilder::exportEML(stored), "m").textBody, "Snippet & more");
    // Empty differs from unset here: once the field holds an empty string, the snippet used in the
    // check above is no longer taken. The recipient set next replaces the placeholder.
    stored.textBody = "";
    stored.to = {address(std::nullopt, "real@example.com")};
    ParsedMIME reparsed = MIMEParser::parse(MIMEBuilder::exportEML(stored), "m");
    EXPECT_EQ(reparsed.textBody, "");
    EXPECT_EQ(reparsed.to, stored.to);
}
