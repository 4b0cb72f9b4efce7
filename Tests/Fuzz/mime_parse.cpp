// Raw messages through the whole MIME reader: never throws, and every text it hands out is UTF-8.
#include "FuzzSupport.h"
#include "MIME/MIMEParser.h"

// Parses the input as one raw message under a fixed id. Unlike checks that depend on valid input,
// the UTF-8 ones here hold for any bytes, so the parser must convert or repair what it reads.
// Bodies are checked only when present.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessary::Bytes raw(data, data + size);
    tessary::ParsedMIME parsed = tessary::MIMEParser::parse(raw, "fuzz-message");
    fuzz::requireUtf8("subject", parsed.subject);
    fuzz::requireUtf8("snippet", parsed.snippet);
    if (parsed.textBody)
        fuzz::requireUtf8("textBody", *parsed.textBody);
    if (parsed.htmlBody)
        fuzz::requireUtf8("htmlBody", *parsed.htmlBody);
    fuzz::requireUtf8("from.name", parsed.from.name);
    fuzz::requireUtf8("from.address", parsed.from.address);
    for (const auto& attachment : parsed.attachments)
        fuzz::requireUtf8("attachment filename", attachment.filename);
    // Counted in graphemes, not bytes; one beyond snippetLength still passes.
    if (tessary::text::graphemeCount(parsed.snippet) > tessary::MIMEParser::snippetLength + 1)
        fuzz::fail("snippet longer than its limit", parsed.snippet);
    return 0;
}
