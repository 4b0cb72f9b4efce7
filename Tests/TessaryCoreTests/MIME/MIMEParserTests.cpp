// The message walk: header and body split, unfolding, multipart trees, transfer decodings, bodies,
// attachments, inline images and the assembled ParsedMIME.
#include "MIME/MIMEParser.h"

#include "Platform/Crypto.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace std::string_literals;
using tessary::testing::withCRLF;

namespace {

// Checks MIMEParser from the outside by comparing its results with literal expected values. The
// opening tests call single stages directly, namely the header and body split, header parsing,
// transfer decoding and multipart splitting, so a failure there points at one stage. Later tests
// send whole raw messages through the parse helper, which gives each of them the message id
// "INBOX::7", and then read the fields of the resulting ParsedMIME. Table tests loop over cases
// and name the current one with SCOPED_TRACE, so a failure shows which row broke. The tests share
// only the constant PNG payload and its base64 form, and do not depend on running in any order.
ParsedMIME parse(std::string_view raw) { return MIMEParser::parse(bytesFromString(raw), "INBOX::7"); }

// Turns the parts into strings so that a table row can list them as plain literals and a mismatch
// prints as readable text.
std::vector<std::string> texts(const std::vector<Bytes>& parts) {
    std::vector<std::string> out;
    for (const Bytes& part : parts)
        out.push_back(stringFromBytes(part));
    return out;
}

const std::string pngBytes = "\x89PNG\r\n\x1a\n-fake-image-"s;
// Needs pngBytes to be initialized first. Within one source file, initialization follows the order
// of definition, so the two constants must stay in this order.
const std::string pngBase64 = crypto::base64Encode(pngBytes);

} // namespace

