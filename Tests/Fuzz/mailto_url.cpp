// mailto: links: never throws; UTF-8 in gives UTF-8 fields.
#include "FuzzSupport.h"
#include "Content/MailtoURLParser.h"

// Parses the whole input as one link. A refused link passes, and the four fields are checked only
// when the input as a whole is UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::textOf(data, size);
    auto parsed = tessary::MailtoURLParser::parse(text);
    if (parsed && tessary::text::isValidUtf8(text)) {
        fuzz::requireUtf8("to", parsed->to);
        fuzz::requireUtf8("cc", parsed->cc);
        fuzz::requireUtf8("subject", parsed->subject);
        fuzz::requireUtf8("body", parsed->body);
    }
    return 0;
}
