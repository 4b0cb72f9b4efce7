// IMAP server replies: the input is a sequence of response lines (LF-separated); a line ending in
// a literal announcement takes the following bytes as that literal, as the framing layer would.
#include "FuzzSupport.h"
#include "Protocols/IMAPResponseParser.h"

using tessary::IMAPResponseParser;

// Rebuilds responses from the flat input, calls the single-line parsers on each one as it is
// finished, then gives the whole list to the parsers that read several responses. Parser results
// are dropped, so what this finds is crashes and escaping exceptions.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    std::vector<tessary::IMAPResponseItem> responses;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its LF. Without the npos test, end + 1 would wrap to 0 and the
        // same text would be read again forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        tessary::IMAPResponseItem item;
        item.line = std::string(line);
        // Literals continue the same response until a line announces none.
        while (auto length = IMAPResponseParser::trailingLiteralLength(line)) {
            // A literal longer than the bytes left ends the response here; those bytes stay in
            // text and are read as further lines.
            if (*length < 0 || static_cast<std::uint64_t>(*length) > text.size())
                break;
            item.literals.emplace_back(text.begin(), text.begin() + *length);
            text.remove_prefix(static_cast<std::size_t>(*length));
            end = text.find('\n');
            line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // Only the new piece is in line, so the loop tests that piece for another literal
            // while item.line gathers the whole. For "BODY[] {3}", LF, "abc)", the literal is
            // "abc" and item.line becomes "BODY[] {3})".
            item.line += line;
        }
        (void)IMAPResponseParser::capabilityNames(item.line);
        (void)IMAPResponseParser::parseListLine(item.line, item.literals);
        (void)IMAPResponseParser::findUID(item.line);
        (void)IMAPResponseParser::findSize(item.line);
        (void)IMAPResponseParser::findFlags(item.line);
        (void)IMAPResponseParser::isOK(item.line);
        (void)IMAPResponseParser::taggedRest(item.line, "A1");
        (void)IMAPResponseParser::quote(item.line);
        responses.push_back(std::move(item));
    }
    (void)IMAPResponseParser::parseSelectStatus(responses);
    (void)IMAPResponseParser::parseFlagResponses(responses);
    (void)IMAPResponseParser::parseSearchUIDs(responses, [](std::uint32_t) { return true; });
    (void)IMAPResponseParser::parseFetchResponses(responses, IMAPResponseParser::headerFieldsSection);
    (void)IMAPResponseParser::parseFetchResponses(std::move(responses), IMAPResponseParser::wholeMessageSection);
    return 0;
}