// The earliest blank line decides the split, whichever line ending it uses. The header comes back
// without the line end that closes its last line, and the body starts right after the blank line
// with its own bytes untouched.
TEST(MIMEParser, SplitsHeaderFromBody) {
    struct Case {
        const char* situation;
        std::string raw;
        std::string header;
        std::string body;
    };
    // In the third row the LF pair stands at offset 4 and the CR LF pair only after "B: 2", so the
    // later pair stays inside the body.
    const Case cases[] = {
        {"CR LF blank line", "A: 1\r\nB: 2\r\n\r\nbody\r\n", "A: 1\r\nB: 2", "body\r\n"},
        {"bare LF blank line", "A: 1\n\nbody", "A: 1", "body"},
        {"LF blank line before the CR LF one wins", "A: 1\n\nB: 2\r\n\r\nbody", "A: 1", "B: 2\r\n\r\nbody"},
        {"CR LF blank line before a later LF one", "A: 1\r\n\r\nx\n\ny", "A: 1", "x\n\ny"},
        {"no blank line: all header", "A: 1\r\nB: 2", "A: 1\r\nB: 2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Header first, body second: both have the same type, so swapping the names would still
        // compile.
        auto [header, body] = MIMEParser::splitHeaderAndBody(bytesFromString(c.raw));
        EXPECT_EQ(stringFromBytes(header), c.header);
        EXPECT_EQ(stringFromBytes(body), c.body);
    }
}

TEST(MIMEParser, UnfoldsAndJoinsHeaders) {
    // The s suffix makes this a std::string of the full literal length. Without it the text would
    // end at the NUL in "a\0b", and the X-Nul line would lose its "b" before reaching the parser.
    auto headers = MIMEParser::parseHeaders(bytesFromString(
        " orphan: continuation first\r\n"
        "Subject: one\r\n  two\r\n\tthree  \r\n"
        "Received: from a\r\n"
        "RECEIVED: from b\r\n"
        "no colon here\r\n"
        "X-Empty:\r\n"
        "To:  x@example.com \r\n"
        "To: y@example.com\r\n"
        "X-Latin: caf\xE9\r\n"
        "X-Nul: a\0b\r\n"s));
    // A line that starts with a blank normally continues the header above it. With no header
    // above, it is trimmed and read as a header of its own.
    EXPECT_EQ(headers["orphan"], "continuation first");
    // Each fold, with the line break and the spaces or tab after it, shrinks to one space, and the
    // blanks at the end of the value go.
    EXPECT_EQ(headers["subject"], "one two three");
    // Repeated headers are joined with ", " in the order they arrive. Names are compared without
    // regard to case, so Received and RECEIVED share one entry.
    EXPECT_EQ(headers["received"], "from a, from b");
    EXPECT_EQ(headers["to"], "x@example.com, y@example.com");
    EXPECT_EQ(headers["x-empty"], "");
    // Uses count because operator[] would insert the key it looks for.
    EXPECT_EQ(headers.count("no colon here"), 0u);
    // Not UTF-8 as a whole: the block is read as Latin-1.
    EXPECT_EQ(headers["x-latin"], "café");
    // The NUL is removed and the text after it is kept, so the value is neither cut at "a" nor
    // given a replacement character.
    EXPECT_EQ(headers["x-nul"], "ab");
}

TEST(MIMEParser, HeaderNamesAreLowercasedWhateverTheirLetters) {
    struct Case {
        const char* situation;
        std::string block;
        std::string name;
    };
    // The UTF-8 literals are split before "BER" and "ber" because B, E, b and e are hex digits and
    // would be swallowed by the \x escape. Bytes C3 9C (Ü) become C3 BC (ü). In the Latin-1 row
    // the single byte C9 (É) is first read as a letter and then comes out as lowercase UTF-8, C3
    // A9.
    const Case cases[] = {
        {"ASCII", "SUBJECT: a\r\n", "subject"},
        {"UTF-8 letters", "X-\xC3\x9C" "BER: a\r\n", "x-\xC3\xBC" "ber"},
        {"Latin-1 letters", "X-\xC9T\xC9: a\r\n", "x-\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        auto headers = MIMEParser::parseHeaders(bytesFromString(c.block));
        // Stops the test here if the block gave no header, since the next lines dereference
        // begin().
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers.begin()->first, c.name);
        EXPECT_EQ(headers.begin()->second, "a");
    }
}

// Decoding is lenient: damaged input yields what can be recovered, and an encoding that is not
// recognized returns the bytes as they came.
TEST(MIMEParser, TransferDecodings) {
    struct Case {
        const char* situation;
        std::string input;
        std::string encoding;
        std::string expected;
    };
    // "SGVsbG8hX" has nine characters: the first eight decode to "Hello!", and the X left over
    // carries only 6 bits, less than a byte. In the concatenated row the "=" ends one block but
    // not the decoding, so the second block adds another "Hi". In "1=2 =G1 end=" no equals sign is
    // followed by two hex digits or a line break, so each one stays as text.
    const Case cases[] = {
        {"base64 in lines", "SGVs\r\nbG8=\r\n", "base64", "Hello"},
        {"base64 missing padding", "SGVsbG8", "base64", "Hello"},
        {"base64 one stray character dropped", "SGVsbG8hX", "base64", "Hello!"},
        {"base64 with junk and concatenated blocks", "SGk=\r\n*SGk=", "base64", "HiHi"},
        {"base64 that decodes to nothing keeps the input", "====", "base64", "===="},
        {"QP soft break with CR LF keeps the space before it", "a =\r\nb", "quoted-printable", "a b"},
        {"QP soft break with LF", "a=\nb", "quoted-printable", "ab"},
        {"QP hex in either case", "=C3=a9=3D", "quoted-printable", "é="},
        {"QP stray equals signs stay", "1=2 =G1 end=", "quoted-printable", "1=2 =G1 end="},
        {"7bit unchanged", "=C3=A9", "7bit", "=C3=A9"},
        {"unknown encoding unchanged", "SGk=", "x-uuencode", "SGk="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(stringFromBytes(MIMEParser::decodeTransferEncoding(bytesFromString(c.input), c.encoding)), c.expected);
    }
}

// A part counts only when another delimiter follows it, so a truncated message loses its last
// part. The line break before a delimiter belongs to the delimiter, which is why "one" comes back
// without it.
TEST(MIMEParser, SplitsMultipartBodies) {
    struct Case {
        const char* situation;
        std::string body;
        std::vector<std::string> parts;
    };
    // A delimiter must start its line and may be followed only by blanks, or by "--" when it
    // closes. So "--bb" stays inside the part as text. In the empty parts row, the first gap holds
    // nothing and the second only the line break owned by the next delimiter, so "z" alone
    // remains.
    const Case cases[] = {
        {"preamble and epilogue dropped", "preamble\r\n--b\r\none\r\n--b\r\ntwo\r\n--b--\r\nepilogue", {"one", "two"}},
        {"blanks after delimiters", "--b  \r\none\r\n--b\t\r\ntwo\r\n--b--  ", {"one", "two"}},
        {"bare LF", "--b\none\n--b\ntwo\n--b--\n", {"one", "two"}},
        {"missing closing delimiter drops the last part", "--b\r\none\r\n--b\r\ntruncated", {"one"}},
        {"single delimiter yields nothing", "--b\r\nonly", {}},
        {"longer boundary is not a delimiter", "--b\r\nx\r\n--bb\r\ny\r\n--b--", {"x\r\n--bb\r\ny"}},
        {"marker inside a line is not a delimiter", "--b\r\na --b c\r\n--b--", {"a --b c"}},
        {"empty parts are skipped", "--b\r\n--b\r\n\r\n--b\r\nz\r\n--b--", {"z"}},
        {"nothing after the closing delimiter counts", "--b\r\na\r\n--b--\r\n--b\r\nlate\r\n--b--", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The boundary is passed without its leading dashes, as it appears in the Content-Type
        // parameter.
        EXPECT_EQ(texts(MIMEParser::splitMultipart(bytesFromString(c.body), "b")), c.parts);
    }
}

TEST(MIMEParser, TopLevelHeaders) {
    // The encoded words hold 张三 as UTF-8 and 中文 as GB2312 bytes, so the charset named in each word
    // has to be honoured. From lists two senders to show that the first one is taken.
    ParsedMIME parsed = parse(
        "From: =?UTF-8?B?5byg5LiJ?= <zhang@example.cn>, second@example.com\r\n"
        "To: a@example.com, \"B, Person\" <b@example.com>\r\n"
        "Cc: c@example.com\r\n"
        "Subject:  =?GB2312?B?1tDOxA==?= report  \r\n"
        "Date: Tue, 1 Jul 2025 10:20:30 +0800\r\n"
        "Message-ID:  <abc@example.cn> \r\n"
        "In-Reply-To: <parent@example.cn>\r\n"
        "References: <root@example.cn>\r\n <parent@example.cn>\r\n"
        "\r\n"
        "Hi\r\n");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // Comparing with normalized() means the expected value follows the address rules without
    // restating them here.
    EXPECT_EQ(parsed.from, (EmailAddress{.name = "张三", .address = "zhang@example.cn"}.normalized()));
    ASSERT_EQ(parsed.to.size(), 2u);
    // The comma in the quoted name does not separate addresses, so the list has two entries and
    // not three.
    EXPECT_EQ(parsed.to[1], (EmailAddress{.name = "B, Person", .address = "b@example.com"}.normalized()));
    EXPECT_EQ(parsed.cc, std::vector<EmailAddress>{EmailAddress{.address = "c@example.com"}.normalized()});
    EXPECT_EQ(parsed.subject, "中文 report");
    // The offset is subtracted to reach UTC: 10:20:30 at +0800 is 02:20:30Z on the same day.
    EXPECT_EQ(parsed.date.iso8601(), "2025-07-01T02:20:30Z");
    // Blanks around the id are trimmed but its angle brackets are kept, as in inReplyTo and
    // references.
    EXPECT_EQ(parsed.messageId, "<abc@example.cn>");
    EXPECT_EQ(parsed.inReplyTo, "<parent@example.cn>");
    EXPECT_EQ(parsed.references, "<root@example.cn> <parent@example.cn>");
    // The body keeps its final line break, while the snippet made from it is trimmed.
    EXPECT_EQ(parsed.textBody, "Hi\r\n");
    EXPECT_EQ(parsed.htmlBody, std::nullopt);
    EXPECT_EQ(parsed.snippet, "Hi");
    EXPECT_EQ(parsed.readReceiptTo, std::nullopt);
}

// A value that is present but unusable is treated like a missing one: the Subject holds only
// blanks and the Date cannot be parsed.
TEST(MIMEParser, MissingHeadersGetDefaults) {
    // The fallback date is the moment of parsing, which cannot be known exactly, so the test takes
    // the time on both sides of the call and checks that the date lies between.
    Date before = Date::now();
    ParsedMIME parsed = parse("X-Nothing: here\r\nDate: not a date\r\nSubject:   \r\n\r\nbody");
    Date after = Date::now();
    EXPECT_EQ(parsed.subject, "（无主题）");
    EXPECT_EQ(parsed.from,
              EmailAddress{.address = std::string(MIMEParser::placeholderSenderAddress)}.normalized());
    EXPECT_TRUE(parsed.to.empty());
    EXPECT_GE(parsed.date, before);
    EXPECT_LE(parsed.date, after);
    EXPECT_EQ(parsed.messageId, std::nullopt);
    EXPECT_EQ(parsed.references, std::nullopt);
}

TEST(MIMEParser, MessageWithoutBlankLineIsAllHeader) {
    ParsedMIME parsed = parse("From: a@example.com\r\nSubject: hi\r\nbody text without blank line");
    EXPECT_EQ(parsed.subject, "hi");
    // textBody is optional, and comparing it with "" holds only when it has a value. An empty body
    // therefore gives an empty text, not nullopt. The last line has no colon, so it is dropped as
    // a header and does not turn up as body either.
    EXPECT_EQ(parsed.textBody, "");
    EXPECT_EQ(parsed.snippet, "");
}

TEST(MIMEParser, BareLineFeedsParseLikeCRLF) {
    // Puts line ends where they matter: a folded Subject, the blank lines after headers, the
    // delimiters, and a quoted-printable soft break that joins "Café " and "au lait".
    std::string lf =
        "From: a@example.com\nSubject: Line\n ends\nContent-Type: multipart/alternative; boundary=\"x\"\n\n"
        "--x\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\nCaf=C3=A9 =\nau lait\n"
        "--x\nContent-Type: text/html\n\n<p>Caf&eacute;</p>\n--x--\n";
    ParsedMIME fromLF = parse(lf);
    ParsedMIME fromCRLF = parse(withCRLF(lf));
    EXPECT_EQ(fromLF.subject, "Line ends");
    EXPECT_EQ(fromLF.subject, fromCRLF.subject);
    EXPECT_EQ(fromLF.textBody, "Café au lait");
    EXPECT_EQ(fromCRLF.textBody, "Café au lait");
    // Entities stay encoded in htmlBody; only the preview decodes them.
    EXPECT_EQ(fromLF.htmlBody, "<p>Caf&eacute;</p>");
    EXPECT_EQ(fromLF.htmlBody, fromCRLF.htmlBody);
}

TEST(MIMEParser, BodyChoiceAndPreview) {
    struct Case {
        const char* situation;
        std::string raw;
        // nullopt means that no text leaf was reached; an empty string means that one was found
        // with nothing in it. The row with one delimiter gives the first, and the row whose only
        // paragraph is taken as header gives the second.
        std::optional<std::string> textBody;
        std::optional<std::string> htmlBody;
        std::string snippet;
    };
    // A part that begins with a blank line has no headers and counts as plain text, as "one" does
    // in the mixed row. Extended boundaries are decoded before use: "%3D_ext%20b" becomes "=_ext
    // b", and the two continuations join to "=_first_second". In the GB2312 row quoted-printable
    // is undone first, giving bytes D6 D0 CE C4, and only then is the charset applied.
    const Case cases[] = {
        {"alternative: preview from the plain text",
         "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nPlain words\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<b>Rich words</b>\r\n--b--\r\n",
         "Plain words", "<b>Rich words</b>", "Plain words"},
        {"alternative with blank plain text: preview from the HTML",
         "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n \r\n \r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<p>Rich &amp; bold</p>\r\n--b--\r\n",
         " \r\n ", "<p>Rich &amp; bold</p>", "Rich & bold"},
        {"mixed: two plain leaves join with a blank line, two HTML leaves with a line feed",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n\r\none\r\n--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<i>a</i>\r\n--b\r\nContent-Type: text/html\r\n\r\n<i>b</i>\r\n--b--",
         "one\n\ntwo", "<i>a</i>\n<i>b</i>", "one two"},
        {"text/calendar and text/enriched are text leaves",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n"
         "--b\r\nContent-Type: text/enriched\r\n\r\n<bold>x</bold>\r\n--b--",
         "BEGIN:VCALENDAR\n\n<bold>x</bold>", std::nullopt, "BEGIN:VCALENDAR <bold>x</bold>"},
        {"multipart without a boundary is read as text", "Content-Type: multipart/mixed\r\n\r\nraw text", "raw text",
         std::nullopt, "raw text"},
        {"multipart with one delimiter contributes nothing",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nlost", std::nullopt,
         std::nullopt, ""},
        {"preamble is not body text",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\nThis is a MIME message.\r\n--b\r\nContent-Type: text/plain\r\n\r\nreal\r\n--b--",
         "real", std::nullopt, "real"},
        {"part without header lines reads its first paragraph as header",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nonly paragraph\r\n--b--", "", std::nullopt, ""},
        {"outer boundary that prefixes the inner one",
         "Content-Type: multipart/mixed; boundary=\"=_a\"\r\n\r\n--=_a\r\n"
         "Content-Type: multipart/alternative; boundary=\"=_a2\"\r\n\r\n--=_a2\r\nContent-Type: text/plain\r\n\r\ninner text\r\n"
         "--=_a2\r\nContent-Type: text/html\r\n\r\n<p>inner html</p>\r\n--=_a2--\r\n\r\n--=_a--\r\n",
         "inner text", "<p>inner html</p>", "inner text"},
        {"boundary given only in the RFC 2231 extended form",
         "Content-Type: multipart/alternative; boundary*=utf-8''%3D_ext%20b\r\n\r\n--=_ext b\r\nContent-Type: text/plain\r\n\r\n"
         "plain\r\n--=_ext b\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n--=_ext b--\r\n",
         "plain", "<p>rich</p>", "plain"},
        {"boundary given only as RFC 2231 continuations",
         "Content-Type: multipart/mixed;\r\n boundary*0=\"=_first\";\r\n boundary*1=\"_second\"\r\n\r\n--=_first_second\r\n"
         "Content-Type: text/plain\r\n\r\njoined\r\n--=_first_second--\r\n",
         "joined", std::nullopt, "joined"},
        {"plain boundary wins over an RFC 2231 one",
         "Content-Type: multipart/mixed; boundary*=utf-8''other; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
         "plain one\r\n--b--\r\n",
         "plain one", std::nullopt, "plain one"},
        {"GB2312 body, quoted-printable",
         "Content-Type: text/plain; charset=\"GB2312\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=D6=D0=CE=C4",
         "中文", std::nullopt, "中文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        ParsedMIME parsed = parse(c.raw);
        EXPECT_EQ(parsed.textBody, c.textBody);
        EXPECT_EQ(parsed.htmlBody, c.htmlBody);
        EXPECT_EQ(parsed.snippet, c.snippet);
        // No leaf in this table may also be listed as an attachment, whichever text type it has.
        EXPECT_TRUE(parsed.attachments.empty());
    }
}

TEST(MIMEParser, AttachmentTest) {
    struct Case {
        const char* situation;
        std::string partHeaders;
        std::string partBody;
        bool isAttachment;
        std::string filename;
        std::string mimeType;
        std::string data;
    };
    // An attachment disposition turns even text/plain into a file, while a name alone does not.
    // The octet-stream type is replaced only when the extension is known, in any letter case. A
    // nameless part is called "attachment" plus an extension for its type, or ".bin". The extended
    // file name is percent-decoded and its two segments joined, with the charset given only in the
    // first. A forwarded message is kept whole, and its inner Subject stays data.
    const Case cases[] = {
        {"text/plain with attachment disposition", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n"
         "Content-Transfer-Encoding: base64", "bm90ZXM=", true, "notes.txt", "text/plain", "notes"},
        {"text/plain with only a name stays text", "Content-Type: text/plain; name=readme.txt", "read me", false, "", "", ""},
        {"octet-stream named photo.JPG is a JPEG", "Content-Type: application/octet-stream; name=\"photo.JPG\"\r\n"
         "Content-Transfer-Encoding: base64", "/9j/", true, "photo.JPG", "image/jpeg", "\xFF\xD8\xFF"},
        {"octet-stream with an unknown extension keeps its type", "Content-Type: application/octet-stream; name=x.dat", "d",
         true, "x.dat", "application/octet-stream", "d"},
        {"nameless PDF", "Content-Type: application/PDF", "%PDF", true, "attachment.pdf", "application/pdf", "%PDF"},
        {"nameless unknown type", "Content-Type: application/x-thing", "?", true, "attachment.bin", "application/x-thing", "?"},
        {"forwarded message", "Content-Type: message/rfc822", "Subject: inner\r\n\r\nx", true, "attachment.bin",
         "message/rfc822", "Subject: inner\r\n\r\nx"},
        {"non-ASCII RFC 2231 name", "Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
         " filename*0*=utf-8''%E5%90%88%E5%90%8C; filename*1*=%E8%8D%89%E7%A8%BF.pdf", "%PDF", true, "合同草稿.pdf",
         "application/pdf", "%PDF"},
        {"encoded-word name", "Content-Type: application/vnd.ms-excel; name=\"=?GB2312?B?1tDOxA==?=.xls\"", "x", true,
         "中文.xls", "application/vnd.ms-excel", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The part under test follows an ordinary text part, so the message has a body in either
        // outcome. partHeaders has no final line break; the "\r\n\r\n" added here ends the last
        // header and makes the blank line.
        ParsedMIME parsed = parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n--b\r\n" +
                                  c.partHeaders + "\r\n\r\n" + c.partBody + "\r\n--b--\r\n");
        ASSERT_EQ(parsed.attachments.size(), c.isAttachment ? 1u : 0u);
        if (!c.isAttachment) {
            // Part text that is not an attachment joins the body, separated from "body" by a blank
            // line.
            EXPECT_EQ(parsed.textBody, "body\n\n" + c.partBody);
            continue;
        }
        const MailAttachment& attachment = parsed.attachments[0];
        EXPECT_EQ(attachment.filename, c.filename);
        EXPECT_EQ(attachment.mimeType, c.mimeType);
        EXPECT_EQ(attachment.data, bytesFromString(c.data));
        // Size counts decoded bytes: "bm90ZXM=" is 8 characters long, but "notes" gives 5.
        EXPECT_EQ(attachment.size, static_cast<std::int64_t>(c.data.size()));
        EXPECT_EQ(attachment.messageId, "INBOX::7");
        EXPECT_EQ(attachment.contentId, std::nullopt);
        EXPECT_FALSE(attachment.isInline);
        EXPECT_TRUE(Uuid::parse(attachment.id).has_value());
        // Parsing the id and printing it again must give the same text, so ids are in the
        // canonical form that Uuid prints.
        EXPECT_EQ(attachment.id, Uuid::parse(attachment.id)->string());
    }
}

TEST(MIMEParser, InlineImagesBecomeDataURIs) {
    // With a Content-ID, an image is inline under either disposition, because some messages mark
    // embedded pictures as attachments.
    for (std::string disposition : {"inline", "attachment"}) {
        SCOPED_TRACE(disposition);
        ParsedMIME parsed = parse(
            "Content-Type: multipart/related; boundary=r\r\n\r\n"
            "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<img src=\"cid:logo@example\"><img src='CID:LOGO@EXAMPLE'><img src=\"cid:logo@example.big\">\r\n"
            "--r\r\nContent-Type: image/png\r\nContent-ID: < logo@example >\r\nContent-Disposition: " + disposition +
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + pngBase64 + "\r\n--r--\r\n");
        ASSERT_EQ(parsed.attachments.size(), 1u);
        const MailAttachment& image = parsed.attachments[0];
        // The angle brackets and the blanks inside them are removed, so the id can match the text
        // after "cid:". Matching ignores case, as the second img tag shows.
        EXPECT_EQ(image.contentId, "logo@example");
        EXPECT_TRUE(image.isInline);
        EXPECT_EQ(image.filename, "attachment.png");
        EXPECT_EQ(image.data, bytesFromString(pngBytes));
        std::string uri = "data:image/png;base64," + pngBase64;
        // A longer id that merely begins with this one is a different reference.
        EXPECT_EQ(parsed.htmlBody, "<img src=\"" + uri + "\"><img src='" + uri + "'><img src=\"cid:logo@example.big\">");
    }
}

TEST(MIMEParser, ContentIdReplacementRespectsWholeTokens) {
    // Each part starts with its delimiter line and ends in CR LF, so the results can be strung
    // together; that CR LF counts as part of the next delimiter.
    auto imagePart = [](const std::string& id, const std::string& type, const std::string& payload) {
        return "--r\r\nContent-Type: " + type + "\r\nContent-ID: <" + id + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               crypto::base64Encode(payload) + "\r\n";
    };
    // "cid:img1" must not match the start of "cid:img10". "cid:a%20b" finds the id "a b" once the
    // escape is taken into account. The type of the "evil" image contains double quotes, which
    // would end the src attribute if written into it, and its reference stays as it was.
    ParsedMIME parsed = parse(
        "Content-Type: multipart/related; boundary=r\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n"
        "<img src=\"cid:img1\"><img src=\"cid:img10\"><div style=\"background:url(cid:img1)\"></div>"
        "<img src=\"cid:a%20b\"><img src=\"cid:evil\"><img src=\"cid:empty\">\r\n" +
        imagePart("img1", "image/png", "one") + imagePart("img10", "image/gif", "ten") +
        imagePart("a b", "image/jpeg", "space") + imagePart("evil", "image/png\"onerror=\"alert(1)", "x") +
        "--r\r\nContent-Type: image/png\r\nContent-ID:\r\n\r\nnothing\r\n--r--\r\n");
    std::string one = "data:image/png;base64," + crypto::base64Encode("one"s);
    std::string ten = "data:image/gif;base64," + crypto::base64Encode("ten"s);
    std::string space = "data:image/jpeg;base64," + crypto::base64Encode("space"s);
    EXPECT_EQ(parsed.htmlBody, "<img src=\"" + one + "\"><img src=\"" + ten + "\"><div style=\"background:url(" + one +
                                   ")\"></div><img src=\"" + space + "\"><img src=\"cid:evil\"><img src=\"cid:empty\">");
    // Embedding an image in the HTML does not take it off the attachment list: the four built
    // parts and the one with an empty id are all there, in message order. The check must stop the
    // test because index 4 is read next.
    ASSERT_EQ(parsed.attachments.size(), 5u);
    // An empty Content-ID is kept as an empty text and does not make an image inline.
    EXPECT_EQ(parsed.attachments[4].contentId, "");
    EXPECT_FALSE(parsed.attachments[4].isInline);
    EXPECT_TRUE(parsed.attachments[0].isInline);
}

TEST(MIMEParser, RepeatedInlineImageReferencesStayWithinBudget) {
    // Some 130 KB of HTML naming one 10 KB image 6000 times asked for 80 MB of data URIs.
    const std::string payload(10000, 'x');
    const std::string uri = "data:image/png;base64," + crypto::base64Encode(payload);
    // Calls the substitution step directly with a map from content id to type and decoded bytes,
    // so the output depends on nothing but the budget rule.
    MIMEParser::InlineImageMap images{{"logo", {"image/png", bytesFromString(payload)}}};
    const std::size_t references = 6000;
    std::string html;
    for (std::size_t i = 0; i < references; ++i)
        html += "<img src=\"cid:logo\">";
    std::string out = MIMEParser::substituteInlineImages(html, images);

    // The first use of an image is free, and each repeat costs the full length of its URI. Here a
    // URI has 13358 characters: 22 for the prefix and 13336 for the base64 of 10000 bytes. The
    // division rounds down because a reference is either replaced whole or left alone.
    const std::size_t embedded = 1 + MIMEParser::maximumRepeatedInlineImageBytes / uri.size();
    // The upper bound is the original HTML, one free copy and the whole budget. It is not reached
    // exactly, since each replacement also removes the 8 characters of "cid:logo".
    EXPECT_LE(out.size(), html.size() + uri.size() + MIMEParser::maximumRepeatedInlineImageBytes);
    std::size_t uris = 0;
    for (std::size_t at = out.find(uri); at != std::string::npos; at = out.find(uri, at + uri.size()))
        ++uris;
    // The offset checked next follows from the tag: 10 characters before the URI and 2 after it
    // make 12 for each replaced tag, and the last 10 lead up to the first reference that was kept.
    EXPECT_EQ(uris, embedded);
    // The references past the budget keep their cid: form, the first ones were all replaced.
    EXPECT_EQ(out.find("cid:logo"), embedded * (uri.size() + 12) + 10);
    std::size_t left = 0;
    for (std::size_t at = out.find("cid:logo"); at != std::string::npos; at = out.find("cid:logo", at + 1))
        ++left;
    EXPECT_EQ(left, references - embedded);
}

TEST(MIMEParser, ReadReceiptAddress) {
    struct Case {
        const char* situation;
        std::string headers;
        std::optional<std::string> expected;
    };
    // Disposition-Notification-To has priority as soon as it is present. If its address is
    // unusable the result is nullopt, and Return-Receipt-To is not tried.
    const Case cases[] = {
        {"Disposition-Notification-To in angle brackets", "Disposition-Notification-To: <me@example.com>\r\n", "me@example.com"},
        {"Return-Receipt-To when the other is missing", "Return-Receipt-To: Me <back@example.com>\r\n", "back@example.com"},
        {"address without @", "Disposition-Notification-To: <nobody>\r\n", std::nullopt},
        {"unusable Disposition-Notification-To hides Return-Receipt-To",
         "Disposition-Notification-To: nobody\r\nReturn-Receipt-To: back@example.com\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each headers value ends in CR LF, so the "\r\n" added here forms the blank line before
        // the body.
        EXPECT_EQ(parse("From: a@example.com\r\n" + c.headers + "\r\nbody").readReceiptTo, c.expected);
    }
}

TEST(MIMEParser, DeepNestingBecomesAnOpaqueAttachment) {
    // Has to be larger than maximumMultipartDepth; otherwise the walk would reach the innermost
    // text and the expectations below would not hold.
    const int levels = 70;
    std::string raw = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    std::string tail;
    // Opening lines are appended while closing lines are put in front of the tail, so the
    // innermost level closes first. After level 2 the tail closes b1 and then b0.
    for (int level = 1; level < levels; ++level) {
        raw += "--b" + std::to_string(level - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "\"\r\n\r\n";
        tail = "\r\n--b" + std::to_string(level - 1) + "--\r\n" + tail;
    }
    raw += "--b" + std::to_string(levels - 1) + "\r\nContent-Type: text/plain\r\n\r\ndeepest text\r\n--b" +
           std::to_string(levels - 1) + "--" + tail;

    ParsedMIME parsed = parse(raw);
    // The walk stops before the text leaf, so there is no body at all, not an empty one.
    EXPECT_EQ(parsed.textBody, std::nullopt);
    ASSERT_EQ(parsed.attachments.size(), 1u);
    EXPECT_EQ(parsed.attachments[0].mimeType, "multipart/mixed");
    EXPECT_EQ(parsed.attachments[0].filename, "attachment.bin");
    std::string kept = stringFromBytes(*parsed.attachments[0].data);
    // With b0 as the outermost boundary, the multipart at the depth limit uses the boundary
    // numbered with that limit, and its undivided content starts with that delimiter. Calling
    // rfind with position 0 tests only the start of the string.
    EXPECT_EQ(kept.rfind("--b" + std::to_string(MIMEParser::maximumMultipartDepth), 0), 0u) << kept.substr(0, 40);
    // Nothing is lost at the limit: the unparsed levels, down to the innermost text, survive in
    // the attachment's data.
    EXPECT_NE(kept.find("deepest text"), std::string::npos);
}

TEST(MIMEParser, ContentIdsWithDelimitersAndNestedReferences) {
    auto image = [](const std::string& id, const std::string& payload) {
        return "--r\r\nContent-Type: image/png\r\nContent-ID: <" + id + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               crypto::base64Encode(payload) + "\r\n";
    };
    auto uri = [](const std::string& payload) { return "data:image/png;base64," + crypto::base64Encode(payload); };
    // The image "a" comes before "a?b", so part order cannot be what makes the longer id win. In
    // "[cid:a?c]" the "?" ends the id "a" and "?c" stays behind the URI. The "|" does not end an
    // id, so "a|z" is an unknown id and its reference is left alone.
    ParsedMIME parsed = parse("Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n"
                              "[cid:a?b] [cid:a] [cid:a?c] [cid:x/cid:y] [cid:y] [cid:a|z] [Cid:A] [cid:p%3Bq]\r\n" +
                              image("a", "A") + image("a?b", "AB") + image("x/cid:y", "XY") + image("y", "Y") +
                              image("p;q", "PQ") + "--r--\r\n");
    // An id holding a delimiter is matched whole before the shorter id it begins with; a reference
    // inside a longer one belongs to the longer one. A URL path escapes ";", so an id holding one
    // is found in its percent-encoded form too.
    EXPECT_EQ(parsed.htmlBody, "[" + uri("AB") + "] [" + uri("A") + "] [" + uri("A") + "?c] [" + uri("XY") + "] [" + uri("Y") +
                                   "] [cid:a|z] [" + uri("A") + "] [" + uri("PQ") + "]");
}

TEST(MIMEParser, PreviewBesideLargeInlineImagesIsTheFullHTMLPreview) {
    // The preview of an HTML body with inline images is made without stripping the long data URIs;
    // it must be the preview of the substituted HTML wherever the references stand. The image
    // bytes end in "style" once encoded, for the one place a URI's end could count.
    const std::string image = std::string(600, 'Z') + "\x41\x04\x2c\xb7\x29\x5e";
    // The 600 filler bytes divide evenly by 3, so the last six bytes encode by themselves as
    // "QQQstyle" without padding. In the rows about the URI end, the substituted text then reads
    // style ="display:none", which a tag scan could take for a real style attribute.
    const struct {
        const char* situation;
        std::string html;
        // Goes into the URI as it stands, so it can change how the HTML is read: the quote in
        // "image/x'q" closes the title attribute early, and "image/a&amp" followed by ";base64,"
        // forms a complete entity.
        std::string type;
    } cases[] = {
        {"image tag", "<p>Hello <img src=\"cid:pic\"> world</p>", "image/png"},
        {"reference in the visible text", "<p>See cid:pic for the photo</p>", "image/png"},
        {"reference inside a long link", "<p>https://example.com/view?u=cid:pic now</p>", "image/png"},
        {"reference in a hidden block", "<div style=\"display:none\">cid:pic</div><p>shown</p>", "image/png"},
        {"reference in a comment", "<!-- cid:pic --><p>after</p>", "image/png"},
        {"reference as a style value", "<div style=\"background:url(cid:pic)\">text</div>", "image/png"},
        {"URI end followed by an attribute value", "<div data-x=cid:pic =\"display:none\">gone?</div>rest", "image/png"},
        {"URI end with the next tags hidden", "<p>a</p><div title=cid:pic ='visibility:hidden'><p>b</p>c</div>d", "image/png"},
        {"type with a quote", "<span title='cid:pic' style='visibility:hidden'>x</span>y", "image/x'q"},
        {"type with an entity", "<p>cid:pic</p>", "image/a&amp"},
        {"repeated references", "<img src=cid:pic><img src=cid:pic> and cid:pic", "image/png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        ParsedMIME parsed = parse("Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n" +
                                  c.html + "\r\n--r\r\nContent-Type: " + c.type +
                                  "\r\nContent-ID: <pic>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + crypto::base64Encode(image) +
                                  "\r\n--r--\r\n");
        ASSERT_TRUE(parsed.htmlBody);
        // Proves that the references were replaced, so the comparison below really runs on HTML
        // that contains the long URIs.
        EXPECT_EQ(parsed.htmlBody->find("cid:pic"), std::string::npos);
        // Recomputes the preview the long way, by stripping the whole substituted HTML and then
        // shortening it. The parser's shortcut must give exactly the same text.
        EXPECT_EQ(parsed.snippet, MIMEParser::makeSnippet(MIMEParser::stripHTML(*parsed.htmlBody), MIMEParser::snippetLength));
    }
}
